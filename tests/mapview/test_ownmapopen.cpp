// Maps of the user's own: files that open off the user-interface thread, reprojected rasters
// drawn from their files at any zoom, and vector files dropped on a map window.

#include "../common/testsupport.h"
#include "ownmapfixtures.h"

#include "imagelayer.h"
#include "mapcontrol.h"
#include "mapreading.h"
#include "classareas.h"
#include "orientationlayers.h"
#include "ownmap.h"
#include "pictview.h"
#include "wendmark.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QLabel>
#include <QtTest>

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

using mapcontrol::MapRect;

namespace {

using ownmaptest::kPx;
using ownmaptest::kPy;
using ownmaptest::pixelAt;
using ownmaptest::settle;
using ownmaptest::transformed;

std::unique_ptr<OGRCoordinateTransformation> transformation(int fromEpsg, int toEpsg)
{
    OGRSpatialReference from, to;
    from.importFromEPSG(fromEpsg);
    to.importFromEPSG(toEpsg);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return std::unique_ptr<OGRCoordinateTransformation>(OGRCreateCoordinateTransformation(&from, &to));
}

// A paletted raster of `side` x `side` cells of `cell` units in EPSG `epsg` centred on the
// known point: green (1, "Wald") with a red square (2, "Acker") of three cells' side in the
// middle, or a checkerboard of the two with red in the middle. `path` may be a /vsimem/ path,
// which the map windows open like a URL.
struct MarkedRaster {
    double left = 0, top = 0, cell = 0;
    int epsg = 0;
    int side = 41;
    bool checkerboard = false;
    // 0 outside, else the cell's value (1 or 2) at a point in the raster's system.
    int valueAt(double x, double y) const
    {
        const double c = (x - left) / cell, r = (top - y) / cell;
        if (!(c >= 0 && r >= 0 && c < side && r < side))
            return 0;
        const int ci = int(c), ri = int(r);
        if (checkerboard)
            return (ci + ri) % 2 == 0 ? 2 : 1;
        return ci >= 19 && ci <= 21 && ri >= 19 && ri <= 21 ? 2 : 1;
    }
    // How close (in cells) a point lies to the nearest cell edge.
    double edgeDistance(double x, double y) const
    {
        const double c = (x - left) / cell, r = (top - y) / cell;
        return std::min(std::abs(c - std::round(c)), std::abs(r - std::round(r)));
    }
};

MarkedRaster writeMarkedRaster(const QString &path, int epsg, double cell)
{
    ownmaptest::writeMarkedRaster(path, epsg, cell);
    const QPointF p = transformed(kPx, kPy, 31467, epsg);
    MarkedRaster m;
    m.epsg = epsg;
    m.cell = cell;
    m.left = p.x() - 20.5 * cell;
    m.top = p.y() + 20.5 * cell;
    return m;
}

// The checkerboard: 401 cells a side, wider than the view at a pixel a cell.
MarkedRaster writeCheckerboard(const QString &path, int epsg, double cell)
{
    MarkedRaster m;
    m.epsg = epsg;
    m.cell = cell;
    m.side = 401;
    m.checkerboard = true;
    const QPointF p = transformed(kPx, kPy, 31467, epsg);
    m.left = p.x() - 200.5 * cell;
    m.top = p.y() + 200.5 * cell;
    ownmaptest::RasterFixture raster;
    raster.epsg = epsg;
    raster.cellWidth = raster.cellHeight = cell;
    raster.left = m.left;
    raster.top = m.top;
    raster.width = raster.height = m.side;
    for (int r = 0; r < m.side; ++r)
        for (int c = 0; c < m.side; ++c)
            raster.cells.push_back((r + c) % 2 == 0 ? 2 : 1);
    raster.palette = true;
    raster.categories = {"", "Wald", "Acker", "Wasser"};
    ownmaptest::writeRaster(path, raster);
    return m;
}

// GDAL datasets open on a file of that name (a warped view of it has a name of its own).
int openDatasetsNamed(const QString &fileName)
{
    GDALDatasetH *all = nullptr;
    int count = 0;
    GDALGetOpenDatasets(&all, &count);
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += QString::fromUtf8(GDALGetDescription(all[i])).endsWith(fileName) ? 1 : 0;
    return n;
}

int layersOfFile(const TPictView *w, const QString &path)
{
    int n = 0;
    for (int i = 0; i < w->map()->layers().count(); ++i)
        n += w->map()->layers().at(i)->file() == path;
    return n;
}

} // namespace

class TestOwnMapOpen : public ownmaptest::OwnMapFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void slowFileWindowFirstDataAfter();
    void slowFileThatFailsLeavesEverythingAsItWas_data();
    void slowFileThatFailsLeavesEverythingAsItWas();
    void windowClosedWhileItsFileOpens();
    void largeRasterOnDiskOpensLikeAUrl();
    void reprojectedCellsOnTheirPixelsAtEveryZoom_data();
    void reprojectedCellsOnTheirPixelsAtEveryZoom();
    void droppedVectorsKeepTheWindowsSize();
    void closedWindowLetsGoOfItsRaster();
};

void TestOwnMapOpen::init()
{
    openFrame();
}

void TestOwnMapOpen::cleanup()
{
    closeFrame();
    VSIRmdirRecursive("/vsimem/langsam");
}

void TestOwnMapOpen::slowFileWindowFirstDataAfter()
{
    const QString path = QStringLiteral("/vsimem/langsam/lage.tif");
    writeMarkedRaster(path, 25832, 50);
    QVERIFY(ownmap::opensSlowly(path));
    const quint16 maps = m_frame->mapCount();
    const QList<TPictView *> views = ownmap::openFiles(m_frame, {path});
    // The window is there at once, with the orientation layers and a note, the raster not yet.
    QCOMPARE(views.size(), 1);
    TPictView *w = views.front();
    QCOMPARE(m_frame->mapCount(), quint16(maps + 1));
    QCOMPARE(w->caption(), QStringLiteral("lage.tif"));
    QCOMPARE(w->titleText(), QStringLiteral("lage.tif"));
    QVERIFY2(w->infoText().contains(QStringLiteral("Wird geladen")), qPrintable(w->infoText()));
    QCOMPARE(w->legendCount(), 0);
    // No cell size before the file tells it: not the book's "50m*50m" meanwhile.
    const auto cellSizeLine = [w] {
        for (QLabel *label : w->findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("Rastergröße")) && !label->isHidden())
                return label->text();
        }
        return QString();
    };
    QCOMPARE(cellSizeLine(), QString());
    QVERIFY(w->map()->layers().item(QStringLiteral("gre")));
    QCOMPARE(layersOfFile(w, path), 0);
    // Then the raster, its legend and its page "Info".
    QTRY_COMPARE_WITH_TIMEOUT(layersOfFile(w, path), 1, 20000);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->legendCount(), 2);
    QCOMPARE(w->legendItem(1).colour, QColor(255, 0, 0));
    QVERIFY(!w->infoText().contains(QStringLiteral("Wird geladen")));
    for (const char *part : {"GTiff", "41 × 41 Zellen", "EPSG:25832", "umgerechnet"})
        QVERIFY2(w->descriptionText().contains(QString::fromUtf8(part)), qPrintable(w->descriptionText()));
    QCOMPARE(pixelAt(w->map(), kPx, kPy), 0xff0000u);
    QCOMPARE(pixelAt(w->map(), kPx + 300, kPy), 0x00a000u);
    QCOMPARE(m_frame->mapCount(), quint16(maps + 1));
    QCOMPARE(cellSizeLine(), QStringLiteral("Rastergröße: 50m*50m"));
}

void TestOwnMapOpen::slowFileThatFailsLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "fehlt"
                             << "kann nicht geöffnet werden: Das Format ist unbekannt";
    QTest::newRow("broken") << "kaputt"
                            << "kann nicht geöffnet werden: Das Format ist unbekannt";
    QTest::newRow("far away") << "fern"
                              << "nicht in der Nähe";
}

void TestOwnMapOpen::slowFileThatFailsLeavesEverythingAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString path = QStringLiteral("/vsimem/langsam/") + kind + QStringLiteral(".tif");
    if (kind == QLatin1String("kaputt")) {
        const QByteArray bytes("II*\0 this is no image at all", 28);
        VSILFILE *f = VSIFOpenL(path.toUtf8().constData(), "wb");
        QVERIFY(f);
        VSIFWriteL(bytes.constData(), 1, size_t(bytes.size()), f);
        VSIFCloseL(f);
    } else if (kind == QLatin1String("fern")) {
        // Munich, in ETRS89 / UTM 32N.
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), 10, 10, 1, GDT_Byte, nullptr);
        double gt[6] = {690000, 50, 0, 5336000, 0, -50};
        ds->SetGeoTransform(gt);
        OGRSpatialReference srs;
        srs.importFromEPSG(25832);
        ds->SetSpatialRef(&srs);
        GDALClose(ds);
    }
    const int before = m_frame->childForms().size();
    const quint16 maps = m_frame->mapCount();
    const QList<TPictView *> views = ownmap::openFiles(m_frame, {path});
    QCOMPARE(views.size(), 1);
    QPointer<TPictView> w = views.front();
    QVERIFY(m_messages->seen.isEmpty());
    // The window goes again, and one message names the file and the reason.
    QTRY_VERIFY_WITH_TIMEOUT(!w, 20000);
    QTRY_COMPARE(m_frame->childForms().size(), before);
    QCOMPARE(m_frame->mapCount(), maps);
    QCOMPARE(m_messages->seen.size(), 1);
    const QString text = m_messages->seen.front().text;
    QVERIFY2(text.contains(expected) && text.contains(QStringLiteral("„") + kind + QStringLiteral(".tif“")),
             qPrintable(text));
    settle(); // the open has ended: no second message follows
    QCOMPARE(m_messages->seen.size(), 1);
}

void TestOwnMapOpen::windowClosedWhileItsFileOpens()
{
    const QString path = QStringLiteral("/vsimem/langsam/zu.tif");
    writeMarkedRaster(path, 25832, 50);
    const int before = m_frame->childForms().size();
    const QList<TPictView *> views = ownmap::openFiles(m_frame, {path});
    QCOMPARE(views.size(), 1);
    QPointer<TPictView> w = views.front();
    w->closeForm();
    QTRY_VERIFY(!w);
    // The open ends with nobody to show it to: nothing happens.
    settle();
    QCOMPARE(m_frame->childForms().size(), before);
    QVERIFY(m_messages->seen.isEmpty());
}

void TestOwnMapOpen::largeRasterOnDiskOpensLikeAUrl()
{
    // Every file counts as large here.
    ownmap::OpenOptions everyFileLarge;
    everyFileLarge.slowOpenBytes = 1;
    const QString raster = m_work->filePath(QStringLiteral("gross.tif"));
    writeMarkedRaster(raster, 25832, 50);
    QVERIFY(ownmap::opensSlowly(raster, everyFileLarge));
    QVERIFY(!ownmap::opensSlowly(raster)); // not by the program's measure
    const QList<TPictView *> views = ownmap::openFiles(m_frame, {raster}, everyFileLarge);
    QCOMPARE(views.size(), 1);
    TPictView *w = views.front();
    QCOMPARE(w->caption(), QStringLiteral("gross.tif"));
    QCOMPARE(layersOfFile(w, raster), 0);
    QVERIFY(w->infoText().contains(QStringLiteral("Wird geladen")));
    QTRY_COMPARE_WITH_TIMEOUT(layersOfFile(w, raster), 1, 20000);
    QCOMPARE(w->legendItem(1).text, QStringLiteral(" Acker"));
    QCOMPARE(pixelAt(w->map(), kPx, kPy), 0xff0000u);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // A vector file on disk opens as it did, at once.
    const QString vector = m_work->filePath(QStringLiteral("punkt.geojson"));
    {
        QFile f(vector);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QPointF p = transformed(kPx, kPy, 31467, 4326);
        f.write(QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                               "\"properties\":{\"name\":\"Hof\"},\"geometry\":{\"type\":\"Point\","
                               "\"coordinates\":[%1,%2]}}]}")
                    .arg(p.x(), 0, 'f', 9)
                    .arg(p.y(), 0, 'f', 9)
                    .toUtf8());
    }
    QVERIFY(!ownmap::opensSlowly(vector, everyFileLarge));
    const QList<TPictView *> vectors = ownmap::openFiles(m_frame, {vector}, everyFileLarge);
    QCOMPARE(vectors.size(), 1);
    QCOMPARE(vectors.front()->ownLayerList()->count(), 1);
}

void TestOwnMapOpen::reprojectedCellsOnTheirPixelsAtEveryZoom_data()
{
    QTest::addColumn<int>("epsg");
    QTest::addColumn<double>("cell");
    QTest::addColumn<double>("pixelsPerCell");
    QTest::addColumn<bool>("checkerboard");
    for (const double zoom : {0.37, 1.13, 2.7, 15.3}) {
        QTest::addRow("UTM 32N, %g pixels a cell", zoom) << 25832 << 50.0 << zoom << false;
        QTest::addRow("WGS 84, %g pixels a cell", zoom) << 4326 << 0.0006 << zoom << false;
    }
    // Every cell differs from its neighbours: a pixel that took the cell beside its own, half a
    // pixel off, shows the other colour.
    QTest::newRow("UTM 32N checkerboard, 1.13 pixels a cell") << 25832 << 50.0 << 1.13 << true;
    QTest::newRow("WGS 84 checkerboard, 0.91 pixels a cell") << 4326 << 0.0006 << 0.91 << true;
}

void TestOwnMapOpen::reprojectedCellsOnTheirPixelsAtEveryZoom()
{
    QFETCH(int, epsg);
    QFETCH(double, cell);
    QFETCH(double, pixelsPerCell);
    QFETCH(bool, checkerboard);
    const QString path = m_work->filePath(QStringLiteral("lage.tif"));
    const MarkedRaster raster =
        checkerboard ? writeCheckerboard(path, epsg, cell) : writeMarkedRaster(path, epsg, cell);
    auto layer = std::make_shared<mapcontrol::ImageLayer>();
    QVERIFY(layer->setOwnFile(m_work->filePath(QStringLiteral("lage.tif")), ownmap::kMapEpsg));
    mapcontrol::MapControl map;
    map.resize(300, 300);
    map.layers().add(layer);
    // About `pixelsPerCell` pixels a cell (cells are about 50 m wide in the map's system too).
    const double side = 300 * 50.0 / pixelsPerCell;
    map.setExtent(MapRect{kPx - side * 0.37 - 17, kPy + side * 0.41 + 11, side, side});
    const QImage image = map.currentImage();
    QCOMPARE(image.size(), QSize(300, 300));
    // Every pixel takes the cell under its centre, transformed exactly; pixels whose centre
    // lies within a fifth of a cell of a cell's edge may take either. The checkerboard is
    // checked at every pixel, up to the edge band the transformation's approximation needs
    // (a tenth of a cell).
    const int step = checkerboard ? 1 : 3;
    const double band = checkerboard ? 0.15 : 0.2;
    const auto toFile = transformation(ownmap::kMapEpsg, epsg);
    int checked = 0;
    for (int py = 0; py < 300; py += step) {
        for (int px = 0; px < 300; px += step) {
            const QPointF m = map.toMapPoint(px + 0.5, py + 0.5);
            double x = m.x(), y = m.y();
            QVERIFY(toFile->Transform(1, &x, &y));
            if (raster.edgeDistance(x, y) < band)
                continue;
            const int value = raster.valueAt(x, y);
            const QRgb expected = value == 2 ? 0xff0000u : value == 1 ? 0x00a000u : 0xffffffu;
            const QRgb seen = image.pixel(px, py) & 0xffffff;
            if (seen != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1, %2 (cell %5, %6): %3 instead of %4")
                                     .arg(px)
                                     .arg(py)
                                     .arg(seen, 6, 16, QLatin1Char('0'))
                                     .arg(expected, 6, 16, QLatin1Char('0'))
                                     .arg((x - raster.left) / raster.cell)
                                     .arg((raster.top - y) / raster.cell)));
            ++checked;
        }
    }
    QVERIFY2(checked > (checkerboard ? 30000 : 2000), qPrintable(QString::number(checked)));
    // An export far larger than the screen (drawn in strips of rows) places them alike.
    const QImage large = map.renderImage(QSize(2400, 2400));
    QCOMPARE(large.size(), QSize(2400, 2400));
    const MapRect e = map.extent();
    const double scale = 2400 / e.width;
    checked = 0;
    for (int py = 7; py < 2400; py += 47) {
        for (int px = 5; px < 2400; px += 47) {
            double x = e.left + (px + 0.5) / scale, y = e.top - (py + 0.5) / scale;
            QVERIFY(toFile->Transform(1, &x, &y));
            if (raster.edgeDistance(x, y) < 0.2)
                continue;
            const int value = raster.valueAt(x, y);
            const QRgb expected = value == 2 ? 0xff0000u : value == 1 ? 0x00a000u : 0xffffffu;
            QCOMPARE(large.pixel(px, py) & 0xffffff, expected);
            ++checked;
        }
    }
    QVERIFY2(checked > 500, qPrintable(QString::number(checked)));
    // The known point on red, where the red square is more than a pixel.
    if (pixelsPerCell > 1 && !checkerboard)
        QCOMPARE(pixelAt(&map, kPx, kPy), 0xff0000u);
}

void TestOwnMapOpen::droppedVectorsKeepTheWindowsSize()
{
    // A line in the study region, in ETRS89 / UTM 32N.
    const QString path = m_work->filePath(QStringLiteral("bach.gpkg"));
    {
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
            path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
        OGRSpatialReference srs;
        srs.importFromEPSG(25832);
        OGRLayer *layer = ds->CreateLayer("bach", &srs, wkbLineString, nullptr);
        OGRFeature feature(layer->GetLayerDefn());
        const QPointF a = transformed(kPx, kPy, 31467, 25832), b = transformed(kPx + 400, kPy, 31467, 25832);
        OGRLineString line;
        line.addPoint(a.x(), a.y());
        line.addPoint(b.x(), b.y());
        feature.SetGeometry(&line);
        QCOMPARE(layer->CreateFeature(&feature), OGRERR_NONE);
        GDALClose(ds);
    }
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("442"));
    QApplication::processEvents();
    const QSize window = w->size();
    const QRect pages = w->arrangement().pages;
    w->dropFiles({path});
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QApplication::processEvents();
    QCOMPARE(w->size(), window);
    QCOMPARE(w->arrangement().pages, pages);
    // The form still fills its sub-window: no strip of the frame's background beside it.
    QCOMPARE(w->geometry(), w->subWindow()->contentsRect());
    // The list lies on the page "Orientierung" below the two panels; the page scrolls to it.
    QListWidget *list = w->ownLayerList();
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    w->showPage(TPictView::Page::Orientation);
    QWidget *page = w->findChild<QTabWidget *>()->widget(int(TPictView::Page::Orientation));
    QVERIFY(page->isAncestorOf(list));
    auto *scroll = page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QApplication::processEvents();
    QVERIFY(page->rect().contains(scroll->geometry()));
    scroll->ensureWidgetVisible(list, 0, 0);
    QApplication::processEvents();
    const QRect shown = QRect(list->mapTo(scroll->viewport(), QPoint(0, 0)), list->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown.topLeft()) &&
                 shown.top() + list->visualItemRect(list->item(0)).bottom() <= scroll->viewport()->height(),
             qPrintable(QStringLiteral("list at %1 in a view %2 high")
                            .arg(shown.top())
                            .arg(scroll->viewport()->height())));
    // The boxes of the figure's orientation layers are still there and still work.
    QCheckBox *forest = w->orientationBox(OrientationLayers::Forest);
    QVERIFY(page->isAncestorOf(forest));
    forest->setChecked(!forest->isChecked());
    QCOMPARE(w->map()->layers().item(QStringLiteral("wld"))->visible(), forest->isChecked());
}

void TestOwnMapOpen::closedWindowLetsGoOfItsRaster()
{
    // Reprojected: a warped view, a second handle for drawing off the interface thread.
    const GIntBig cachedBefore = GDALGetCacheUsed64();
    const QString path = m_work->filePath(QStringLiteral("frei.tif"));
    writeMarkedRaster(path, 25832, 50);
    QPointer<TPictView> w = open(path);
    QVERIFY(w);
    QCOMPARE(pixelAt(w->map(), kPx, kPy), 0xff0000u);
    w->showPage(TPictView::Page::Areas);
    QTRY_VERIFY(!w->reading()->areaView()->rowTexts(0).isEmpty());
    QVERIFY(openDatasetsNamed(QStringLiteral("/frei.tif")) > 0);
    QVERIFY(GDALGetCacheUsed64() > cachedBefore);
    // Its last window gone, the file is closed and its blocks leave GDAL's cache.
    w->closeForm();
    QTRY_VERIFY(!w);
    QTRY_COMPARE(openDatasetsNamed(QStringLiteral("/frei.tif")), 0);
    QTRY_VERIFY(GDALGetCacheUsed64() <= cachedBefore);
}

QTEST_MAIN(TestOwnMapOpen)
#include "test_ownmapopen.moc"
