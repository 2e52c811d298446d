#include "layer.h"
#include "mapcontrol.h"
#include "problems.h"

#include <QPainter>
#include <QSemaphore>
#include <QtTest>

#include <thread>

using namespace mapcontrol;

namespace {

// A square of the given colour at map (0..10, 0..10), drawn after a pause, or once the test
// opens its gate; labelled "Quadrat" at its centre when it has a label field (a label that
// leaves room for no other in the 100 x 100 map).
class PausingLayer : public Layer {
public:
    PausingLayer(QColor color, int pauseMs) : Layer(Type::Vector), m_pauseMs(pauseMs)
    {
        Symbol symbol;
        symbol.color = color;
        setSymbol(symbol);
        setLoaded(QStringLiteral("/x/pause.shp"), true, {});
    }
    bool setFile(const QString &) override { return true; }
    MapRect extent() const override { return MapRect{0, 10, 10, 10}; }
    void draw(QPainter &painter, const RenderContext &ctx) const override
    {
        if (gated)
            gate.acquire();
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
        const QPointF a = ctx.toPixel(0, 10), b = ctx.toPixel(10, 0);
        const LayerStyle &style = styleFor(ctx);
        painter.fillRect(QRectF(a, b), style.symbol.color);
        if (!style.labelField.isEmpty() && ctx.labels) {
            const std::vector<LabelPlacer::Placement> placed =
                ctx.labels->placeLayer({{QPointF(5, 5), QSizeF(96, 60), QStringLiteral("Quadrat"), 0}},
                                       LabelPlacer::Preferred::Centre, 0);
            for (const LabelPlacer::Placement &p : placed)
                painter.fillRect(p.rect, Qt::black);
        }
        if (!failWith.isEmpty())
            reportDrawError(failWith);
        lastColour = style.symbol.color.rgb() & 0xffffff;
        ++draws;
    }
    mutable std::atomic<int> draws{0};
    mutable std::atomic<QRgb> lastColour{0};
    bool gated = false;
    mutable QSemaphore gate;
    QString failWith;

private:
    int m_pauseMs;
};

// A layer whose first draw hangs until the test lets it go, heedless of being cancelled (as a
// draw stuck in a slow read); later draws fill the view in red at once.
class StuckLayer : public Layer {
public:
    StuckLayer() : Layer(Type::Vector) { setLoaded(QStringLiteral("/x/stuck.shp"), true, {}); }
    bool setFile(const QString &) override { return true; }
    MapRect extent() const override { return MapRect{0, 10, 10, 10}; }
    void draw(QPainter &painter, const RenderContext &ctx) const override
    {
        if (starts.fetch_add(1) == 0) {
            gate.acquire();
            painter.fillRect(QRectF(QPointF(0, 0), ctx.size), Qt::blue);
        } else {
            painter.fillRect(QRectF(QPointF(0, 0), ctx.size), Qt::red);
        }
        ++ends;
    }
    mutable std::atomic<int> starts{0}, ends{0};
    mutable QSemaphore gate;
};

QRgb at(MapControl &map, double x, double y)
{
    const QImage image = map.currentImage();
    const QPointF p = map.toPixel(x, y) * image.devicePixelRatio();
    return image.pixel(int(p.x()), int(p.y())) & 0xffffff;
}

} // namespace

class TestAsyncDraw : public QObject {
    Q_OBJECT
private slots:
    void slowLayerDrawsOffTheThreadKeepingSignalOrder();
    void lastImageMovesWithTheView();
    void layerGoesOffTheThreadOnceSlow();
    void printingDrawsEverythingInPlace();
    void newStyleDrawsAnew();
    void drawKeepsTheStyleItStartedWith();
    void labelsPlacedInTheLayersImage();
    void failureReportedOnceAndLayerLeftOut_data();
    void failureReportedOnceAndLayerLeftOut();
    void newViewDrawsWithoutWaitingForTheOld();
};

void TestAsyncDraw::slowLayerDrawsOffTheThreadKeepingSignalOrder()
{
    MapControl map;
    map.resize(100, 100);
    auto base = std::make_shared<PausingLayer>(QColor(0, 0, 255), 0);
    auto slow = std::make_shared<PausingLayer>(QColor(255, 0, 0), 0);
    slow->setDrawing(Layer::Drawing::Background);
    slow->gated = true; // the draw waits until the test lets it go
    map.layers().add(base);
    map.layers().add(slow);
    map.setExtent(MapRect{-5, 15, 20, 20});
    QStringList order;
    connect(&map, &MapControl::beforeLayerDraw, this,
            [&](int i) { order << QStringLiteral("before %1").arg(i); });
    connect(&map, &MapControl::afterLayerDraw, this,
            [&](int i) { order << QStringLiteral("after %1").arg(i); });

    // The first image comes while the slow layer's draw is held, without it; the signals
    // come in their order.
    QCOMPARE(at(map, 5, 5), 0x0000ffu);
    QVERIFY(map.drawingInBackground());
    QCOMPARE(slow->draws.load(), 0);
    QCOMPARE(order, QStringList({"before 1", "after 1", "before 0", "after 0"}));
    // Then its image replaces the old one.
    slow->gate.release();
    QTRY_VERIFY(!map.drawingInBackground());
    QCOMPARE(at(map, 5, 5), 0xff0000u);
    QCOMPARE(at(map, -3, 5), 0xffffffu);
    QCOMPARE(slow->draws.load(), 1);
}

void TestAsyncDraw::lastImageMovesWithTheView()
{
    MapControl map;
    map.resize(100, 100);
    auto slow = std::make_shared<PausingLayer>(QColor(255, 0, 0), 100);
    slow->setDrawing(Layer::Drawing::Background);
    map.layers().add(slow);
    map.setExtent(MapRect{-5, 15, 20, 20});
    map.currentImage();
    QTRY_VERIFY(!map.drawingInBackground());
    // Panned by a quarter: until the new image is there, the old one shows, moved with the view.
    map.setExtent(MapRect{0, 15, 20, 20});
    QCOMPARE(at(map, 9, 5), 0xff0000u);
    QCOMPARE(at(map, 11, 5), 0xffffffu);
    QVERIFY(map.drawingInBackground());
    QTRY_VERIFY(!map.drawingInBackground());
    QCOMPARE(at(map, 9, 5), 0xff0000u);
    QCOMPARE(slow->draws.load(), 2);
}

void TestAsyncDraw::layerGoesOffTheThreadOnceSlow()
{
    MapControl map;
    map.resize(100, 100);
    auto layer = std::make_shared<PausingLayer>(QColor(255, 0, 0), 40);
    layer->setDrawing(Layer::Drawing::BackgroundWhenSlow);
    map.layers().add(layer);
    map.setExtent(MapRect{-5, 15, 20, 20});
    // In place the first time: the image is complete at once.
    QCOMPARE(at(map, 5, 5), 0xff0000u);
    QVERIFY(!map.drawingInBackground());
    // It took longer than a frame: from now on off the thread.
    map.setExtent(MapRect{0, 15, 20, 20});
    map.currentImage();
    QVERIFY(map.drawingInBackground());
    QTRY_VERIFY(!map.drawingInBackground());
    // A layer drawn in place never goes.
    auto fast = std::make_shared<PausingLayer>(QColor(0, 0, 255), 40);
    MapControl other;
    other.resize(100, 100);
    other.layers().add(fast);
    other.setExtent(MapRect{-5, 15, 20, 20});
    other.currentImage();
    other.setExtent(MapRect{0, 15, 20, 20});
    QCOMPARE(at(other, 5, 5), 0x0000ffu);
    QVERIFY(!other.drawingInBackground());
}

void TestAsyncDraw::printingDrawsEverythingInPlace()
{
    MapControl map;
    map.resize(100, 100);
    auto slow = std::make_shared<PausingLayer>(QColor(255, 0, 0), 60);
    slow->setDrawing(Layer::Drawing::Background);
    map.layers().add(slow);
    map.setExtent(MapRect{-5, 15, 20, 20});
    const QImage image = map.renderImage(QSize(100, 100));
    QCOMPARE(image.pixel(50, 50) & 0xffffff, 0xff0000u);
    QVERIFY(!map.drawingInBackground());
}

void TestAsyncDraw::newStyleDrawsAnew()
{
    // Same view, another colour: the layer's image is drawn again, not shown as it was.
    MapControl map;
    map.resize(100, 100);
    auto slow = std::make_shared<PausingLayer>(QColor(255, 0, 0), 10);
    slow->setDrawing(Layer::Drawing::Background);
    map.layers().add(slow);
    map.setExtent(MapRect{-5, 15, 20, 20});
    map.currentImage();
    QTRY_VERIFY(!map.drawingInBackground());
    QCOMPARE(at(map, 5, 5), 0xff0000u);
    Symbol green = slow->symbol();
    green.color = QColor(0, 255, 0);
    slow->setSymbol(green);
    map.currentImage();
    QVERIFY(map.drawingInBackground());
    QTRY_VERIFY(!map.drawingInBackground());
    QCOMPARE(at(map, 5, 5), 0x00ff00u);
    QCOMPARE(slow->draws.load(), 2);
}

void TestAsyncDraw::drawKeepsTheStyleItStartedWith()
{
    // A new colour while a draw runs does not reach that draw (nor races with it): it draws
    // in the colour it started with, and a draw of its own brings the new one.
    MapControl map;
    map.resize(100, 100);
    auto slow = std::make_shared<PausingLayer>(QColor(255, 0, 0), 0);
    slow->setDrawing(Layer::Drawing::Background);
    slow->gated = true;
    map.layers().add(slow);
    map.setExtent(MapRect{-5, 15, 20, 20});
    map.currentImage();
    QVERIFY(map.drawingInBackground());
    Symbol green = slow->symbol();
    green.color = QColor(0, 255, 0);
    slow->setSymbol(green);
    slow->gate.release();
    QTRY_COMPARE(slow->draws.load(), 1);
    QCOMPARE(slow->lastColour.load(), 0xff0000u);
    slow->gate.release();
    QTRY_COMPARE(at(map, 5, 5), 0x00ff00u);
    QCOMPARE(slow->draws.load(), 2);
    QCOMPARE(slow->lastColour.load(), 0x00ff00u);
}

void TestAsyncDraw::labelsPlacedInTheLayersImage()
{
    // Two layers labelling the same spot: in place they share one collision space (the
    // upper one's label wins); a layer drawn off the thread places its label in its own image,
    // and the map lists it with the layer's index once that image is on screen.
    MapControl map;
    map.resize(100, 100);
    auto below = std::make_shared<PausingLayer>(QColor(0, 0, 255), 0);
    auto above = std::make_shared<PausingLayer>(QColor(255, 0, 0), 0);
    below->setLabelField(QStringLiteral("name"));
    above->setLabelField(QStringLiteral("name"));
    map.layers().add(below);
    map.layers().add(above);
    map.setExtent(MapRect{-5, 15, 20, 20});
    map.currentImage();
    QCOMPARE(map.placedLabels().size(), size_t(1));
    QCOMPARE(map.placedLabels().front().layer, 1);

    above->setDrawing(Layer::Drawing::Background);
    map.refresh();
    QTRY_VERIFY(!map.drawingInBackground());
    map.currentImage();
    std::vector<int> layers;
    for (const PlacedLabel &l : map.placedLabels())
        layers.push_back(l.layer);
    std::sort(layers.begin(), layers.end());
    QCOMPARE(layers, std::vector<int>({0, 1}));
    const QImage image = map.currentImage();
    const QPointF centre = map.toPixel(5, 5);
    QCOMPARE(image.pixel(centre.toPoint()) & 0xffffff, 0x000000u);
    // Moved by a pan, the old image shows until the new one is there, but its labels are not
    // listed where they no longer are.
    above->gated = true;
    map.setExtent(MapRect{-4, 15, 20, 20});
    map.currentImage();
    QVERIFY(map.drawingInBackground());
    for (const PlacedLabel &l : map.placedLabels())
        QCOMPARE(l.layer, 0);
    above->gate.release();
    QTRY_VERIFY(!map.drawingInBackground());
}

void TestAsyncDraw::failureReportedOnceAndLayerLeftOut_data()
{
    QTest::addColumn<int>("drawing");
    QTest::newRow("in place") << int(Layer::Drawing::InPlace);
    QTest::newRow("off the thread") << int(Layer::Drawing::Background);
}

void TestAsyncDraw::failureReportedOnceAndLayerLeftOut()
{
    // A file that can no longer be read: one report naming it with the reason, the layer left
    // out from then on, the others drawn as before.
    QFETCH(int, drawing);
    QStringList reports;
    MapControl map;
    map.layers().setProblems(std::make_shared<Problems>(
        [&](const QString &file, const QString &reason) { reports << file + QLatin1Char('|') + reason; }));
    map.resize(100, 100);
    auto base = std::make_shared<PausingLayer>(QColor(0, 0, 255), 0);
    auto broken = std::make_shared<PausingLayer>(QColor(255, 0, 0), 0);
    broken->failWith = QStringLiteral("TIFFReadEncodedTile() failed.");
    broken->setDrawing(Layer::Drawing(drawing));
    map.layers().add(base);
    map.layers().add(broken);
    map.setExtent(MapRect{-5, 15, 20, 20});
    map.currentImage();
    QTRY_VERIFY(!map.drawingInBackground());
    QTRY_VERIFY(!broken->isValid());
    for (const double left : {-4.0, -3.0}) {
        map.setExtent(MapRect{left, 15, 20, 20});
        map.currentImage();
        QTRY_VERIFY(!map.drawingInBackground());
    }
    QCOMPARE(reports, QStringList({"/x/pause.shp|TIFFReadEncodedTile() failed."}));
    QCOMPARE(broken->draws.load(), 1);
    QCOMPARE(broken->errorString(), QStringLiteral("TIFFReadEncodedTile() failed."));
    QCOMPARE(at(map, 5, 5), 0x0000ffu);
}

void TestAsyncDraw::newViewDrawsWithoutWaitingForTheOld()
{
    MapControl map;
    map.resize(100, 100);
    auto stuck = std::make_shared<StuckLayer>();
    stuck->setDrawing(Layer::Drawing::Background);
    map.layers().add(stuck);
    map.setExtent(MapRect{-5, 15, 20, 20});
    map.currentImage();
    QTRY_COMPARE(stuck->starts.load(), 1);

    // A zoom while the first draw hangs: the new view's draw starts and its image shows.
    map.setExtent(MapRect{0, 10, 10, 10});
    map.currentImage();
    QTRY_COMPARE(stuck->starts.load(), 2);
    QTRY_COMPARE(at(map, 5, 5), 0xff0000u);
    QCOMPARE(stuck->ends.load(), 1);
    QVERIFY(!map.drawingInBackground());

    // The old draw, ending at last, does not replace the newer image.
    stuck->gate.release();
    QTRY_COMPARE(stuck->ends.load(), 2);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(at(map, 5, 5), 0xff0000u);
    QVERIFY(!map.drawingInBackground());
}

QTEST_MAIN(TestAsyncDraw)
#include "test_asyncdraw.moc"
