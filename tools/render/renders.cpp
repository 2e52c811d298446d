/*
 * Opens the layers, then renders and times them in either mode. View holds the extent a render
 * shows, and timeRenders does the warm-up and timed renders into one shared image, reducing the
 * times to a median and a minimum. runCases also times a first render right after opening and,
 * with --layer-times, uses a LayerClock whose per-layer times are cleared before each case.
 */
#include "renders.h"

#include "openlayers.h"
#include "output.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>

using namespace mapcontrol;

namespace render {

namespace {

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // E.g. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives the mean of 2 and 3, which is 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

// Each layer's drawing time, from the signals around it.
class LayerClock {
public:
    explicit LayerClock(MapRenderer &map) : m_map(map)
    {
        // One timer serves all layers: it restarts before each layer and is read after it, so each
        // time covers only that layer's drawing. Times are keyed by name, so layers with the same
        // name share one list.
        QObject::connect(&map, &MapRenderer::beforeLayerDraw, [this](int) { m_timer.start(); });
        QObject::connect(&map, &MapRenderer::afterLayerDraw, [this](int i) {
            m_times[m_map.layers().at(i)->name()].push_back(elapsedMs(m_timer));
        });
    }
    void reset() { m_times.clear(); }
    QString summary() const
    {
        QStringList parts;
        // Runs from the last layer index down to the first; each entry is the median of that
        // name's times so far, or 0 when there are none.
        for (int i = m_map.layers().count() - 1; i >= 0; --i) {
            const QString name = m_map.layers().at(i)->name();
            parts << QStringLiteral("%1 %2").arg(name).arg(median(m_times.value(name)), 0, 'f', 2);
        }
        return parts.join(QStringLiteral(", "));
    }

private:
    MapRenderer &m_map;
    QElapsedTimer m_timer;
    QHash<QString, std::vector<double>> m_times;
};

// The rectangle a render shows: the last usable one asked for, else the layers' full extent.
class View {
public:
    void ask(const MapRect &rect)
    {
        // A rectangle that usableExtent rejects leaves the earlier one in place.
        if (const auto usable = usableExtent(rect))
            m_asked = usable;
    }
    MapRect of(const MapRenderer &map) const { return m_asked ? *m_asked : map.fullExtent(); }

private:
    std::optional<MapRect> m_asked;
};

// Renders `warmup` untimed and `repeat` timed images; `image` keeps the last.
Timing timeRenders(MapRenderer &map, const View &view, const QSize &size, qreal dpr, int warmup, int repeat,
                   QImage &image)
{
    double first = -1;
    for (int i = 0; i < warmup; ++i) {
        QElapsedTimer t;
        t.start();
        image = map.renderImage(view.of(map), size, dpr);
        // Only the first warm-up is timed, as Timing::first; with no warm-up it stays -1, and
        // printCase then prints no first-render line.
        if (i == 0)
            first = elapsedMs(t);
    }
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        image = map.renderImage(view.of(map), size, dpr);
        times.push_back(elapsedMs(t));
    }
    // parse makes repeat at least 1, so times is never empty here.
    return {median(times), *std::min_element(times.begin(), times.end()), first};
}

} // namespace

int runCases(const Options &o)
{
    MapRenderer map;
    View view;
    QElapsedTimer t;
    t.start();
    openLayers(map, o);
    const double openMs = elapsedMs(t);
    // With --full-extent-of, case extents are sized from that one layer's extent, looked up by
    // name, while renders still draw every layer.
    MapRect full = map.fullExtent();
    if (!o.fullExtentOf.isEmpty()) {
        const Layer *l = map.layers().item(o.fullExtentOf);
        if (!l)
            fail(QStringLiteral("no layer named %1").arg(o.fullExtentOf));
        full = l->extent();
    }
    Case first;
    first.label = QStringLiteral("full");
    first.size = QSize(1920, 1080);
    if (o.first)
        first = *o.first;
    view.ask(first.extentFor(full));
    // The clock is made after opening, so it times only renders, and before the first render, so
    // the first layer-time line covers that render.
    std::unique_ptr<LayerClock> clock;
    if (o.layerTimes)
        clock = std::make_unique<LayerClock>(map);
    t.restart();
    QImage image = map.renderImage(view.of(map), first.size, o.dpr);
    const double firstMs = elapsedMs(t);
    if (clock)
        printLayerTimes(clock->summary());
    printFirstLoad(o, first, openMs, firstMs);

    for (const Case &c : o.cases) {
        view.ask(c.extentFor(full));
        if (clock)
            clock->reset();
        const Timing timing = timeRenders(map, view, c.size, o.dpr, o.warmup, o.repeat, image);
        if (clock)
            printLayerTimes(clock->summary());
        if (!o.outDir.isEmpty())
            saveCaseImage(o, c, image);
        printCase(o, c, timing);
    }
    return 0;
}

int runSingle(const Options &o)
{
    MapRenderer map;
    View view;
    QElapsedTimer loadTimer;
    loadTimer.start();
    openLayers(map, o);
    const double loadMs = elapsedMs(loadTimer);
    if (o.extent)
        view.ask(*o.extent);

    // The same drawing the widget does, at the asked device pixel ratio.
    QImage image;
    const Timing timing = timeRenders(map, view, o.size, o.dpr, o.warmup, o.repeat, image);
    saveImage(image, o.out);
    printSingle(loadMs, timing);
    return 0;
}

} // namespace render
