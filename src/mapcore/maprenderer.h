#pragma once

#include "labelplacer.h"
#include "layers.h"
#include "mapoverlay.h"
#include "maprect.h"
#include "rendercontext.h"

#include <QImage>
#include <QObject>

#include <cmath>
#include <optional>
#include <vector>

class QPainter;

namespace mapcontrol {

class AsyncDrawer;

// `rect` with its corners in order; none when it is empty (a click without dragging) or holds
// nonsense values, which leave a map as it is.
std::optional<MapRect> usableExtent(const MapRect &rect);
// Widens `r` about its centre to the aspect ratio of w x h.
MapRect fitted(MapRect r, double w, double h);
// The context that shows `extent`, fitted to `size`.
RenderContext contextFor(const MapRect &extent, const QSizeF &size, qreal devicePixelRatio);

// Draws a layer collection and the overlays over it, without a widget: the map widget draws
// with it, and so do the command-line renderer and the benchmarks.
//
// beforeLayerDraw(i) is emitted just before layer i is drawn and afterLayerDraw(i) right after,
// for every layer, hidden ones included; handlers only look (a draw changes no state of the
// window). A layer with a range of widths (Layer::setShownWidths) is drawn only when the
// rendered extent's width lies in it. Labels of all layers of one render share one collision
// space (LabelPlacer): none overlaps another or crosses the image's edge, and a label that fits
// nowhere is left out. A draw that cannot read its file leaves the layer out and reports the
// file once (problems.h).
class MapRenderer : public QObject {
    Q_OBJECT
public:
    explicit MapRenderer(QObject *parent = nullptr);
    ~MapRenderer() override;

    Layers &layers() { return m_layers; }
    const Layers &layers() const { return m_layers; }
    MapRect fullExtent() const; // union of the valid layers' plausible extents

    // Synchronous renders of `extent`, fitted to the target, with the overlays.
    QImage renderImage(const MapRect &extent, const QSize &size, qreal devicePixelRatio = 1.0);
    void render(QPainter &painter, const QRectF &target, const MapRect &extent);

    // How a render treats the swipe's layer: clipped at the divider (exports), left out (a
    // widget's kept image left of it) or drawn whole (the kept image right of it).
    enum class SwipePass { Clipped, Without, With };
    // Swipe: `layer`, one of the layers, shows only right of a vertical divider at `share` of
    // the width (0..1); null: none.
    void setSwipe(const Layer *layer, double share)
    {
        m_swipe = layer;
        m_swipeShare = share;
    }
    const Layer *swipeLayer() const { return m_swipe; }
    double swipeShare() const { return m_swipeShare; }
    // The divider in an output `width` pixels wide, on whole pixels.
    double dividerX(double width) const { return std::round(m_swipeShare * width); }

    // Draws the layers for `ctx`; with `async` (a widget's screen, RenderContext::onScreen),
    // slow layers of the user's own come from it, and `provisional` turns true when a layer
    // drew from data still being prepared. True when a layer failed (and is left out from now
    // on).
    bool drawLayers(QPainter &painter, RenderContext ctx, AsyncDrawer *async = nullptr,
                    SwipePass pass = SwipePass::Clipped, bool *provisional = nullptr);
    void drawOverlays(QPainter &painter, const RenderContext &ctx);
    // Overlays are drawn in the order added; the renderer does not own them. True when the
    // list changed.
    bool addOverlay(MapOverlay *overlay);
    bool removeOverlay(MapOverlay *overlay);
    bool hasOverlays() const { return !m_overlays.empty(); }

    // The labels drawn by the last render, in its pixels.
    const std::vector<PlacedLabel> &placedLabels() const { return m_placedLabels; }
    // True while drawLayers() runs (a handler of its signals is inside a render).
    bool isRendering() const { return m_rendering; }

    // How one layer stands: its data, style and showing, by their revisions.
    struct LayerState {
        const Layer *layer = nullptr;
        quint64 generation = 0;
        quint64 style = 0;
        quint64 shown = 0;
        quint64 data = 0;
        bool operator==(const LayerState &) const = default;
    };
    // Differs whenever the layers would draw differently: the list, a file, a style, what is
    // shown. Compared at each paint, so cheap: revisions, not the styles themselves.
    std::vector<LayerState> state() const;
    // Changes whenever the layer's own image would: new data, data made ready, a new style.
    static size_t drawRevision(const Layer &layer);

    // Looks for the draw error of `layer` (Layer::takeDrawError()): a file read over the network
    // is tried again later (Layer::markUnreachable(), reachabilityChanged()), any other is left
    // out from now on and its file reported once per run through problems.h. True when there was
    // one.
    bool reportFailure(Layer &layer);

signals:
    void beforeLayerDraw(int index);
    void afterLayerDraw(int index);
    // A layer read over the network failed its draw (Layer::unreachable()).
    void reachabilityChanged();

private:
    Layers m_layers;
    std::vector<MapOverlay *> m_overlays;
    std::vector<PlacedLabel> m_placedLabels;
    bool m_rendering = false;
    const Layer *m_swipe = nullptr;
    double m_swipeShare = 0.5;
};

} // namespace mapcontrol
