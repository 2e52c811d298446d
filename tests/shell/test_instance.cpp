// The program itself in separate processes: one Pelarix per user session, a second start
// handing its arguments over, a crashed run's lock taken over, and the signals that end a
// desktop program removing the working folder.

#include "common/testsupport.h"
#include "common/unprivileged.h"

#include "singleinstance.h"

#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString program()
{
    return buildDir() + QStringLiteral("/pelarix");
}

// One user session: its own runtime folder, in which Pelarix keeps its working folder, and
// its own temp folder.
struct Session {
    QTemporaryDir runtime;
    QTemporaryDir temp;
    bool withRuntime = true;
    std::function<void()> childSetup; // in the child between fork and exec
    Session()
    {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString work() const { return runtime.path() + QStringLiteral("/_mbnvqunq$"); }
    QStringList workFiles() const { return QDir(work()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Starts pelarix in this session; it stays at the opening chooser.
    std::unique_ptr<QProcess> start(const QStringList &arguments = {}, const QString &dir = {}) const
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (withRuntime)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelarix.instance.info=true"));
        p->setProcessEnvironment(env);
        if (childSetup)
            p->setChildProcessModifier(childSetup);
        p->setWorkingDirectory(dir.isEmpty() ? runtime.path() : dir);
        p->start(program(), arguments);
        return p;
    }

    // Waits until the working folder holds its thirteen files.
    bool waitForWorkFiles() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (workFiles().size() == 13)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // The working folders in the temp folder's places (_mbnvqunq$-<uid>, _mbnvqunq$-<uid>-…)
    // that hold their thirteen files.
    QStringList tempWorkFolders() const
    {
        QStringList out;
        const QString prefix = QStringLiteral("_mbnvqunq$-%1").arg(::geteuid());
        for (const QString &place : QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString work = temp.path() + '/' + place + QStringLiteral("/_mbnvqunq$");
            if (place.startsWith(prefix) &&
                QDir(work).entryList(QDir::Files | QDir::Hidden).size() == 13)
                out << work;
        }
        return out;
    }
    bool waitForTempWorkFolders(int count) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (tempWorkFolders().size() == count)
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

// Owner and mode of what is at path, without following a link.
QPair<uid_t, mode_t> ownerAndMode(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {uid_t(-1), 0};
    return {st.st_uid, mode_t(st.st_mode & 07777)};
}

// A user other than the tests' own (nobody).
constexpr uid_t kOtherUser = 65534;

bool giveToOtherUser(const QString &path, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), kOtherUser, kOtherUser) == 0 && ::chmod(p.constData(), mode) == 0;
}

// The running Pelarix's standard error until it contains what (or the time is up).
QByteArray waitForLog(QProcess &p, const QByteArray &what, QByteArray *log)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && !log->contains(what) && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        *log += p.readAllStandardError();
    }
    return *log;
}

// What identifies each working copy: a file copied anew gets another inode. The running
// Pelarix itself rewrites "x.shp" whenever its overview redraws.
QMap<QString, QPair<qint64, qint64>> fingerprint(const QString &dir)
{
    QMap<QString, QPair<qint64, qint64>> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        if (name == QLatin1String("x.shp"))
            continue;
        struct stat st;
        if (::stat(QFile::encodeName(dir + '/' + name).constData(), &st) == 0)
            out.insert(name,
                       {qint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    return out;
}

bool ended(QProcess &p)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(30000);
}

void terminate(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(30000))
            p.kill();
    }
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void argumentsMadeAbsolute();
    void secondStartHandsOver();
    void staleLockIsTakenOver();
    void sessionsApart();
    void anotherUsersStartIsRefused();
    void endSignals_data();
    void endSignals();
    void placesOthersReach_data();
    void placesOthersReach();
    void damagedLockIsStale_data();
    void damagedLockIsStale();
    void noLockNoSharedFolder();
    void signalWithBoxOpen_data();
    void signalWithBoxOpen();
    void floodOfIdleConnections();
    void endDuringALongNetworkRead();
};

void TestInstance::initTestCase()
{
    QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));
    // The children inherit ignored signals; these tests send them.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        std::signal(s, SIG_DFL);
}

void TestInstance::argumentsMadeAbsolute()
{
    const QStringList in{"karte.tif",
                         "../b/c.shp",
                         "/abs/./d.tif",
                         "/vsicurl/https://example.org/e.tif",
                         "https://example.org/f.tif",
                         "file:///tmp/g%20h.tif",
                         ""};
    const QStringList expected{
        "/home/u/karte.tif",         "/home/b/c.shp", "/abs/d.tif", "/vsicurl/https://example.org/e.tif",
        "https://example.org/f.tif", "/tmp/g h.tif"};
    QCOMPARE(SingleInstance::absoluteArguments(in, "/home/u"), expected);
}

void TestInstance::secondStartHandsOver()
{
    Session session;
    auto first = session.start();
    auto ending = qScopeGuard([&] { terminate(*first); });
    QVERIFY(first->waitForStarted());
    QVERIFY(session.waitForWorkFiles());
    QVERIFY(QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.lock"));
    const auto before = fingerprint(session.work());

    // Started from another folder, with a relative path and a GDAL virtual path.
    QTemporaryDir elsewhere;
    auto second = session.start({"karte.tif", "/vsicurl/https://example.org/x.tif"}, elsewhere.path());
    QVERIFY(ended(*second));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(fingerprint(session.work()), before); // the thirteen files untouched
    QCOMPARE(first->state(), QProcess::Running);

    // The running one got the arguments, made absolute where the second was started.
    QElapsedTimer t;
    t.start();
    QByteArray log;
    while (t.elapsed() < 30000 && !log.contains("handed over")) {
        first->waitForReadyRead(100);
        log += first->readAllStandardError();
    }
    QVERIFY2(log.contains(QFile::encodeName(QDir(elsewhere.path()).filePath("karte.tif"))), log.constData());
    QVERIFY2(log.contains("/vsicurl/https://example.org/x.tif"), log.constData());

    // A start without arguments ends the same way.
    auto third = session.start();
    QVERIFY(ended(*third));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(fingerprint(session.work()), before);

    terminate(*first);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(session.work()));
    QVERIFY(!QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.lock"));
    QVERIFY(!QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.sock"));
}

void TestInstance::staleLockIsTakenOver()
{
    Session session;
    auto crashed = session.start();
    QVERIFY(crashed->waitForStarted());
    QVERIFY(session.waitForWorkFiles());
    crashed->kill(); // no chance to clean up: lock, socket and folder stay
    QVERIFY(crashed->waitForFinished(30000));
    QVERIFY(QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.lock"));
    QVERIFY(QFileInfo::exists(session.work()));
    QVERIFY(QFile::remove(session.work() + "/gew.dbf")); // as if that copy had been lost

    auto next = session.start();
    auto ending = qScopeGuard([&] { terminate(*next); });
    QVERIFY(next->waitForStarted());
    QVERIFY(session.waitForWorkFiles()); // it took the lock and made its copies
    QCOMPARE(next->state(), QProcess::Running);

    auto second = session.start({"a.tif"});
    QVERIFY(ended(*second));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
    terminate(*next);
    QVERIFY(!QFileInfo::exists(session.work()));
}

void TestInstance::sessionsApart()
{
    Session a, b;
    auto first = a.start();
    auto other = b.start();
    auto ending = qScopeGuard([&] {
        terminate(*first);
        terminate(*other);
    });
    QVERIFY(a.waitForWorkFiles());
    QVERIFY(b.waitForWorkFiles());
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(other->state(), QProcess::Running);
    terminate(*first);
    terminate(*other);
    QVERIFY(!QFileInfo::exists(a.work()));
    QVERIFY(!QFileInfo::exists(b.work()));
}

// A start of another user that reaches the socket (its file open to all) and sends a
// well-formed request: the running Pelarix takes nothing and answers nothing.
void TestInstance::anotherUsersStartIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("only the super-user can connect as another user");
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ExeGroup | QFile::ExeOther);
    SingleInstance running(runtime.path() + QStringLiteral("/_mbnvqunq$"));
    QCOMPARE(running.claim(1000), SingleInstance::Role::First);
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);
    const QByteArray socketPath = QFile::encodeName(running.socketPath());
    QVERIFY(::chmod(socketPath.constData(), 0777) == 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // "PLRX", version 1 and the arguments, as a second start sends them.
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(0x504c5258) << quint32(1) << QStringList{QStringLiteral("/tmp/fremd.tif")};
    }

    // The child, as nobody, makes only system calls. Exit 0: the connection was closed
    // unanswered; 1: the request was taken; others: it could not try.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(11);
        // A connection refused at once may be closed before the request is out.
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 12);
        pollfd answer{fd, POLLIN, 0};
        if (::poll(&answer, 1, 20000) != 1)
            ::_exit(13); // neither answered nor closed
        char taken = 0;
        ::_exit(::read(fd, &taken, 1) == 1 && taken == '1' ? 1 : 0);
    }
    int status = 0;
    pid_t reaped = 0;
    QTRY_VERIFY_WITH_TIMEOUT(reaped == child || (reaped = ::waitpid(child, &status, WNOHANG)) == child,
                             30000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCoreApplication::processEvents();
    QCOMPARE(received.count(), 0);
}

void TestInstance::endSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestInstance::endSignals()
{
    QFETCH(int, signalNumber);
    Session session;
    auto p = session.start();
    auto ending = qScopeGuard([&] { terminate(*p); });
    QVERIFY(p->waitForStarted());
    QVERIFY(session.waitForWorkFiles());
    QCOMPARE(::kill(pid_t(p->processId()), signalNumber), 0);
    QVERIFY(p->waitForFinished(30000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit); // not killed by the signal
    QCOMPARE(p->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(session.work()));
    QVERIFY(!QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.lock"));
}

// Another user's runtime folder, or a place in the temp folder that another user made or
// planted a lock beside: Pelarix keeps its folder, lock and socket in a private place of its
// own, reads nothing of theirs and starts without waiting.
void TestInstance::placesOthersReach_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("runForRun"); // a folder made for this run
    QTest::newRow("runtime folder others may write") << "runtimeOpen" << false;
    QTest::newRow("runtime folder of another user") << "runtimeOther" << false;
    QTest::newRow("temp place of another user") << "tempOther" << true;
    QTest::newRow("lock planted beside the temp place") << "tempLock" << false;
}

void TestInstance::placesOthersReach()
{
    QFETCH(QString, kind);
    QFETCH(bool, runForRun);
    Session session;
    const QString tag = QString::number(::geteuid());
    const QString planted = session.runtime.path() + "/_mbnvqunq$";
    if (kind.startsWith("runtime")) {
        // Their own working folder in it, with a place layer of theirs.
        QVERIFY(QDir().mkdir(planted));
        QFile names(planted + "/ort2.shp");
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write("fremd");
        names.close();
        QVERIFY(giveToOtherUser(names.fileName(), 0666));
        QVERIFY(giveToOtherUser(planted, 0777));
        if (kind == "runtimeOpen")
            QVERIFY(QFile::setPermissions(session.runtime.path(), QFileDevice::Permissions(0x7777)));
        else
            QVERIFY(giveToOtherUser(session.runtime.path(), 0700));
    } else {
        session.withRuntime = false;
        QVERIFY(::chmod(QFile::encodeName(session.temp.path()).constData(), 01777) == 0);
        const QString place = session.temp.path() + "/_mbnvqunq$-" + tag;
        if (kind == "tempOther") {
            QVERIFY(QDir().mkdir(place));
            QVERIFY(giveToOtherUser(place, 0777));
        } else {
            QFile lock(place + ".lock");
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.close();
            QVERIFY(giveToOtherUser(lock.fileName(), 0644));
        }
    }
    auto p = session.start();
    auto ending = qScopeGuard([&] {
        terminate(*p);
        ::chown(QFile::encodeName(session.runtime.path()).constData(), ::geteuid(), ::getegid());
        ::chmod(QFile::encodeName(session.runtime.path()).constData(), 0700);
    });
    QVERIFY(p->waitForStarted());
    QVERIFY2(session.waitForTempWorkFolders(1), p->readAllStandardError().constData());
    const QString work = session.tempWorkFolders().first();
    const QString place = QFileInfo(work).path();
    QCOMPARE(QFileInfo(place).fileName() != "_mbnvqunq$-" + tag, runForRun);
    QCOMPARE(ownerAndMode(place), qMakePair(::geteuid(), mode_t(0700)));
    QCOMPARE(ownerAndMode(work), qMakePair(::geteuid(), mode_t(0700)));
    QVERIFY(QFileInfo::exists(place + "/_mbnvqunq$.lock"));
    // Nothing of Pelarix lies in the other user's places.
    QVERIFY(!QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.lock"));
    QVERIFY(!QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.sock"));
    if (kind.startsWith("runtime"))
        QCOMPARE(QDir(planted).entryList(QDir::Files), QStringList{"ort2.shp"});
    QCOMPARE(p->state(), QProcess::Running);
    terminate(*p);
    QCOMPARE(p->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(work));
    QCOMPARE(QFileInfo::exists(place), !runForRun); // a folder for this run goes with it
}

// A lock left empty or filled with garbage by a run killed at the wrong moment names no
// process: the next start takes it over at once instead of waiting for a Pelarix that is gone.
void TestInstance::damagedLockIsStale_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QByteArray garbage(4096, '\0');
    for (char &c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("random bytes") << garbage;
    QTest::newRow("zeros") << QByteArray(512, '\0');
}

void TestInstance::damagedLockIsStale()
{
    QFETCH(QByteArray, content);
    Session session;
    QFile lock(session.runtime.path() + "/_mbnvqunq$.lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    auto p = session.start();
    auto ending = qScopeGuard([&] { terminate(*p); });
    QVERIFY(p->waitForStarted());
    QVERIFY(session.waitForWorkFiles());
    QCOMPARE(p->state(), QProcess::Running);
    // It is the one Pelarix now: a second start hands over to it.
    auto second = session.start({"a.tif"});
    QVERIFY(ended(*second));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(p->state(), QProcess::Running);
}

// No lock can be made (no room, no rights): each start keeps to a private folder of its own,
// and neither copies into, nor removes, a folder another one may use.
void TestInstance::noLockNoSharedFolder()
{
    UNPRIVILEGED_CASE();
    Session session;
    QVERIFY(QDir().mkdir(session.work()));
    QVERIFY(QFile::setPermissions(session.work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(session.runtime.path(), QFile::ReadOwner | QFile::ExeOwner));
    auto restore = qScopeGuard([&] {
        QFile::setPermissions(session.runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    auto first = session.start();
    auto second = session.start();
    auto ending = qScopeGuard([&] {
        terminate(*first);
        terminate(*second);
    });
    QVERIFY(session.waitForTempWorkFolders(2));
    QVERIFY(session.workFiles().isEmpty()); // the folder in the place without a lock stays untouched
    const QStringList folders = session.tempWorkFolders();
    terminate(*second);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(session.tempWorkFolders().size(), 1); // the first one's folder stays
    QCOMPARE(first->state(), QProcess::Running);
    terminate(*first);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(session.tempWorkFolders().isEmpty());
    // The folders made for the two runs went with them (Qt keeps a runtime folder of its own).
    const QStringList left =
        QDir(session.temp.path()).entryList({QStringLiteral("_mbnvqunq*")}, QDir::AllEntries | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

// A signal ends Pelarix whatever box is open: one from the frame's start, before its windows
// are there, or the one that a stray file in the working folder brings at the end. A
// temporary file of an earlier run killed while it wrote does not bring that box.
void TestInstance::signalWithBoxOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("box at start-up") << "startup";
    QTest::newRow("box at the end") << "stray";
    QTest::newRow("temporary file of a killed run") << "leftover";
}

void TestInstance::signalWithBoxOpen()
{
    QFETCH(QString, kind);
    Session session;
    const QString leftover = session.work() + "/.x.shp.0123456789abcdef.tmp";
    if (kind == "startup") {
        QFile blocker(session.work());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (kind == "leftover") {
        QVERIFY(QDir().mkdir(session.work()));
        QFile f(leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto p = session.start();
    auto ending = qScopeGuard([&] { terminate(*p); });
    QVERIFY(p->waitForStarted());
    QByteArray log;
    if (kind == "startup") {
        waitForLog(*p, "refused", &log);
        QVERIFY2(log.contains("refused"), log.constData());
        QTest::qWait(500); // let the box come up
    } else {
        QVERIFY(session.waitForWorkFiles());
        QVERIFY(!QFileInfo::exists(leftover));
        if (kind == "stray") {
            QFile stray(session.work() + "/notiz.txt");
            QVERIFY(stray.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(p->state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(p->processId()), SIGTERM), 0);
    QVERIFY(p->waitForFinished(10000));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(session.runtime.path() + "/_mbnvqunq$.lock"));
    if (kind == "leftover")
        QVERIFY(!QFileInfo::exists(session.work()));
}

// A flood of connections that send nothing, more than the running Pelarix has file handles:
// they are dropped, and a real second start is still answered.
void TestInstance::floodOfIdleConnections()
{
    Session session;
    session.childSetup = [] {
        struct rlimit limit {256, 256};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    auto first = session.start();
    auto ending = qScopeGuard([&] { terminate(*first); });
    QVERIFY(first->waitForStarted());
    QVERIFY(session.waitForWorkFiles());
    const QString socketPath = session.runtime.path() + "/_mbnvqunq$.sock";
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 400; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath);
        if (socket->waitForConnected(200))
            flood.push_back(std::move(socket));
    }
    QVERIFY(flood.size() > 256);

    auto second = session.start({"karte.tif"});
    QVERIFY(ended(*second));
    QCOMPARE(second->exitCode(), 0);
    QByteArray log;
    waitForLog(*first, "karte.tif", &log);
    QVERIFY2(log.contains("karte.tif"), log.constData());
    // The idle ones were dropped.
    for (auto &socket : flood) {
        if (socket->state() != QLocalSocket::UnconnectedState)
            QVERIFY(socket->waitForDisconnected(10000));
    }
}

// A file opened from a server that holds its answer (GDAL would wait 20 s for it): ending
// the program then ends it soon and cleanly, its working folder removed, not after the wait.
void TestInstance::endDuringALongNetworkRead()
{
    QTcpServer server; // answers nothing: the request waits here
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Session session;
    auto p = session.start({QStringLiteral("http://127.0.0.1:%1/karte.tif").arg(server.serverPort())});
    auto ending = qScopeGuard([&] { terminate(*p); });
    QVERIFY(p->waitForStarted());
    QVERIFY(server.waitForNewConnection(30000)); // the read is under way
    std::unique_ptr<QTcpSocket> held(server.nextPendingConnection());
    QVERIFY(held);
    QCOMPARE(::kill(pid_t(p->processId()), SIGTERM), 0);
    QVERIFY2(p->waitForFinished(12000), "still running with the read under way");
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(session.work()));
}

QTEST_GUILESS_MAIN(TestInstance)
#include "test_instance.moc"
