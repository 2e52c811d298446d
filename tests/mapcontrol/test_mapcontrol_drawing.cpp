#include "mapchecks.h"

#include "../common/unprivileged.h"

using namespace maptest;

// Drawing: symbol styles, the direct path against QPainter, raster cells, deep zoom, large
// images and draws that fail.
class TestMapDrawing : public MapFixtures {
    Q_OBJECT

private slots:
    void initTestCase() { makeFixtures(); }
    void symbolStylesDrawAsNamed();
    void directDrawingMatchesQPainter_data();
    void directDrawingMatchesQPainter();
    void manyMarkersMatchQPainter_data();
    void manyMarkersMatchQPainter();
    void paletteNodataAndValues();
    void zoomedInCellsAreSharp();
    void deepZoomDrawsShapesReachingFarOut_data();
    void deepZoomDrawsShapesReachingFarOut();
    void hugeRasterDrawsWithoutReadingItAll();
    void largeDrawGivesItsBuffersBack();
    void layerThatCannotBeDrawnIsReported();
};

// Every fill, line and marker style of a symbol draws as its name says, and no two of a kind
// draw alike.
void TestMapDrawing::symbolStylesDrawAsNamed()
{
    const QString square = fixtures::writeShapefile(
        m_dir.path(), QStringLiteral("square"),
        {{"POLYGON ((1005.5 1964.5, 1005.5 1994.5, 1034.5 1994.5, 1034.5 1964.5, 1005.5 1964.5))", "S"}});
    const QString across = fixtures::writeShapefile(m_dir.path(), QStringLiteral("across"),
                                                    {{"LINESTRING (1000 1979.5, 1040 1979.5)", "A"}});
    const QString dot =
        fixtures::writeShapefile(m_dir.path(), QStringLiteral("dot"), {{"POINT (1020 1980)", "D"}});
    const auto draw = [&](const QString &path, int size, const std::function<void(Symbol &)> &style) {
        MapControl map;
        auto layer = load<VectorLayer>(path, QColor(255, 0, 0), size);
        Symbol symbol = layer->symbol();
        style(symbol);
        layer->setSymbol(symbol);
        map.layers().add(layer);
        map.setExtent(kRasterExtent); // one pixel per metre
        return map.renderImage(QSize(40, 40));
    };
    const auto red = [](const QImage &image, int x, int y) {
        const QRgb c = image.pixel(x, y);
        return qRed(c) > 200 && qGreen(c) < 120 && qBlue(c) < 120;
    };
    const QRect inner(10, 10, 20, 20);
    const auto redIn = [&](const QImage &image, const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += red(image, x, y);
        return n;
    };
    // What a fill leaves inside the square: "all", "none", or its full rows, full columns and
    // diagonal runs ("/" rising to the right, "\" falling).
    const auto pattern = [&](const QImage &image) {
        const int n = redIn(image, inner);
        if (n == inner.width() * inner.height())
            return QStringLiteral("all");
        if (n == 0)
            return QStringLiteral("none");
        QStringList found;
        bool row = false, column = false, rising = false, falling = false;
        for (int i = inner.top(); i <= inner.bottom(); ++i) {
            row = row || redIn(image, QRect(inner.left(), i, inner.width(), 1)) == inner.width();
            column = column || redIn(image, QRect(i, inner.top(), 1, inner.height())) == inner.height();
        }
        for (int y = inner.top() + 6; y <= inner.bottom() - 6; ++y) {
            for (int x = inner.left(); x <= inner.right() - 6; ++x) {
                bool up = true, down = true;
                for (int k = 0; k < 6; ++k) {
                    up = up && red(image, x + k, y - k);
                    down = down && red(image, x + k, y + k);
                }
                rising = rising || up;
                falling = falling || down;
            }
        }
        if (row)
            found << QStringLiteral("rows");
        if (column)
            found << QStringLiteral("columns");
        if (rising && !row && !column)
            found << QStringLiteral("/");
        if (falling && !row && !column)
            found << QStringLiteral("\\");
        return found.join(QLatin1Char(' '));
    };

    const std::pair<FillStyle, const char *> fills[] = {
        {FillStyle::Solid, "all"},          {FillStyle::Outline, "none"},
        {FillStyle::Horizontal, "rows"},    {FillStyle::Vertical, "columns"},
        {FillStyle::BackwardDiagonal, "/"}, {FillStyle::ForwardDiagonal, "\\"},
        {FillStyle::Cross, "rows columns"}, {FillStyle::DiagonalCross, "/ \\"}};
    for (const auto &[fill, expected] : fills) {
        const QImage image = draw(square, 1, [fill = fill](Symbol &s) { s.fill = fill; });
        QCOMPARE(pattern(image), QLatin1String(expected));
        if (fill == FillStyle::Outline)
            QVERIFY(red(image, 5, 20)); // the edge is drawn
    }

    // Along the line's row: solid is one run, the others break it into dashes (4 pixels) and
    // dots (1 pixel).
    const auto runs = [&](const QImage &image) {
        QList<int> lengths;
        int run = 0;
        for (int x = 2; x < 38; ++x) {
            if (red(image, x, 20))
                ++run;
            else if (run > 0)
                lengths << std::exchange(run, 0);
        }
        if (run > 0)
            lengths << run;
        if (lengths.size() > 2) { // the runs cut by the window's edges say nothing
            lengths.removeFirst();
            lengths.removeLast();
        }
        return lengths;
    };
    const std::pair<LineStyle, QList<int>> lines[] = {{LineStyle::Solid, {36}},
                                                      {LineStyle::Dash, {4, 4, 4, 4, 4}},
                                                      {LineStyle::Dot, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                                                      {LineStyle::DashDot, {1, 4, 1, 4, 1, 4, 1}},
                                                      {LineStyle::DashDotDot, {1, 1, 4, 1, 1, 4, 1, 1}}};
    for (const auto &[line, expected] : lines)
        QCOMPARE(runs(draw(across, 1, [line = line](Symbol &s) { s.line = line; })), expected);

    // A marker 11 pixels across at pixel (20, 20): a square fills its corners, a circle not.
    const QImage circle = draw(dot, 11, [](Symbol &s) { s.marker = MarkerStyle::Circle; });
    const QImage squareMarker = draw(dot, 11, [](Symbol &s) { s.marker = MarkerStyle::Square; });
    QVERIFY(red(circle, 20, 20));
    QVERIFY(red(squareMarker, 20, 20));
    QVERIFY(!red(circle, 15, 15));
    QVERIFY(red(squareMarker, 15, 15));
}

void TestMapDrawing::directDrawingMatchesQPainter_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("1x") << qreal(1);
    QTest::newRow("2x") << qreal(2);
}

// Fills and thin lines go straight into the map's image; a painter that clips (as when printing)
// draws through QPainter instead. Both must show the same: only antialiased edge pixels differ.
void TestMapDrawing::directDrawingMatchesQPainter()
{
    QFETCH(qreal, dpr);
    const QString dir = m_dir.path();
    const QString wavy = fixtures::writeShapefile(
        dir, QStringLiteral("wavy"),
        {{"LINESTRING (1001 1961, 1008 1990, 1015 1963, 1022 1991, 1030 1962, 1039 1985)", "W"},
         {"LINESTRING (1000.5 1999.5, 1039.5 1999.5)", "H"}});
    const QString blobs = fixtures::writeShapefile(
        dir, QStringLiteral("blobs"),
        {{kSquareWithHole, "A"},
         {"POLYGON ((1003 1965, 1012 1961, 1016 1968, 1009 1976, 1002 1972, 1003 1965))", "B"},
         {"POLYGON ((1025 1962, 1045 1962, 1045 1955, 1025 1955, 1025 1962))", "C"}}); // partly outside
    MapControl map;
    map.layers().add(load<VectorLayer>(blobs, QColor(0, 128, 0)));
    map.layers().add(load<VectorLayer>(wavy, QColor(255, 0, 0)));
    map.layers().add(load<VectorLayer>(m_line, QColor(0, 255, 0), 3));
    map.setExtent(kRasterExtent);

    const QImage direct = map.renderImage(QSize(200, 200), dpr);
    QImage viaPainter(direct.size(), QImage::Format_ARGB32_Premultiplied);
    viaPainter.setDevicePixelRatio(dpr);
    {
        QPainter p(&viaPainter);
        p.setClipRect(QRect(0, 0, 200, 200)); // any clip turns the direct path off
        map.render(p, QRectF(0, 0, 200, 200));
    }
    int differing = 0, inked = 0;
    for (int y = 0; y < direct.height(); ++y) {
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb a = direct.pixel(x, y), b = viaPainter.pixel(x, y);
            inked += a != qRgb(255, 255, 255);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            differing += d > 100;
        }
    }
    if (qEnvironmentVariableIsSet("PELARIX_TEST_SAVE")) {
        direct.save(QStringLiteral("/tmp/direct_%1.png").arg(dpr));
        viaPainter.save(QStringLiteral("/tmp/painter_%1.png").arg(dpr));
    }
    QVERIFY2(inked > direct.width() * direct.height() / 10, "nothing drawn");
    QVERIFY2(differing < inked / 50,
             qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(inked)));
    // The hole stays white, the filled ring green, in both.
    const QPoint hole(int(100 * dpr), int(100 * dpr)), ring(int(65 * dpr), int(100 * dpr));
    QCOMPARE(direct.pixel(hole), qRgb(255, 255, 255));
    QCOMPARE(direct.pixel(ring), qRgb(0, 128, 0));
    QCOMPARE(viaPainter.pixel(hole), direct.pixel(hole));
}

void TestMapDrawing::manyMarkersMatchQPainter_data()
{
    QTest::addColumn<bool>("square");
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("circles 1x") << false << qreal(1);
    QTest::newRow("circles 2x") << false << qreal(2);
    QTest::newRow("squares 1x") << true << qreal(1);
    QTest::newRow("squares 1.5x") << true << qreal(1.5);
}

// A layer of many points has its markers laid into the image as prepared pictures; they must
// look as QPainter draws them (as when printing), at every fraction of a pixel and across the
// image's edges, and overlap in the same order.
void TestMapDrawing::manyMarkersMatchQPainter()
{
    QFETCH(bool, square);
    QFETCH(qreal, dpr);
    // 80 x 70 points about 2.6 pixels apart at odd fractions: markers overlap, and the grid
    // reaches past every edge of the 200 x 180 image.
    std::vector<fixtures::Place> places;
    for (int r = 0; r < 70; ++r)
        for (int c = 0; c < 80; ++c)
            places.push_back({995 + c * 0.6371, 1958 + r * 0.6137, QByteArray("P"), 0});
    const QString name = QStringLiteral("many_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    const QString path = fixtures::writePlaces(m_dir.path(), QString(name).replace('.', '_'), places);
    auto layer = load<VectorLayer>(path, QColor(214, 39, 40), 7);
    Symbol symbol = layer->symbol();
    symbol.marker = square ? MarkerStyle::Square : MarkerStyle::Circle;
    layer->setSymbol(symbol);
    MapControl map;
    map.layers().add(layer);
    map.setExtent(MapRect{1000, 2000, 44.4, 40});

    const QImage stamped = map.renderImage(QSize(200, 180), dpr);
    QImage viaPainter(stamped.size(), QImage::Format_ARGB32_Premultiplied);
    viaPainter.setDevicePixelRatio(dpr);
    {
        QPainter p(&viaPainter);
        p.setClipRect(QRect(0, 0, 200, 180)); // any clip turns the stamps off
        map.render(p, QRectF(0, 0, 200, 180));
    }
    int worst = 0, inked = 0, outlined = 0;
    for (int y = 0; y < stamped.height(); ++y) {
        for (int x = 0; x < stamped.width(); ++x) {
            const QRgb a = stamped.pixel(x, y), b = viaPainter.pixel(x, y);
            inked += a != qRgb(255, 255, 255);
            outlined += qRed(a) < 100;
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    if (qEnvironmentVariableIsSet("PELARIX_TEST_SAVE")) {
        stamped.save(QStringLiteral("/tmp/stamped_%1.png").arg(QTest::currentDataTag()));
        viaPainter.save(QStringLiteral("/tmp/markers_painter_%1.png").arg(QTest::currentDataTag()));
    }
    QCOMPARE(inked, stamped.width() * stamped.height()); // the grid covers the whole image
    QVERIFY2(outlined > inked / 20, "no outlines");
    // A marker moves by at most a sixteenth of a pixel: edges differ a little, nothing more.
    QVERIFY2(worst <= 64, qPrintable(QStringLiteral("a pixel differs by %1").arg(worst)));
}

void TestMapDrawing::paletteNodataAndValues()
{
    ImageLayer layer;
    QVERIFY(layer.setFile(m_tif));
    QCOMPARE(layer.rasterWidth(), 4);
    QCOMPARE(layer.cellHeight(), 10.0);
    QCOMPARE(layer.extent(), kRasterExtent);
    QCOMPARE(layer.colorTable().size(), 256); // GeoTIFF keeps 256 entries for bytes
    QCOMPARE(layer.colorTable().at(2), QColor(0, 0, 255));
    QCOMPARE(layer.valueAt(1005, 1995), std::optional<int>(1));
    QCOMPARE(layer.valueAt(1035, 1995), std::optional<int>(2));
    QCOMPARE(layer.valueAt(1035, 1965), std::nullopt); // nodata
    QCOMPARE(layer.valueAt(999, 1995), std::nullopt);  // outside

    MapControl map;
    map.layers().add(load<ImageLayer>(m_tif));
    map.setExtent(kRasterExtent);
    const QImage image = map.renderImage(QSize(40, 40));
    QCOMPARE(rgbAt(image, 35, 35), qRgb(255, 255, 255) & 0xffffff); // nodata: background
    QCOMPARE(rgbAt(image, 15, 35), qRgb(0, 200, 0) & 0xffffff);
}

void TestMapDrawing::zoomedInCellsAreSharp()
{
    MapControl map;
    map.layers().add(load<ImageLayer>(m_tif));
    map.setExtent({1013, 1987, 14, 14}); // cell boundary x = 1020 falls on pixel 50 of 100
    for (qreal dpr : {1.0, 2.0}) {
        const QImage image = map.renderImage(QSize(100, 100), dpr);
        const int y = int(50 * dpr), edge = int(50 * dpr);
        QCOMPARE(rgbAt(image, edge - 1, y), qRgb(0, 200, 0) & 0xffffff);
        QCOMPARE(rgbAt(image, edge, y), qRgb(0, 0, 255) & 0xffffff);
        QCOMPARE(rgbAt(image, 0, y), qRgb(0, 200, 0) & 0xffffff);
    }
}

void TestMapDrawing::deepZoomDrawsShapesReachingFarOut_data()
{
    // 100 pixels showing 1 cm: the shapes' other vertices lie millions of pixels away.
    QTest::addColumn<bool>("polygon");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QRgb>("color");
    QTest::newRow("polygon inside") << true << QPoint(75, 50) << qRgb(255, 0, 0);
    QTest::newRow("polygon outside") << true << QPoint(25, 50) << qRgb(255, 255, 255);
    QTest::newRow("line") << false << QPoint(50, 50) << qRgb(255, 0, 0);
    QTest::newRow("beside line") << false << QPoint(50, 20) << qRgb(255, 255, 255);
}

void TestMapDrawing::deepZoomDrawsShapesReachingFarOut()
{
    QFETCH(bool, polygon);
    QFETCH(QPoint, pixel);
    QFETCH(QRgb, color);
    MapControl map;
    map.layers().add(load<VectorLayer>(polygon ? m_poly : m_line, QColor(255, 0, 0), 3));
    map.setExtent(polygon ? MapRect{1009.995, 1985, 0.01, 0.01} : MapRect{1020, 1995.005, 0.01, 0.01});
    QCOMPARE(rgbAt(map.renderImage(QSize(100, 100)), pixel.x(), pixel.y()), color & 0xffffff);
}

void TestMapDrawing::hugeRasterDrawsWithoutReadingItAll()
{
    const QString path =
        fixtures::writeSparseTiff(m_dir.filePath(QStringLiteral("huge.tif")), 100000, 100000);
    MapControl map;
    map.layers().add(load<ImageLayer>(path));
    QVERIFY(map.layers().at(0)->isValid());
    const QImage image = map.renderImage(QSize(300, 300)); // the whole raster
    QCOMPARE(image.size(), QSize(300, 300));
    map.setExtent({50000, 50010, 10, 10});
    QVERIFY(!map.renderImage(QSize(300, 300)).isNull());
}

// A draw that needs more than a screen's worth of buffers (a 5000-pixel export of a filled
// polygon: 100 MB of coverage) gives them back when it ends; a small one keeps them.
void TestMapDrawing::largeDrawGivesItsBuffersBack()
{
    MapControl map;
    map.layers().add(load<VectorLayer>(m_poly, QColor(0, 128, 0)));
    map.setExtent(MapRect{1012, 1988, 16, 16}); // inside the square: a fill over the whole image
    QVERIFY(!map.renderImage(QSize(400, 400)).isNull());
    const size_t small = scratch::heldBytes();
    QVERIFY2(small >= 400 * 400 * sizeof(float), "a small draw's buffers are kept for the next one");
    const QImage large = map.renderImage(QSize(5000, 5000));
    QVERIFY(!large.isNull());
    QCOMPARE(rgbAt(large, 2500, 100), qRgb(0, 128, 0) & 0xffffff);
    QVERIFY2(scratch::heldBytes() < scratch::kCapBytes,
             qPrintable(QStringLiteral("%1 bytes held after the draw").arg(scratch::heldBytes())));
}

// A layer whose drawing throws is left out from then on and reported like a damaged file:
// once to whoever listens, in the log every time; the map is still drawn.
void TestMapDrawing::layerThatCannotBeDrawnIsReported()
{
    QStringList heard;
    const auto problems = std::make_shared<Problems>(
        [&heard](const QString &file, const QString &reason) { heard << file + QLatin1Char('|') + reason; });
    auto failing = std::make_shared<FailingLayer>();
    failing->setFile(m_dir.filePath(QStringLiteral("failing.shp")));
    auto failingToo = std::make_shared<FailingLayer>();
    failingToo->setFile(m_dir.filePath(QStringLiteral("failing.shp")));
    MapControl map;
    map.layers().setProblems(problems);
    map.layers().add(load<ImageLayer>(m_tif));
    map.layers().add(failing);
    map.setExtent(kRasterExtent);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("failing.shp left out: .*no room to draw")));
    const QImage image = map.renderImage(QSize(40, 40));
    QCOMPARE(rgbAt(image, 5, 5), qRgb(0, 200, 0) & 0xffffff); // the figure below is drawn
    QVERIFY(!failing->isValid());
    QVERIFY(failing->errorString().contains(QLatin1String("no room to draw")));
    // Left out now: no second attempt, no second report.
    map.renderImage(QSize(40, 40));
    // Another layer of the same file fails too: logged, not reported again.
    map.layers().add(failingToo);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failing.shp left out")));
    map.renderImage(QSize(40, 40));
    QCOMPARE(heard.size(), 1);
    QVERIFY(heard.front().startsWith(m_dir.filePath(QStringLiteral("failing.shp"))));
}

QTEST_MAIN(TestMapDrawing)
#include "test_mapcontrol_drawing.moc"
