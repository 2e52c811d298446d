// The program itself in separate processes: one Pelarix per user session, a second start
// handing its arguments over, a crashed run's lock taken over, and the signals that end a
// desktop program removing the working folder.

#include "common/testsupport.h"

#include "singleinstance.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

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
