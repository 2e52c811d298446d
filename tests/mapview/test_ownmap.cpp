#include "ownmapfixtures.h"

#include "classareas.h"
#include "imagelayer.h"
#include "mapreading.h"
#include "workers.h"

#include <QColor>
#include <QLabel>
#include <QThreadPool>
#include <QToolTip>
#include <QtTest>

using namespace ownmaptest;

// Own rasters: their legend from categories or classes, their place after reprojection, the tooltip.
class TestOwnMap : public OwnMapFixture {
    Q_OBJECT
private slots:
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void categoriesMakeTheLegend();
    void continuousValuesAreStretchedInFiveClasses();
    void rangeClassesCountEveryCell();
    void placedAfterReprojection_data();
    void placedAfterReprojection();
    void tooltipNamesValueAndClass();
    void tooltipOfNetworkRasterReadOffThread();
    void areasOfNetworkRasterCountedOffThread();
};

void TestOwnMap::categoriesMakeTheLegend()
{
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("klassen.tif")), 31467, 50));
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->caption(), QStringLiteral("klassen.tif"));
    // The values of the file, by their names, in their colours; the figure stays below the boundary.
    QCOMPARE(w->legendCount(), 2);
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" Wald"));
    QCOMPARE(w->legendItem(1).text, QStringLiteral(" Acker"));
    QCOMPARE(w->legendItem(0).colour, QColor(0, 160, 0));
    QCOMPARE(w->legendItem(1).colour, QColor(255, 0, 0));
    QVERIFY(w->legendItem(1).swatchShown && w->legendItem(1).textShown && !w->legendItem(2).swatchShown);
    QCOMPARE(w->titleText(), QStringLiteral("klassen.tif"));
    const mapcontrol::Layers &layers = w->map()->layers();
    QCOMPARE(layers.count(), 9);
    QCOMPARE(layers.at(layers.count() - 1)->type(), mapcontrol::Layer::Type::Image);
    QVERIFY(layers.item(QStringLiteral("gre"))->visible());
    // The Info page: driver, size, cell size, projection, value range, nodata.
    const QString info = w->descriptionText();
    for (const char *part : {"GTiff", "41 × 41 Zellen", "Zellgröße: 50 m", "EPSG:31467",
                             "Wertebereich: 1 bis 2", "NoData: keiner"})
        QVERIFY2(info.contains(QString::fromUtf8(part)), qPrintable(info));
    QVERIFY(w->infoText().startsWith(QStringLiteral("Format: GTiff")));
}

void TestOwnMap::continuousValuesAreStretchedInFiveClasses()
{
    RasterFixture raster;
    raster.type = GDT_Float32;
    raster.width = raster.height = 10;
    raster.left = kPx - 250;
    raster.top = kPy + 250;
    for (int i = 0; i < 100; ++i)
        raster.cells.push_back(i == 99 ? -9999.0 : i * 0.5);
    raster.noData = -9999;
    TPictView *w = open(writeRaster(m_work->filePath(QStringLiteral("hoehe.tif")), raster));
    QVERIFY(w);
    QCOMPARE(w->legendCount(), 5);
    QVERIFY(w->legendItem(0).text.startsWith(QStringLiteral(" bis ")));
    QVERIFY(w->legendItem(4).text.startsWith(QStringLiteral(" über ")));
    const QString info = w->descriptionText();
    for (const char *part : {"Float32", "NoData: -9999", "Wertebereich: 0 bis 49"})
        QVERIFY2(info.contains(QString::fromUtf8(part)), qPrintable(info));
    // Low values dark, high ones light; nodata shows the white map beneath.
    const QColor low = w->legendItem(0).colour;
    const QColor high = w->legendItem(4).colour;
    QVERIFY(low.lightness() < high.lightness());
    QCOMPARE(pixelAt(w->map(), kPx + 225, kPy - 225), 0xffffffu);
    QVERIFY(QColor(pixelAt(w->map(), kPx - 225, kPy + 225)).green() <= low.green());
    QVERIFY(QColor(pixelAt(w->map(), kPx + 175, kPy - 225)).green() >= high.green());
}

void TestOwnMap::rangeClassesCountEveryCell()
{
    // 10 x 10 cells of 0.25 ha, a row each of 50, 55, 60, 69, 70, 80, 89, 90 and two of 100:
    // stretched between 50 and 100 in classes of 10, the last one up to 100 itself.
    RasterFixture raster;
    raster.width = raster.height = 10;
    raster.left = kPx - 250;
    raster.top = kPy + 250;
    for (const double v : {50, 55, 60, 69, 70, 80, 89, 90, 100, 100})
        raster.cells.insert(raster.cells.end(), 10, v);
    TPictView *w = open(writeRaster(m_work->filePath(QStringLiteral("ertrag.tif")), raster));
    QVERIFY(w);
    QCOMPARE(w->legendCount(), 5);
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" bis 60"));
    QCOMPARE(w->legendItem(4).text, QStringLiteral(" über 90"));
    w->showPage(TPictView::Page::Areas);
    ClassAreaView *view = w->reading()->areaView();
    const auto shown = [view] {
        QStringList texts;
        for (int r = 0; r < 5; ++r)
            texts += view->rowTexts(r).mid(0, 2);
        return texts;
    };
    // The whole raster is in view: both columns alike.
    QTRY_COMPARE(shown(), (QStringList{"5,00 ha", "20,0 %", "5,00 ha", "20,0 %", "2,50 ha", "10,0 %",
                                       "5,00 ha", "20,0 %", "7,50 ha", "30,0 %"}));
    QCOMPARE(view->rowTexts(4), (QStringList{"7,50 ha", "30,0 %", "7,50 ha", "30,0 %"}));
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("flaechenHinweis"))->text(),
             QStringLiteral("Alle Zellen gehören zu einer Legendenklasse."));
}

void TestOwnMap::placedAfterReprojection_data()
{
    QTest::addColumn<int>("epsg");
    QTest::addColumn<double>("cell");
    QTest::newRow("Gauß-Krüger, as it is") << 31467 << 50.0;
    QTest::newRow("ETRS89 / UTM 32N") << 25832 << 50.0;
    QTest::newRow("WGS 84") << 4326 << 0.0006;
}

void TestOwnMap::placedAfterReprojection()
{
    QFETCH(int, epsg);
    QFETCH(double, cell);
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("lage.tif")), epsg, cell));
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    mapcontrol::MapControl *map = w->map();
    // The red square lies on the known point, green around it, white beyond the raster.
    QCOMPARE(pixelAt(map, kPx, kPy), 0xff0000u);
    QCOMPARE(pixelAt(map, kPx + 20, kPy - 20), 0xff0000u);
    QCOMPARE(pixelAt(map, kPx + 300, kPy), 0x00a000u);
    QCOMPARE(pixelAt(map, kPx, kPy - 300), 0x00a000u);
    const bool warped = w->descriptionText().contains(QStringLiteral("umgerechnet"));
    QCOMPARE(warped, epsg != 31467);
}

void TestOwnMap::tooltipNamesValueAndClass()
{
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("tipp.tif")), 25832, 50));
    QVERIFY(w);
    const QString onRed = w->mapTipText(kPx, kPy);
    QVERIFY2(onRed.contains(QStringLiteral("Wert 2")) && onRed.contains(QStringLiteral("Acker")),
             qPrintable(onRed));
    QVERIFY(onRed.contains(QStringLiteral("#ff0000")));
    QCOMPARE(onRed.count(QStringLiteral("bgcolor")), 1); // the class once, not the figure's too
    QVERIFY(onRed.contains(QStringLiteral("R 3")));
    const QString outside = w->mapTipText(kPx + 5000, kPy);
    QVERIFY(!outside.contains(QStringLiteral("Wert")));

    // Without category names a value is its own class, in its colour as on the legend.
    RasterFixture unnamed;
    unnamed.left = kPx - 250;
    unnamed.top = kPy + 250;
    unnamed.width = unnamed.height = 10;
    unnamed.palette = true;
    TPictView *u = open(writeRaster(m_work->filePath(QStringLiteral("ohne_namen.tif")), unnamed));
    QVERIFY(u);
    QCOMPARE(u->legendItem(0).text, QStringLiteral(" 1"));
    const QString tip = u->mapTipText(kPx, kPy);
    QCOMPARE(tip.count(QStringLiteral("bgcolor")), 1);
    QVERIFY2(tip.contains(u->legendItem(0).colour.name()) && tip.contains(QStringLiteral("Wert 1")),
             qPrintable(tip));
}

void TestOwnMap::tooltipOfNetworkRasterReadOffThread()
{
    // A raster that waits for the network is read for the tip off the user-interface thread;
    // a local file drawn the same way stands in for it.
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("fern.tif")), 25832, 50));
    QVERIFY(w);
    mapcontrol::MapControl *map = w->map();
    map->layers().at(map->layers().count() - 1)->setDrawing(mapcontrol::Layer::Drawing::Background);
    QCOMPARE(pixelAt(map, kPx, kPy), 0xff0000u);
    const QPoint pixel = map->toPixel(kPx, kPy).toPoint();
    const QPointF p = map->toMapPoint(pixel.x(), pixel.y());
    const auto rest = [&] {
        QHelpEvent help(QEvent::ToolTip, pixel, map->mapToGlobal(pixel));
        QApplication::sendEvent(map, &help);
    };

    QCursor::setPos(map->mapToGlobal(pixel));
    rest();
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Wert wird gelesen")), qPrintable(QToolTip::text()));
    QTRY_COMPARE(QToolTip::text(), w->mapTipText(p.x(), p.y()));
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Wert 2")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    // The mouse moved on before the value came: the late value is not shown.
    rest();
    QTRY_VERIFY(QToolTip::isVisible());
    QCursor::setPos(map->mapToGlobal(pixel + QPoint(40, 0)));
    mapcontrol::workers::waitingThreads().waitForDone();
    QCoreApplication::processEvents();
    QVERIFY2(!QToolTip::text().contains(QStringLiteral("Wert 2")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

void TestOwnMap::areasOfNetworkRasterCountedOffThread()
{
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("fern.tif")), 25832, 50));
    QVERIFY(w);
    mapcontrol::MapControl *map = w->map();
    mapcontrol::Layer *layer = map->layers().at(map->layers().count() - 1);
    layer->setDrawing(mapcontrol::Layer::Drawing::Background);
    const auto *image = dynamic_cast<const mapcontrol::ImageLayer *>(layer);
    QVERIFY(image);

    // The page is there at once; its figures follow.
    w->showPage(TPictView::Page::Areas);
    ClassAreaView *view = w->reading()->areaView();
    QCOMPARE(view->areas().whole.countedHectares, 0.0);
    QTRY_VERIFY(view->areas().whole.countedHectares > 0);
    const ClassAreas::Column whole = ClassAreas::column(view->legend(), image->countAllCells());
    QCOMPARE(view->areas().whole.hectares, whole.hectares);
    QCOMPARE(view->areas().extent.hectares, whole.hectares); // the whole raster is in view

    // A smaller extent: the counts of it replace those of the last.
    const mapcontrol::MapRect e = map->extent();
    map->setExtent({e.left + e.width / 4, e.top - e.height / 4, e.width / 2, e.height / 2});
    map->refresh();
    QTRY_VERIFY(view->areas().extent.countedHectares < whole.countedHectares / 2);
    QCOMPARE(view->areas().whole.hectares, whole.hectares);
}

QTEST_MAIN(TestOwnMap)
#include "test_ownmap.moc"
