/*
 * Tests of the map widget built on MapFixtures, whose makeFixtures prepares the raster, polygon
 * and line files and whose load<> and rgbAt the tests use throughout. Each test builds its own
 * MapControl, gives it a widget size and an extent, then checks pixel colours of rendered or kept
 * images, counts of signals caught by QSignalSpy, or the extents that result. Tests of repainting,
 * extent signals and mouse drags first show the widget and wait until it is exposed, since those
 * paths run only through real paint and input events. kRasterExtent works out as 40 by 40 m with
 * its top left at (1000, 2000), so a 100-pixel square widget shows 2.5 pixels per metre.
 */
#include "mapchecks.h"

#include "../common/unprivileged.h"

#include <limits>

using namespace maptest;

// The map widget: layer order and visibility, extents, point conversion, when it renders and
// the mouse drags.
class TestMapControl : public MapFixtures {
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before every other slot, so the fixture files exist for all
    // tests.
    void initTestCase() { makeFixtures(); }
    void drawOrderFollowsAddAndMoveToBottom();
    void visibilityIsCheckedAfterBeforeLayerDraw();
    void widthRangeIsJudgedByEachRender_data();
    void widthRangeIsJudgedByEachRender();
    void extentChangesAreAnnounced();
    void extentIsFittedToAspect_data();
    void extentIsFittedToAspect();
    void extentDefaultsToUnionOfLayers();
    void itemByBaseName();
    void pointConversionBothWays_data();
    void pointConversionBothWays();
    void centerAtKeepsScale();
    void rectangleScalesAboutCentre_data();
    void rectangleScalesAboutCentre();
    void rendersOnlyWhenSomethingChanged();
    void trackRectangleByMouse();
    void panByMouse();
};

void TestMapControl::drawOrderFollowsAddAndMoveToBottom()
{
    MapControl map;
    // add puts each new layer at index 0, so the image added first ends at index 1 beneath the
    // polygon.
    map.layers().add(load<ImageLayer>(m_tif));
    map.layers().add(load<VectorLayer>(m_poly, QColor(255, 0, 0))); // red, index 0: on top
    map.setExtent(kRasterExtent);
    QSignalSpy before(&map, &MapControl::beforeLayerDraw);

    QImage image = map.renderImage(QSize(40, 40));
    QCOMPARE(rgbAt(image, 12, 25), qRgb(255, 0, 0) & 0xffffff); // polygon over green cells
    QCOMPARE(rgbAt(image, 20, 20), qRgb(0, 0, 255) & 0xffffff); // the hole shows blue cells
    QCOMPARE(before.count(), 2);
    QCOMPARE(before.at(0).at(0).toInt(), 1); // highest index first
    QCOMPARE(before.at(1).at(0).toInt(), 0);

    // Moving the polygon to the bottom gives it the highest index, so it is drawn first and the
    // image covers it: (12, 25) shows green cells.
    map.layers().moveToBottom(0);
    QCOMPARE(map.layers().at(0)->type(), Layer::Type::Image);
    image = map.renderImage(QSize(40, 40));
    QCOMPARE(rgbAt(image, 12, 25), qRgb(0, 200, 0) & 0xffffff);
    QCOMPARE(map.layers().count(), 2);
    map.layers().remove(5); // out of range: nothing
    // After the move the image is at index 0, so this removes the image and leaves the polygon.
    map.layers().remove(0);
    QCOMPARE(map.layers().count(), 1);
}

void TestMapControl::visibilityIsCheckedAfterBeforeLayerDraw()
{
    MapControl map;
    map.layers().add(load<ImageLayer>(m_tif));
    map.layers().add(load<VectorLayer>(m_poly, QColor(255, 0, 0)));
    map.setExtent(kRasterExtent);
    // The handler hides the polygon just before its turn: visibility is read after it.
    connect(&map, &MapControl::beforeLayerDraw, &map, [&](int i) {
        if (i == 0)
            map.layers().at(0)->setVisible(false);
    });
    QSignalSpy after(&map, &MapControl::afterLayerDraw);
    const QImage image = map.renderImage(QSize(40, 40));
    // Green here shows the polygon was skipped in the very render whose signal hid it.
    QCOMPARE(rgbAt(image, 12, 25), qRgb(0, 200, 0) & 0xffffff);
    QCOMPARE(after.count(), 2); // also for the hidden layer
}

// A layer with a range of widths (place names by zoom) is drawn when the width the render shows
// lies in it: on screen and in an image of another size alike, its visibility untouched.
void TestMapControl::widthRangeIsJudgedByEachRender_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("above");
    QTest::addColumn<double>("upTo");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("any width") << -inf << inf << true;
    // The upper bound is inclusive: a range ending at exactly the width shown still draws the
    // layer.
    QTest::newRow("up to exactly the width shown") << -inf << kRasterExtent.width << true;
    QTest::newRow("only narrower views") << -inf << kRasterExtent.width / 2 << false;
    QTest::newRow("wider than its lower bound") << kRasterExtent.width / 2 << inf << true;
    // The lower bound is exclusive: a range starting at the width shown leaves the layer out.
    QTest::newRow("only wider views") << kRasterExtent.width << inf << false;
}

void TestMapControl::widthRangeIsJudgedByEachRender()
{
    QFETCH(double, above);
    QFETCH(double, upTo);
    QFETCH(bool, drawn);
    MapControl map;
    map.layers().add(load<ImageLayer>(m_tif));
    map.layers().add(load<VectorLayer>(m_poly, QColor(255, 0, 0)));
    map.resize(40, 40);
    map.setExtent(kRasterExtent);
    // Index 0 is the polygon; the raster beneath it has no range and is always drawn.
    map.layers().at(0)->setShownWidths(above, upTo);
    const QRgb expected = (drawn ? qRgb(255, 0, 0) : qRgb(0, 200, 0)) & 0xffffff;
    QCOMPARE(rgbAt(map.renderImage(QSize(40, 40)), 12, 25), expected);
    // An image twice the size shows the same extent, so (24, 50) is the same map point as (12, 25)
    // and the width judged is unchanged.
    QCOMPARE(rgbAt(map.renderImage(QSize(80, 80)), 24, 50), expected);
    const QImage screen = map.currentImage();
    // The kept screen image may carry a device pixel ratio, so widget coordinates are scaled to
    // its pixels.
    QCOMPARE(rgbAt(screen, int(12 * screen.devicePixelRatio()), int(25 * screen.devicePixelRatio())), expected);
    // isShown reports the render's judgement of the range, while visible() keeps the flag the user
    // set.
    QCOMPARE(map.isShown(map.layers().at(0)), drawn);
    QVERIFY(map.layers().at(0)->visible());
}

// Everything that moves the extent says so with the extent now shown; drawing does not.
void TestMapControl::extentChangesAreAnnounced()
{
    MapControl map;
    map.layers().add(load<ImageLayer>(m_tif));
    map.resize(40, 40);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    QSignalSpy changed(&map, &MapControl::extentChanged);
    map.setExtent(kRasterExtent);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).value<MapRect>(), map.extent());
    // Moving the centre from (1020, 1980) to (1030, 1990) shifts the extent and announces it once.
    map.centerAt(1030, 1990);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<MapRect>(), map.extent());
    map.setExtent(MapRect{1000, 2000, 0, 0}); // refused: nothing moved
    QCOMPARE(changed.count(), 2);
    map.renderImage(QSize(100, 30));
    map.currentImage();
    map.refresh();
    QCOMPARE(changed.count(), 2);
    map.resize(80, 40);
    // A shown widget gets its resize event through the event loop, hence the wait; the scale of 1
    // m per pixel is kept, so 80 pixels show 80 m.
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(changed.last().at(0).value<MapRect>().width, 80.0);
}

void TestMapControl::extentIsFittedToAspect_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<MapRect>("asked");
    QTest::addColumn<MapRect>("shown");
    QTest::newRow("wider widget") << QSize(200, 100) << MapRect{0, 100, 100, 100}
                                  << MapRect{-50, 100, 200, 100};
    QTest::newRow("taller widget") << QSize(100, 200) << MapRect{0, 100, 100, 100}
                                   << MapRect{0, 150, 100, 200};
    QTest::newRow("same aspect") << QSize(300, 150) << MapRect{10, 50, 40, 20} << MapRect{10, 50, 40, 20};
    // A zero height is widened to the square widget's aspect: centre y stays 10, so a 20 m height
    // puts the top at 20.
    QTest::newRow("zero height") << QSize(100, 100) << MapRect{0, 10, 20, 0} << MapRect{0, 20, 20, 20};
}

void TestMapControl::extentIsFittedToAspect()
{
    QFETCH(QSize, size);
    QFETCH(MapRect, asked);
    QFETCH(MapRect, shown);
    MapControl map;
    map.resize(size);
    map.setExtent(asked);
    const MapRect e = map.extent();
    QCOMPARE(e.left, shown.left);
    QCOMPARE(e.top, shown.top);
    QCOMPARE(e.width, shown.width);
    QCOMPARE(e.height, shown.height);
}

void TestMapControl::extentDefaultsToUnionOfLayers()
{
    MapControl map;
    map.resize(100, 100);
    QVERIFY(map.extent().isNull());
    map.layers().add(load<VectorLayer>(m_poly));
    QCOMPARE(map.fullExtent(), (MapRect{1010, 1990, 20, 20}));
    map.layers().add(load<ImageLayer>(m_tif));
    map.layers().add(load<VectorLayer>(m_dir.filePath(QStringLiteral("missing")))); // invalid: ignored
    // The polygon's box (1010 to 1030, 1970 to 1990) lies inside the raster, so the union of the
    // valid layers is the raster's own extent.
    QCOMPARE(map.extent(), kRasterExtent);
}

void TestMapControl::itemByBaseName()
{
    Layers layers;
    layers.add(load<VectorLayer>(m_poly));
    layers.add(load<VectorLayer>(m_line));
    // Names match without regard to case; the polygon, added first, is at index 1.
    QCOMPARE(layers.item(QStringLiteral("POLY")), layers.at(1));
    QCOMPARE(layers.item(QStringLiteral("line")), layers.at(0));
    QCOMPARE(layers.item(QStringLiteral("nope")), nullptr);
    QCOMPARE(layers.indexOf(layers.item(QStringLiteral("poly"))), 1);

    VectorLayer windows, unix;
    windows.setFile(QStringLiteral("c:\\x\\gre"));
    unix.setFile(QStringLiteral("/x/gre.shp"));
    // The name drops the directory, whether separated by backslashes or slashes, and the
    // extension.
    QCOMPARE(windows.name(), QStringLiteral("gre"));
    QCOMPARE(unix.name(), QStringLiteral("gre"));
}

void TestMapControl::pointConversionBothWays_data()
{
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<QPointF>("mapPoint");
    // 200 x 100 pixels showing 400 x 200 m from (1000, 2000): 2 m per pixel.
    QTest::newRow("top left") << QPointF(0, 0) << QPointF(1000, 2000);
    // With y upwards, pixel row 100 lies 200 m below the top: 2000 - 100 × 2 = 1800.
    QTest::newRow("bottom right") << QPointF(200, 100) << QPointF(1400, 1800);
    QTest::newRow("inside") << QPointF(50, 25) << QPointF(1100, 1950);
}

void TestMapControl::pointConversionBothWays()
{
    QFETCH(QPointF, pixel);
    QFETCH(QPointF, mapPoint);
    MapControl map;
    map.resize(200, 100);
    map.setExtent({1000, 2000, 400, 200});
    QCOMPARE(map.toMapPoint(pixel.x(), pixel.y()), mapPoint);
    QCOMPARE(map.toPixel(mapPoint.x(), mapPoint.y()), pixel);
}

void TestMapControl::centerAtKeepsScale()
{
    MapControl map;
    map.resize(200, 100);
    map.setExtent({1000, 2000, 400, 200});
    map.centerAt(0, 0);
    // Width and height stay 400 by 200; centred on (0, 0) the left is -200 and the top 100.
    QCOMPARE(map.extent(), (MapRect{-200, 100, 400, 200}));
}

void TestMapControl::rectangleScalesAboutCentre_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<MapRect>("expected");
    // Centre (50, 50): 1.5 × 100 = 150, so left 50 - 75 = -25 and top 50 + 75 = 125.
    QTest::newRow("grow") << 1.5 << MapRect{-25, 125, 150, 150};
    QTest::newRow("shrink") << 0.5 << MapRect{25, 75, 50, 50};
}

void TestMapControl::rectangleScalesAboutCentre()
{
    QFETCH(double, factor);
    QFETCH(MapRect, expected);
    MapRect r{0, 100, 100, 100};
    r.scale(factor);
    QCOMPARE(r, expected);
}

void TestMapControl::rendersOnlyWhenSomethingChanged()
{
    MapControl map;
    map.resize(50, 50);
    map.layers().add(load<ImageLayer>(m_tif));
    map.setExtent(kRasterExtent);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    // Renders once before counting starts, so the first check can see the kept image reused.
    map.repaint();
    QSignalSpy before(&map, &MapControl::beforeLayerDraw);
    // Counts beforeLayerDraw signals raised by one change and repaint; with one layer each render
    // adds exactly one.
    const auto renders = [&](auto change) {
        const qsizetype n = before.count();
        change();
        map.repaint();
        return before.count() - n;
    };
    QCOMPARE(renders([] {}), 0); // the kept image is shown again
    QCOMPARE(renders([&] { map.layers().at(0)->setVisible(false); }), 1);
    QCOMPARE(renders([&] {
                 Symbol symbol = map.layers().at(0)->symbol();
                 symbol.color = QColor(5, 0, 0);
                 map.layers().at(0)->setSymbol(symbol);
             }),
             1);
    // A style set as it already is changes nothing; labels and opacity are part of the look.
    QCOMPARE(renders([&] { map.layers().at(0)->setSymbol(map.layers().at(0)->symbol()); }), 0);
    QCOMPARE(renders([&] { map.layers().at(0)->setLabelField(QStringLiteral("NAME")); }), 1);
    QCOMPARE(renders([&] { map.layers().at(0)->setOpacity(0.5); }), 1);
    // Setting the opacity it already has counts as no change.
    QCOMPARE(renders([&] { map.layers().at(0)->setOpacity(0.5); }), 0);
    QCOMPARE(renders([&] { map.setExtent({0, 10, 10, 10}); }), 1);
    QCOMPARE(renders([&] { map.resize(60, 50); }), 1);
    QCOMPARE(renders([&] { map.refresh(); }), 1); // refresh draws at once, the repaint reuses it
}

void TestMapControl::trackRectangleByMouse()
{
    MapControl map;
    map.resize(100, 100);
    map.setExtent(kRasterExtent); // 2.5 pixels per metre
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    connect(&map, &MapControl::mouseDown, &map, [&] { map.trackRectangle(); });
    QSignalSpy tracked(&map, &MapControl::rectangleTracked);
    QSignalSpy up(&map, &MapControl::mouseUp);

    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(10, 20));
    QVERIFY(map.isDragging());
    QTest::mouseMove(&map, QPoint(40, 50));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(60, 80));
    QVERIFY(!map.isDragging());
    QCOMPARE(tracked.count(), 1);
    const auto rect = tracked.at(0).at(0).value<MapRect>();
    // Press (10, 20) maps to (1004, 1992) and release (60, 80) to (1024, 1968): 20 m wide, 24 m
    // high; the move in between does not enter the result.
    QCOMPARE(rect, (MapRect{1004, 1992, 20, 24}));
    QCOMPARE(up.count(), 1);
    QCOMPARE(map.extent(), kRasterExtent); // tracking alone changes nothing
}

void TestMapControl::panByMouse()
{
    MapControl map;
    map.resize(100, 100);
    map.layers().add(load<ImageLayer>(m_tif));
    map.setExtent(kRasterExtent);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    connect(&map, &MapControl::mouseDown, &map, [&] { map.pan(); });
    QSignalSpy finished(&map, &MapControl::panFinished);

    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&map, QPoint(60, 55));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(70, 60));
    QCOMPARE(finished.count(), 1);
    const MapRect e = map.extent();
    QCOMPARE(e.left, 992.0); // dragged right by 20 pixels: the map moves 8 m west
    // Dragged down by 10 pixels: 4 m, so the top rises from 2000 to 2004.
    QCOMPARE(e.top, 2004.0);
    QCOMPARE(e.width, 40.0);
    // The image follows: the raster's left edge is now 20 pixels in.
    const QImage image = map.currentImage();
    // Pixel 10 lies left of the raster's edge at pixel 20, so only the white background shows
    // there.
    QCOMPARE(rgbAt(image, 10, 50), qRgb(255, 255, 255) & 0xffffff);
    QCOMPARE(rgbAt(image, 30, 50), qRgb(0, 200, 0) & 0xffffff);

    // Without a drag started by the handler, a click is only a click.
    disconnect(&map, &MapControl::mouseDown, nullptr, nullptr);
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(finished.count(), 1);
    // The earlier pan's extent stays as it was after the plain click.
    QCOMPARE(map.extent(), e);
}

// QTEST_MAIN creates the application object the widget tests need.
QTEST_MAIN(TestMapControl)
#include "test_mapcontrol.moc"
