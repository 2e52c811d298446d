#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "classareas.h"
#include "cursorcross.h"
#include "mapcontrol.h"
#include "mapreading.h"
#include "pictview.h"
#include "wendmark.h"
#include "xview.h"

#include <QFile>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>

using mapcontrol::MapRect;

namespace {
// Equal within the rounding of a shapefile's coordinates.
bool same(const MapRect &a, const MapRect &b)
{
    const double tolerance = 1e-9 * std::max(b.width, b.height);
    return std::abs(a.left - b.left) <= tolerance && std::abs(a.top - b.top) <= tolerance &&
           std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

// Whether the cross's magenta shows on the map's screen (not in its kept image) a few pixels
// right of `centre`, on its horizontal arm.
bool crossShownAt(mapcontrol::MapControl *map, const QPointF &centre)
{
    const QImage shown = map->grab().toImage();
    const QImage kept = map->currentImage();
    const qreal dpr = shown.devicePixelRatio();
    for (int dy = -1; dy <= 1; ++dy) {
        const QPoint p = ((centre + QPointF(4, dy)) * dpr).toPoint();
        if (shown.valid(p) && shown.pixelColor(p) == QColor(200, 0, 160) && kept.pixelColor(p) != QColor(200, 0, 160))
            return true;
    }
    return false;
}

void moveOver(mapcontrol::MapControl *map, const QPoint &at)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(map->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(map, &e);
}

void leave(mapcontrol::MapControl *map)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(map, &e);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// One extent change followed from the wheel to every window that shows it: the map window
// turned, the frame, the synchronous second window (its map, scale text and page "Flächen"),
// the overview's outline and the extent file it writes; then with "Ausschnitt synchron" off.
// Nothing here writes the frame's state.
class TestExtentFlow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wheelNotchReachesEveryWindow();
    void cursorMarkedInEveryOtherWindow();

private:
    std::unique_ptr<FrameFixture> m_fx;
};

void TestExtentFlow::init()
{
    FrameFixture::Options options;
    options.size = QSize(1400, 1000);
    m_fx = std::make_unique<FrameFixture>(options);
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->frame()));
}

void TestExtentFlow::cleanup()
{
    m_fx.reset();
}

void TestExtentFlow::wheelNotchReachesEveryWindow()
{
    auto *overview = new Tx_View(m_fx->frame()); // opens as at start-up, "Übersicht anzeigen" on
    QCOMPARE(m_fx->frame()->overview(), overview);
    QVERIFY(m_fx->frame()->oViewChecked());
    auto *a = new TPictView(m_fx->frame(), nullptr);
    a->ShowFigure(QStringLiteral("442"));
    auto *b = new TPictView(m_fx->frame(), nullptr);
    b->ShowFigure(QStringLiteral("442"));
    QCOMPARE(b->map()->size(), a->map()->size());
    m_fx->frame()->syncAction()->trigger(); // "Ausschnitt synchron"
    QVERIFY(m_fx->frame()->syncChecked());

    b->showPage(TPictView::Page::Areas);
    ClassAreaView *areas = b->reading()->areaView();
    QTRY_VERIFY(areas->areas().extent.countedHectares > 0);
    const double areasBefore = areas->areas().extent.countedHectares;
    const QString xFile = m_fx->frame()->workFile(QStringLiteral("x.shp"));
    const QByteArray fileBefore = readFile(xFile);
    QVERIFY(!fileBefore.isEmpty());
    const MapRect before = a->map()->extent();
    QCOMPARE(b->map()->extent(), before);
    const QString scaleBefore = b->scaleText();

    // One notch forward over the map's centre.
    const auto notch = [a] {
        const QPoint at(a->map()->width() / 2, a->map()->height() / 2);
        QWheelEvent e(QPointF(at), QPointF(a->map()->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(a->map(), &e);
    };
    notch();

    const MapRect zoomed = a->map()->extent();
    QVERIFY(zoomed.width < before.width * 0.7);
    QCOMPARE(m_fx->frame()->sharedExtent(), zoomed);
    // The second window follows at once, with its scale text; its page "Flächen" after the event.
    QCOMPARE(b->map()->extent(), zoomed);
    QVERIFY(b->scaleText() != scaleBefore);
    QCOMPARE(b->scaleText(), a->scaleText());
    QTRY_VERIFY(areas->areas().extent.countedHectares < areasBefore * 0.7);
    // The overview outlines it from the file it wrote.
    const mapcontrol::Layer *outline = overview->map()->layers().item(QStringLiteral("x"));
    QVERIFY(outline);
    QVERIFY(same(outline->extent(), zoomed));
    QVERIFY(readFile(xFile) != fileBefore);

    // "Ausschnitt synchron" off: the second window stays, the overview follows on its own.
    m_fx->frame()->syncAction()->trigger();
    QVERIFY(!m_fx->frame()->syncChecked());
    const QByteArray fileZoomed = readFile(xFile);
    notch();
    const MapRect closer = a->map()->extent();
    QVERIFY(closer.width < zoomed.width * 0.7);
    QCOMPARE(m_fx->frame()->sharedExtent(), closer);
    QCOMPARE(b->map()->extent(), zoomed);
    QVERIFY(same(overview->map()->layers().item(QStringLiteral("x"))->extent(), closer));
    QVERIFY(readFile(xFile) != fileZoomed);
    QVERIFY(m_fx->messages().seen.isEmpty());
}

// The cursor's ground point over window A, followed through the frame: a cross at that point
// in window B (with B's class there) and in the overview, drawn over their kept images without
// drawing a layer; gone when the cursor leaves, and never while "Ausschnitt synchron" is off.
void TestExtentFlow::cursorMarkedInEveryOtherWindow()
{
    auto *overview = new Tx_View(m_fx->frame());
    auto *a = new TPictView(m_fx->frame(), nullptr);
    a->ShowFigure(QStringLiteral("525"));
    auto *b = new TPictView(m_fx->frame(), nullptr);
    b->ShowFigure(QStringLiteral("526"));
    m_fx->frame()->syncAction()->trigger();
    QVERIFY(m_fx->frame()->syncChecked());
    b->map()->setExtent(a->map()->extent());
    QCOMPARE(b->map()->extent(), a->map()->extent());

    // What is drawn from here on is the cursor's alone: no layer may be drawn again.
    b->map()->repaint();
    overview->map()->repaint();
    int layerDraws = 0;
    for (mapcontrol::MapControl *map : {b->map(), overview->map()})
        connect(map, &mapcontrol::MapControl::beforeLayerDraw, this, [&layerDraws] { ++layerDraws; });

    const QPoint at(a->map()->width() / 3, a->map()->height() / 2);
    const QPointF ground = a->map()->toMapPoint(at.x(), at.y());
    moveOver(a->map(), at);
    QVERIFY(!a->cursorCross().ground());
    QVERIFY(b->cursorCross().ground());
    const QPointF inB = b->map()->toPixel(ground.x(), ground.y());
    QVERIFY(std::abs(inB.x() - at.x()) < 0.5 && std::abs(inB.y() - at.y()) < 0.5);
    QVERIFY(crossShownAt(b->map(), inB));
    const QPointF inOverview = overview->map()->toPixel(ground.x(), ground.y());
    QVERIFY(overview->cursorCross().pixel());
    QVERIFY(std::abs(overview->cursorCross().pixel()->x() - inOverview.x()) < 0.5);
    QVERIFY(crossShownAt(overview->map(), inOverview));
    // B names its own class there, as its tooltip does.
    const QString label = b->cursorCross().label();
    QVERIFY(!label.isEmpty());
    QVERIFY2(b->mapTipText(ground.x(), ground.y()).contains(label.toHtmlEscaped()), qPrintable(label));
    QCOMPARE(layerDraws, 0);

    // The cursor leaves A: the crosses go, still without a layer drawn.
    leave(a->map());
    QVERIFY(!b->cursorCross().ground());
    QVERIFY(!overview->cursorCross().ground());
    QVERIFY(!crossShownAt(b->map(), inB));
    QVERIFY(!crossShownAt(overview->map(), inOverview));
    QCOMPARE(layerDraws, 0);

    // "Ausschnitt synchron" off takes a cross shown away, and no move marks anything.
    moveOver(a->map(), at);
    QVERIFY(b->cursorCross().ground());
    m_fx->frame()->syncAction()->trigger();
    QVERIFY(!m_fx->frame()->syncChecked());
    QVERIFY(!b->cursorCross().ground());
    moveOver(a->map(), at + QPoint(10, 10));
    QVERIFY(!b->cursorCross().ground());
    QVERIFY(!overview->cursorCross().ground());
    QVERIFY(!crossShownAt(b->map(), inB));
    QVERIFY(m_fx->messages().seen.isEmpty());
}

QTEST_MAIN(TestExtentFlow)
#include "test_extentflow.moc"
