/*
 * Tests how a map view opens a user's own raster file. Each test writes a small GeoTIFF into the
 * work directory, through the fixture's helpers or directly through GDAL, and opens it as a
 * TPictView. It then checks the legend, the Info text, the colours the map control draws at given
 * map coordinates, the map tooltip and the class areas on the "Flächen" page. Several checks
 * recount cells with GDAL on their own and compare the result with the view's figures. Results
 * computed off the user-interface thread are awaited with the QTRY macros or by waiting for the
 * worker pool.
 */
#include "ownmapfixtures.h"

#include "classareas.h"
#include "imagelayer.h"
#include "mapreading.h"
#include "rasterinfo.h"
#include "workers.h"

#include <QColor>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolTip>
#include <QtTest>

#include <gdal_priv.h>
#include <gdal_rat.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <limits>

using namespace ownmaptest;

// Own rasters: their legend from categories or classes, their place after reprojection, the tooltip.
class TestOwnMap : public OwnMapFixture {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test slot and cleanup after it, so each test opens its views
    // in a frame of its own and starts with an empty message collector.
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void categoriesMakeTheLegend();
    void continuousValuesAreStretchedInFiveClasses();
    void continuousLegendShowsItsRampAsABar();
    void rangeClassesCountEveryCell();
    // Qt Test runs placedAfterReprojection once for each row this function adds. Each row fetches
    // its own EPSG code and cell size.
    void placedAfterReprojection_data();
    void placedAfterReprojection();
    void tooltipNamesValueAndClass();
    void tooltipOfNetworkRasterReadOffThread();
    void areasOfNetworkRasterCountedOffThread();
    void stretchedLegendCountsEveryCell_data();
    void stretchedLegendCountsEveryCell();
    void tooltipOfRotatedRasterTakesTheFilesCell();
    void attributeTableLegendShowsEveryClass();
    void infoFormatsValuesAndMarksEstimates();
    void colourPictureShowsItsBands();
};

void TestOwnMap::categoriesMakeTheLegend()
{
    // The marked raster is written in EPSG:31467 with 50 m cells. The Info checks below expect it
    // to be 41 × 41 cells holding only the values 1 and 2.
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("klassen.tif")), 31467, 50));
    QVERIFY(w);
    // An empty message list means opening the file reported nothing. On failure, the collected
    // texts are printed.
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->caption(), QStringLiteral("klassen.tif"));
    // The values of the file, by their names, in their colours; the figure stays below the boundary.
    QCOMPARE(w->legendCount(), 2);
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" Wald"));
    QCOMPARE(w->legendItem(1).text, QStringLiteral(" Acker"));
    QCOMPARE(w->legendItem(0).colour, QColor(0, 160, 0));
    QCOMPARE(w->legendItem(1).colour, QColor(255, 0, 0));
    // Item 2 lies past the two classes, so it must not show a swatch.
    QVERIFY(w->legendItem(1).swatchShown && w->legendItem(1).textShown && !w->legendItem(2).swatchShown);
    QCOMPARE(w->titleText(), QStringLiteral("klassen.tif"));
    const mapcontrol::Layers &layers = w->map()->layers();
    // The raster is added as the map's last layer, an image layer, and the layer named gre stays
    // visible.
    QCOMPARE(layers.count(), 9);
    QCOMPARE(layers.at(layers.count() - 1)->type(), mapcontrol::Layer::Type::Image);
    QVERIFY(layers.item(QStringLiteral("gre"))->visible());
    // The Info page: driver, size, cell size, projection, value range, nodata.
    const QString info = w->descriptionText();
    for (const char *part : {"GTiff", "41 × 41 Zellen", "Zellgröße: 50 m", "EPSG:31467",
                             "Wertebereich: 1 bis 2", "NoData: keiner"})
        QVERIFY2(info.contains(QString::fromUtf8(part)), qPrintable(info));
    // The shorter info text starts with the driver line.
    QVERIFY(w->infoText().startsWith(QStringLiteral("Format: GTiff")));
}

void TestOwnMap::continuousValuesAreStretchedInFiveClasses()
{
    RasterFixture raster;
    raster.type = GDT_Float32;
    raster.width = raster.height = 10;
    // Ten cells of 50 m around the known point. Values run 0, 0.5, … up to 49 in cell 98, and cell
    // 99 (row 9, column 9) is nodata.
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
    // Centre of cell 99: kPx − 250 + 9·50 + 25 = kPx + 225 and kPy + 250 − 475 = kPy − 225. Nodata
    // is not drawn there, so the white map shows through.
    QCOMPARE(pixelAt(w->map(), kPx + 225, kPy - 225), 0xffffffu);
    // Cell (0, 0), value 0, must be no greener than the lowest legend class.
    QVERIFY(QColor(pixelAt(w->map(), kPx - 225, kPy + 225)).green() <= low.green());
    // Cell (9, 8), value 98·0.5 = 49, the highest valid value, must be at least as green as the
    // top class.
    QVERIFY(QColor(pixelAt(w->map(), kPx + 175, kPy - 225)).green() >= high.green());
}

void TestOwnMap::continuousLegendShowsItsRampAsABar()
{
    // 20 x 20 cells of 50 m valued 0 to 399 row by row: stretched between about 8 and 391.
    RasterFixture raster;
    raster.type = GDT_Float32;
    raster.width = raster.height = 20;
    raster.left = kPx - 500;
    raster.top = kPy + 500;
    for (int i = 0; i < 400; ++i)
        raster.cells.push_back(i);
    TPictView *w = open(writeRaster(m_work->filePath(QStringLiteral("gelaende.tif")), raster));
    QVERIFY(w);
    QCOMPARE(w->legendCount(), 5);
    // The classes keep their texts, without boxes of colours of their own.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!w->legendItem(i).swatchShown && w->legendItem(i).textShown);
    auto *bar = w->findChild<QWidget *>(QStringLiteral("legendRamp"));
    QVERIFY(bar && !bar->isHidden());
    // The lowest and highest values of the stretch at the bar's ends.
    const QString info = w->descriptionText();
    // The two tokens after "gestreckt zwischen" are the stretch bounds as the Info page formats
    // them. The ramp's end labels must show exactly these strings.
    const QRegularExpression stretch(QStringLiteral("gestreckt zwischen (\\S+) und (\\S+) "));
    const QRegularExpressionMatch m = stretch.match(info);
    QVERIFY2(m.hasMatch(), qPrintable(info));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("legendRampLow"))->text(), m.captured(1));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("legendRampHigh"))->text(), m.captured(2));
    // The bar shows the colours the map is drawn in: the lowest cell's at the top, the
    // highest's at the bottom, the middle value's halfway.
    const QImage image = bar->grab().toImage();
    // Bar and map colours may differ by up to 16 in each channel and still count as the same.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 16 && std::abs(qGreen(a) - qGreen(b)) <= 16 &&
               std::abs(qBlue(a) - qBlue(b)) <= 16;
    };
    const int x = (image.width() - 5) / 2;
    // The samples are taken in the middle column of the bar, near its top and bottom edges and at
    // half its height.
    const QRgb top = image.pixel(x, 3), middle = image.pixel(x, image.height() / 2),
               bottom = image.pixel(x, image.height() - 4);
    // Map coordinates of a cell centre: left + 25 + 50·col, top − 25 − 50·row. For example, cell
    // (10, 0) holds 200, about the middle of 0…399, and cell (19, 19) holds 399.
    const auto cell = [&](int row, int col) {
        return pixelAt(w->map(), raster.left + 25 + 50 * col, raster.top - 25 - 50 * row);
    };
    QVERIFY2(near(top, cell(0, 0)), qPrintable(QColor(top).name() + " " + QColor(cell(0, 0)).name()));
    QVERIFY2(near(bottom, cell(19, 19)), qPrintable(QColor(bottom).name() + " " + QColor(cell(19, 19)).name()));
    QVERIFY2(near(middle, cell(10, 0)), qPrintable(QColor(middle).name() + " " + QColor(cell(10, 0)).name()));
    // The ramp must actually change colour from top to bottom.
    QVERIFY(!near(top, bottom));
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
    // For each of the five rows, this collects the first two texts, hectares and percent, of the
    // whole-raster column.
    const auto shown = [view] {
        QStringList texts;
        for (int r = 0; r < 5; ++r)
            texts += view->rowTexts(r).mid(0, 2);
        return texts;
    };
    // The whole raster is in view: both columns alike.
    QTRY_COMPARE(shown(), (QStringList{"5,00 ha", "20,0 %", "5,00 ha", "20,0 %", "2,50 ha", "10,0 %",
                                       "5,00 ha", "20,0 %", "7,50 ha", "30,0 %"}));
    // Row 4's four texts are whole and extent side by side. They match because the extent covers
    // the whole raster.
    QCOMPARE(view->rowTexts(4), (QStringList{"7,50 ha", "30,0 %", "7,50 ha", "30,0 %"}));
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("flaechenHinweis"))->text(),
             QStringLiteral("Alle Zellen gehören zu einer Legendenklasse."));
}

void TestOwnMap::placedAfterReprojection_data()
{
    QTest::addColumn<int>("epsg");
    QTest::addColumn<double>("cell");
    // The cell size is in the units of the row's system: metres for the projected ones, degrees
    // for WGS 84.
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
    // The Info text mentions a recalculation ("umgerechnet") exactly when the file is not in
    // EPSG:31467.
    const bool warped = w->descriptionText().contains(QStringLiteral("umgerechnet"));
    QCOMPARE(warped, epsg != 31467);
}

void TestOwnMap::tooltipNamesValueAndClass()
{
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("tipp.tif")), 25832, 50));
    QVERIFY(w);
    // The tip at the known point names the value, the category name and the class colour.
    const QString onRed = w->mapTipText(kPx, kPy);
    QVERIFY2(onRed.contains(QStringLiteral("Wert 2")) && onRed.contains(QStringLiteral("Acker")),
             qPrintable(onRed));
    QVERIFY(onRed.contains(QStringLiteral("#ff0000")));
    // Exactly one coloured cell appears in the tip's HTML.
    QCOMPARE(onRed.count(QStringLiteral("bgcolor")), 1); // the class once, not the figure's too
    QVERIFY(onRed.contains(QStringLiteral("R 3")));
    // A point 5 km east lies off the raster, so its tip has no value line.
    const QString outside = w->mapTipText(kPx + 5000, kPy);
    QVERIFY(!outside.contains(QStringLiteral("Wert")));

    // Without category names a value is its own class, in its colour as on the legend.
    RasterFixture unnamed;
    unnamed.left = kPx - 250;
    unnamed.top = kPy + 250;
    unnamed.width = unnamed.height = 10;
    // Only a palette is set and no cells are given. The legend's first entry is then the bare
    // value 1.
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
    // Background drawing makes the view read tooltip values off the user-interface thread.
    map->layers().at(map->layers().count() - 1)->setDrawing(mapcontrol::Layer::Drawing::Background);
    QCOMPARE(pixelAt(map, kPx, kPy), 0xff0000u);
    const QPoint pixel = map->toPixel(kPx, kPy).toPoint();
    // The map point is recovered from the rounded pixel. This way the reference tip below is read
    // at the very point the help event looks up.
    const QPointF p = map->toMapPoint(pixel.x(), pixel.y());
    // Sends a ToolTip help event at the pixel, as if the mouse had rested there.
    const auto rest = [&] {
        QHelpEvent help(QEvent::ToolTip, pixel, map->mapToGlobal(pixel));
        QApplication::sendEvent(map, &help);
    };

    // The cursor is placed on the pixel for the first tip. The second part moves it away so the
    // late value can be checked.
    QCursor::setPos(map->mapToGlobal(pixel));
    rest();
    QTRY_VERIFY(QToolTip::isVisible());
    // While the worker reads, the tip first shows a placeholder. It is then replaced by the same
    // text mapTipText gives directly.
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Wert wird gelesen")), qPrintable(QToolTip::text()));
    QTRY_COMPARE(QToolTip::text(), w->mapTipText(p.x(), p.y()));
    QVERIFY2(QToolTip::text().contains(QStringLiteral("Wert 2")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    // The mouse moved on before the value came: the late value is not shown.
    rest();
    QTRY_VERIFY(QToolTip::isVisible());
    QCursor::setPos(map->mapToGlobal(pixel + QPoint(40, 0)));
    // Waiting for the worker pool ensures the read has finished. processEvents then delivers its
    // queued result before the tip is checked.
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
    // Right after the page is shown, nothing has been counted yet. The figures appear only once
    // the background count is done.
    QCOMPARE(view->areas().whole.countedHectares, 0.0);
    QTRY_VERIFY(view->areas().whole.countedHectares > 0);
    // The reference column is computed synchronously from the view's legend and a count of all the
    // image layer's cells.
    const ClassAreas::Column whole = ClassAreas::column(view->legend(), image->countAllCells());
    QCOMPARE(view->areas().whole.hectares, whole.hectares);
    QCOMPARE(view->areas().extent.hectares, whole.hectares); // the whole raster is in view

    // A smaller extent: the counts of it replace those of the last.
    const mapcontrol::MapRect e = map->extent();
    // The new extent is the middle half in width and height, a quarter of the area. The counted
    // area must drop below half of the whole.
    map->setExtent({e.left + e.width / 4, e.top - e.height / 4, e.width / 2, e.height / 2});
    map->refresh();
    QTRY_VERIFY(view->areas().extent.countedHectares < whole.countedHectares / 2);
    // Changing the extent leaves the whole-raster column unchanged.
    QCOMPARE(view->areas().whole.hectares, whole.hectares);
}

void TestOwnMap::stretchedLegendCountsEveryCell_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("noData");
    QTest::addColumn<int>("epsg");
    // The lowest float serves as nodata for the Float32 row.
    const double f32 = -std::numeric_limits<float>::max();
    QTest::newRow("Byte stretched from 40") << int(GDT_Byte) << 40.0 << 220.0 << 1.0 << 31467;
    QTest::newRow("Int16 below zero and beyond 255") << int(GDT_Int16) << -300.0 << 900.0 << -32768.0 << 31467;
    QTest::newRow("UInt16 elevations") << int(GDT_UInt16) << 100.0 << 1200.0 << 65535.0 << 31467;
    QTest::newRow("Int32 in millions") << int(GDT_Int32) << -100000.0 << 2500000.0 << -2147483648.0 << 31467;
    QTest::newRow("Float32 fractions, NaN") << int(GDT_Float32) << 0.001 << 0.9 << f32 << 31467;
    QTest::newRow("Float64 below zero, NaN") << int(GDT_Float64) << -50.5 << -0.25 << -9999.0 << 31467;
    QTest::newRow("UInt16 elevations in UTM 32") << int(GDT_UInt16) << 100.0 << 1200.0 << 65535.0 << 25832;
}

void TestOwnMap::stretchedLegendCountsEveryCell()
{
    QFETCH(int, type);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, noData);
    QFETCH(int, epsg);
    const auto dataType = GDALDataType(type);
    const bool floating = GDALDataTypeIsFloating(dataType);
    // 20 x 20 cells of 50 m spread between low and high, with tails far beyond the stretch on
    // both sides, nodata and (floating point) NaN.
    RasterFixture raster;
    raster.type = dataType;
    raster.epsg = epsg;
    raster.width = raster.height = 20;
    // The raster's top-left corner is placed 500 m west and north of the known point, transformed
    // into the row's system.
    const QPointF p = transformed(kPx, kPy, 31467, epsg);
    raster.left = p.x() - 500;
    raster.top = p.y() + 500;
    raster.noData = noData;
    const double span = high - low;
    const bool unsignedType = dataType == GDT_Byte || dataType == GDT_UInt16;
    for (int i = 0; i < 400; ++i) {
        // 151 and 400 share no factor, so (i·151) mod 400 takes each value 0…399 once. The cells
        // therefore cover low to high evenly, in shuffled order.
        double v = low + span * double((i * 151) % 400) / 399.0;
        // The first matching condition wins. Unsigned types use 0 for the low tail because low −
        // 3·span may be negative; Byte uses 255 for the high one. Example: Byte 40…220 has span
        // 180, so its tails are 0 and 255.
        if (i % 47 == 3)
            v = unsignedType ? 0 : low - 3 * span;
        else if (i % 53 == 5)
            v = dataType == GDT_Byte ? 255 : high + 3 * span;
        else if (i % 61 == 7)
            v = noData;
        else if (floating && i % 67 == 11)
            v = std::nan("");
        // Integer types get whole values, matching what the file will store.
        if (!floating)
            v = std::round(v);
        raster.cells.push_back(v);
    }
    TPictView *w = open(writeRaster(m_work->filePath(QStringLiteral("stretch.tif")), raster));
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    const mapcontrol::ImageLayer *image = w->reading()->imageLayer();
    QVERIFY(image && image->info());
    const mapcontrol::RasterInfo &info = *image->info();
    QCOMPARE(info.legend, mapcontrol::RasterInfo::Legend::Stretch);
    QCOMPARE(int(info.classes.size()), 5);

    // The cells counted with GDAL into the legend's classes: below the first bound the first
    // class, from the last lower bound on the last one.
    std::vector<qint64> expected(info.classes.size(), 0);
    qint64 missing = 0, valid = 0;
    {
        GDALDatasetUniquePtr ds(GDALDataset::Open(m_work->filePath(QStringLiteral("stretch.tif")).toUtf8()));
        QVERIFY(ds);
        GDALRasterBand *band = ds->GetRasterBand(1);
        int hasNoData = 0;
        const double nd = band->GetNoDataValue(&hasNoData);
        QVERIFY(hasNoData);
        std::vector<double> cells(400);
        QCOMPARE(band->RasterIO(GF_Read, 0, 0, 20, 20, cells.data(), 20, 20, GDT_Float64, 0, 0, nullptr),
                 CE_None);
        for (const double v : cells) {
            // NaN equals nothing, so it is tested on its own alongside the nodata value.
            if (std::isnan(v) || v == nd) {
                ++missing;
                continue;
            }
            size_t k = 0;
            while (k + 1 < info.classes.size() && !(v < info.classes[k].high))
                ++k;
            ++expected[k];
            ++valid;
        }
    }
    QVERIFY(missing > 0);
    // Both tails must be present, and they must land in the first and last classes.
    QVERIFY(expected.front() > 0 && expected.back() > 0);

    w->showPage(TPictView::Page::Areas);
    ClassAreaView *view = w->reading()->areaView();
    QTRY_VERIFY(view->areas().whole.countedHectares > 0);
    const ClassAreas &areas = view->areas();
    for (const ClassAreas::Column *c : {&areas.whole, &areas.extent}) {
        QCOMPARE(int(c->hectares.size()), 5);
        QCOMPARE(c->unclassifiedHectares, 0.0);
        double sum = 0;
        for (const double ha : c->hectares)
            sum += ha;
        QCOMPARE(sum, c->countedHectares);
        // A 50 m cell covers 2500 m², which is 0.25 ha. In the file's own system the view must
        // match GDAL's counts exactly, nodata included.
        if (epsg == 31467) { // the file's own cells: exactly GDAL's counts
            for (size_t k = 0; k < expected.size(); ++k)
                QCOMPARE(c->hectares[k], double(expected[k]) * 0.25);
            QCOMPARE(c->noDataHectares, double(missing) * 0.25);
        } else { // cells of the view in the map's system: about the same area
            // After reprojection the cells are counted in the map's grid, so the valid area may
            // deviate by up to 5 %.
            QVERIFY2(std::abs(c->countedHectares - double(valid) * 0.25) < 0.05 * double(valid) * 0.25,
                     qPrintable(QString::number(c->countedHectares)));
        }
    }
    QCOMPARE(view->legend().size(), size_t(5));
}

void TestOwnMap::tooltipOfRotatedRasterTakesTheFilesCell()
{
    // 30 x 30 cells of 50 m turned by 20°, each with a value of its own.
    const QString path = m_work->filePath(QStringLiteral("gedreht.tif"));
    {
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), 30, 30, 1, GDT_UInt16, nullptr);
        const double a = 20 * M_PI / 180, c = 50;
        // GDAL maps column P and row L to x = gt0 + P·gt1 + L·gt2 and y = gt3 + P·gt4 + L·gt5.
        // Each column step therefore moves 50 m turned by 20°, and each row step moves at right
        // angles to it.
        double gt[6] = {kPx - 700, c * std::cos(a), c * std::sin(a), kPy + 800, c * std::sin(a), -c * std::cos(a)};
        ds->SetGeoTransform(gt);
        OGRSpatialReference srs;
        srs.importFromEPSG(31467);
        ds->SetSpatialRef(&srs);
        std::vector<quint16> cells(900);
        for (int i = 0; i < 900; ++i)
            cells[size_t(i)] = quint16(1000 + i);
        QCOMPARE(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 30, 30, cells.data(), 30, 30, GDT_UInt16, 0, 0,
                                                nullptr),
                 CE_None);
        GDALClose(ds);
    }
    TPictView *w = open(path);
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));

    // What GDAL says lies under each point of a fine grid over the raster: the full
    // geotransform's inverse.
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.toUtf8().constData()));
    double gt[6], inv[6];
    ds->GetGeoTransform(gt);
    QVERIFY(GDALInvGeoTransform(gt, inv));
    GDALRasterBand *band = ds->GetRasterBand(1);
    int wrong = 0;
    QString first;
    for (int j = 0; j < 90; ++j) {
        for (int i = 0; i < 90; ++i) {
            // The grid steps of 23.7 m and 23.3 m are not multiples of the cell size, so the
            // points fall at varied places within the cells.
            const double x = kPx - 800 + i * 23.7, y = kPy + 850 - j * 23.3;
            // The floor of the inverse transform gives the file's column and row for the point.
            // Points outside 0…29 expect no value in the tip.
            const double col = std::floor(inv[0] + inv[1] * x + inv[2] * y),
                         row = std::floor(inv[3] + inv[4] * x + inv[5] * y);
            const QString tip = w->mapTipText(x, y);
            QString want;
            if (col >= 0 && row >= 0 && col < 30 && row < 30) {
                double v = 0;
                QCOMPARE(band->RasterIO(GF_Read, int(col), int(row), 1, 1, &v, 1, 1, GDT_Float64, 0, 0, nullptr),
                         CE_None);
                // The trailing "<" makes the match end at the value, so a longer number that
                // starts with the same digits does not pass.
                want = QStringLiteral("Wert %1<").arg(v);
            }
            const bool right = want.isEmpty() ? !tip.contains(QStringLiteral("Wert")) : tip.contains(want);
            // Every wrong point is counted, but only the first is described in the failure
            // message.
            if (!right && wrong++ == 0)
                first = QStringLiteral("(%1, %2): %3 instead of %4").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1).arg(tip, want);
        }
    }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 points wrong, first %2").arg(wrong).arg(first)));
}

void TestOwnMap::attributeTableLegendShowsEveryClass()
{
    // Thirteen named land-cover classes in an attribute table, "Barren Land" on one cell only.
    struct Class {
        int value;
        const char *name;
    };
    const std::vector<Class> classes = {
        {11, "Open Water"},           {12, "Perennial Ice/Snow"},          {21, "Developed, Open Space"},
        {22, "Developed, Low Intensity"}, {23, "Developed, Medium Intensity"}, {24, "Developed, High Intensity"},
        {31, "Barren Land"},          {41, "Deciduous Forest"},            {42, "Evergreen Forest"},
        {43, "Mixed Forest"},         {52, "Shrub/Scrub"},                 {71, "Grassland/Herbaceous"},
        {81, "Pasture/Hay"}};
    const QString path = m_work->filePath(QStringLiteral("landbedeckung.tif"));
    {
        RasterFixture raster;
        raster.width = raster.height = 20;
        raster.left = kPx - 500;
        raster.top = kPy + 500;
        for (int i = 0; i < 400; ++i)
            raster.cells.push_back(i == 0 ? 31 : classes[size_t(i % 13 == 6 ? 0 : i % 13)].value);
        writeRaster(path, raster);
        GDALDatasetUniquePtr ds(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
        QVERIFY(ds);
        GDALDefaultRasterAttributeTable rat;
        // The columns are a value, red, green and blue, and a name, each with its GDAL usage. The
        // colours are red 20·i, green 200 − 10·i and blue 100.
        rat.CreateColumn("Value", GFT_Integer, GFU_MinMax);
        rat.CreateColumn("Red", GFT_Integer, GFU_Red);
        rat.CreateColumn("Green", GFT_Integer, GFU_Green);
        rat.CreateColumn("Blue", GFT_Integer, GFU_Blue);
        rat.CreateColumn("Class_Name", GFT_String, GFU_Name);
        rat.SetRowCount(int(classes.size()));
        for (size_t i = 0; i < classes.size(); ++i) {
            rat.SetValue(int(i), 0, classes[i].value);
            rat.SetValue(int(i), 1, int(20 * i));
            rat.SetValue(int(i), 2, 200 - int(10 * i));
            rat.SetValue(int(i), 3, 100);
            rat.SetValue(int(i), 4, classes[i].name);
        }
        // The attribute table is stored on band 1. The dataset closes at the end of the block,
        // before the view opens the file.
        QCOMPARE(ds->GetRasterBand(1)->SetDefaultRAT(&rat), CE_None);
    }
    TPictView *w = open(path);
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->legendCount(), 13);
    for (size_t i = 0; i < classes.size(); ++i)
        QCOMPARE(w->legendItem(int(i)).text, QLatin1Char(' ') + QString::fromUtf8(classes[i].name));

    // Every row on the page, whole or with its whole name as tooltip; the page scrolls to the last.
    w->showPage(TPictView::Page::Legend);
    auto *area = w->findChild<QScrollArea *>(QStringLiteral("ownLegend"));
    QVERIFY(area);
    // Only the page widget's direct child labels are taken. The first thirteen are expected in
    // class order.
    const QList<QLabel *> labels = area->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QVERIFY(labels.size() >= 13);
    int wrappedOrCut = 0;
    for (int i = 0; i < 13; ++i) {
        QLabel *label = labels[i];
        const QString name = QString::fromUtf8(classes[size_t(i)].name);
        QVERIFY(!label->isHidden());
        // Each label must fit the viewport's width, and its height must hold the text at that
        // width.
        QVERIFY2(label->geometry().right() < area->viewport()->width(), qPrintable(name));
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
        if (i > 0)
            QVERIFY(label->y() >= labels[i - 1]->geometry().bottom());
        // A name wider than its label is wrapped or cut, so its full text must appear as the
        // label's tooltip.
        if (QFontMetrics(label->font()).horizontalAdvance(name) > label->width()) {
            ++wrappedOrCut;
            QCOMPARE(label->toolTip(), name);
        }
    }
    QVERIFY(wrappedOrCut > 0); // "Developed, Medium Intensity" is wider than the page
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    // After scrolling to the last label, it must lie wholly inside the viewport.
    area->ensureWidgetVisible(labels[12]);
    const QRect last(labels[12]->mapTo(area->viewport(), QPoint(0, 0)), labels[12]->size());
    QVERIFY(area->viewport()->rect().contains(last));

    // "Flächen": all thirteen, the one cell of "Barren Land" too.
    w->showPage(TPictView::Page::Areas);
    ClassAreaView *view = w->reading()->areaView();
    QTRY_VERIFY(view->areas().whole.countedHectares > 0);
    QCOMPARE(int(view->legend().size()), 13);
    // Index 6 is Barren Land, one cell of 0.25 ha. The 400 cells total 100 ha, none unclassified.
    QCOMPARE(view->areas().whole.hectares[6], 0.25);
    QCOMPARE(view->areas().whole.unclassifiedHectares, 0.0);
    QCOMPARE(view->areas().whole.countedHectares, 100.0);
}

void TestOwnMap::infoFormatsValuesAndMarksEstimates()
{
    // A float raster's usual nodata, -3.4·10³⁸ as a float holds it; its values all read.
    RasterFixture small;
    small.type = GDT_Float32;
    small.width = small.height = 10;
    small.left = kPx - 250;
    small.top = kPy + 250;
    small.noData = double(-3.4e38f);
    for (int i = 0; i < 100; ++i)
        small.cells.push_back(i == 0 ? *small.noData : 100.25 + i);
    TPictView *w = open(writeRaster(m_work->filePath(QStringLiteral("klein.tif")), small));
    QVERIFY(w);
    QString info = w->descriptionText();
    QVERIFY2(info.contains(QStringLiteral("NoData: −3,4·10³⁸")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Wertebereich: 101,25 bis 199,25")), qPrintable(info));
    // The whole raster was read, so the range carries no "≈" mark.
    QVERIFY(!info.contains(QStringLiteral("≈")));

    // One too large to read whole for its range: sampled, and marked so.
    RasterFixture large;
    large.type = GDT_Float32;
    large.width = 1200;
    large.height = 20;
    // 1200 × 20 cells of 2 m, 24 000 in all. The Info expects its range to come from a sample.
    large.cellWidth = large.cellHeight = 2;
    large.left = kPx - 1200;
    large.top = kPy + 20;
    for (int i = 0; i < 1200 * 20; ++i)
        large.cells.push_back(double(i % 1200));
    TPictView *l = open(writeRaster(m_work->filePath(QStringLiteral("gross.tif")), large));
    QVERIFY(l);
    info = l->descriptionText();
    QVERIFY2(info.contains(QStringLiteral("Wertebereich: ≈ ")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Stichprobe")), qPrintable(info));
}

void TestOwnMap::colourPictureShowsItsBands()
{
    // An RGB picture of 10 x 10 cells: one cell (62, 102, 52), the others darker.
    const QString path = m_work->filePath(QStringLiteral("luftbild.tif"));
    {
        GDALAllRegister();
        const char *const options[] = {"PHOTOMETRIC=RGB", nullptr};
        GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            path.toUtf8().constData(), 10, 10, 3, GDT_Byte, const_cast<char **>(options));
        double gt[6] = {kPx - 250, 50, 0, kPy + 250, 0, -50};
        ds->SetGeoTransform(gt);
        OGRSpatialReference srs;
        srs.importFromEPSG(31467);
        ds->SetSpatialRef(&srs);
        const int lows[3] = {10, 20, 30}, marked[3] = {62, 102, 52};
        for (int b = 0; b < 3; ++b) {
            std::vector<quint8> cells(100, quint8(lows[b]));
            // Row 5, column 5 has its centre at kPx − 250 + 275 = kPx + 25 and kPy + 250 − 275 =
            // kPy − 25, the point queried below.
            cells[55] = quint8(marked[b]); // row 5, column 5: the known point
            QCOMPARE(ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, 10, 10, cells.data(), 10, 10, GDT_Byte, 0,
                                                        0, nullptr),
                     CE_None);
        }
        GDALClose(ds);
    }
    TPictView *w = open(path);
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->legendCount(), 1);
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" Farbbild (RGB)"));
    const QString tip = w->mapTipText(kPx + 25, kPy - 25);
    QVERIFY2(tip.contains(QStringLiteral("R 62  G 102  B 52")), qPrintable(tip));
    // kPx − 200, kPy + 200 lies in cell (1, 1), which holds the low values of all three bands.
    QVERIFY2(w->mapTipText(kPx - 200, kPy + 200).contains(QStringLiteral("R 10  G 20  B 30")),
             qPrintable(w->mapTipText(kPx - 200, kPy + 200)));
    const QString info = w->descriptionText();
    for (const char *part : {"Wertebereich Rot: 10 bis 62", "Wertebereich Grün: 20 bis 102",
                             "Wertebereich Blau: 30 bis 52"})
        QVERIFY2(info.contains(QString::fromUtf8(part)), qPrintable(info));
    // No classes to count on "Flächen".
    QCOMPARE(int(w->reading()->legendClasses().size()), 0);
}

// QTEST_MAIN supplies main for this test class. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestOwnMap)
#include "test_ownmap.moc"
