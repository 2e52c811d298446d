/*
 * Tests the frame's working folder by building a TWendmark on workPath(), with the fixture's
 * makeFolder and removeFolder run around each test. Each test first sets up files, links,
 * permissions or a ProgramFolder of sources, then constructs the frame and checks three things:
 * the files in the folder, the texts recorded in m_messages, and what closeFrame leaves behind.
 * Tests that change the sources call datafiles::setProgramDir before the frame is constructed, so
 * its copies come from the altered folder. Failures are checked as the exact "I/O-Fehler" text
 * carrying the errno number.
 */
#include "../common/unprivileged.h"
#include "framefixture.h"

#include "orientationlayers.h"
#include "xview.h"

#include "extentwriter.h"
#include "layers.h"
#include "mapcontrol.h"
#include "pictview.h"
#include "workfolder.h"

#include <QtTest>

#include <unistd.h>

#include <sys/stat.h>

using namespace frametest;

namespace {

// Gives an empty array when the file cannot be opened, so a vanished victim never compares equal
// to "precious".
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// lstat inspects the link itself rather than its target; a path that does not exist gives false.
bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names taken from WorkFolder::copyTable with duplicates dropped, so each target is checked only
// once.
QStringList workingFileNames()
{
    QStringList names;
    for (const auto &c : WorkFolder::copyTable)
        names << QString::fromLatin1(c.target);
    names.removeDuplicates();
    return names;
}

} // namespace

// The working folder: its copies made and removed, folders that cannot be made, links planted
// where the program writes, sources that fail or differ in letter case.
class TestFrameWorkFolder : public FrameFixture {
    Q_OBJECT
private slots:
    // Each test gets the fixture's folder setup here and its removal in cleanup, even when a
    // QVERIFY fails part way.
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    void workFolderHoldsTheCopies();
    void leftOverFolderIsReused();
    void readOnlySourcesGiveWritableCopies();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();
    void closeRemovesFolderAfterChildren();
    void foreignFileStillEnds();
    void plantedLinks_data();
    void plantedLinks();
    void folderSwappedForLink();
    void copiesThatFailAtStartUp_data();
    void copiesThatFailAtStartUp();
    void shapesInOtherLetterCase();
    void nothingReadFromAnotherUsersFolder();
};

void TestFrameWorkFolder::workFolderHoldsTheCopies()
{
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    QVERIFY(m_messages->seen.isEmpty());
    QDir work(workPath());
    QStringList expected;
    for (const auto &c : WorkFolder::copyTable)
        expected << QString::fromLatin1(c.target);
    expected.removeDuplicates();
    // Counts every file in the folder, so one extra file fails the test even when all expected
    // names exist.
    QCOMPARE(work.entryList(QDir::Files).size(), 13);
    for (const QString &name : expected) {
        const QFileInfo info(work.filePath(name));
        QVERIFY2(info.exists(), qPrintable(name));
        QVERIFY(info.permissions() & QFile::WriteOwner);
    }
    // The extent file is present only as x.shp; these two companion names must not be created.
    QVERIFY(!work.exists("mapextnt.shx"));
    QVERIFY(!work.exists("mapextnt.dbf"));
    // 236 bytes is the size the extent writer produces; later tests check the same figure to show
    // x.shp was rewritten rather than kept.
    QCOMPARE(QFileInfo(work.filePath("x.shp")).size(), 236);
    // Equal sizes show that str.shp is copied from okn.hjk, a source under another name.
    QCOMPARE(QFileInfo(work.filePath("str.shp")).size(),
             QFileInfo(datafiles::path("data/shapes/okn.hjk")).size());
    // Only its owner may enter the folder.
    QCOMPARE(QFileInfo(workPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void TestFrameWorkFolder::leftOverFolderIsReused()
{
    QDir().mkpath(workPath());
    QFile stale(workPath() + "/x.shp");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    TWendmark frame(workPath());
    QVERIFY(m_messages->seen.isEmpty());
    QCOMPARE(QFileInfo(workPath() + "/x.shp").size(), 236);
}

void TestFrameWorkFolder::readOnlySourcesGiveWritableCopies()
{
    // Only the shape sources are made read-only below; their copies must still be writable by the
    // owner.
    ProgramFolder program({"abb442.tif", "abb442.leg", "abb442.txt"});
    QDir shapes(program.path() + "/data/shapes");
    for (const QString &f : shapes.entryList(QDir::Files))
        QFile::setPermissions(shapes.filePath(f), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    datafiles::setProgramDir(program.path());
    {
        TWendmark frame(workPath());
        const QFileInfo copy(workPath() + "/gew.dbf");
        QVERIFY(copy.exists());
        QVERIFY(copy.permissions() & QFile::WriteOwner);
        frame.closeFrame();
    }
    // Read-only origins must not stop closeFrame from removing the whole folder.
    QVERIFY(!QFileInfo::exists(workPath()));
}

void TestFrameWorkFolder::folderThatCannotBeMade_data()
{
    // Each kind of blocked path maps to the errno its message must name: a file gives EEXIST, a
    // link ELOOP, and a missing parent ENOENT, because parents are not created.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("a file in its place") << "file" << int(EEXIST);
    QTest::newRow("a symbolic link") << "link" << int(ELOOP);
    QTest::newRow("no parent folder") << "noparent" << int(ENOENT);
}

void TestFrameWorkFolder::folderThatCannotBeMade()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QString path = workPath();
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "link") {
        QDir().mkpath(m_dir->path() + "/elsewhere");
        QVERIFY(QFile::link(m_dir->path() + "/elsewhere", path));
    } else {
        // The folder's parent does not exist here.
        path = m_dir->path() + "/missing/_mbnvqunq$";
    }
    TWendmark frame(path);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(code)});
    QVERIFY(!frame.workFolderReady());
    // Nothing may be written through the link into its target.
    if (kind == "link")
        QVERIFY(QDir(m_dir->path() + "/elsewhere").isEmpty());
    // Start-up goes on, and the program still closes.
    auto *w = new TPictView(&frame, nullptr);
    // Start-up goes on without a folder, so a picture window still opens and the frame still
    // closes.
    w->ShowFigure("442");
    QVERIFY(frame.closeFrame());
    if (kind == "file")
        QVERIFY(QFileInfo(path).isFile());
}

void TestFrameWorkFolder::closeRemovesFolderAfterChildren()
{
    TWendmark frame(workPath());
    frame.show();
    auto *a = new TPictView(&frame, nullptr);
    a->ShowFigure("442");
    auto *b = new TPictView(&frame, nullptr);
    b->ShowFigure("321");
    auto *other = new DummyForm(&frame, "Buchinhalt");
    // Three children exist, but mapCount is 2: only the TPictView windows count, not the
    // DummyForm.
    QCOMPARE(frame.mapCount(), 2);
    QVERIFY(frame.closeFrame());
    QCOMPARE(frame.mapCount(), 0);
    // closeFrame closes the non-map child exactly once before the folder is removed.
    QCOMPARE(other->closes, 1);
    QVERIFY(!QFileInfo::exists(workPath()));
    QVERIFY(m_messages->seen.isEmpty());
}

void TestFrameWorkFolder::foreignFileStillEnds()
{
    TWendmark frame(workPath());
    QFile foreign(workPath() + "/notiz.txt");
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    QVERIFY(frame.closeFrame());
    QVERIFY(frame.isClosed());
    // A file the program did not make blocks removing the folder. It gives a single ENOTEMPTY
    // message, but closeFrame still returns true.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(ENOTEMPTY)});
    // Our own files are gone; the stranger stays.
    QVERIFY(!QFileInfo::exists(workPath() + "/x.shp"));
    QVERIFY(QFileInfo::exists(workPath() + "/notiz.txt"));
}

// A link planted where the program writes: at a working file's name before start-up, at the
// name the extent file's writer once used for its new file, and at the extent file itself.
// The file the link points to stays as it was.
void TestFrameWorkFolder::plantedLinks_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("working file, before start-up") << "gew.dbf" << true;
    QTest::newRow("extent file, before start-up") << "x.shp" << true;
    // Uses getpid() because writeExtentShapefile runs inside this test process.
    QTest::newRow("temporary name of the extent file") << QString("x.shp.%1.tmp").arg(::getpid()) << false;
    QTest::newRow("extent file, while running") << "x.shp" << false;
}

void TestFrameWorkFolder::plantedLinks()
{
    QFETCH(QString, linkName);
    QFETCH(bool, beforeStart);
    const QString victim = m_dir->path() + "/victim";
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Before start-up the link sits in a folder the frame must take over and replace with its
    // copy.
    if (beforeStart) {
        QVERIFY(QDir().mkdir(workPath()));
        QVERIFY(QFile::link(victim, workPath() + "/" + linkName));
    }
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    // While running, the real file is swapped for a link that the next extent write meets.
    if (!beforeStart) {
        QFile::remove(workPath() + "/" + linkName);
        QVERIFY(QFile::link(victim, workPath() + "/" + linkName));
    }
    QVERIFY(extentwriter::writeExtentShapefile(frame.workFolder(), mapcontrol::MapRect{100, 900, 50, 40}));
    // Whatever the link's name, the victim keeps its 8 bytes.
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    QVERIFY(!isLink(workPath() + "/x.shp"));
    QCOMPARE(QFileInfo(workPath() + "/x.shp").size(), 236);
    if (linkName != "x.shp" && !linkName.endsWith(".tmp"))
        QVERIFY(!isLink(workPath() + "/" + linkName)); // replaced by the copy
    QVERIFY(m_messages->seen.isEmpty());
    // The writer leaves the planted .tmp link alone; if it were not removed, closeFrame would meet
    // a foreign file and leave the folder, as in foreignFileStillEnds.
    if (linkName.endsWith(".tmp"))
        QVERIFY(QFile::remove(workPath() + "/" + linkName));
    QVERIFY(frame.closeFrame());
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    QVERIFY(!QFileInfo::exists(workPath()));
}

// The working folder moved away while the program runs and a link to another folder put in
// its place: quitting deletes nothing there and leaves the link.
void TestFrameWorkFolder::folderSwappedForLink()
{
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    const QString target = m_dir->path() + "/target";
    QVERIFY(QDir().mkdir(target));
    // Every working file name gets a decoy in the target, so any write or delete through the
    // swapped link would show.
    for (const QString &name : workingFileNames()) {
        QFile f(target + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    QVERIFY(QDir().rename(workPath(), m_dir->path() + "/moved"));
    QVERIFY(QFile::link(target, workPath()));

    // The write after the swap still reports success, yet must not touch the target.
    QVERIFY(extentwriter::writeExtentShapefile(frame.workFolder(), mapcontrol::MapRect{1, 2, 3, 4}));
    QVERIFY(frame.closeFrame());
    // All 13 decoys survive, and no extra file appears in the target.
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), 13);
    for (const QString &name : workingFileNames())
        QCOMPARE(fileBytes(target + "/" + name), QByteArray("precious"));
    QVERIFY(isLink(workPath()));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(ELOOP)});
    // The folder that was held has been emptied where it now lies.
    QVERIFY(QDir(m_dir->path() + "/moved").isEmpty());
}

void TestFrameWorkFolder::copiesThatFailAtStartUp_data()
{
    // The columns are the sources made unreadable, the sources deleted, the exact expected
    // messages, and the file count left in the folder.
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("files");
    QTest::newRow("a missing source stays silent")
        << QStringList() << QStringList{"hut.jai"} << QStringList() << 12;
    // A copy that fails is told once, naming the layers the run goes without.
    QTest::newRow("an unreadable source is told")
        << QStringList{"hut.jai"} << QStringList()
        << QStringList{QStringLiteral("Die Kartenebene „große Fließgewässer“ fehlt in diesem Lauf: ihre Kopie im "
                                      "Arbeitsordner konnte nicht angelegt werden (keine Zugriffsrechte, "
                                      "I/O-Fehler %1).")
                           .arg(EACCES)}
        << 12;
    // Two unreadable sources and one deleted source leave 13 − 3 = 10 files, but only the
    // unreadable ones are named, in a single message.
    QTest::newRow("told once for several")
        << QStringList{"okn.hjk", "hut.jai"} << QStringList{"gra.iqw"}
        << QStringList{QStringLiteral("Die Kartenebenen „Fernverkehrsstraßen“ und „große Fließgewässer“ fehlen in "
                                      "diesem Lauf: ihre Kopien im Arbeitsordner konnten nicht angelegt werden "
                                      "(keine Zugriffsrechte, I/O-Fehler %1).")
                           .arg(EACCES)}
        << 10;
}

void TestFrameWorkFolder::copiesThatFailAtStartUp()
{
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, messages);
    QFETCH(int, files);
    // Only the unreadable cases call UNPRIVILEGED_CASE; a deleted source fails the same way for
    // any user.
    if (!unreadable.isEmpty())
        UNPRIVILEGED_CASE();
    ProgramFolder program;
    const QString shapes = program.path() + "/data/shapes/";
    for (const QString &name : unreadable)
        QVERIFY(QFile::setPermissions(shapes + name, QFile::WriteOwner));
    for (const QString &name : missing)
        QVERIFY(QFile::remove(shapes + name));
    datafiles::setProgramDir(program.path());
    {
        TWendmark frame(workPath());
        QVERIFY(frame.workFolderReady());
        QCOMPARE(m_messages->texts(), messages);
        QCOMPARE(QDir(workPath()).entryList(QDir::Files).size(), files);
        QVERIFY(frame.closeFrame());
    }
    QVERIFY(!QFileInfo::exists(workPath()));
}

// Data file names match whatever their letter case: "GRE.SHP" is the boundary layer, and
// sources of the working copies are found the same way.
void TestFrameWorkFolder::shapesInOtherLetterCase()
{
    ProgramFolder program({"abb442.tif", "abb442.leg", "abb442.txt"});
    QDir shapes(program.path() + "/data/shapes");
    for (const QString &name : shapes.entryList(QDir::Files)) {
        // Renames both layers' files and adf.xdh to upper case; the frame must still find them by
        // name.
        if (name.startsWith("gre.") || name.startsWith("wld.") || name == "adf.xdh")
            QVERIFY(shapes.rename(name, name.toUpper()));
    }
    QVERIFY(shapes.exists("GRE.SHP"));
    datafiles::setProgramDir(program.path());
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    // The ort2.shp copy is made even with its sources in another letter case.
    QVERIFY(QFileInfo::exists(workPath() + "/ort2.shp"));
    auto *w = new TPictView(&frame, nullptr);
    w->ShowFigure("442");
    for (const char *name : {"gre", "wld", "ort2"}) {
        mapcontrol::Layer *layer = w->map()->layers().item(name);
        QVERIFY2(layer, name);
        // Each layer must load without an error string and report a valid extent.
        QVERIFY2(layer->errorString().isEmpty(), qPrintable(layer->errorString()));
        QVERIFY2(layer->extent().isValid(), name);
    }
    // The full extent is the boundary's, not a default.
    const mapcontrol::MapRect gre = w->map()->layers().item("gre")->extent();
    // Bounds the full extent from gre's width: a width of 100 allows map widths from 100 up to
    // 200.
    QVERIFY(w->map()->extent().width >= gre.width);
    QVERIFY(w->map()->extent().width < 2 * gre.width + 1);
    QVERIFY(frame.closeFrame());
}

// Another user's folder where the working folder should be, with a place layer of their own:
// it is refused, and neither a map window nor the overview reads from it.
void TestFrameWorkFolder::nothingReadFromAnotherUsersFolder()
{
    QVERIFY(QDir().mkdir(workPath()));
    const QString planted = workPath() + "/ort2";
    for (const char *ext : {".shp", ".shx", ".dbf"}) {
        QFile f(planted + ext);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("fremd");
    }
    // Handing the folder to uid 65534 makes it another user's; mode 0777 shows that open
    // permissions alone do not get it accepted.
    QVERIFY(::chown(QFile::encodeName(workPath()).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(workPath()).constData(), 0777) == 0);
    // Gives the folder back to the test's own user at scope exit, so cleanup can remove it.
    auto restore = qScopeGuard([&] { ::chown(QFile::encodeName(workPath()).constData(), ::geteuid(), ::getegid()); });
    TWendmark frame(workPath());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(EACCES)});
    QVERIFY(!frame.workFolderReady());
    // A refused folder yields no path for a working file, so nothing can be opened from it.
    QVERIFY(frame.workFile("ort2").isEmpty());
    auto *map = new TPictView(&frame, nullptr);
    map->ShowFigure("442");
    auto *overview = new Tx_View(&frame);
    // Checks every MapControl inside both windows, so no layer path points into the refused
    // folder.
    for (QWidget *w : {static_cast<QWidget *>(map), static_cast<QWidget *>(overview)}) {
        for (auto *control : w->findChildren<mapcontrol::MapControl *>()) {
            for (int i = 0; i < control->layers().count(); ++i)
                QVERIFY2(!control->layers().at(i)->file().startsWith(workPath()),
                         qPrintable(control->layers().at(i)->file()));
        }
    }
    QVERIFY(frame.closeFrame());
    // closeFrame must not delete files in a folder it refused.
    QVERIFY(QFileInfo::exists(planted + ".shp")); // theirs, untouched
}

// Generates main, which creates the application object and runs every private slot as a test.
QTEST_MAIN(TestFrameWorkFolder)
#include "test_frame_workfolder.moc"
