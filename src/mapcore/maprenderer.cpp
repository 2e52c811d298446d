/*
 * Turns a layer collection into pixels. The free helpers put a requested map rectangle's corners
 * in order and widen it to the output's aspect ratio, and contextFor builds the RenderContext
 * (extent, size, pixel ratio, pixels per map unit) that drawLayers and drawOverlays then share.
 * drawLayers goes from the last layer to the first under one label placer, draws each layer
 * through the AsyncDrawer or in place, and passes draw errors to reportFailure. renderImage and
 * render fill white, build the context, then draw the layers before the overlays. m_rendering
 * tells signal handlers that a render is running.
 */
#include "maprenderer.h"

#include "asyncdraw.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mapcontrol {

std::optional<MapRect> usableExtent(const MapRect &rect)
{
    // fromCorners sorts the corners, so a rectangle with a negative width or height becomes one
    // with sizes of zero or more: left 10 with width -4 gives left 6, width 4.
    const MapRect r = MapRect::fromCorners(rect.left, rect.top, rect.left + rect.width, rect.top - rect.height);
    // Only when both sizes are zero is the rectangle refused: a drag along one axis (width 0,
    // height 5) still counts.
    if ((r.width <= 0 && r.height <= 0) || !std::isfinite(r.left) || !std::isfinite(r.top) ||
        !std::isfinite(r.width) || !std::isfinite(r.height))
        return std::nullopt;
    return r;
}

MapRect fitted(MapRect r, double w, double h)
{
    // With no output size, or a rectangle without any size, the rectangle comes back as given.
    if (w <= 0 || h <= 0 || (r.width <= 0 && r.height <= 0))
        return r;
    const double aspect = w / h;
    const double cx = r.centerX(), cy = r.centerY();
    // The rectangle only grows, never loses map area. For r 100 x 50 and output 400 x 100 (aspect
    // 4): 2 is not above 4, so the width becomes 50 * 4 = 200. For r 100 x 10 (ratio 10) the
    // height becomes 100 / 4 = 25. A zero height takes the first branch, so no division by it
    // happens.
    if (r.height <= 0 || r.width / r.height > aspect)
        r.height = r.width / aspect;
    else
        r.width = r.height * aspect;
    // The centre taken before the resize is kept.
    r.left = cx - r.width * 0.5;
    r.top = cy + r.height * 0.5;
    return r;
}

RenderContext contextFor(const MapRect &base, const QSizeF &size, qreal dpr)
{
    RenderContext ctx;
    ctx.extent = fitted(base, size.width(), size.height());
    ctx.size = size;
    ctx.devicePixelRatio = dpr;
    // Logical pixels per map unit. It falls back to 1.0 only when the fitted extent has no width.
    ctx.scale = ctx.extent.width > 0 ? size.width() / ctx.extent.width : 1.0;
    return ctx;
}

MapRenderer::MapRenderer(QObject *parent) : QObject(parent) {}

MapRenderer::~MapRenderer() = default;

MapRect MapRenderer::fullExtent() const
{
    // The union is built from each extent's bottom-left and top-right corners. Invalid layers are
    // skipped, and so are extents equal to a default MapRect or failing isPlausible(). With none
    // left, the result is a default MapRect.
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < m_layers.count(); ++i) {
        const Layer *l = m_layers.at(i);
        if (!l->isValid())
            continue;
        const MapRect e = l->extent();
        if (e == MapRect{} || !e.isPlausible())
            continue;
        if (!any) {
            x0 = e.left, y0 = e.bottom(), x1 = e.right(), y1 = e.top;
            any = true;
        } else {
            x0 = std::min(x0, e.left), y0 = std::min(y0, e.bottom());
            x1 = std::max(x1, e.right()), y1 = std::max(y1, e.top);
        }
    }
    return any ? MapRect::fromCorners(x0, y0, x1, y1) : MapRect{};
}

std::vector<MapRenderer::LayerState> MapRenderer::state() const
{
    // There is one entry per layer in list order, and each holds the layer's pointer. A reordered
    // or replaced layer therefore compares unequal even when the revisions match.
    std::vector<LayerState> state;
    state.reserve(size_t(m_layers.count()));
    for (int i = 0; i < m_layers.count(); ++i) {
        const Layer *l = m_layers.at(i);
        state.push_back({l, l->generation(), l->styleRevision(), l->shownRevision(), l->dataRevision()});
    }
    return state;
}

size_t MapRenderer::drawRevision(const Layer &layer)
{
    // The shown revision is left out, so hiding or showing a layer does not change this value. The
    // hash starts from seed 0.
    return qHashMulti(0, layer.generation(), layer.styleRevision(), layer.dataRevision());
}

// A draw that could not read its file (changed or cut short under the program, a network
// failure): the layer is left out from now on and its file reported once per run through
// problems.h, whose reporter shows its message after the paint.
// One read over the network is not left out: it is tried again later (Layer::markUnreachable()).
bool MapRenderer::reportFailure(Layer &layer)
{
    // An empty error means the last draw had no failure.
    const QString error = layer.takeDrawError();
    if (error.isEmpty())
        return false;
    // A file read over the network is marked unreachable instead of failed. It stays drawable and
    // is tried again later, and the signal lets listeners react. Both branches report that there
    // was an error.
    if (layer.readsRemotely()) {
        layer.markUnreachable(error);
        emit reachabilityChanged();
        return true;
    }
    layer.setDrawFailed(error);
    return true;
}

bool MapRenderer::drawLayers(QPainter &painter, RenderContext ctx, AsyncDrawer *async, SwipePass pass,
                             bool *provisional)
{
    // The previous flag is restored at the end instead of being cleared. A drawLayers nested in a
    // signal handler then leaves the outer render still marked as running.
    const bool wasRendering = m_rendering;
    m_rendering = true;
    bool failed = false;
    // Every layer, hidden ones too, reloads a changed file before the async drawer sees the list
    // and before anything is drawn.
    for (int i = 0; i < m_layers.count(); ++i)
        m_layers.at(i)->reloadIfChanged();
    if (async)
        async->keepOnly(m_layers);
    // ctx is this call's own copy, so the pointer to this local placer never reaches the caller's
    // context.
    LabelPlacer labels(ctx.extent, ctx.scale, ctx.size);
    ctx.labels = &labels;
    ctx.onScreen = async != nullptr;
    // Labels from async draws are gathered here and appended after the placer's own labels once
    // all layers are drawn.
    std::vector<PlacedLabel> offThread;
    // Layers go from the last index to index 0, so index 0 is painted last, over all the others.
    for (int i = m_layers.count() - 1; i >= 0; --i) {
        labels.beginLayer(i);
        // The before/after signals are emitted for every index, whether or not the layer is drawn.
        emit beforeLayerDraw(i);
        // A layer shown only at some widths (place names by zoom) is judged by what this
        // render shows, so that an export decides as the screen does.
        if (const LayerPtr layer = m_layers.shared(i); layer && layer->visible() &&
                                                      layer->shownAtWidth(ctx.extent.width) &&
                                                      layer->isValid() && layer->opacity() > 0) {
            const bool swiped = m_swipe && layer.get() == m_swipe;
            // The swipe layer is skipped in this pass, but afterLayerDraw is still emitted so that
            // every before has its after.
            if (swiped && pass == SwipePass::Without) {
                emit afterLayerDraw(i);
                continue;
            }
            // Opacity and clip are set between save and restore, so the next layer starts from the
            // painter as the caller left it.
            painter.save();
            painter.setOpacity(layer->opacity());
            if (swiped && pass == SwipePass::Clipped) {
                // The clip runs from the divider to the right edge: a width of 800 and a share of
                // 0.25 give x = 200 and a clip of 200..800.
                const double x = dividerX(ctx.size.width());
                painter.setClipRect(QRectF(x, 0, ctx.size.width() - x, ctx.size.height()), Qt::IntersectClip);
            }
            try {
                // There are three routes. The async drawer handles layers it takes; a remote layer
                // marked unreachable starts new work only once its retry is due. Other
                // slow-capable layers are drawn inline and timed, with nanoseconds divided by 1e6
                // to report milliseconds. The rest are simply drawn.
                if (async && async->takes(*layer)) {
                    const bool mayStart =
                        !layer->readsRemotely() || layer->unreachable().isEmpty() || layer->retryDue();
                    async->draw(layer, i, drawRevision(*layer), painter, ctx, offThread, mayStart);
                } else if (async && layer->drawing() != Layer::Drawing::InPlace) {
                    QElapsedTimer timer;
                    timer.start();
                    layer->draw(painter, ctx);
                    async->measured(layer, double(timer.nsecsElapsed()) / 1e6);
                } else {
                    layer->draw(painter, ctx);
                }
            } catch (const std::exception &e) {
                // An exception marks the layer failed with its message. reportFailure below then
                // reads that error after the painter is restored.
                layer->setDrawFailed(
                    QStringLiteral("Zeichnen gescheitert (%1)").arg(QString::fromLocal8Bit(e.what())));
                failed = true;
            }
            painter.restore();
            // reportFailure comes first in the expression, so it always runs, even when an earlier
            // layer already failed.
            failed = reportFailure(*layer) || failed;
            if (async && layer->takeProvisional() && provisional)
                *provisional = true;
        }
        emit afterLayerDraw(i);
    }
    // The placed labels are replaced on each render, not added to.
    m_placedLabels = labels.placed();
    m_placedLabels.insert(m_placedLabels.end(), offThread.begin(), offThread.end());
    m_rendering = wasRendering;
    return failed;
}

void MapRenderer::drawOverlays(QPainter &painter, const RenderContext &ctx)
{
    // The loop walks a copy of the list, so an overlay that adds or removes overlays while
    // painting leaves the loop intact. save/restore keeps one overlay's painter changes from
    // reaching the next.
    for (MapOverlay *o : std::vector<MapOverlay *>(m_overlays)) {
        painter.save();
        o->paintOverlay(painter, ctx);
        painter.restore();
    }
}

bool MapRenderer::addOverlay(MapOverlay *overlay)
{
    // A null pointer or an overlay already in the list is refused and reported as no change.
    if (!overlay || std::find(m_overlays.begin(), m_overlays.end(), overlay) != m_overlays.end())
        return false;
    m_overlays.push_back(overlay);
    return true;
}

bool MapRenderer::removeOverlay(MapOverlay *overlay)
{
    const auto it = std::find(m_overlays.begin(), m_overlays.end(), overlay);
    if (it == m_overlays.end())
        return false;
    m_overlays.erase(it);
    return true;
}

QImage MapRenderer::renderImage(const MapRect &extent, const QSize &size, qreal devicePixelRatio)
{
    // An empty size or a non-positive pixel ratio gives a null image.
    if (size.isEmpty() || devicePixelRatio <= 0)
        return {};
    // Device pixels are the logical size times the ratio, rounded up: 101 x 50 at 1.5 gives 152 x
    // 75. The context keeps the logical size, and setDevicePixelRatio lets the painter work in
    // logical pixels.
    QImage image(QSize(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage's memory is not initialised, so it is filled white before drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    const RenderContext ctx = contextFor(extent, QSizeF(size), devicePixelRatio);
    drawLayers(painter, ctx);
    drawOverlays(painter, ctx);
    return image;
}

void MapRenderer::render(QPainter &painter, const QRectF &target, const MapRect &extent)
{
    if (target.isEmpty())
        return;
    // Rasters are read at the target device's resolution, up to about 16 million pixels.
    const QTransform t = painter.deviceTransform();
    // For a uniform scale the square root of the determinant's magnitude is the painter's scale
    // factor. The factor is held between 1 and sqrt(16e6 / area). For a 2000 x 2000 target the cap
    // is 2, so a printer transform scaling by 4 is cut to 2 (4000 x 4000 = 16e6 device pixels).
    qreal dpr = std::sqrt(std::abs(t.determinant()));
    const qreal area = target.width() * target.height();
    dpr = std::clamp(dpr, qreal(1), std::max(qreal(1), std::sqrt(16e6 / area)));
    painter.save();
    // The translation makes the context's pixels start at the target's corner. Clip and white fill
    // cover only the target, and restore undoes translation and clip.
    painter.translate(target.topLeft());
    const QRectF local(QPointF(0, 0), target.size());
    painter.setClipRect(local, Qt::IntersectClip);
    painter.fillRect(local, Qt::white);
    const RenderContext ctx = contextFor(extent, target.size(), dpr);
    drawLayers(painter, ctx);
    drawOverlays(painter, ctx);
    painter.restore();
}

} // namespace mapcontrol
