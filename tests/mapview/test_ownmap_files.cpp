/*
 * Checks how ownmap::openFiles, gdalPath and labelOf treat what the user hands over. Each
 * unreadable file yields exactly one message in m_messages->seen and leaves the frame's child
 * windows and map count as they were, while readable files open as TPictView windows placed in a
 * cascade. A raster cut short after its window has opened is reported once and its layer is marked
 * invalid. QtTest calls init before and cleanup after every test function, so openFrame and
 * closeFrame bracket each test. Messages are matched by fragments of their German text.
 */
#include "ownmapfixtures.h"

#include "ownmap.h"

#include <QFile>
#include <QtTest>

#include <gdal_priv.h>

using mapcontrol::MapRect;
using namespace ownmaptest;

// Opening own map files: bad ones told once, paths and URLs, a file changed while shown.
class TestOwnMapFiles : public OwnMapFixture {
    Q_OBJECT
private slots:
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void badFilesGiveOneMessage_data();
    void badFilesGiveOneMessage();
    void openFilesOpensEachReadableOne();
    void manyMissingFilesInOneBox();
    void pathsAndUrls_data();
    void pathsAndUrls();
    void fileChangedUnderTheProgram();
};

// Each row pairs a kind of bad file, built in badFilesGiveOneMessage, with a fragment its message
// must contain; the kind also names the file, e.g. "far" becomes far.tif, which the message must
// name too.
void TestOwnMapFiles::badFilesGiveOneMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "missing"
                             << "ist nicht vorhanden";
    QTest::newRow("broken") << "broken"
                            << "kann nicht geöffnet werden: Das Format ist unbekannt";
    QTest::newRow("cut short") << "cut"
                               << "kann nicht geöffnet werden";
    QTest::newRow("no georeference") << "nogeo"
                                     << "keine Georeferenz";
    QTest::newRow("far away") << "far"
                              << "nicht in der Nähe";
}

void TestOwnMapFiles::badFilesGiveOneMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    // For "missing" nothing is written, so the path stays absent; every other kind writes its file
    // under this name before openFiles sees it.
    const QString path = m_work->filePath(kind + QStringLiteral(".tif"));
    if (kind == QLatin1String("broken")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // These bytes are no valid raster, so the row expects the unknown-format reason.
        f.write("II*\0 this is no image at all");
    } else if (kind == QLatin1String("cut")) {
        RasterFixture raster;
        raster.left = kPx;
        raster.top = kPy;
        raster.width = raster.height = 400;
        writeRaster(path, raster);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The raster was valid when written and is then cut to a third of its size; this row
        // expects only the generic cannot-open fragment.
        QVERIFY(f.resize(f.size() / 3));
    } else if (kind == QLatin1String("nogeo")) {
        RasterFixture raster;
        // Neither a geotransform nor a coordinate system: the file has no place on the map, which
        // the row expects as "keine Georeferenz".
        raster.geotransform = false;
        raster.epsg = 0;
        writeRaster(path, raster);
    } else if (kind == QLatin1String("far")) {
        // Munich, in ETRS89 / UTM 32N.
        RasterFixture raster;
        raster.epsg = 25832;
        raster.left = 690000;
        raster.top = 5336000;
        writeRaster(path, raster);
    }
    // Counts taken before the call: a failing file must add neither a child window nor a map.
    const int before = m_frame->childForms().size();
    const quint16 maps = m_frame->mapCount();
    // openFiles returns the views it opened, so an empty list means the one path was refused.
    QVERIFY(ownmap::openFiles(m_frame, {path}).isEmpty());
    QCOMPARE(m_messages->seen.size(), 1);
    const QString text = m_messages->seen.front().text;
    QVERIFY2(text.contains(expected) && text.contains(kind + QStringLiteral(".tif")), qPrintable(text));
    QCOMPARE(m_frame->childForms().size(), before);
    QCOMPARE(m_frame->mapCount(), maps);
}

void TestOwnMapFiles::openFilesOpensEachReadableOne()
{
    RasterFixture raster;
    raster.left = kPx;
    raster.top = kPy;
    raster.epsg = 0; // coordinates without their system: taken as the map's own
    // The readable raster is given twice around a missing one: two views mean a duplicate path is
    // opened again, and a failure does not stop the paths after it.
    const QString good = writeRaster(m_work->filePath(QStringLiteral("gut.tif")), raster);
    const QList<TPictView *> views =
        ownmap::openFiles(m_frame, {good, m_work->filePath(QStringLiteral("fehlt.tif")), good});
    QCOMPARE(views.size(), 2);
    QCOMPARE(m_messages->seen.size(), 1);
    QVERIFY(m_messages->seen.front().text.contains(QStringLiteral("„fehlt.tif“")));
    // The second window cascades like a figure's.
    QCOMPARE(views[1]->position() - views[0]->position(), QPoint(30, 30));
    // With no EPSG code written, the view's description is expected to contain "keine Angabe".
    QVERIFY(views[0]->descriptionText().contains(QStringLiteral("keine Angabe")));
}

// Thirty missing files handed over at once: one box names them all.
void TestOwnMapFiles::manyMissingFilesInOneBox()
{
    QStringList paths;
    for (int i = 1; i <= 30; ++i)
        paths << m_work->filePath(QStringLiteral("fehlt%1.tif").arg(i));
    // All thirty are missing, yet exactly one message comes, and the loop below checks that it
    // names every file in quotes.
    QVERIFY(ownmap::openFiles(m_frame, paths).isEmpty());
    QCOMPARE(m_messages->seen.size(), 1);
    for (int i = 1; i <= 30; ++i)
        QVERIFY(m_messages->seen.front().text.contains(QStringLiteral("„fehlt%1.tif“").arg(i)));
}

// The columns give the input as a user would, what gdalPath makes of it and what labelOf shows: a
// plain path passes through, a file URL becomes its decoded local path (b%C3%B6den turns into
// böden), http gains the /vsicurl/ prefix, and a path already under /vsicurl/ stays as it is.
void TestOwnMapFiles::pathsAndUrls_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("gdal");
    QTest::addColumn<QString>("label");
    QTest::newRow("path") << "/daten/boden.tif"
                          << "/daten/boden.tif"
                          << "boden.tif";
    QTest::newRow("file URL") << "file:///daten/b%C3%B6den.gpkg"
                              << "/daten/böden.gpkg"
                              << "böden.gpkg";
    QTest::newRow("http") << "http://127.0.0.1:8080/cog/dgm.tif"
                          << "/vsicurl/http://127.0.0.1:8080/cog/dgm.tif"
                          << "dgm.tif";
    QTest::newRow("vsicurl") << "/vsicurl/https://example.org/a/b.tif"
                             << "/vsicurl/https://example.org/a/b.tif"
                             << "b.tif";
}

void TestOwnMapFiles::pathsAndUrls()
{
    QFETCH(QString, given);
    QFETCH(QString, gdal);
    QFETCH(QString, label);
    QCOMPARE(ownmap::gdalPath(given), gdal);
    // labelOf is fed gdalPath's result, so each label is the last path segment whatever prefix
    // gdalPath added.
    QCOMPARE(ownmap::labelOf(ownmap::gdalPath(given)), label);
}

void TestOwnMapFiles::fileChangedUnderTheProgram()
{
    // 100 km square of 10 m cells around the region, compressed tiles: the region's tiles are
    // read when the window opens, those far south only when the view goes there.
    const QString path = m_work->filePath(QStringLiteral("gross.tif"));
    {
        // The drivers must be registered before GetDriverByName can find GTiff.
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", nullptr};
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 10000, 10000, 1, GDT_Byte,
                                         const_cast<char **>(options));
        // Origin 50 km west and north of the known point with 10 m cells, north up: 10000 cells
        // span the 100 km around it.
        double gt[6] = {kPx - 50000, 10, 0, kPy + 50000, 0, -10};
        ds->SetGeoTransform(gt);
        std::vector<GByte> row(10000);
        for (int y = 0; y < 10000; ++y) {
            for (int x = 0; x < 10000; ++x)
                row[size_t(x)] = GByte(1 + (x / 97 + y / 89) % 7);
            if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y, 10000, 1, row.data(), 10000, 1, GDT_Byte, 0,
                                               0) != CE_None)
                qWarning("fixture raster not written");
        }
        // GDALClose writes the dataset out; only after it is the file complete for the window to
        // open.
        GDALClose(ds);
    }
    TPictView *w = open(path);
    QVERIFY(w);
    // Draws the region once while the file is whole, so its tiles are read; no message may come
    // from that.
    pixelAt(w->map(), kPx, kPy);
    QVERIFY(m_messages->seen.isEmpty());
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Halved while the window still has the file open: tiles not read yet may now lie past its
        // end.
        QVERIFY(f.resize(f.size() / 2));
    }
    // Far south, then further: one message naming the file and GDAL's reason, not one a frame.
    for (const double dy : {40000.0, 45000.0}) {
        // A 4 km square centred dy south of the known point: with dy 40000 its left edge is kPx -
        // 2000 and its top kPy - 38000.
        w->map()->setExtent(MapRect{kPx - 2000, kPy - dy + 2000, 4000, 4000});
        pixelAt(w->map(), kPx, kPy - dy);
        // Lets the drawing for this extent end before the next extent is set.
        settle();
    }
    // QTRY_ waits for the message to arrive; the second pan into damaged tiles must not add
    // another.
    QTRY_COMPARE(m_messages->seen.size(), 1);
    const QString text = m_messages->seen.front().text;
    QVERIFY2(text.contains(QStringLiteral("„gross.tif“ ist beschädigt oder nicht lesbar")), qPrintable(text));
    // The text after the first blank line is expected to be GDAL's reason; more than ten
    // characters shows it is there.
    QVERIFY2(text.section(QStringLiteral("\n\n"), 1).size() > 10, qPrintable(text)); // GDAL's own words
    // The layer is left out; the window and its orientation layers stay.
    const mapcontrol::Layers &layers = w->map()->layers();
    // Only layers of other files count here; at least one of them must stay valid, so the window
    // goes on drawing without the damaged layer.
    int valid = 0;
    for (int i = 0; i < layers.count(); ++i) {
        if (layers.at(i)->file() == path)
            QVERIFY(!layers.at(i)->isValid());
        else
            valid += layers.at(i)->isValid();
    }
    QVERIFY(valid > 0);
    // A fresh image makes the map draw once more with the invalid layer still in its list.
    w->map()->currentImage();
    settle(); // drawn again without it: still the one message
    QCOMPARE(m_messages->seen.size(), 1);
}

QTEST_MAIN(TestOwnMapFiles)
#include "test_ownmap_files.moc"
