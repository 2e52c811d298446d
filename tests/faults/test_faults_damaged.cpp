/*
 * Tests damaged, missing and odd data files: the figure TIFF, orientation shapefiles and info
 * texts. Each case puts the real files aside with putAside and writes replacements, using GDAL,
 * OGR or raw bytes. It then starts the frame on a temporary working folder and opens map windows
 * on figure 442. Finally it checks the recorded message boxes, layer counts, extents and sampled
 * colours before closing the frame. endCase puts the real files back after every row.
 */
#include "../common/unprivileged.h"
#include "faultsfixture.h"

#include "buchinhalt.h"
#include "layers.h"
#include "pictview.h"
#include "xview.h"

#include <QCheckBox>
#include <QtTest>

#include <gdal.h>
#include <ogr_api.h>

using namespace faultstest;

namespace {

// A copy of data/tifs/abb442.tif (byte cells) without its geotransform, or empty and huge.
bool writeTiff(const QString &path, bool huge)
{
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    const QByteArray target = QFile::encodeName(path);
    if (huge) {
        // The huge figure is a tiled, sparse BigTIFF, so its 10^10 one-byte cells are never
        // written and take almost no disk space.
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
            // The real figure's ground size is spread over 100000 cells. For example, 2000 cells
            // of 2 m give 4000 m, or 0.04 m per cell.
            double transform[6] = {gt[0], w / 100000, 0, gt[3], 0, -h / 100000};
            GDALSetGeoTransform(ds, transform);
        }
        if (real)
            GDALClose(real);
        GDALClose(ds);
        // Returns false if the real figure could not be opened or has no geotransform, even though
        // the huge file was created.
        return placed;
    }
    GDALDatasetH src =
        GDALOpen(QFile::encodeName(demoDataDir() + "/tifs/abb442.tif").constData(), GA_ReadOnly);
    if (!src)
        return false;
    // The baseline profile writes no GeoTIFF tags. GDAL then keeps any georeference in a side
    // .aux.xml file, which is removed below.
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
    // Success means the copy truly opens without a geotransform.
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
    // The new layer has ORT as its only field, so index 0 below is ORT and no GEMEINDE field
    // exists.
    OGRLayerH dst = OGR_DS_CreateLayer(out, "ort1", nullptr, wkbPoint, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("ORT", OFTString);
    OGR_L_CreateField(dst, field, TRUE);
    OGR_Fld_Destroy(field);
    OGR_L_ResetReading(src);
    int n = 0;
    while (OGRFeatureH f = OGR_L_GetNextFeature(src)) {
        OGRFeatureH g = OGR_F_Create(OGR_L_GetLayerDefn(dst));
        // SetGeometry copies the geometry, so f and g are each destroyed on their own.
        OGR_F_SetGeometry(g, OGR_F_GetGeometryRef(f));
        OGR_F_SetFieldString(g, 0, "x");
        n += OGR_L_CreateFeature(dst, g) == OGRERR_NONE;
        OGR_F_Destroy(g);
        OGR_F_Destroy(f);
    }
    // The output is destroyed before the input, which flushes the new shapefile to disk.
    OGR_DS_Destroy(out);
    OGR_DS_Destroy(in);
    // Success needs at least one feature written.
    return n > 0;
}

// A polygon shapefile with a valid header and no records.
void writeEmptyShapefile(const QString &base)
{
    QByteArray header(100, '\0');
    const auto big32 = [&header](int at, qint32 v) { qToBigEndian(v, header.data() + at); };
    const auto little32 = [&header](int at, qint32 v) { qToLittleEndian(v, header.data() + at); };
    // The header is the file code 9994 followed by a length of 50 words, which is 100 bytes: the
    // header and nothing after it. Version 1000 and the shape type are little-endian. The bounding
    // box stays zero.
    big32(0, 9994);
    big32(24, 50); // length in 16-bit words
    little32(28, 1000);
    little32(32, 5); // polygon
    // The index gets the same header-only content, since there are no records to index.
    for (const char *ext : {".shp", ".shx"}) {
        QFile f(base + ext);
        if (f.open(QIODevice::WriteOnly))
            f.write(header);
    }
    // dBASE III with one character field NAME and no records.
    QByteArray dbf(32 + 32 + 1, '\0');
    dbf[0] = 3;
    qToLittleEndian<quint16>(65, dbf.data() + 8);
    // Each record would be 11 bytes: one deletion flag plus the 10-character field.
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
    // True only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Damaged and odd files: figures, orientation layers and info texts of any length.
class TestFaultsDamaged : public FaultsFixture {
    Q_OBJECT
private slots:
    // The demo copy is made once; each row gets its own init and cleanup.
    void initTestCase() { copyProgram(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void brokenFigure_data();
    void brokenFigure();
    void oddShapefile_data();
    void oddShapefile();
    void damagedLayer_data();
    void damagedLayer();
    void infoTextLength_data();
    void infoTextLength();
    void hugeInfoText();
};

void TestFaultsDamaged::brokenFigure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Text bytes and a truncated file both expect the same unreadable message.
    const QString unreadable = QStringLiteral("Die Abbildung „abb442.tif“ kann nicht gelesen werden.");
    QTest::newRow("text bytes") << "text" << unreadable;
    QTest::newRow("first 2 KB") << "truncated" << unreadable;
    QTest::newRow("no georeference") << "nogeo"
                                     << QStringLiteral(
                                            "Die Abbildung „abb442.tif“ hat keine passende Georeferenz.");
    // An empty message means no box at all is expected.
    QTest::newRow("100000 x 100000, sparse") << "huge" << QString();
}

void TestFaultsDamaged::brokenFigure()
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
        // The real figure now sits under the .aside name, and its first 2048 bytes become the
        // damaged file.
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
    // Even without the figure, the orientation layers give at least two colours.
    QVERIFY(colours(map->map()) >= 2);
    QVERIFY(map->closeForm());
    QVERIFY(frame->closeFrame());
    QCOMPARE(frame->mapCount(), quint16(0));
}

void TestFaultsDamaged::oddShapefile_data()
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

void TestFaultsDamaged::oddShapefile()
{
    QFETCH(QString, kind);
    QFETCH(QString, layer);
    const QString base = "data/shapes/" + layer;
    // noshx and nodbf remove one companion file; the other kinds replace all three files.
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
    // Files that are odd but readable are expected to pass silently, with no box.
    QVERIFY(m_messages->seen.isEmpty());
    // Nine layers, the same count as a shown figure in brokenFigure.
    QCOMPARE(map->map()->layers().count(), 9);
    QVERIFY(map->map()->extent().isValid());
    QVERIFY(colours(map->map()) > 2);
    auto *overview = qobject_cast<Tx_View *>(frame->overview());
    // The overview is forced to draw now from the same files, and its extent must stay valid too.
    overview->repaint();
    QVERIFY(overview->map()->extent().isValid());
    QVERIFY(frame->closeFrame());
    QCOMPARE(frame->mapCount(), quint16(0));
    QVERIFY(m_messages->seen.isEmpty());
}

void TestFaultsDamaged::damagedLayer_data()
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
void TestFaultsDamaged::damagedLayer()
{
    QFETCH(QString, layer);
    QFETCH(QString, damage);
    if (damage == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    const QString relative = "data/shapes/" + layer + ".shp";
    putAside(relative);
    // The real file is copied back, so the damage applies to a copy and endCase restores the
    // original.
    QVERIFY(QFile::copy(programFile(relative) + ".aside", programFile(relative)));
    QFile f(programFile(relative));
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    if (damage == QLatin1String("cut")) {
        // The first third is kept: a 30000-byte file keeps 10000 bytes.
        QVERIFY(f.resize(f.size() / 3));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Offset 100 skips the main header, so the header stays valid and the records are
        // overwritten. At most 4000 bytes are written: a 2100-byte file gets 2000.
        QVERIFY(f.seek(100));
        f.write(QByteArray(int(std::min<qint64>(f.size() - 100, 4000)), '\x5a'));
        f.close();
    } else {
        // No permission bits at all; the row is limited by UNPRIVILEGED_CASE because a super-user
        // reads regardless of them.
        QVERIFY(f.setPermissions({}));
    }
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    QList<TPictView *> maps;
    // Two windows load the same damaged file.
    for (int i = 0; i < 2; ++i) {
        maps << new TPictView(frame, nullptr);
        maps.last()->ShowFigure("442");
    }
    QCoreApplication::processEvents();
    // Only one box for both windows: the report is made once per file and run.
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
    // The view's shorter side must be at least half the figure's: for a 4000 x 3000 figure, at
    // least 1500.
    QVERIFY(std::min(e.width, e.height) >= 0.5 * std::min(fig.width, fig.height));
    // The figure's centre lies strictly inside the view; top is above bottom, so y grows upward.
    QVERIFY(e.left < fig.centerX() && e.right() > fig.centerX() && e.bottom() < fig.centerY() &&
            e.top > fig.centerY());
    QVERIFY(frame->closeFrame());
}

void TestFaultsDamaged::infoTextLength_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << 1;
    QTest::newRow("10 000 lines") << 10000;
}

void TestFaultsDamaged::infoTextLength()
{
    QFETCH(int, lines);
    putAside("data/tifs/abb442.txt");
    // The first line, with CRLF endings, is the caption.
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
    // The book's text view is recorded as one message.
    QCOMPARE(m_messages->seen.size(), 1);
    QCOMPARE(m_messages->seen.first().text.contains("Zeile 10000"), lines > 1);
    QVERIFY(book->closeForm());
    QVERIFY(frame->closeFrame());
}

// A 50 MB info text: the map window and the book's text view show its first megabyte and say
// that the file was cut, instead of laying out all of it.
void TestFaultsDamaged::hugeInfoText()
{
    putAside("data/tifs/abb442.txt");
    QByteArray text = "Abb. CD.4.4.2 Probe\r\n";
    for (int i = 2; i <= 23; ++i)
        text += "Zeile " + QByteArray::number(i) + "\r\n";
    // Each filler line is 100 bytes; 50 << 20 = 52428800 bytes is about 524000 lines.
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    text.reserve(50 << 20);
    while (text.size() < (50 << 20))
        text += line;
    QVERIFY(writeBytes(programFile("data/tifs/abb442.txt"), text));
    const QString cut =
        QStringLiteral("Die Datei „abb442.txt“ ist größer als 1 MB; gezeigt wird nur ihr Anfang.");
    TWendmark *frame = startFrame(m_dir->path() + "/_mbnvqunq$");
    // Each load logs the size warning once, so it is expected again at the second load.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("abb442.txt: larger than 1048576 bytes"));
    auto *map = new TPictView(frame, nullptr);
    map->ShowFigure("442");
    QCOMPARE(m_messages->texts(), QStringList{cut});
    QCOMPARE(map->caption(), QStringLiteral("Abb. CD.4.4.2 Probe"));
    QVERIFY(map->descriptionText().startsWith(QStringLiteral("xxxx")));
    // The description holds at most 1 << 20 = 1048576 characters.
    QVERIFY(map->descriptionText().size() <= (1 << 20));
    // Cleared so that only the book's messages are counted next.
    m_messages->clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("abb442.txt: larger than 1048576 bytes"));
    auto *book = new TBuchinhalt(frame);
    frame->setCurrentFigure(442);
    book->textbtnClick();
    // Two messages: first the text view, then the cut notice.
    QCOMPARE(m_messages->seen.size(), 2);
    QVERIFY(m_messages->seen.first().text.startsWith(QStringLiteral("Zeile 18Zeile 19")));
    QVERIFY(m_messages->seen.first().text.size() <= (1 << 20));
    QCOMPARE(m_messages->seen.last().text, cut);
    QVERIFY(frame->closeFrame());
}

// Generates main, which creates the application and runs every slot of TestFaultsDamaged.
QTEST_MAIN(TestFaultsDamaged)
#include "test_faults_damaged.moc"
