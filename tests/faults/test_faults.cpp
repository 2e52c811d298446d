// Faults from outside the program: a working folder that is not ours or goes away, a full disk,
// missing and broken data files. Where the program has a message for the fault the user sees
// it; otherwise it goes on, and every window still opens and closes.

#include "../common/testsupport.h"
#include "../common/unprivileged.h"

#include "auswdlg.h"
#include "benutzero.h"
#include "buchinhalt.h"
#include "fonts.h"
#include "helpwindow.h"
#include "layers.h"
#include "mapcontrol.h"
#include "oekotab.h"
#include "pictview.h"
#include "problems.h"
#include "scenariodialogs.h"
#include "scenariohooks.h"
#include "startup.h"
#include "struktogramm.h"
#include "wendmark.h"
#include "xview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

#include <gdal.h>
#include <ogr_api.h>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The windows a reader reaches, opened the three ways and arranged, with the overview
// redrawing and the extents synchronous.
struct Tour {
    int localAreas = -1;
    QString help;
};

void takeTour(TWendmark *frame, Tour &seen)
{
    scenario::setDialogRunner([&seen](QDialog &d) {
        if (auto *a = qobject_cast<TAuswDlg *>(&d))
            seen.localAreas = a->NahbereichBox->count();
        d.accept();
        return int(QDialog::Accepted);
    });
    scenario::setMenuPopup([](QMenu *, const QPoint &) {});

    frame->Buchinhalt1Click();
    auto *book = qobject_cast<TBuchinhalt *>(frame->accessInstance(TWendmark::Access::Buchinhalt));
    QVERIFY(book);
    frame->setCurrentFigure(442);
    book->viewbtnClick();
    book->textbtnClick();

    frame->Struktogramm1Click();
    auto *diagram = qobject_cast<TStruktogramm *>(frame->accessInstance(TWendmark::Access::Struktogramm));
    QVERIFY(diagram);
    diagram->ItemClick(QStringLiteral("ln1"));

    frame->Szenarios1Click();
    auto *scen = qobject_cast<TBenutzero *>(frame->accessInstance(TWendmark::Access::Szenario));
    QVERIFY(scen);
    scen->loadsq(scen->sq1);
    scen->loadsq(scen->sq2);
    for (char type : {'P', 'F', 'T'}) {
        scen->Szentyp = type;
        scen->loaderg(scen->erg1);
        scen->loaderg(scen->erg2);
    }
    scen->v2Click();
    frame->activateForm(book); // the scenario window swaps its face
    frame->activateForm(scen);

    frame->syncAction()->setChecked(true);
    for (MdiForm *f : frame->childForms()) {
        if (auto *map = qobject_cast<TPictView *>(f)) {
            map->orientationBox(OrientationLayers::Forest)->setChecked(true);
            map->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
            map->orientationBox(OrientationLayers::Roads)->setChecked(true);
            map->orientationBox(OrientationLayers::Rivers)->setChecked(true);
            map->orientationBox(OrientationLayers::Settlement)->setChecked(true);
            map->fExtClick();
        }
    }
    frame->K_anordnenClick();
    frame->F_anordnenClick();
    frame->HilfeThemen1Click();
    QVERIFY(help::window());
    seen.help = help::window()->toPlainText();
    QCoreApplication::processEvents();
}

// Closes the access windows (their maps and tables go with them), then the program.
void endTour(TWendmark *frame)
{
    for (auto kind :
         {TWendmark::Access::Buchinhalt, TWendmark::Access::Struktogramm, TWendmark::Access::Szenario}) {
        if (MdiForm *f = frame->accessInstance(kind))
            QVERIFY(f->closeForm());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frame->mapCount(), quint16(0));
    QVERIFY(frame->closeFrame());
}

QStringList boxes(const MessageRecorder &r)
{
    QStringList out;
    for (const auto &m : r.seen) {
        if (m.kind != messages::Kind::Plain) // the book's text view is a box of its own
            out << m.text;
    }
    out.removeDuplicates();
    return out;
}

int mapWindows(TWendmark *frame)
{
    int n = 0;
    for (MdiForm *f : frame->childForms())
        n += qobject_cast<TPictView *>(f) != nullptr;
    return n;
}

// Colours in a sample of the map's current picture.
int colours(mapcontrol::MapControl *map)
{
    const QImage img = map->currentImage();
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

// A copy of data/tifs/abb442.tif (byte cells) without its geotransform, or empty and huge.
bool writeTiff(const QString &path, bool huge)
{
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    const QByteArray target = QFile::encodeName(path);
    if (huge) {
        const char *options[] = {"SPARSE_OK=TRUE", "TILED=YES", "BIGTIFF=YES", nullptr};
        GDALDatasetH ds =
            GDALCreate(gtiff, target.constData(), 100000, 100000, 1, GDT_Byte, const_cast<char **>(options));
        if (!ds)
            return false;
        // Over the demo region, one cell a few centimetres wide.
        GDALDatasetH real =
            GDALOpen(QFile::encodeName(demoDataDir() + "/tifs/abb442.tif").constData(), GA_ReadOnly);
        double gt[6];
        const bool placed = real && GDALGetGeoTransform(real, gt) == CE_None;
        if (placed) {
            const double w = gt[1] * GDALGetRasterXSize(real), h = -gt[5] * GDALGetRasterYSize(real);
            double transform[6] = {gt[0], w / 100000, 0, gt[3], 0, -h / 100000};
            GDALSetGeoTransform(ds, transform);
        }
        if (real)
            GDALClose(real);
        GDALClose(ds);
        return placed;
    }
    GDALDatasetH src =
        GDALOpen(QFile::encodeName(demoDataDir() + "/tifs/abb442.tif").constData(), GA_ReadOnly);
    if (!src)
        return false;
    const char *options[] = {"PROFILE=BASELINE", nullptr};
    GDALDatasetH copy =
        GDALCreateCopy(gtiff, target.constData(), src, FALSE, const_cast<char **>(options), nullptr, nullptr);
    GDALClose(src);
    if (!copy)
        return false;
    GDALClose(copy);
    QFile::remove(path + ".aux.xml");
    GDALDatasetH check = GDALOpen(target.constData(), GA_ReadOnly);
    double gt[6];
    const bool georeferenced = GDALGetGeoTransform(check, gt) == CE_None;
    GDALClose(check);
    return !georeferenced;
}

// The place names ort1 again, their names in a field other than GEMEINDE.
bool writePlacesWithoutNames(const QString &folder)
{
    const QString original = demoDataDir() + "/shapes/ort1.shp";
    OGRDataSourceH in = OGROpen(QFile::encodeName(original).constData(), FALSE, nullptr);
    if (!in)
        return false;
    OGRSFDriverH driver = OGRGetDriverByName("ESRI Shapefile");
    OGRDataSourceH out = OGR_Dr_CreateDataSource(driver, QFile::encodeName(folder).constData(), nullptr);
    OGRLayerH src = OGR_DS_GetLayer(in, 0);
    OGRLayerH dst = OGR_DS_CreateLayer(out, "ort1", nullptr, wkbPoint, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("ORT", OFTString);
    OGR_L_CreateField(dst, field, TRUE);
    OGR_Fld_Destroy(field);
    OGR_L_ResetReading(src);
    int n = 0;
    while (OGRFeatureH f = OGR_L_GetNextFeature(src)) {
        OGRFeatureH g = OGR_F_Create(OGR_L_GetLayerDefn(dst));
        OGR_F_SetGeometry(g, OGR_F_GetGeometryRef(f));
        OGR_F_SetFieldString(g, 0, "x");
        n += OGR_L_CreateFeature(dst, g) == OGRERR_NONE;
        OGR_F_Destroy(g);
        OGR_F_Destroy(f);
    }
    OGR_DS_Destroy(out);
    OGR_DS_Destroy(in);
    return n > 0;
}

// A polygon shapefile with a valid header and no records.
void writeEmptyShapefile(const QString &base)
{
    QByteArray header(100, '\0');
    const auto big32 = [&header](int at, qint32 v) { qToBigEndian(v, header.data() + at); };
    const auto little32 = [&header](int at, qint32 v) { qToLittleEndian(v, header.data() + at); };
    big32(0, 9994);
    big32(24, 50); // length in 16-bit words
    little32(28, 1000);
    little32(32, 5); // polygon
    for (const char *ext : {".shp", ".shx"}) {
        QFile f(base + ext);
        if (f.open(QIODevice::WriteOnly))
            f.write(header);
    }
    // dBASE III with one character field NAME and no records.
    QByteArray dbf(32 + 32 + 1, '\0');
    dbf[0] = 3;
    qToLittleEndian<quint16>(65, dbf.data() + 8);
    qToLittleEndian<quint16>(11, dbf.data() + 10);
    memcpy(dbf.data() + 32, "NAME", 4);
    dbf[32 + 11] = 'C';
    dbf[32 + 16] = 10;
    dbf[64] = 0x0d;
    QFile f(base + ".dbf");
    if (f.open(QIODevice::WriteOnly))
        f.write(dbf + QByteArray(1, 0x1a));
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// As a map window zoomed in reports its extent: the overview writes the extent file anew.
void zoomIn(TWendmark *frame)
{
    mapcontrol::MapRect half = frame->sharedExt;
    half.scale(0.5);
    frame->syncExt(half);
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void foreignWorkFolder_data();
    void foreignWorkFolder();
    void workFolderGoesAway();
    void diskFull();
    void diskFullFromTheStart();
    void dataFileMissing_data();
    void dataFileMissing();
    void brokenFigure_data();
    void brokenFigure();
    void oddShapefile_data();
    void oddShapefile();
    void infoTextLength_data();
    void infoTextLength();
    void unreadableFile_data();
    void unreadableFile();
    void hugeInfoText();
    void damagedLayer_data();
    void damagedLayer();

private:
    TWendmark *startFrame(const QString &workDir);
    // A file of the program folder put aside for one case and put back afterwards.
    void putAside(const QString &relative);
    QString programFile(const QString &relative) const { return m_program.path() + '/' + relative; }

    QTemporaryDir m_program; // a whole copy of the demo data, shared by all cases
    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    TWendmark *m_frame = nullptr;
    QStringList m_aside;
};

void TestFaults::initTestCase()
{
    installFontSubstitutions();
    GDALAllRegister();
    QVERIFY(QFileInfo(demoDataDir() + "/tifs/abb442.tif").isFile());
    QVERIFY(copyTree(demoDataDir(), m_program.path() + "/data"));
    QVERIFY(QFile::copy(buildDir() + "/pelarix.html", m_program.path() + "/pelarix.html"));
}

void TestFaults::init()
{
    mapcontrol::resetReportedProblems(); // each case a run of its own
    datafiles::setProgramDir(m_program.path());
    m_dir = new QTemporaryDir;
    m_messages = new MessageRecorder;
}

void TestFaults::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    help::closeWindow();
    scenario::setDialogRunner({});
    scenario::setMenuPopup({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString &relative : std::as_const(m_aside)) {
        const QString path = programFile(relative);
        QFile::remove(path);
        QFile::rename(path + ".aside", path);
    }
    m_aside.clear();
    delete m_messages;
    delete m_dir;
}

TWendmark *TestFaults::startFrame(const QString &workDir)
{
    // As at start-up: the frame, its wiring, the scenario dialogs and the overview.
    m_frame = new TWendmark(workDir);
    wireFrame(m_frame);
    m_frame->resize(1200, 900);
    m_frame->show();
    createScenarioDialogs(m_frame);
    auto *overview = new Tx_View(m_frame);
    m_frame->setOverview(overview);
    if (!QTest::qWaitForWindowExposed(m_frame))
        qWarning("frame not exposed");
    // The extent the overview outlines: the region, until a map window reports one.
    m_frame->sharedExt = overview->map()->extent();
    return m_frame;
}

void TestFaults::putAside(const QString &relative)
{
    const QString path = programFile(relative);
    QVERIFY2(QFile::rename(path, path + ".aside"), qPrintable(relative));
    m_aside << relative;
}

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
    TWendmark *frame = startFrame(disk.path() + "/_mbnvqunq$");
    // The copies that found no room are told once, at start-up.
    QVERIFY(frame->workFolderReady());
    QVERIFY(QDir(frame->workDir()).entryList(QDir::Files).size() < 13);
    QCOMPARE(m_messages->texts().value(0), QStringLiteral("I/O-Fehler %1").arg(ENOSPC));
    Tour seen;
    takeTour(frame, seen);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(mapWindows(frame) > 3);
    for (const QString &text : boxes(*m_messages))
        QVERIFY2(text.startsWith("I/O-Fehler "), qPrintable(text));
    endTour(frame);
}

void TestFaults::dataFileMissing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    QTest::newRow("nothing") << QString() << none;
    QTest::newRow("figure raster") << "data/tifs/abb442.tif"
                                   << QStringList{"Abbildung noch nicht eingefügt!"};
    QTest::newRow("figure legend") << "data/tifs/abb442.leg" << QStringList{"Legende noch nicht erstellt!"};
    QTest::newRow("figure text") << "data/tifs/abb442.txt"
                                 << QStringList{"Textinformation noch nicht erstellt!"};
    for (const char *layer : {"wld", "sfl", "gre", "wdmbnd", "ort1"})
        QTest::addRow("layer %s", layer) << QStringLiteral("data/shapes/%1.shp").arg(layer) << none;
    // The sources of the working copies: ort2, str and gew, and the extent template.
    for (const char *source : {"adf.xdh", "dhp.krt", "fgj.iza", "okn.hjk", "zza.gdh", "trv.zgh", "gra.iqw",
                               "hgs.svr", "hut.jai", "mapextnt.shx", "mapextnt.dbf"})
        QTest::addRow("working source %s", source) << QStringLiteral("data/shapes/%1").arg(source) << none;
    QTest::newRow("extent template") << "data/shapes/mapextnt.shp" << QStringList{"I/O-Fehler 2"};
    for (const char *face :
         {"SzenGUI1", "SzenGUI2", "SzenGUIp", "SzenGUIpx", "SzenGUIf", "SzenGUIfx", "SzenGUIt", "SzenGUItx"})
        QTest::addRow("face %s", face) << QStringLiteral("data/SzenGui/%1.BMP").arg(face) << none;
    for (const char *table : {"gamsAusg", "gamsPerg", "gamsFerg", "gamsTerg"})
        QTest::addRow("table %s", table)
            << QStringLiteral("data/gams/%1.rtf").arg(table) << QStringList{"Tabelle noch nicht eingefügt!"};
    QTest::newRow("local areas") << "data/nahbereiche.txt" << none;
    QTest::newRow("help") << "pelarix.html" << none;
}

void TestFaults::dataFileMissing()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    if (!file.isEmpty())
        putAside(file);
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    Tour seen;
    takeTour(frame, seen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(boxes(*m_messages), expected);
    // The book's figure, the two of ln1, status quo and three results; each window stays
    // open, with or without its figure.
    QCOMPARE(mapWindows(frame), 7);
    QCOMPARE(seen.localAreas > 13, file != "data/nahbereiche.txt");
    QCOMPARE(seen.help.contains("nicht gefunden"), file == "pelarix.html");
    endTour(frame);
}

void TestFaults::brokenFigure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString unreadable = QStringLiteral("Die Abbildung „abb442.tif“ kann nicht gelesen werden.");
    QTest::newRow("text bytes") << "text" << unreadable;
    QTest::newRow("first 2 KB") << "truncated" << unreadable;
    QTest::newRow("no georeference") << "nogeo"
                                     << QStringLiteral(
                                            "Die Abbildung „abb442.tif“ hat keine passende Georeferenz.");
    QTest::newRow("100000 x 100000, sparse") << "huge" << QString();
}

void TestFaults::brokenFigure()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    putAside("data/tifs/abb442.tif");
    const QString tif = programFile("data/tifs/abb442.tif");
    if (kind == "text") {
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "Dies ist keine Rasterdatei.\n";
        QVERIFY(writeBytes(tif, text));
    } else if (kind == "truncated") {
        QFile real(tif + ".aside");
        QVERIFY(real.open(QIODevice::ReadOnly));
        QVERIFY(writeBytes(tif, real.read(2048)));
    } else {
        QVERIFY(writeTiff(tif, kind == "huge"));
    }
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    frame->syncAction()->setChecked(true);
    map->fExtClick();
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The figure is shown, or the window stays as it was: orientation layers only.
    QCOMPARE(map->map()->layers().count(), message.isEmpty() ? 9 : 8);
    QVERIFY(colours(map->map()) >= 2);
    QVERIFY(map->closeForm());
    QVERIFY(frame->closeFrame());
    QCOMPARE(frame->mapCount(), quint16(0));
}

void TestFaults::oddShapefile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("layer");
    QTest::newRow("forest without .shx") << "noshx"
                                         << "wld";
    QTest::newRow("settlement without .dbf") << "nodbf"
                                             << "sfl";
    QTest::newRow("place names without .dbf") << "nodbf"
                                              << "ort1";
    QTest::newRow("boundary without records") << "empty"
                                              << "gre";
    QTest::newRow("forest without records") << "empty"
                                            << "wld";
    QTest::newRow("place names without GEMEINDE") << "nolabel"
                                                  << "ort1";
}

void TestFaults::oddShapefile()
{
    QFETCH(QString, kind);
    QFETCH(QString, layer);
    const QString base = "data/shapes/" + layer;
    if (kind == "noshx") {
        putAside(base + ".shx");
    } else if (kind == "nodbf") {
        putAside(base + ".dbf");
    } else {
        for (const char *ext : {".shp", ".shx", ".dbf"})
            putAside(base + ext);
        if (kind == "empty")
            writeEmptyShapefile(programFile(base));
        else
            QVERIFY(writePlacesWithoutNames(programFile("data/shapes")));
    }
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    for (QCheckBox *box :
         {map->orientationBox(OrientationLayers::Forest), map->orientationBox(OrientationLayers::Settlement),
          map->orientationBox(OrientationLayers::Boundary),
          map->orientationBox(OrientationLayers::PlaceNames)})
        box->setChecked(true);
    frame->syncAction()->setChecked(true);
    map->fExtClick();
    QCoreApplication::processEvents();
    QVERIFY(m_messages->seen.isEmpty());
    QCOMPARE(map->map()->layers().count(), 9);
    QVERIFY(map->map()->extent().isValid());
    QVERIFY(colours(map->map()) > 2);
    auto *overview = qobject_cast<Tx_View *>(frame->overview());
    overview->repaint();
    QVERIFY(overview->map()->extent().isValid());
    QVERIFY(frame->closeFrame());
    QCOMPARE(frame->mapCount(), quint16(0));
    QVERIFY(m_messages->seen.isEmpty());
}

void TestFaults::infoTextLength_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << 1;
    QTest::newRow("10 000 lines") << 10000;
}

void TestFaults::infoTextLength()
{
    QFETCH(int, lines);
    putAside("data/tifs/abb442.txt");
    QByteArray text = "Abb. CD.4.4.2 Probe\r\n";
    for (int i = 2; i <= lines; ++i)
        text += "Zeile " + QByteArray::number(i) + "\r\n";
    QVERIFY(writeBytes(programFile("data/tifs/abb442.txt"), text));
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    QVERIFY(m_messages->seen.isEmpty());
    QCOMPARE(map->caption(), QStringLiteral("Abb. CD.4.4.2 Probe"));
    if (lines > 1) {
        QVERIFY(map->titleText().startsWith("Zeile 2\n"));
        QVERIFY(map->descriptionText().contains("Zeile 10000"));
    }
    // The book's text view: lines from 18 on, or nothing.
    auto *book = new TBuchinhalt(frame);
    frame->setCurrentFigure(442);
    book->textbtnClick();
    QCOMPARE(m_messages->seen.size(), 1);
    QCOMPARE(m_messages->seen.first().text.contains("Zeile 10000"), lines > 1);
    QVERIFY(book->closeForm());
    QVERIFY(frame->closeFrame());
}

QTEST_MAIN(TestFaults)
void TestFaults::unreadableFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reader"); // map window, book text button, economics window
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("legend") << "data/tifs/abb442.leg"
                            << "map" << QStringList{"Legende noch nicht erstellt!"};
    QTest::newRow("info text") << "data/tifs/abb442.txt"
                               << "map" << QStringList{"Textinformation noch nicht erstellt!"};
    QTest::newRow("info text, book") << "data/tifs/abb442.txt"
                                     << "book" << QStringList{"Textinformation noch nicht erstellt!"};
    QTest::newRow("table") << "data/gams/gamsAusg.rtf"
                           << "table" << QStringList{"Tabelle noch nicht eingefügt!"};
}

// A file that is there but cannot be read gets the message its missing counterpart gets.
void TestFaults::unreadableFile()
{
    QFETCH(QString, file);
    QFETCH(QString, reader);
    QFETCH(QStringList, expected);
    UNPRIVILEGED_CASE();
    putAside(file);
    QVERIFY(QFile::copy(programFile(file) + ".aside", programFile(file)));
    QVERIFY(QFile::setPermissions(programFile(file), {}));
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    if (reader == QLatin1String("map")) {
        auto *map = new TPictView(frame, nullptr);
        map->ShowFigure("442");
    } else if (reader == QLatin1String("book")) {
        auto *book = new TBuchinhalt(frame);
        frame->setCurrentFigure(442);
        book->textbtnClick();
    } else {
        auto *table = new Toekotab(frame, nullptr);
        table->ShowTable("gamsAusg");
        QVERIFY(table->ErgRtf->toPlainText().isEmpty());
    }
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->texts(), expected);
    QVERIFY(frame->closeFrame());
}

// A 50 MB info text: the map window and the book's text view show its first megabyte and say
// that the file was cut, instead of laying out all of it.
void TestFaults::hugeInfoText()
{
    putAside("data/tifs/abb442.txt");
    QByteArray text = "Abb. CD.4.4.2 Probe\r\n";
    for (int i = 2; i <= 23; ++i)
        text += "Zeile " + QByteArray::number(i) + "\r\n";
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    text.reserve(50 << 20);
    while (text.size() < (50 << 20))
        text += line;
    QVERIFY(writeBytes(programFile("data/tifs/abb442.txt"), text));
    const QString cut =
        QStringLiteral("Die Datei „abb442.txt“ ist größer als 1 MB; gezeigt wird nur ihr Anfang.");
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("abb442.txt: larger than 1048576 bytes"));
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    QCOMPARE(m_messages->texts(), QStringList{cut});
    QCOMPARE(map->caption(), QStringLiteral("Abb. CD.4.4.2 Probe"));
    QVERIFY(map->descriptionText().startsWith(QStringLiteral("xxxx")));
    QVERIFY(map->descriptionText().size() <= (1 << 20));
    m_messages->clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("abb442.txt: larger than 1048576 bytes"));
    auto *book = new TBuchinhalt(frame);
    frame->setCurrentFigure(442);
    book->textbtnClick();
    QCOMPARE(m_messages->seen.size(), 2);
    QVERIFY(m_messages->seen.first().text.startsWith(QStringLiteral("Zeile 18Zeile 19")));
    QVERIFY(m_messages->seen.first().text.size() <= (1 << 20));
    QCOMPARE(m_messages->seen.last().text, cut);
    QVERIFY(frame->closeFrame());
}

void TestFaults::damagedLayer_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("damage");
    QTest::newRow("boundary cut short") << "gre"
                                        << "cut";
    QTest::newRow("forest with garbage records") << "wld"
                                                 << "garbage";
    QTest::newRow("settlement unreadable") << "sfl"
                                           << "unreadable";
}

// A damaged or unreadable orientation layer is left out and reported once per file and run,
// however many windows load it; the map still opens at a sensible whole extent, never at the
// part a cut boundary file still holds.
void TestFaults::damagedLayer()
{
    QFETCH(QString, layer);
    QFETCH(QString, damage);
    if (damage == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    const QString relative = "data/shapes/" + layer + ".shp";
    putAside(relative);
    QVERIFY(QFile::copy(programFile(relative) + ".aside", programFile(relative)));
    QFile f(programFile(relative));
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    if (damage == QLatin1String("cut")) {
        QVERIFY(f.resize(f.size() / 3));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(100));
        f.write(QByteArray(int(std::min<qint64>(f.size() - 100, 4000)), '\x5a'));
        f.close();
    } else {
        QVERIFY(f.setPermissions({}));
    }
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    QList<TPictView *> maps;
    for (int i = 0; i < 2; ++i) {
        maps << new TPictView(frame, nullptr);
        maps.last()->ShowFigure("442");
    }
    QCoreApplication::processEvents();
    QCOMPARE(m_messages->seen.size(), 1);
    QVERIFY2(m_messages->seen.first().text.startsWith(
                 QStringLiteral("Die Kartendatei „%1.shp“ ist beschädigt oder nicht lesbar").arg(layer)),
             qPrintable(m_messages->seen.first().text));
    mapcontrol::MapControl *map = maps.last()->map();
    QVERIFY(!map->layers().item(layer)->isValid());
    // The whole region is shown: about the figure's size and around its centre, not a corner.
    const mapcontrol::Layer *figure = map->layers().at(map->layers().count() - 1);
    QCOMPARE(figure->type(), mapcontrol::Layer::Type::Image);
    const mapcontrol::MapRect e = map->extent(), fig = figure->extent();
    QVERIFY(std::min(e.width, e.height) >= 0.5 * std::min(fig.width, fig.height));
    QVERIFY(e.left < fig.centerX() && e.right() > fig.centerX() && e.bottom() < fig.centerY() &&
            e.top > fig.centerY());
    QVERIFY(frame->closeFrame());
}

#include "test_faults.moc"
