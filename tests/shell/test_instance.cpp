// The program itself in separate processes: one Pelarix per user session, a second start
// handing its arguments over, a crashed run's lock taken over, and the signals that end a
// desktop program removing the working folder.

#include "common/testsupport.h"

#include "singleinstance.h"

#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <poll.h>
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

// One user session: its own runtime folder, in which Pelarix keeps its working folder.
struct Session {
    QTemporaryDir runtime;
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
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelarix.instance.info=true"));
        p->setProcessEnvironment(env);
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
};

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

QTEST_GUILESS_MAIN(TestInstance)
#include "test_instance.moc"
