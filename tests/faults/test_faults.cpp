#include "../common/unprivileged.h"
#include "faultsfixture.h"

#include "layers.h"
#include "pictview.h"
#include "xview.h"

#include <QCheckBox>
#include <QtTest>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

using namespace faultstest;

namespace {

// A tmpfs of the given size mounted on a folder of its own, for as long as it lives.
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallDisk(const QByteArray &size)
    {
        mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0,
                          ("size=" + size + ",mode=0700").constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path() const { return dir.path(); }
    // Writes until the disk is full; returns the filler's path.
    QString fill() const
    {
        const QString filler = path() + QStringLiteral("/filler");
        QFile f(filler);
        if (f.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, 'x');
            while (f.write(block) == block.size() && f.flush()) {
            }
        }
        return filler;
    }
};

// As a map window zoomed in reports its extent: the overview writes the extent file anew.
void zoomIn(TWendmark *frame)
{
    mapcontrol::MapRect half = frame->sharedExtent();
    half.scale(0.5);
    frame->syncExt(half);
}

} // namespace

// The working folder: not ours, gone while the program runs, on a full disk.
class TestFaults : public FaultsFixture {
    Q_OBJECT
private slots:
    void initTestCase() { copyProgram(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void foreignWorkFolder_data();
    void foreignWorkFolder();
    void workFolderGoesAway();
    void diskFull();
    void diskFullFromTheStart();
};

void TestFaults::foreignWorkFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("belongs to someone else") << "foreign";
    QTest::newRow("no permission to create it") << "denied";
}

void TestFaults::foreignWorkFolder()
{
    QFETCH(QString, kind);
    if (kind == "denied")
        UNPRIVILEGED_CASE(); // so that the read-only parent binds under root too
    const QString work = m_dir->path() + "/_mbnvqunq$";
    if (kind == "foreign") {
        QVERIFY(QDir().mkdir(work));
        // Given to "nobody": only the super-user may, and only when we are someone else.
        if (::geteuid() == 65534 || ::chown(QFile::encodeName(work).constData(), 65534, 65534) != 0)
            QSKIP("a folder cannot be given to another user here");
    } else {
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    TWendmark *frame = startFrame(work);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(EACCES)});
    QVERIFY(!frame->workFolderReady());
    // The program runs on without the working files and still ends; the folder stays.
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    QCOMPARE(mapWindows(frame), 1);
    QVERIFY(frame->closeFrame());
    QCOMPARE(frame->mapCount(), quint16(0));
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QFileInfo(work).exists(), kind == "foreign");
    QCOMPARE(m_messages->seen.size(), 1);
}

void TestFaults::workFolderGoesAway()
{
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    auto *overview = qobject_cast<Tx_View *>(frame->overview());
    QVERIFY(overview);
    auto *before = new TPictView(frame, nullptr);
    before->ShowFigure("442");
    QCoreApplication::processEvents();
    QVERIFY(m_messages->seen.isEmpty());

    QVERIFY(QDir(frame->workDir()).removeRecursively());
    zoomIn(frame);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(ENOENT)});

    // New windows open without the working copies; the old ones go on drawing.
    auto *after = new TPictView(frame, nullptr);
    after->ShowFigure("321");
    after->orientationBox(OrientationLayers::Roads)->setChecked(true);
    before->orientationBox(OrientationLayers::Rivers)->setChecked(true);
    frame->syncAction()->setChecked(true);
    after->fExtClick();
    QCoreApplication::processEvents();
    QVERIFY(colours(after->map()) > 2);
    QCOMPARE(frame->mapCount(), quint16(2));
    QVERIFY(frame->closeFrame());
    QCOMPARE(frame->mapCount(), quint16(0));
    for (const QString &text : m_messages->texts())
        QCOMPARE(text, QStringLiteral("I/O-Fehler %1").arg(ENOENT));
}

void TestFaults::diskFull()
{
    SmallDisk disk("512k");
    if (!disk.mounted)
        QSKIP("no small file system can be mounted here");
    TWendmark *frame = startFrame(disk.path() + "/_mbnvqunq$");
    auto *overview = qobject_cast<Tx_View *>(frame->overview());
    QVERIFY(overview);
    QVERIFY(frame->workFolderReady());
    QCOMPARE(QDir(frame->workDir()).entryList(QDir::Files).size(), 13);
    QVERIFY(m_messages->seen.isEmpty());

    const QString filler = disk.fill();
    zoomIn(frame);
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(ENOSPC)});
    // Nothing half-written is left; map windows still open.
    QCOMPARE(QDir(frame->workDir()).entryList(QDir::Files).size(), 13);
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    QVERIFY(colours(map->map()) > 2);

    QCoreApplication::processEvents();
    for (const QString &text : m_messages->texts())
        QCOMPARE(text, QStringLiteral("I/O-Fehler %1").arg(ENOSPC));

    // Room again: the next redraw draws the frame.
    m_messages->clear();
    QVERIFY(QFile::remove(filler));
    zoomIn(frame);
    QCoreApplication::processEvents();
    QVERIFY(m_messages->seen.isEmpty());
    QCOMPARE(overview->map()->layers().count(), 6);
    QVERIFY(frame->closeFrame());
    QVERIFY(!QFileInfo::exists(disk.path() + "/_mbnvqunq$"));
}

void TestFaults::diskFullFromTheStart()
{
    SmallDisk disk("64k"); // too small for the working copies
    if (!disk.mounted)
        QSKIP("no small file system can be mounted here");
    // The log names the file and the reason, and the layers left out.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^cannot copy \".*\" to \".*\" : \"No space left on device\"$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^layers missing from \".*\" : \".+\"$")));
    TWendmark *frame = startFrame(disk.path() + "/_mbnvqunq$");
    // The copies that found no room are told once, at start-up, naming the layers that this run
    // goes without, and only those.
    QVERIFY(frame->workFolderReady());
    const QDir work(frame->workDir());
    QVERIFY(work.entryList(QDir::Files).size() < 13);
    const QString told = m_messages->texts().value(0);
    QVERIFY2(told.startsWith(QStringLiteral("Die Kartenebene")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("kein Platz auf dem Datenträger, I/O-Fehler %1").arg(ENOSPC)),
             qPrintable(told));
    const struct {
        const char *base;
        const char *name;
    } layers[] = {{"ort2", "„Ortsnamen“"}, {"str", "„Fernverkehrsstraßen“"}, {"gew", "„große Fließgewässer“"}};
    int missing = 0;
    for (const auto &layer : layers) {
        bool whole = true;
        for (const char *ext : {".shp", ".shx", ".dbf"})
            whole = whole && work.exists(QString::fromLatin1(layer.base) + QString::fromLatin1(ext));
        missing += whole ? 0 : 1;
        QVERIFY2(told.contains(QString::fromUtf8(layer.name)) == !whole, qPrintable(told));
    }
    QVERIFY(missing > 0);
    Tour seen;
    takeTour(frame, seen);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(mapWindows(frame) > 3);
    QCOMPARE(m_messages->texts().count(told), 1);
    for (const QString &text : boxes(*m_messages))
        QVERIFY2(text == told || text.startsWith("I/O-Fehler "), qPrintable(text));
    endTour(frame);
}

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
