// The folder held by its handle and the end signals: links planted in or for the folder
// never turn a write or a delete onto a file elsewhere.

#include "oslayer.h"

#include "common/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Empty on any failure to open, so a missing file and an empty one read the same.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

bool isLink(const QString &path)
{
    struct stat st;
    // lstat examines the link itself rather than its target, so a planted link is seen even when
    // its target exists.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

class TestOsLayer : public QObject {
    Q_OBJECT
private slots:
    void createHoldsAPrivateFolder();
    void plantedLinks_data();
    void plantedLinks();
    void folderSwappedForLink();
    void folderReplacedByAnother();
    void failedReplaceLeavesOldFile_data();
    void failedReplaceLeavesOldFile();
    void readStopsAtMaximum();
    void copyInRefusesWhatIsNoFile_data();
    void copyInRefusesWhatIsNoFile();
    void namesStayInTheFolder_data();
    void namesStayInTheFolder();
    void endSignalsReachTheLoop_data();
    void endSignalsReachTheLoop();
};

void TestOsLayer::createHoldsAPrivateFolder()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("work");
    QVERIFY(QDir().mkdir(path));
    // Others may read and search the folder before create, so the check below shows create taking
    // those rights away from an existing folder.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther));
    os::HeldFolder folder;
    QCOMPARE(folder.create(path), 0);
    QVERIFY(folder.isOpen());
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    QCOMPARE(folder.replace("a", "one"), 0);
    QCOMPARE(readAll(path + "/a"), QByteArray("one"));
    // Files written through the held folder are not readable by group or others either.
    QCOMPARE(QFileInfo(path + "/a").permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    QCOMPARE(folder.remove("a"), 0);
    // A second remove of the same name reports ENOENT rather than success.
    QCOMPARE(folder.remove("a"), ENOENT);
    QCOMPARE(folder.removeFolder(), 0);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!folder.isOpen());
}

// A link put where the program writes: at the file's own name, or at a name it might have
// used for the new file. Whatever the link points to stays as it was.
void TestOsLayer::plantedLinks_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("copy"); // copyIn rather than replace
    QTest::newRow("at the target, replace") << "x.shp" << false;
    QTest::newRow("at the target, copy") << "x.shp" << true;
    QTest::newRow("at a pid-style temporary name") << QString("x.shp.%1.tmp").arg(::getpid()) << false;
    QTest::newRow("at a hidden temporary name") << ".x.shp.tmp" << true;
}

void TestOsLayer::plantedLinks()
{
    QFETCH(QString, linkName);
    QFETCH(bool, copy);
    QTemporaryDir tmp;
    const QString work = tmp.filePath("work");
    const QString victim = tmp.filePath("victim");
    const QString source = tmp.filePath("source");
    QVERIFY(writeAll(victim, "precious"));
    QVERIFY(writeAll(source, QByteArray(236, 'n')));
    os::HeldFolder folder;
    QCOMPARE(folder.create(work), 0);
    QVERIFY(QFile::link(victim, work + "/" + linkName));

    // replace writes the bytes given, and copyIn copies the same 236 bytes from the source file,
    // so both rows expect identical content.
    const int code = copy ? folder.copyIn(source, "x.shp") : folder.replace("x.shp", QByteArray(236, 'n'));
    QCOMPARE(code, 0);
    QCOMPARE(readAll(victim), QByteArray("precious"));
    QVERIFY(!isLink(work + "/x.shp"));
    QCOMPARE(readAll(work + "/x.shp"), QByteArray(236, 'n'));
    QStringList expected{"x.shp"};
    // A link at any other name is left in place; only the link at x.shp gives way to a regular
    // file.
    if (linkName != "x.shp")
        expected << linkName;
    expected.sort();
    QCOMPARE(entries(work), expected); // no temporary file left
}

// The folder moved away and a link to another folder put in its place while it is held:
// deleting the working files and the folder leaves the link's target alone.
void TestOsLayer::folderSwappedForLink()
{
    QTemporaryDir tmp;
    const QString work = tmp.filePath("work");
    const QString target = tmp.filePath("target");
    const QStringList names{"gew.shp", "x.dbf", "str.dbf"};
    os::HeldFolder folder;
    QCOMPARE(folder.create(work), 0);
    for (const QString &name : names)
        QCOMPARE(folder.replace(name, "copy"), 0);

    QVERIFY(QDir().mkdir(target));
    for (const QString &name : names)
        QVERIFY(writeAll(target + "/" + name, "precious"));
    // The held folder moves to moved, and the name work becomes a link to target. From here on
    // every call must act on the held folder, not on the path.
    QVERIFY(QDir().rename(work, tmp.filePath("moved")));
    QVERIFY(QFile::link(target, work));

    QCOMPARE(folder.replace("x.shp", "new"), 0);
    for (const QString &name : names)
        QCOMPARE(folder.remove(name), 0);
    // The name work is now a link, so removing the folder reports ELOOP and leaves the link where
    // it is.
    QCOMPARE(folder.removeFolder(), ELOOP);

    for (const QString &name : names)
        QCOMPARE(readAll(target + "/" + name), QByteArray("precious"));
    QCOMPARE(entries(target), QStringList({"gew.shp", "str.dbf", "x.dbf"}));
    QVERIFY(isLink(work));
    // What was done went to the folder held, wherever it now lies.
    QCOMPARE(entries(tmp.filePath("moved")), QStringList{"x.shp"});
}

void TestOsLayer::folderReplacedByAnother()
{
    QTemporaryDir tmp;
    const QString work = tmp.filePath("work");
    os::HeldFolder folder;
    QCOMPARE(folder.create(work), 0);
    QVERIFY(QDir().rename(work, tmp.filePath("moved")));
    QVERIFY(QDir().mkdir(work));
    // A different folder at the old name is not the held one: the call reports EEXIST and that
    // folder stays. Once the name is free, the answer is ENOENT.
    QCOMPARE(folder.removeFolder(), EEXIST);
    QVERIFY(QFileInfo(work).isDir());
    QVERIFY(QDir().rmdir(work));
    QCOMPARE(folder.removeFolder(), ENOENT);
}

void TestOsLayer::failedReplaceLeavesOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("read-only folder") << "readonly" << int(EACCES);
    QTest::newRow("a folder at the target") << "folder" << int(EISDIR);
}

void TestOsLayer::failedReplaceLeavesOldFile()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    if (kind == "readonly")
        UNPRIVILEGED_CASE();
    QTemporaryDir tmp;
    const QString work = tmp.filePath("work");
    os::HeldFolder folder;
    QCOMPARE(folder.create(work), 0);
    QCOMPARE(folder.replace("x.shp", "old"), 0);
    QString name = "x.shp";
    if (kind == "readonly") {
        // Owner read and execute only: nothing can be created or renamed in the folder.
        QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        // A directory named sub at the target makes both replace and copyIn fail with EISDIR.
        name = "sub";
        QVERIFY(QDir().mkdir(work + "/sub"));
    }
    const QStringList before = entries(work);
    QCOMPARE(folder.replace(name, "new"), expected);
    QCOMPARE(folder.copyIn(work + "/x.shp", name), expected);
    // Write permission comes back before the comparisons, so that a failing check still lets
    // QTemporaryDir delete the folder.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(entries(work), before);
    QCOMPARE(readAll(work + "/x.shp"), QByteArray("old"));
}

void TestOsLayer::readStopsAtMaximum()
{
    QTemporaryDir tmp;
    os::HeldFolder folder;
    QCOMPARE(folder.create(tmp.filePath("work")), 0);
    QCOMPARE(folder.replace("t", QByteArray(300, 't')), 0);
    QByteArray bytes;
    // The maximum caps what is read: 144 of the 300 bytes, and all 300 when the maximum is 1000.
    QCOMPARE(folder.read("t", 144, &bytes), 0);
    QCOMPARE(bytes.size(), 144);
    QCOMPARE(folder.read("t", 1000, &bytes), 0);
    QCOMPARE(bytes.size(), 300);
    QVERIFY(QFile::link(tmp.filePath("work/t"), tmp.filePath("work/l")));
    // A link is refused with ELOOP rather than followed to t.
    QCOMPARE(folder.read("l", 144, &bytes), ELOOP);
    QCOMPARE(folder.read("missing", 144, &bytes), ENOENT);
    // bytes held 300 bytes before the failed reads and is empty after them.
    QVERIFY(bytes.isEmpty());
}

void TestOsLayer::copyInRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << "missing" << int(ENOENT);
    QTest::newRow("a folder") << "folder" << int(EISDIR);
    QTest::newRow("a FIFO") << "fifo" << int(EINVAL);
    QTest::newRow("unreadable") << "unreadable" << int(EACCES);
}

void TestOsLayer::copyInRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    if (kind == "unreadable")
        UNPRIVILEGED_CASE();
    QTemporaryDir tmp;
    const QString source = tmp.filePath("source");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(source));
    } else if (kind == "fifo") {
        // Opening a FIFO for reading blocks until a writer appears, and this one has none, so
        // copyIn must refuse it without opening it that way.
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    } else if (kind == "unreadable") {
        QVERIFY(writeAll(source, "secret"));
        // Write-only for the owner, so opening the file for reading fails with EACCES.
        QVERIFY(QFile::setPermissions(source, QFile::WriteOwner));
    }
    os::HeldFolder folder;
    QCOMPARE(folder.create(tmp.filePath("work")), 0);
    QCOMPARE(folder.copyIn(source, "x.shp"), expected); // and does not hang on the FIFO
    // Every refusal leaves the folder empty, hidden entries included: no partial x.shp and no
    // temporary file.
    QVERIFY(entries(tmp.filePath("work")).isEmpty());
}

void TestOsLayer::namesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("parent") << "..";
    QTest::newRow("a path") << "../x.shp";
}

void TestOsLayer::namesStayInTheFolder()
{
    QFETCH(QString, name);
    QTemporaryDir tmp;
    os::HeldFolder folder;
    QCOMPARE(folder.create(tmp.filePath("work")), 0);
    // Both calls refuse an empty name, dot, dot-dot and any name with a slash with EINVAL, and
    // nothing appears next to the folder.
    QCOMPARE(folder.replace(name, "x"), EINVAL);
    QCOMPARE(folder.remove(name), EINVAL);
    QVERIFY(!QFileInfo::exists(tmp.filePath("x.shp")));
}

void TestOsLayer::endSignalsReachTheLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestOsLayer::endSignalsReachTheLoop()
{
    QFETCH(int, signalNumber);
    // Whoever started the tests may have had the signal ignored; the handler keeps that.
    struct sigaction inherited {};
    struct sigaction defaults {};
    // The disposition is set to SIG_DFL first, keeping the inherited one, so the final check does
    // not depend on how the tests were started.
    defaults.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &defaults, &inherited);
    {
        os::EndSignals ends;
        QVERIFY(ends.isActive());
        QSignalSpy spy(&ends, &os::EndSignals::received);
        QCOMPARE(::raise(signalNumber), 0); // without the handler this would end the test
        QVERIFY(spy.isEmpty());             // nothing happens inside the handler
        // Delivery happens later, from the event loop that spy.wait runs, and carries the signal's
        // number.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
        os::EndSignals second; // one at a time
        QVERIFY(!second.isActive());
    }
    struct sigaction after {};
    ::sigaction(signalNumber, &inherited, &after);
    // Putting the inherited disposition back returns the one then in place. It is SIG_DFL again,
    // so the destroyed EndSignals restored what it had found.
    QVERIFY(after.sa_handler == SIG_DFL);
}

QTEST_GUILESS_MAIN(TestOsLayer)
#include "test_oslayer.moc"
