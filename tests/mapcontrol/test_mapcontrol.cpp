#include "../common/unprivileged.h"
#include "datacache.h"
#include "fixtures.h"
#include "imagelayer.h"
#include "linelevels.h"
#include "mapcontrol.h"
#include "pixelcanvas.h"
#include "problems.h"
#include "scratch.h"
#include "vectordata.h"
#include "vectorlayer.h"
#include "workers.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

using namespace mapcontrol;

namespace {

const char *const kSquareWithHole = "POLYGON ((1010 1970, 1010 1990, 1030 1990, 1030 1970, 1010 1970),"
                                    " (1018 1978, 1022 1978, 1022 1982, 1018 1982, 1018 1978))";
const MapRect kRasterExtent{1000, 2000, 40, 40};

QRgb rgbAt(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

template <class T> std::shared_ptr<T> load(const QString &path, const QColor &color = Qt::black, int size = 1)
{
    auto layer = std::make_shared<T>();
    layer->setFile(path);
    layer->symbol().color = color;
    layer->symbol().size = size;
    return layer;
}

// Meandering walks (steps of about 20 m), deterministic on every platform.
std::vector<std::vector<QPointF>> walks(int count, int length, quint32 seed)
{
    quint32 state = seed;
    const auto random = [&state] { // 0 .. 1
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    std::vector<std::vector<QPointF>> lines(static_cast<size_t>(count));
    for (auto &line : lines) {
        QPointF p(3470000 + 20000 * random(), 5440000 + 20000 * random());
        double heading = 6.283 * random();
        for (int i = 0; i < length; ++i) {
            line.push_back(p);
            heading += 0.5 * (random() - 0.5);
            p += QPointF(20 * std::cos(heading), 20 * std::sin(heading));
        }
    }
    return lines;
}

QByteArray wktOf(const std::vector<QPointF> &line)
{
    QByteArray wkt = "LINESTRING (";
    for (size_t i = 0; i < line.size(); ++i)
        wkt += (i ? ", " : "") + QByteArray::number(line[i].x(), 'f', 3) + ' ' +
               QByteArray::number(line[i].y(), 'f', 3);
    return wkt + ')';
}

// The lines as a line shapefile dir/name.shp; returns the path without extension.
QString writeLines(const QString &dir, const QString &name, const std::vector<std::vector<QPointF>> &lines)
{
    std::vector<QByteArray> wkts;
    std::vector<fixtures::Feature> features;
    for (const auto &line : lines)
        wkts.push_back(wktOf(line));
    for (const QByteArray &wkt : wkts)
        features.push_back({wkt.constData(), "W"});
    return fixtures::writeShapefile(dir, name, features);
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a, v = p - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(v, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF e = v - t * d;
    return std::sqrt(QPointF::dotProduct(e, e));
}

// Whether `simple` (x, y interleaved) is a part of `line` with both ends, and how far the
// vertices of `line` lie at most from the segment of `simple` that stands in for them.
std::optional<double> strayOf(const std::vector<QPointF> &line, const double *simple, size_t count)
{
    if (count < 1 || line.empty() || QPointF(simple[0], simple[1]) != line.front() ||
        QPointF(simple[2 * count - 2], simple[2 * count - 1]) != line.back())
        return std::nullopt;
    double worst = 0;
    size_t k = 0; // segment simple[k] .. simple[k + 1]
    for (size_t i = 1; i < line.size(); ++i) {
        if (k + 1 < count && line[i] == QPointF(simple[2 * k + 2], simple[2 * k + 3])) {
            ++k;
            continue;
        }
        if (k + 1 >= count) { // repeats of the last vertex
            worst = std::max(worst, distanceToSegment(line[i], {simple[2 * k], simple[2 * k + 1]},
                                                      {simple[2 * k], simple[2 * k + 1]}));
            continue;
        }
        worst = std::max(worst, distanceToSegment(line[i], {simple[2 * k], simple[2 * k + 1]},
                                                  {simple[2 * k + 2], simple[2 * k + 3]}));
    }
    if (k + 1 != count)
        return std::nullopt;
    return worst;
}

// The worst that `level` strays from the full vertices of `data` it stands in for over all parts,
// or nothing if one of its parts is not made of their vertices.
std::optional<double> levelStray(const VectorData &data, const VectorData::LineLevel &level)
{
    double worst = 0;
    for (size_t p = 0; p + 1 < data.partStart.size(); ++p) {
        std::vector<QPointF> full;
        for (quint32 v = data.partStart[p]; v < data.partStart[p + 1]; ++v)
            full.emplace_back(data.vertices()[2 * v], data.vertices()[2 * v + 1]);
        const size_t first = level.partStart[p], count = level.partStart[p + 1] - first;
        const std::optional<double> stray = strayOf(full, level.xy.data() + 2 * first, count);
        if (!stray)
            return std::nullopt;
        worst = std::max(worst, *stray);
    }
    return worst;
}

int darkPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    return n;
}

// Collects the messages of one logging category while it lives.
class LogCapture {
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        current() = this;
        m_previous = qInstallMessageHandler(handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *c = nullptr;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *c = current();
        if (c && context.category && qstrcmp(context.category, c->m_category) == 0) {
            std::lock_guard lock(c->m_mutex);
            c->m_lines << text;
        }
        if (c && c->m_previous)
            c->m_previous(type, context, text);
    }
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A layer whose drawing fails, as one might for want of memory.
class FailingLayer : public Layer {
public:
    FailingLayer() : Layer(Type::Vector) {}
    bool setFile(const QString &path) override
    {
        setLoaded(path, true, {});
        return true;
    }
    MapRect extent() const override { return kRasterExtent; }
    void draw(QPainter &, const RenderContext &) const override
    {
        throw std::runtime_error("no room to draw");
    }
};

// Images of a dense line layer: whole (from its coarser copies) and a middle part that needs
// its full vertices, drawn by two threads.
std::vector<QImage> denseViews(const QString &path)
{
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    map.layers().add(layer);
    std::vector<QImage> images;
    const MapRect full = layer->extent();
    map.setExtent(full);
    images.push_back(map.renderImage(QSize(480, 480)));
    const double side = std::max(full.width, full.height) * 0.45;
    map.setExtent(MapRect{full.centerX() - side / 2, full.centerY() + side / 2, side, side});
    images.push_back(map.renderImage(QSize(2000, 2000)));
    return images;
}

// Places for the label tests from "x,y,name[,rank];..." in image pixels of a map shown at one
// pixel per map unit with the image's top left at map (0, height).
std::vector<fixtures::Place> placesOf(const QString &list, int height)
{
    std::vector<fixtures::Place> places;
    for (const QString &item : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = item.split(QLatin1Char(','));
        places.push_back(
            {f[0].toDouble(), height - f[1].toDouble(), f[2].toUtf8(), f.size() > 3 ? f[3].toInt() : 0});
    }
    return places;
}

// Where a label lies from its point: R, L, AR, BR, AL, BL, A (above) or B (below).
QString sideOf(const QRectF &r, const QPointF &p)
{
    const bool level = std::abs(r.center().y() - p.y()) < 0.5;
    const QString vertical = r.bottom() <= p.y() ? QStringLiteral("A")
                             : r.top() >= p.y()  ? QStringLiteral("B")
                                                 : QString();
    if (r.left() > p.x())
        return level ? QStringLiteral("R") : vertical + QLatin1Char('R');
    if (r.right() < p.x())
        return level ? QStringLiteral("L") : vertical + QLatin1Char('L');
    return vertical;
}

bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// No two labels overlap and each lies wholly inside the image.
void checkLabelsApartAndInside(const std::vector<PlacedLabel> &labels, const QSize &size)
{
    const QRectF image(QPointF(0, 0), QSizeF(size));
    for (size_t i = 0; i < labels.size(); ++i) {
        QVERIFY2(image.contains(labels[i].rect),
                 qPrintable(labels[i].text + QStringLiteral(" crosses the edge")));
        for (size_t j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!overlaps(labels[i].rect, labels[j].rect),
                     qPrintable(labels[i].text + QStringLiteral(" overlaps ") + labels[j].text));
    }
}

} // namespace

class TestMapControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawOrderFollowsAddAndMoveToBottom();
    void visibilityIsCheckedAfterBeforeLayerDraw();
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
    void labelIsDrawnRightOfPoint();
    void symbolStylesDrawAsNamed();
    void labelAlignmentPicksTheSide_data();
    void labelAlignmentPicksTheSide();
    void labelsAvoidEachOtherAndTheEdges_data();
    void labelsAvoidEachOtherAndTheEdges();
    void labelsOfAllLayersShareOneSpace();
    void labelsStayPutWhenPanned();
    void directDrawingMatchesQPainter_data();
    void directDrawingMatchesQPainter();
    void paletteNodataAndValues();
    void zoomedInCellsAreSharp();
    void deepZoomDrawsShapesReachingFarOut_data();
    void deepZoomDrawsShapesReachingFarOut();
    void hugeRasterDrawsWithoutReadingItAll();
    void badFilesAreReported_data();
    void badFilesAreReported();
    void cacheSharesAndReloads();
    void attributesAreDecoded_data();
    void attributesAreDecoded();
    void simplifiedLinesStayWithinTolerance_data();
    void simplifiedLinesStayWithinTolerance();
    void denseLinesGetCoarserCopies();
    void denseLinesDrawAsTheirFullVertices_data();
    void denseLinesDrawAsTheirFullVertices();
    void denseLinesOutliveTheirFileChanging();
    void bandsDrawTheSamePixels();
    void denseLinesWithAWrongHeaderBox_data();
    void denseLinesWithAWrongHeaderBox();
    void largeDrawGivesItsBuffersBack();
    void threadFailuresFallBack_data();
    void threadFailuresFallBack();
    void layerThatCannotBeDrawnIsReported();
    void denseLinesRewrittenAreLoadedAgain();
    void damagedShapefilesAreReported_data();
    void damagedShapefilesAreReported();

private:
    QTemporaryDir m_dir;
    QString m_tif, m_poly, m_line, m_point;
};

void TestMapControl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tif = fixtures::writePalettedTiff(m_dir.filePath(QStringLiteral("fig.tif")));
    m_poly = fixtures::writeShapefile(m_dir.path(), QStringLiteral("poly"), {{kSquareWithHole, "A"}});
    m_line = fixtures::writeShapefile(m_dir.path(), QStringLiteral("line"),
                                      {{"LINESTRING (1000 1995, 1040 1995)", "L"}});
    m_point =
        fixtures::writeShapefile(m_dir.path(), QStringLiteral("point"), {{"POINT (1005 1965)", "Mühlenhof"}});
}

void TestMapControl::drawOrderFollowsAddAndMoveToBottom()
{
    MapControl map;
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

    map.layers().moveToBottom(0);
    QCOMPARE(map.layers().at(0)->type(), Layer::Type::Image);
    image = map.renderImage(QSize(40, 40));
    QCOMPARE(rgbAt(image, 12, 25), qRgb(0, 200, 0) & 0xffffff);
    QCOMPARE(map.layers().count(), 2);
    map.layers().remove(5); // out of range: nothing
    map.layers().remove(0);
    QCOMPARE(map.layers().count(), 1);
}

void TestMapControl::visibilityIsCheckedAfterBeforeLayerDraw()
{
    MapControl map;
    map.layers().add(load<ImageLayer>(m_tif));
    map.layers().add(load<VectorLayer>(m_poly, QColor(255, 0, 0)));
    map.setExtent(kRasterExtent);
    // The handler hides the polygon just before its turn, as the app switches place names.
    connect(&map, &MapControl::beforeLayerDraw, &map, [&](int i) {
        if (i == 0)
            map.layers().at(0)->setVisible(false);
    });
    QSignalSpy after(&map, &MapControl::afterLayerDraw);
    const QImage image = map.renderImage(QSize(40, 40));
    QCOMPARE(rgbAt(image, 12, 25), qRgb(0, 200, 0) & 0xffffff);
    QCOMPARE(after.count(), 2); // also for the hidden layer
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
    QCOMPARE(map.extent(), kRasterExtent);
}

void TestMapControl::itemByBaseName()
{
    Layers layers;
    layers.add(load<VectorLayer>(m_poly));
    layers.add(load<VectorLayer>(m_line));
    QCOMPARE(layers.item(QStringLiteral("POLY")), layers.at(1));
    QCOMPARE(layers.item(QStringLiteral("line")), layers.at(0));
    QCOMPARE(layers.item(QStringLiteral("nope")), nullptr);
    QCOMPARE(layers.indexOf(layers.item(QStringLiteral("poly"))), 1);

    VectorLayer windows, unix;
    windows.setFile(QStringLiteral("c:\\x\\gre"));
    unix.setFile(QStringLiteral("/x/gre.shp"));
    QCOMPARE(windows.name(), QStringLiteral("gre"));
    QCOMPARE(unix.name(), QStringLiteral("gre"));
}

void TestMapControl::pointConversionBothWays_data()
{
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<QPointF>("mapPoint");
    // 200 x 100 pixels showing 400 x 200 m from (1000, 2000): 2 m per pixel.
    QTest::newRow("top left") << QPointF(0, 0) << QPointF(1000, 2000);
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
    QCOMPARE(map.extent(), (MapRect{-200, 100, 400, 200}));
}

void TestMapControl::rectangleScalesAboutCentre_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<MapRect>("expected");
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
    map.repaint();
    QSignalSpy before(&map, &MapControl::beforeLayerDraw);
    const auto renders = [&](auto change) {
        const qsizetype n = before.count();
        change();
        map.repaint();
        return before.count() - n;
    };
    QCOMPARE(renders([] {}), 0); // the kept image is shown again
    QCOMPARE(renders([&] { map.layers().at(0)->setVisible(false); }), 1);
    QCOMPARE(renders([&] { map.layers().at(0)->symbol().color = QColor(5, 0, 0); }), 1);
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
    QCOMPARE(e.top, 2004.0);
    QCOMPARE(e.width, 40.0);
    // The image follows: the raster's left edge is now 20 pixels in.
    const QImage image = map.currentImage();
    QCOMPARE(rgbAt(image, 10, 50), qRgb(255, 255, 255) & 0xffffff);
    QCOMPARE(rgbAt(image, 30, 50), qRgb(0, 200, 0) & 0xffffff);

    // Without a drag started by the handler, a click is only a click.
    disconnect(&map, &MapControl::mouseDown, nullptr, nullptr);
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(map.extent(), e);
}

void TestMapControl::labelIsDrawnRightOfPoint()
{
    MapControl map;
    auto layer = load<VectorLayer>(m_point, QColor(255, 255, 208), 5);
    layer->setLabelAlignment(LabelAlignment::Right);
    map.layers().add(layer);
    map.setExtent({1000, 1970, 40, 10}); // 10 pixels per metre; the point at pixel (50, 50)
    const QRect rightOfPoint(56, 42, 60, 16), leftOfPoint(0, 42, 45, 16);

    QImage image = map.renderImage(QSize(400, 100));
    QCOMPARE(darkPixels(image, rightOfPoint), 0);

    layer->setLabelField(QStringLiteral("name")); // field names match without regard to case
    image = map.renderImage(QSize(400, 100));
    QVERIFY2(darkPixels(image, rightOfPoint) > 20, "label text missing");
    QCOMPARE(darkPixels(image, leftOfPoint), 0);
    QCOMPARE(qGray(image.pixel(50, 50)), qGray(qRgb(255, 255, 208))); // marker fill
}

// Every fill, line and marker style of a symbol draws as its name says, and no two of a kind
// draw alike.
void TestMapControl::symbolStylesDrawAsNamed()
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
        style(layer->symbol());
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

void TestMapControl::labelAlignmentPicksTheSide_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("side");
    QTest::newRow("right") << int(LabelAlignment::Right) << "R";
    QTest::newRow("left") << int(LabelAlignment::Left) << "L";
    QTest::newRow("below") << int(LabelAlignment::Below) << "B";
}

void TestMapControl::labelAlignmentPicksTheSide()
{
    QFETCH(int, alignment);
    QFETCH(QString, side);
    const QString path =
        fixtures::writePlaces(m_dir.path(), QStringLiteral("middle"), {{100, 50, "Mitte", 0}});
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5);
    layer->setLabelField(QStringLiteral("NAME"));
    layer->setLabelAlignment(LabelAlignment(alignment));
    QCOMPARE(layer->labelAlignment(), LabelAlignment(alignment));
    map.layers().add(layer);
    map.setExtent({0, 100, 200, 100});
    map.renderImage(QSize(200, 100));
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    QCOMPARE(labels.size(), size_t(1));
    QCOMPARE(sideOf(labels[0].rect, {100, 50}), side);
}

void TestMapControl::labelsAvoidEachOtherAndTheEdges_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("places");   // x,y,name[,rank] in image pixels
    QTest::addColumn<QString>("expected"); // name:side, "-" for a label left out

    QTest::newRow("alone, right of its point") << QSize(300, 60) << "150,30,Wendheim"
                                               << "Wendheim:R";
    QTest::newRow("two side by side") << QSize(300, 20) << "100,10,Dettenbühl;130,10,Wendheim"
                                      << "Dettenbühl:L Wendheim:R";
    QTest::newRow("two one above the other") << QSize(300, 60) << "100,30,Dettenbühl;104,42,Wendheim"
                                             << "Dettenbühl:R Wendheim:L";
    QTest::newRow("dense row") << QSize(300, 60)
                               << "100,30,Märkhausen;110,30,Tannweiler;120,30,Wolfertshausen"
                               << "Märkhausen:L Tannweiler:AR Wolfertshausen:BR";
    QTest::newRow("plus of five")
        << QSize(300, 60) << "150,30,Märkhausen;140,30,Tannweiler;160,30,Wolfertshausen;150,20,Au;150,40,Buch"
        << "Märkhausen:AR Tannweiler:L Wolfertshausen:BR Au:AL Buch:BL";
    QTest::newRow("dense cluster of nine")
        << QSize(300, 80)
        << "140,30,A1;150,30,A2;160,30,A3;140,40,B1;150,40,B2;160,40,B3;140,50,C1;150,50,C2;160,50,C3"
        << "A1:L A2:AR A3:BR B1:BL B2:B B3:- C1:- C2:- C3:-";
    QTest::newRow("feature order decides") << QSize(300, 40) << "20,15,Wolfertshausen;30,25,Tannweiler"
                                           << "Wolfertshausen:R Tannweiler:-";
    QTest::newRow("priority field decides") << QSize(300, 40) << "20,15,Wolfertshausen,1;30,25,Tannweiler,2"
                                            << "Wolfertshausen:- Tannweiler:R";
    QTest::newRow("fits only to the left") << QSize(200, 20) << "190,10,Wendheim"
                                           << "Wendheim:L";
    QTest::newRow("left edge") << QSize(300, 60) << "3,30,Sellenhein"
                               << "Sellenhein:R";
    QTest::newRow("right edge") << QSize(300, 60) << "297,30,Sellenhein"
                                << "Sellenhein:L";
    QTest::newRow("top edge") << QSize(300, 60) << "150,3,Sellenhein"
                              << "Sellenhein:BR";
    QTest::newRow("bottom edge") << QSize(300, 60) << "150,57,Sellenhein"
                                 << "Sellenhein:AR";
    QTest::newRow("bottom right corner") << QSize(300, 60) << "297,57,Sellenhein"
                                         << "Sellenhein:AL";
    QTest::newRow("wider than the image") << QSize(40, 40) << "20,20,Wolfertshausen"
                                          << "Wolfertshausen:-";
}

void TestMapControl::labelsAvoidEachOtherAndTheEdges()
{
    QFETCH(QSize, size);
    QFETCH(QString, places);
    QFETCH(QString, expected);
    const std::vector<fixtures::Place> list = placesOf(places, size.height());
    static int n = 0;
    const QString path = fixtures::writePlaces(m_dir.path(), QStringLiteral("places%1").arg(++n), list);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5); // red markers
    layer->setLabelField(QStringLiteral("NAME"));
    layer->setLabelAlignment(LabelAlignment::Right);
    if (places.count(QLatin1Char(',')) > 2 * int(list.size()))
        layer->setLabelPriorityField(QStringLiteral("RANG"));
    map.layers().add(layer);
    map.setExtent({0, double(size.height()), double(size.width()), double(size.height())});

    const QImage image = map.renderImage(size);
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    checkLabelsApartAndInside(labels, size);
    QStringList sides;
    for (const fixtures::Place &p : list) {
        const QString name = QString::fromUtf8(p.name);
        const QPointF at(p.x, size.height() - p.y);
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](const PlacedLabel &l) { return l.text == name; });
        sides << name + QLatin1Char(':') +
                     (label == labels.end() ? QStringLiteral("-") : sideOf(label->rect, at));
        QCOMPARE(rgbAt(image, int(at.x()), int(at.y())), qRgb(255, 0, 0) & 0xffffff); // the marker, always
        if (label != labels.end()) {
            QCOMPARE(label->layer, 0);
            // The text is drawn where the rectangle says.
            QVERIFY2(darkPixels(image, label->rect.toAlignedRect().intersected(image.rect())) > 10,
                     qPrintable(name + QStringLiteral(" not drawn")));
        }
    }
    QCOMPARE(sides.join(QLatin1Char(' ')), expected);
}

void TestMapControl::labelsOfAllLayersShareOneSpace()
{
    // The lower layer's label is placed first; the upper one's gives way to it.
    const QString lower =
        fixtures::writePlaces(m_dir.path(), QStringLiteral("lower"), {{100, 10, "Dettenbühl", 0}});
    const QString upper =
        fixtures::writePlaces(m_dir.path(), QStringLiteral("upper"), {{102, 10, "Wendheim", 0}});
    MapControl map;
    for (const QString &path : {lower, upper}) {
        auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5);
        layer->setLabelField(QStringLiteral("NAME"));
        map.layers().add(layer);
    }
    map.setExtent({0, 20, 300, 20});
    map.renderImage(QSize(300, 20));
    const std::vector<PlacedLabel> &labels = map.placedLabels();
    QCOMPARE(labels.size(), size_t(2));
    QCOMPARE(labels[0].text, QStringLiteral("Dettenbühl"));
    QCOMPARE(labels[0].layer, 1);
    QCOMPARE(sideOf(labels[0].rect, {100, 10}), QStringLiteral("R"));
    QCOMPARE(labels[1].text, QStringLiteral("Wendheim"));
    QCOMPARE(labels[1].layer, 0);
    QCOMPARE(sideOf(labels[1].rect, {102, 10}), QStringLiteral("L"));
}

void TestMapControl::labelsStayPutWhenPanned()
{
    // A dense, irregular cluster of places with names of many lengths.
    static const char *const kNames[] = {"Au",         "Dettenbühl",     "Wendheim",   "Märkhausen",
                                         "Tannweiler", "Wolfertshausen", "Sellenheim", "Buch",
                                         "Oberlinden", "Kirchstetten"};
    quint32 state = 7;
    const auto random = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return range * double(state >> 8) / double(1u << 24);
    };
    std::vector<fixtures::Place> places;
    for (int i = 0; i < 500; ++i)
        places.push_back({random(1300), random(1000), QByteArray(kNames[i % 10]) + QByteArray::number(i), 0});
    const QString path = fixtures::writePlaces(m_dir.path(), QStringLiteral("cluster"), places);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(255, 0, 0), 5);
    layer->setLabelField(QStringLiteral("NAME"));
    map.layers().add(layer);
    const QSize size(800, 600);
    const MapRect start{250, 800, 800, 600};
    map.setExtent(start);
    map.renderImage(size);
    const std::vector<PlacedLabel> before = map.placedLabels();
    checkLabelsApartAndInside(before, size);
    QVERIFY(before.size() > 40);

    // The same map shows the same labels.
    map.renderImage(size);
    QCOMPARE(map.placedLabels().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        QVERIFY(map.placedLabels()[i].text == before[i].text && map.placedLabels()[i].rect == before[i].rect);

    for (const QPoint shift : {QPoint(17, -11), QPoint(-140, 90), QPoint(1, 0)}) {
        MapRect moved = start;
        moved.left -= shift.x(); // one map unit per pixel
        moved.top += shift.y();
        map.setExtent(moved);
        map.renderImage(size);
        const std::vector<PlacedLabel> &after = map.placedLabels();
        checkLabelsApartAndInside(after, size);
        const QRectF image(QPointF(0, 0), QSizeF(size));
        // Far enough from the first image's edges, a label cannot have been moved in from one.
        const QRectF inner = image.adjusted(220, 220, -220, -220);
        int kept = 0;
        for (const PlacedLabel &l : before) {
            const QRectF there = l.rect.translated(shift);
            if (!image.contains(there))
                continue;
            const auto same = std::find_if(after.begin(), after.end(),
                                           [&](const PlacedLabel &a) { return a.text == l.text; });
            QVERIFY2(same != after.end(), qPrintable(l.text + QStringLiteral(" lost")));
            if (inner.contains(l.rect)) {
                QVERIFY2(std::abs(same->rect.left() - there.left()) < 1e-6 &&
                             std::abs(same->rect.top() - there.top()) < 1e-6,
                         qPrintable(l.text + QStringLiteral(" moved")));
                ++kept;
            }
        }
        QVERIFY(shift.manhattanLength() > 200 || kept > 0);
    }
}

void TestMapControl::directDrawingMatchesQPainter_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("1x") << qreal(1);
    QTest::newRow("2x") << qreal(2);
}

// Fills and thin lines go straight into the map's image; a painter that clips (as when printing)
// draws through QPainter instead. Both must show the same: only antialiased edge pixels differ.
void TestMapControl::directDrawingMatchesQPainter()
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

void TestMapControl::paletteNodataAndValues()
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

void TestMapControl::zoomedInCellsAreSharp()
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

void TestMapControl::deepZoomDrawsShapesReachingFarOut_data()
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

void TestMapControl::deepZoomDrawsShapesReachingFarOut()
{
    QFETCH(bool, polygon);
    QFETCH(QPoint, pixel);
    QFETCH(QRgb, color);
    MapControl map;
    map.layers().add(load<VectorLayer>(polygon ? m_poly : m_line, QColor(255, 0, 0), 3));
    map.setExtent(polygon ? MapRect{1009.995, 1985, 0.01, 0.01} : MapRect{1020, 1995.005, 0.01, 0.01});
    QCOMPARE(rgbAt(map.renderImage(QSize(100, 100)), pixel.x(), pixel.y()), color & 0xffffff);
}

void TestMapControl::hugeRasterDrawsWithoutReadingItAll()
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

void TestMapControl::badFilesAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("loads");
    QTest::newRow("missing shapefile") << "missing" << false << false;
    QTest::newRow("empty shapefile") << "empty" << false << false;
    QTest::newRow("garbage shapefile") << "garbage" << false << false;
    QTest::newRow("missing .shx") << "noshx" << false << false;
    QTest::newRow("missing .dbf") << "nodbf" << false << true; // draws, with a warning
    QTest::newRow("missing image") << "missing" << true << false;
    QTest::newRow("empty image") << "empty" << true << false;
    QTest::newRow("garbage image") << "garbage" << true << false;
}

void TestMapControl::badFilesAreReported()
{
    QFETCH(QString, kind);
    QFETCH(bool, image);
    QFETCH(bool, loads);
    const QString dir = m_dir.filePath(QStringLiteral("bad-%1-%2").arg(kind).arg(image));
    QDir().mkpath(dir);
    QString path = image ? fixtures::writePalettedTiff(dir + QStringLiteral("/b.tif"))
                         : fixtures::writeShapefile(dir, QStringLiteral("b"), {{kSquareWithHole, "A"}});
    const QString file = image ? path : path + QStringLiteral(".shp");
    QFile f(file);
    if (kind == QLatin1String("missing")) {
        QVERIFY(f.remove());
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(f.resize(0));
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(700, '\x5a'));
        f.close();
    } else if (kind == QLatin1String("noshx") || kind == QLatin1String("nodbf")) {
        QVERIFY(QFile::remove(path + QLatin1Char('.') + kind.mid(2)));
    }

    LayerPtr layer =
        image ? LayerPtr(std::make_shared<ImageLayer>()) : LayerPtr(std::make_shared<VectorLayer>());
    QCOMPARE(layer->setFile(path), loads);
    QCOMPARE(layer->isValid(), loads);
    QVERIFY(!layer->errorString().isEmpty());
    QCOMPARE(layer->extent().isNull(), !loads);
    MapControl map;
    map.layers().add(layer);
    map.setExtent(kRasterExtent);
    QVERIFY(!map.renderImage(QSize(40, 40)).isNull()); // draws, or draws nothing, but never crashes
}

void TestMapControl::cacheSharesAndReloads()
{
    const QString dir = m_dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(dir);
    const QString base =
        fixtures::writeShapefile(dir, QStringLiteral("x"), {{"LINESTRING (0 0, 10 10)", "a"}});
    const CacheStats start = cacheStats();

    auto a = load<VectorLayer>(base), b = load<VectorLayer>(base + QStringLiteral(".shp"));
    QCOMPARE(cacheStats().loads, start.loads + 1);
    QCOMPARE(cacheStats().hits, start.hits + 1);

    // Rewritten with the same size within the same second: the nanoseconds tell.
    const std::filesystem::path shp = (base + QStringLiteral(".shp")).toStdString();
    const auto stamp = std::filesystem::last_write_time(shp);
    fixtures::writeShapefile(dir, QStringLiteral("x"), {{"LINESTRING (0 0, 20 20)", "b"}});
    std::filesystem::last_write_time(shp, stamp + std::chrono::milliseconds(1));
    auto c = load<VectorLayer>(base);
    QCOMPARE(cacheStats().loads, start.loads + 2);
    QCOMPARE(c->extent().width, 20.0);
    QCOMPARE(a->extent().width, 10.0); // layers loaded before keep what they read

    // Forgetting a file loads it again even when nothing about it changed.
    invalidateCachedFile(base);
    auto d = load<VectorLayer>(base);
    QCOMPARE(cacheStats().loads, start.loads + 3);
    QCOMPARE(d->attribute(0, QStringLiteral("NAME")), QStringLiteral("b"));

    // Data nobody holds is freed, and loaded again when asked for.
    const int entries = cacheStats().entries;
    c.reset();
    d.reset();
    QCOMPARE(cacheStats().entries, entries - 1);
    auto e = load<VectorLayer>(base);
    QCOMPARE(cacheStats().loads, start.loads + 4);

    ImageLayer i1, i2;
    i1.setFile(m_tif);
    const quint64 loads = cacheStats().loads;
    i2.setFile(m_tif);
    QCOMPARE(cacheStats().loads, loads);
}

void TestMapControl::attributesAreDecoded_data()
{
    QTest::addColumn<int>("cpg");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const int none = int(fixtures::Cpg::None), utf8 = int(fixtures::Cpg::Utf8);
    QTest::newRow("ANSI 1252") << int(fixtures::Cpg::Ansi1252) << QByteArray("M\xfchle")
                               << QStringLiteral("Mühle");
    QTest::newRow("CP1252 euro") << int(fixtures::Cpg::Cp1252) << QByteArray("\x80 5")
                                 << QStringLiteral("€ 5");
    QTest::newRow("UTF-8") << utf8
                           << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                         "e")
                           << QStringLiteral("Größe");
    QTest::newRow("no cpg, 1252 bytes") << none
                                        << QByteArray("Stra\xdf"
                                                      "e")
                                        << QStringLiteral("Straße");
    QTest::newRow("no cpg, UTF-8 bytes") << none
                                         << QByteArray("Stra\xc3\x9f"
                                                       "e")
                                         << QStringLiteral("Straße");
}

void TestMapControl::attributesAreDecoded()
{
    QFETCH(int, cpg);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString dir = m_dir.filePath(QStringLiteral("enc"));
    QDir().mkpath(dir);
    const QString base =
        fixtures::writeShapefile(dir, QStringLiteral("e"), {{"POINT (1 1)", bytes}}, fixtures::Cpg(cpg));
    invalidateCachedFile(base); // each row rewrites the same file at once
    VectorLayer layer;
    QVERIFY(layer.setFile(base));
    QCOMPARE(layer.geometry(), VectorLayer::Geometry::Point);
    QCOMPARE(layer.featureCount(), 1);
    QCOMPARE(layer.fieldNames(), QStringList{QStringLiteral("NAME")});
    QCOMPARE(layer.attribute(0, QStringLiteral("name")), text);
    QCOMPARE(layer.attribute(0, QStringLiteral("missing")), QString());
}

QTEST_MAIN(TestMapControl)
void TestMapControl::simplifiedLinesStayWithinTolerance_data()
{
    QTest::addColumn<std::vector<QPointF>>("line");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("mostKept");

    const std::vector<QPointF> walk = walks(1, 2000, 7).front();
    QTest::newRow("walk, 5 m") << walk << 5.0 << 700;
    QTest::newRow("walk, 40 m") << walk << 40.0 << 150;
    std::vector<QPointF> spiral, zigzag, backAndForth, repeated, ring;
    for (int i = 0; i < 600; ++i) {
        const double a = i * 0.05, r = 10 + i * 0.5;
        spiral.emplace_back(r * std::cos(a), r * std::sin(a));
        zigzag.emplace_back(i, i % 2 ? 1.0 : -1.0);
        // Out along x and back over itself: vertices past the segment's end must not be lost.
        backAndForth.emplace_back(i < 300 ? i : 600 - i, i < 300 ? 0.0 : 0.5);
        repeated.emplace_back(i / 50, (i / 50) % 3);
        ring.emplace_back(100 * std::cos(i * 0.0105), 100 * std::sin(i * 0.0105));
    }
    ring.push_back(ring.front());
    QTest::newRow("spiral") << spiral << 2.0 << 600;
    QTest::newRow("zigzag narrower than tolerance") << zigzag << 4.0 << 2;
    QTest::newRow("zigzag wider than tolerance") << zigzag << 0.9 << 600;
    QTest::newRow("back over itself") << backAndForth << 1.0 << 4;
    QTest::newRow("repeated vertices") << repeated << 0.1 << 30;
    QTest::newRow("closed ring") << ring << 0.5 << 80;
    QTest::newRow("one segment") << std::vector<QPointF>{{0, 0}, {5, 5}} << 1.0 << 2;
    QTest::newRow("one vertex") << std::vector<QPointF>{{3, 4}} << 1.0 << 1;
    QTest::newRow("spike") << std::vector<QPointF>{{0, 0}, {1, 0}, {2, 50}, {3, 0}, {4, 0}} << 1.0 << 5;
}

void TestMapControl::simplifiedLinesStayWithinTolerance()
{
    QFETCH(std::vector<QPointF>, line);
    QFETCH(double, tolerance);
    QFETCH(int, mostKept);
    // Two parts, the same line twice: parts stay apart.
    Coords xy;
    for (int copy = 0; copy < 2; ++copy) {
        for (const QPointF &p : line) {
            xy.push_back(p.x());
            xy.push_back(p.y());
        }
    }
    const std::vector<quint32> parts{0, quint32(line.size()), quint32(2 * line.size())};
    Coords out;
    std::vector<quint32> outParts;
    simplifyLines(xy, parts, tolerance, out, outParts);
    QCOMPARE(outParts.size(), size_t(3));
    for (int part = 0; part < 2; ++part) {
        const size_t count = outParts[size_t(part) + 1] - outParts[size_t(part)];
        const std::optional<double> stray = strayOf(line, out.data() + 2 * outParts[size_t(part)], count);
        QVERIFY2(stray, "not a subset of the vertices with both ends");
        QVERIFY2(*stray <= tolerance * (1 + 1e-9), qPrintable(QString::number(*stray)));
        QVERIFY2(count <= size_t(mostKept), qPrintable(QString::number(count)));
    }
}

// A line layer with many vertices carries simplified copies, each coarser than the one before
// and each within its stated distance of the full lines.
void TestMapControl::denseLinesGetCoarserCopies()
{
    const auto lines = walks(60, 1000, 11);
    const QString path = writeLines(m_dir.path(), QStringLiteral("dense"), lines);
    const VectorLoad load = loadShapefile(path + QStringLiteral(".shp"));
    QVERIFY(load.data);
    std::vector<const VectorData::LineLevel *> levels;
    for (const auto *group : {&load.data->coarser, &load.data->furtherLevels()})
        for (const VectorData::LineLevel &level : *group)
            levels.push_back(&level);
    QVERIFY(levels.size() >= 3);
    // The full vertices are read only when asked for, and then all of them.
    QVERIFY(!load.data->verticesRead());
    size_t previous = load.data->vertices().size() / 2;
    QVERIFY(load.data->verticesRead());
    QCOMPARE(previous, size_t(60 * 1000));
    double previousError = 0;
    for (const VectorData::LineLevel *l : levels) {
        const VectorData::LineLevel &level = *l;
        QVERIFY(level.error > previousError);
        QVERIFY(level.xy.size() / 2 < previous);
        QCOMPARE(level.partStart.size(), lines.size() + 1);
        QVERIFY(!level.chunks.empty());
        QCOMPARE(level.chunks.back().end, quint32(level.xy.size() / 2));
        const std::optional<double> stray = levelStray(*load.data, level);
        QVERIFY(stray);
        QVERIFY2(*stray <= level.error, qPrintable(QStringLiteral("%1 > %2").arg(*stray).arg(level.error)));
        previous = level.xy.size() / 2;
        previousError = level.error;
    }
    // A small line layer has none.
    QVERIFY(loadShapefile(m_line + QStringLiteral(".shp")).data->coarser.empty());
}

// The full vertices of a dense layer are read late; if the file has changed by then, they no
// longer fit the parts read first, and the layer is drawn from its coarser copies at any scale.
void TestMapControl::denseLinesOutliveTheirFileChanging()
{
    const auto lines = walks(60, 1000, 5);
    QTemporaryDir dir;
    const QString path = writeLines(dir.path(), QStringLiteral("changing"), lines);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    map.layers().add(layer);

    // Shorter lines now, same name.
    std::vector<std::vector<QPointF>> shorter;
    for (const auto &line : lines)
        shorter.emplace_back(line.begin(), line.begin() + 500);
    for (const char *ext : {".shp", ".shx", ".dbf"})
        QFile::remove(path + QLatin1String(ext));
    writeLines(dir.path(), QStringLiteral("changing"), shorter);

    // Zoomed in on the start of the first line: a view that needs the full vertices.
    const QPointF start = lines.front().front();
    map.setExtent(MapRect{start.x() - 300, start.y() + 300, 600, 600});
    const QImage image = map.renderImage(QSize(300, 300));
    QVERIFY2(darkPixels(image, image.rect()) > 50, "the line near its start is not drawn");
}

// Drawn from a simplified copy, dense lines cover the same pixels (within one) as every
// vertex drawn through QPainter.
void TestMapControl::denseLinesDrawAsTheirFullVertices_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<double>("share"); // of the layer's extent shown
    QTest::newRow("whole layer, from a simplified copy") << 60 << 480 << 1.0;
    // Small cells: the full vertices, 20 000 and more of them in view, drawn by two threads.
    QTest::newRow("middle, full vertices in two halves") << 80 << 2000 << 0.45;
}

void TestMapControl::denseLinesDrawAsTheirFullVertices()
{
    QFETCH(int, lineCount);
    QFETCH(int, pixels);
    QFETCH(double, share);
    const auto lines = walks(lineCount, 1000, 23);
    const QString name = QStringLiteral("walks%1").arg(lineCount);
    const QString path = writeLines(m_dir.path(), name, lines);
    MapControl map;
    map.layers().add(load<VectorLayer>(path, QColor(128, 0, 0)));
    const MapRect full = map.layers().item(name)->extent();
    const double side = std::max(full.width, full.height) * share;
    const MapRect square{full.centerX() - side / 2, full.centerY() + side / 2, side, side};
    map.setExtent(square);
    const QSize size(pixels, pixels);
    const QImage drawn = map.renderImage(size);
    if (qEnvironmentVariableIsSet("PELARIX_TEST_SAVE"))
        drawn.save(QStringLiteral("/tmp/walks_drawn.png"));

    QImage reference(size, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
        const MapRect e = square;
        const double scale = size.width() / e.width;
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0, 0), 1, Qt::SolidLine, Qt::FlatCap)); // the ends exactly where they are
        for (const auto &line : lines) {
            std::vector<QPointF> px;
            for (const QPointF &v : line)
                px.emplace_back((v.x() - e.left) * scale, (e.top - v.y()) * scale);
            p.drawPolyline(px.data(), int(px.size()));
        }
    }
    if (qEnvironmentVariableIsSet("PELARIX_TEST_SAVE"))
        reference.save(QStringLiteral("/tmp/walks_reference.png"));
    const auto inked = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 200; };
    const auto near = [&](const QImage &image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (QRect(QPoint(0, 0), size).contains(x + dx, y + dy) &&
                    qGray(image.pixel(x + dx, y + dy)) < 240)
                    return true;
        return false;
    };
    int ink = 0, missing = 0, extra = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            ink += inked(reference, x, y);
            missing += inked(reference, x, y) && !near(drawn, x, y);
            extra += inked(drawn, x, y) && !near(reference, x, y);
        }
    }
    QVERIFY2(ink > 5000, "nothing drawn");
    QVERIFY2(missing == 0 && extra == 0,
             qPrintable(QStringLiteral("%1 missing, %2 extra of %3").arg(missing).arg(extra).arg(ink)));
}

// Two threads draw a dense layer into the top and bottom rows of the image; drawn band by band,
// lines and fills must give exactly the pixels drawn at once.
void TestMapControl::bandsDrawTheSamePixels()
{
    quint32 state = 99;
    const auto random = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return range * double(state >> 8) / double(1u << 24);
    };
    std::vector<std::vector<QPointF>> lines;
    for (int i = 0; i < 300; ++i) {
        std::vector<QPointF> line;
        for (int k = 0; k < 6; ++k) // some reach past the image's edges
            line.emplace_back(random(360) - 20, random(260) - 20);
        lines.push_back(line);
    }
    // Lines lying on the rows either side of the split, flat and steep.
    lines.push_back({{10, 109.6}, {300, 110.4}});
    lines.push_back({{10, 110.0}, {300, 110.0}});
    lines.push_back({{150.3, 5}, {151.1, 215}});
    const auto draw = [&](QImage &image, bool banded) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const std::optional<PixelCanvas> canvas = PixelCanvas::of(painter);
        QVERIFY(canvas);
        const std::vector<std::pair<int, int>> bands =
            banded ? std::vector<std::pair<int, int>>{{0, 110}, {110, 220}}
                   : std::vector<std::pair<int, int>>{{0, 220}};
        for (const auto &[from, to] : bands) {
            PixelCanvas rows = canvas->rows(from, to);
            for (size_t i = 0; i < lines.size(); ++i) {
                const double width = i % 3 == 0 ? 3.0 : 1.0;
                rows.drawLine(lines[i].data(), qsizetype(lines[i].size()), width, qRgba(0, 0, 160, 255));
                if (i % 50 == 0)
                    rows.fillPolygon(lines[i].data(), qsizetype(lines[i].size()), qRgba(0, 100, 0, 200));
            }
        }
    };
    QImage once(320, 220, QImage::Format_ARGB32_Premultiplied), banded(once.size(), once.format());
    draw(once, false);
    draw(banded, true);
    QVERIFY(darkPixels(once, once.rect()) > 1000);
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x)
            if (once.pixel(x, y) != banded.pixel(x, y))
                qDebug("%d %d %08x %08x", x, y, once.pixel(x, y), banded.pixel(x, y));
    QCOMPARE(banded, once);
}

void TestMapControl::denseLinesWithAWrongHeaderBox_data()
{
    QTest::addColumn<double>("side"); // of the box the header claims
    QTest::newRow("far too small") << 0.001;
    QTest::newRow("far too large") << 1e12;
    QTest::newRow("not a number") << std::nan("");
}

// The header's box only sets how coarse the first simplified copy is: whatever it says, the
// layer has its true extent, all its vertices and copies within their stated distance.
void TestMapControl::denseLinesWithAWrongHeaderBox()
{
    QFETCH(double, side);
    const auto lines = walks(60, 1000, 31);
    QTemporaryDir dir;
    const QString path = writeLines(dir.path(), QStringLiteral("box"), lines);
    const VectorLoad right = loadShapefile(path + QStringLiteral(".shp"));
    QVERIFY(right.data);
    // Read now: once the file is rewritten below, its stamp no longer fits this load.
    QCOMPARE(right.data->vertices().size(), size_t(2 * 60 * 1000));
    {
        QFile shp(path + QStringLiteral(".shp"));
        QVERIFY(shp.open(QIODevice::ReadWrite));
        QVERIFY(shp.seek(52)); // Xmax, Ymax: the box grows from its lower left corner
        const double corner[2] = {3470000 + side, 5440000 + side};
        QCOMPARE(shp.write(reinterpret_cast<const char *>(corner), sizeof corner), qint64(sizeof corner));
        QVERIFY(shp.seek(36));
        const double origin[2] = {3470000, 5440000};
        QCOMPARE(shp.write(reinterpret_cast<const char *>(origin), sizeof origin), qint64(sizeof origin));
    }
    const VectorLoad load = loadShapefile(path + QStringLiteral(".shp"));
    QVERIFY(load.data);
    QCOMPARE(load.data->extent.left, right.data->extent.left);
    QCOMPARE(load.data->extent.width, right.data->extent.width);
    QCOMPARE(load.data->vertices().size(), size_t(2 * 60 * 1000));
    QVERIFY(std::equal(load.data->vertices().begin(), load.data->vertices().end(),
                       right.data->vertices().begin()));
    // Copies for small scales, not one that is of no use.
    QVERIFY(!load.data->coarser.empty());
    QVERIFY(load.data->coarser.front().error < right.data->extent.width / 1000);
    for (const auto *group : {&load.data->coarser, &load.data->furtherLevels()}) {
        for (const VectorData::LineLevel &level : *group) {
            const std::optional<double> stray = levelStray(*load.data, level);
            QVERIFY(stray && *stray <= level.error);
        }
    }
}

// A draw that needs more than a screen's worth of buffers (a 5000-pixel export of a filled
// polygon: 100 MB of coverage) gives them back when it ends; a small one keeps them.
void TestMapControl::largeDrawGivesItsBuffersBack()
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

void TestMapControl::threadFailuresFallBack_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no thread can be started")
        << int(workers::Fault::StartFails) << QStringLiteral("no worker thread could be started");
    QTest::newRow("the work fails on its thread")
        << int(workers::Fault::TaskThrows) << QStringLiteral("work failed on its worker thread");
}

// Loading a dense line layer and drawing it hand work to other threads; when no thread can be
// started, or the work fails there, the calling thread does it: the same layer, the same pixels.
void TestMapControl::threadFailuresFallBack()
{
    QFETCH(int, fault);
    QFETCH(QString, logged);
    const auto lines = walks(80, 1000, 23);
    QTemporaryDir dir;
    const QString path = writeLines(dir.path(), QStringLiteral("threads"), lines);
    const std::vector<QImage> expected = denseViews(path);
    QCOMPARE(cacheStats().entries, 0); // the next load reads the file again

    std::vector<QImage> images;
    {
        LogCapture log("pelarix.mapcontrol");
        workers::injectFault(workers::Fault(fault));
        const auto restore = qScopeGuard([] { workers::injectFault(workers::Fault::None); });
        auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
        QVERIFY(layer->isValid());
        // The coarser copies wait in the queue for a worker, which fails with them.
        QTRY_VERIFY(!log.lines().filter(logged).isEmpty());
        images = denseViews(path);
    }
    QCOMPARE(images.size(), expected.size());
    for (size_t i = 0; i < images.size(); ++i)
        QVERIFY2(images[i] == expected[i], qPrintable(QStringLiteral("view %1 differs").arg(i)));
    QVERIFY(darkPixels(images[1], images[1].rect()) > 5000);
}

// A layer whose drawing throws is left out from then on and reported like a damaged file:
// once to whoever listens, in the log every time; the map is still drawn.
void TestMapControl::layerThatCannotBeDrawnIsReported()
{
    QStringList heard;
    resetReportedProblems();
    setProblemReporter(
        [&heard](const QString &file, const QString &reason) { heard << file + QLatin1Char('|') + reason; });
    const auto restore = qScopeGuard([] {
        setProblemReporter({});
        resetReportedProblems();
    });
    auto failing = std::make_shared<FailingLayer>();
    failing->setFile(m_dir.filePath(QStringLiteral("failing.shp")));
    auto failingToo = std::make_shared<FailingLayer>();
    failingToo->setFile(m_dir.filePath(QStringLiteral("failing.shp")));
    MapControl map;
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

// A dense line file rewritten with the same vertex counts but every vertex moved, before the
// layer needed its full vertices: the layer is loaded again, not drawn against its old boxes.
void TestMapControl::denseLinesRewrittenAreLoadedAgain()
{
    const auto lines = walks(60, 1000, 41);
    QTemporaryDir dir;
    const QString path = writeLines(dir.path(), QStringLiteral("moved"), lines);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    map.layers().add(layer);
    map.setExtent(layer->extent());
    QVERIFY(!map.renderImage(QSize(200, 200)).isNull()); // from the coarser copies

    std::vector<std::vector<QPointF>> moved = lines;
    for (auto &line : moved)
        for (QPointF &p : line)
            p += QPointF(3000, 0);
    const qint64 size = QFileInfo(path + QStringLiteral(".shp")).size();
    for (const char *ext : {".shp", ".shx", ".dbf"})
        QFile::remove(path + QLatin1String(ext));
    writeLines(dir.path(), QStringLiteral("moved"), moved);
    QCOMPARE(QFileInfo(path + QStringLiteral(".shp")).size(), size); // the same counts

    // Zoomed in on the moved start of the first line: a view that needs the full vertices.
    const QPointF start = moved.front().front();
    const MapRect view{start.x() - 300, start.y() + 300, 600, 600};
    map.setExtent(view);
    const QImage image = map.renderImage(QSize(300, 300));
    MapControl fresh;
    fresh.layers().add(load<VectorLayer>(path, QColor(128, 0, 0)));
    fresh.setExtent(view);
    const QImage expected = fresh.renderImage(QSize(300, 300));
    QVERIFY2(darkPixels(expected, expected.rect()) > 50, "the moved line is not drawn");
    QCOMPARE(image, expected);
    QCOMPARE(layer->extent().left, fresh.layers().at(0)->extent().left);
}

void TestMapControl::damagedShapefilesAreReported_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason"); // in the error text, or empty: no report at all
    QTest::newRow("cut short") << "cut"
                               << "kürzer als ihr Kopf angibt";
    QTest::newRow("not a number") << "nan"
                                  << "Koordinaten, die keine Zahlen sind";
    QTest::newRow("record of another type") << "type"
                                            << "Datensatz vom Typ 1 in einer Datei vom Typ 5";
    QTest::newRow("unknown file type") << "filetype"
                                       << "unbekannter Geometrietyp 99";
    QTest::newRow("garbage records") << "garbage"
                                     << "Datensatz vom Typ";
    QTest::newRow("unreadable") << "unreadable"
                                << "Shapedatei nicht lesbar";
    QTest::newRow("missing") << "missing" << QString();
    QTest::newRow("missing .shx") << "noshx" << QString();
}

// A shapefile that is there but damaged or unreadable is left out (no part of it drawn, no
// extent), and reported: to the reporter once per file, to the log every time. A missing one
// is no fault and says nothing.
void TestMapControl::damagedShapefilesAreReported()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    if (damage == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    QTemporaryDir dir;
    const QString path =
        fixtures::writeShapefile(dir.path(), QStringLiteral("gre"), {{kSquareWithHole, "A"}});
    const QString shp = path + QStringLiteral(".shp");
    QFile f(shp);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const auto put = [&f](qint64 at, const QByteArray &bytes) {
        QVERIFY(f.seek(at));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    };
    const auto int32 = [](qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    // The one record: header at 100, its type at 108, its first vertex at 160 (two rings).
    if (damage == QLatin1String("cut")) {
        QVERIFY(f.resize(150));
    } else if (damage == QLatin1String("nan")) {
        const double nan = std::nan("");
        put(160, QByteArray(reinterpret_cast<const char *>(&nan), 8));
    } else if (damage == QLatin1String("type")) {
        put(108, int32(1));
    } else if (damage == QLatin1String("filetype")) {
        put(32, int32(99));
    } else if (damage == QLatin1String("garbage")) {
        put(108, QByteArray(60, '\x5a'));
    } else if (damage == QLatin1String("unreadable")) {
        QVERIFY(f.setPermissions({}));
    } else if (damage == QLatin1String("missing")) {
        QVERIFY(f.remove());
    } else {
        QVERIFY(QFile::remove(path + QStringLiteral(".shx")));
    }
    f.close();

    QStringList heard;
    resetReportedProblems();
    setProblemReporter(
        [&heard](const QString &file, const QString &why) { heard << file + QLatin1Char('|') + why; });
    const auto restore = qScopeGuard([] {
        setProblemReporter({});
        resetReportedProblems();
    });
    for (int i = 0; i < 2; ++i) { // two map windows' worth
        invalidateCachedFile(path);
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gre.shp left out: .*") +
                                                                  QRegularExpression::escape(reason)));
        auto layer = std::make_shared<VectorLayer>();
        QVERIFY(!layer->setFile(path));
        QVERIFY(!layer->isValid());
        QVERIFY(layer->extent().isNull());
        if (!reason.isEmpty())
            QVERIFY2(layer->errorString().contains(reason), qPrintable(layer->errorString()));
        MapControl map;
        map.layers().add(load<ImageLayer>(m_tif));
        map.layers().add(layer);
        QCOMPARE(map.fullExtent(), kRasterExtent); // the damaged layer's extent is never used
    }
    QCOMPARE(heard.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY(heard.front().startsWith(shp + QLatin1Char('|')));
}

#include "test_mapcontrol.moc"
