#include "mapcontrol.h"

#include <QFileInfo>
#include "asyncdraw.h"

#include <QElapsedTimer>

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace mapcontrol {

namespace {

// Widens `r` about its centre to the aspect ratio of w x h.
MapRect fitted(MapRect r, double w, double h)
{
    if (w <= 0 || h <= 0 || (r.width <= 0 && r.height <= 0))
        return r;
    const double aspect = w / h;
    const double cx = r.centerX(), cy = r.centerY();
    if (r.height <= 0 || r.width / r.height > aspect)
        r.height = r.width / aspect;
    else
        r.width = r.height * aspect;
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
    ctx.scale = ctx.extent.width > 0 ? size.width() / ctx.extent.width : 1.0;
    return ctx;
}

} // namespace

struct MapControl::Private {
    enum class Drag { None, Pan, Track };
    // How a render treats the swipe's layer: clipped at the divider (exports), left out (the
    // kept image left of it) or drawn whole (the kept image right of it).
    enum class Swipe { Clipped, Without, With };

    // What the cached image shows; a different key means it is stale.
    struct Key {
        MapRect extent;
        QSize size;
        qreal dpr = 0;
        quint64 revision = 0;
        size_t layers = 0;
        const Layer *swipe = nullptr;
        bool operator==(const Key &) const = default;
    };

    explicit Private(MapControl *control) : q(control) {}

    Key currentKey() const
    {
        Key k;
        k.extent = q->extent();
        k.size = q->size();
        k.dpr = q->devicePixelRatioF();
        k.revision = q->m_layers.revision();
        k.layers = layerSignature();
        k.swipe = swipe;
        return k;
    }

    size_t layerSignature() const
    {
        size_t h = 0;
        const Layers &layers = q->m_layers;
        for (int i = 0; i < layers.count(); ++i)
            h = qHashMulti(h, quintptr(layers.at(i)), layerSignature(*layers.at(i)), layers.at(i)->opacity());
        return h;
    }

    // Everything that changes how one layer draws.
    static size_t layerSignature(const Layer &l)
    {
        const Symbol &s = l.symbol();
        const LabelStyle &ls = l.labelStyle();
        return qHashMulti(0, l.generation(), l.styleRevision(), l.dataRevision(), l.visible(), l.shownAbove(),
                          l.shownUpTo(),
                          s.color.rgb(), s.size, int(s.fill), int(s.line), int(s.marker), l.labelField(),
                          int(l.labelAlignment()), l.labelPriorityField(), ls.family, ls.pixelSize, ls.halo);
    }

    // A draw that could not read its file (changed or cut short under the program, a network
    // failure): the layer is left out from now on and its file reported once per run through
    // problems.h, whose reporter shows its message after the paint.
    // One read over the network is not left out: it is tried again later (Layer::markUnreachable()).
    bool reportFailure(Layer &layer)
    {
        const QString error = layer.takeDrawError();
        if (error.isEmpty())
            return false;
        if (layer.readsRemotely()) {
            layer.markUnreachable(error);
            emit q->reachabilityChanged();
            return true;
        }
        layer.setDrawFailed(error);
        return true;
    }

    bool isStale() const { return !imageValid || imageKey != currentKey(); }

    // A layer drew from what it had while preparing more: the view is drawn again once that is
    // ready (looked for a few times a second, for a while).
    void awaitData(int tries = 200)
    {
        if (awaiting)
            return;
        awaiting = true;
        QTimer::singleShot(50, q, [this, tries] {
            awaiting = false;
            if (isStale())
                q->update();
            else if (tries > 1)
                awaitData(tries - 1);
        });
    }
    bool awaiting = false;
    bool provisional = false; // a layer drew from data still being prepared

    // For the widget (`onScreen`) slow layers of the user's own come from the background
    // drawer; printing and export draw everything in place. True when a layer failed (and is
    // left out from now on).
    bool drawLayers(QPainter &painter, RenderContext ctx, bool onScreen = false, Swipe pass = Swipe::Clipped)
    {
        const bool wasRendering = rendering;
        rendering = true;
        bool failed = false;
        for (int i = 0; i < q->m_layers.count(); ++i)
            q->m_layers.at(i)->reloadIfChanged();
        if (onScreen)
            async->keepOnly(q->m_layers);
        LabelPlacer labels(ctx.extent, ctx.scale, ctx.size);
        ctx.labels = &labels;
        ctx.onScreen = onScreen;
        std::vector<PlacedLabel> offThread;
        for (int i = q->m_layers.count() - 1; i >= 0; --i) {
            labels.beginLayer(i);
            emit q->beforeLayerDraw(i);
            // A layer shown only at some widths (place names by zoom) is judged by what this
            // render shows, so that an export decides as the screen does.
            if (const LayerPtr layer = q->m_layers.shared(i); layer && layer->visible() &&
                                                              layer->shownAtWidth(ctx.extent.width) &&
                                                              layer->isValid() && layer->opacity() > 0) {
                const bool swiped = swipe && layer.get() == swipe;
                if (swiped && pass == Swipe::Without) {
                    emit q->afterLayerDraw(i);
                    continue;
                }
                painter.save();
                painter.setOpacity(layer->opacity());
                if (swiped && pass == Swipe::Clipped) {
                    const double x = dividerX(ctx.size.width());
                    painter.setClipRect(QRectF(x, 0, ctx.size.width() - x, ctx.size.height()), Qt::IntersectClip);
                }
                try {
                    if (onScreen && async->takes(*layer)) {
                        const bool mayStart =
                            !layer->readsRemotely() || layer->unreachable().isEmpty() || layer->retryDue();
                        async->draw(layer, i, layerSignature(*layer), painter, ctx, offThread, mayStart);
                    } else if (onScreen && layer->drawing() != Layer::Drawing::InPlace) {
                        QElapsedTimer timer;
                        timer.start();
                        layer->draw(painter, ctx);
                        async->measured(layer, double(timer.nsecsElapsed()) / 1e6);
                    } else {
                        layer->draw(painter, ctx);
                    }
                } catch (const std::exception &e) {
                    layer->setDrawFailed(
                        QStringLiteral("Zeichnen gescheitert (%1)").arg(QString::fromLocal8Bit(e.what())));
                    failed = true;
                }
                painter.restore();
                failed = reportFailure(*layer) || failed;
                if (onScreen && layer->takeProvisional())
                    provisional = true;
            }
            emit q->afterLayerDraw(i);
        }
        placedLabels = labels.placed();
        placedLabels.insert(placedLabels.end(), offThread.begin(), offThread.end());
        rendering = wasRendering;
        return failed;
    }

    void renderWidget()
    {
        const QSize logical = q->size();
        if (logical.isEmpty()) {
            imageValid = false;
            return;
        }
        const qreal dpr = q->devicePixelRatioF();
        const QSize pixels(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
        const RenderContext ctx = contextFor(q->extent(), QSizeF(logical), dpr);
        bool failed = false;
        provisional = false;
        const Key before = currentKey();
        // The image right of a swipe's divider first, so that the labels kept are those of
        // the image left of it.
        if (swipe) {
            if (swipeImage.size() != pixels)
                swipeImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            swipeImage.setDevicePixelRatio(dpr);
            swipeImage.fill(Qt::white);
            QPainter painter(&swipeImage);
            failed = drawLayers(painter, ctx, true, Swipe::With);
        } else {
            swipeImage = QImage();
        }
        if (image.size() != pixels)
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            failed = drawLayers(painter, ctx, true, Swipe::Without) || failed;
        }
        // Taken after drawing: handlers of beforeLayerDraw may have switched layers. Drawn
        // from data still being prepared: as of before, so that data ready meanwhile counts.
        imageKey = provisional ? before : currentKey();
        if (provisional)
            awaitData();
        imageValid = !failed; // drawn anew without the layer that failed
        if (failed)
            q->update();
    }

    // On screen, what the user sees; otherwise the widget's size means nothing, so the
    // rectangle asked for (or the full extent).
    MapRect exportExtent() const
    {
        if (q->isVisible())
            return q->extent();
        return hasAsked ? asked : q->fullExtent();
    }

    double scale() const
    {
        const MapRect e = q->extent();
        return e.width > 0 && q->width() > 0 ? q->width() / e.width : 1.0;
    }

    // The divider of a swipe in an output `width` pixels wide, on whole pixels.
    double dividerX(double width) const { return std::round(swipeShare * width); }

    // The kept image at `at`; during a swipe the image with the swipe's layer right of the
    // divider: two copies of pixels, no layer drawn.
    void drawKept(QPainter &painter, const QPointF &at) const
    {
        if (!swipe || swipeImage.size() != image.size()) {
            painter.drawImage(at, image);
            return;
        }
        const qreal dpr = image.devicePixelRatio();
        const int split = std::clamp(int(std::lround(dividerX(q->width()) * dpr)), 0, image.width());
        const QSizeF logical(image.width() / dpr, image.height() / dpr);
        const double x = split / dpr;
        if (split > 0)
            painter.drawImage(QRectF(at, QSizeF(x, logical.height())), image, QRectF(0, 0, split, image.height()));
        if (split < image.width())
            painter.drawImage(QRectF(at + QPointF(x, 0), QSizeF(logical.width() - x, logical.height())), swipeImage,
                              QRectF(split, 0, image.width() - split, image.height()));
    }

    void drawOverlays(QPainter &painter, const RenderContext &ctx)
    {
        for (MapOverlay *o : std::vector<MapOverlay *>(overlays)) {
            painter.save();
            o->paintOverlay(painter, ctx);
            painter.restore();
        }
    }

    MapControl *q;
    std::vector<MapOverlay *> overlays;
    AsyncDrawer *async = nullptr;
    MapRect asked;
    bool hasAsked = false;
    QImage image;
    QImage swipeImage; // with the swipe's layer; null without a swipe
    const Layer *swipe = nullptr;
    double swipeShare = 0.5;
    Key imageKey;
    bool imageValid = false;
    bool rendering = false;
    std::vector<PlacedLabel> placedLabels;

    Drag drag = Drag::None;
    bool buttonHeld = false;
    QPoint pressPos, currentPos;
    MapRect dragExtent;
};

MapControl::MapControl(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    d->async = new AsyncDrawer(this);
    connect(d->async, &AsyncDrawer::drawFinished, this, [this](const LayerPtr &layer, bool drawn) {
        if (d->reportFailure(*layer)) {
            update();
        } else if (drawn && !layer->unreachable().isEmpty()) { // the server is back
            layer->markReachable();
            emit reachabilityChanged();
        }
    });
    connect(d->async, &AsyncDrawer::imageReady, this, [this] {
        // Composed anew with the new image, at the next paint.
        d->imageValid = false;
        if (d->drag != Private::Drag::Pan)
            update();
    });
}

QStringList MapControl::unreachableLayers() const
{
    QStringList lines;
    for (int i = 0; i < m_layers.count(); ++i) {
        const Layer *layer = m_layers.at(i);
        if (layer && !layer->unreachable().isEmpty())
            lines << QStringLiteral("„%1“ ist nicht erreichbar: %2")
                         .arg(QFileInfo(layer->file().section(QLatin1Char('?'), 0, 0)).fileName(), layer->unreachable());
    }
    return lines;
}

bool MapControl::drawingInBackground() const
{
    return d->async->busy();
}

MapControl::~MapControl() = default;

MapRect MapControl::extent() const
{
    return fitted(d->hasAsked ? d->asked : fullExtent(), width(), height());
}

void MapControl::setExtent(const MapRect &rect)
{
    MapRect r = MapRect::fromCorners(rect.left, rect.top, rect.left + rect.width, rect.top - rect.height);
    // An empty rectangle (a click without dragging) or nonsense values leave the map as it is.
    if ((r.width <= 0 && r.height <= 0) || !std::isfinite(r.left) || !std::isfinite(r.top) ||
        !std::isfinite(r.width) || !std::isfinite(r.height))
        return;
    d->asked = r;
    d->hasAsked = true;
    update();
    emit extentChanged(extent());
}

bool MapControl::isShown(const Layer *layer) const
{
    return layer && layer->visible() && layer->shownAtWidth(extent().width);
}

MapRect MapControl::fullExtent() const
{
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

void MapControl::refresh()
{
    if (d->rendering) { // refresh from a draw handler: the image is drawn again afterwards
        d->imageValid = false;
        update();
        return;
    }
    d->renderWidget();
    update();
}

void MapControl::pan()
{
    if (!d->buttonHeld || d->drag != Private::Drag::None)
        return;
    d->drag = Private::Drag::Pan;
    d->dragExtent = extent();
}

void MapControl::trackRectangle()
{
    if (!d->buttonHeld || d->drag != Private::Drag::None)
        return;
    d->drag = Private::Drag::Track;
}

bool MapControl::isDragging() const
{
    return d->drag != Private::Drag::None;
}

QPointF MapControl::toMapPoint(double x, double y) const
{
    const MapRect e = extent();
    const double s = d->scale();
    return {e.left + x / s, e.top - y / s};
}

QPointF MapControl::toPixel(double x, double y) const
{
    const MapRect e = extent();
    const double s = d->scale();
    return {(x - e.left) * s, (e.top - y) * s};
}

void MapControl::centerAt(double x, double y)
{
    MapRect e = extent();
    e.left = x - e.width * 0.5;
    e.top = y + e.height * 0.5;
    d->asked = e;
    d->hasAsked = true;
    update();
    emit extentChanged(extent());
}

QImage MapControl::renderImage(const QSize &size, qreal devicePixelRatio)
{
    if (size.isEmpty() || devicePixelRatio <= 0)
        return {};
    QImage image(QSize(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    const RenderContext ctx = contextFor(d->exportExtent(), QSizeF(size), devicePixelRatio);
    d->drawLayers(painter, ctx);
    d->drawOverlays(painter, ctx);
    return image;
}

void MapControl::render(QPainter &painter, const QRectF &target)
{
    if (target.isEmpty())
        return;
    // Rasters are read at the target device's resolution, up to about 16 million pixels.
    const QTransform t = painter.deviceTransform();
    qreal dpr = std::sqrt(std::abs(t.determinant()));
    const qreal area = target.width() * target.height();
    dpr = std::clamp(dpr, qreal(1), std::max(qreal(1), std::sqrt(16e6 / area)));
    painter.save();
    painter.translate(target.topLeft());
    const QRectF local(QPointF(0, 0), target.size());
    painter.setClipRect(local, Qt::IntersectClip);
    painter.fillRect(local, Qt::white);
    const RenderContext ctx = contextFor(d->exportExtent(), target.size(), dpr);
    d->drawLayers(painter, ctx);
    d->drawOverlays(painter, ctx);
    painter.restore();
}

QImage MapControl::currentImage()
{
    if (d->isStale())
        d->renderWidget();
    if (!d->swipe || d->swipeImage.size() != d->image.size())
        return d->image;
    QImage shown(d->image.size(), d->image.format());
    shown.setDevicePixelRatio(d->image.devicePixelRatio());
    {
        QPainter painter(&shown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        d->drawKept(painter, QPointF(0, 0));
    }
    return shown;
}

void MapControl::setSwipe(const Layer *layer, double divider)
{
    d->swipeShare = std::clamp(divider, 0.0, 1.0);
    if (layer != d->swipe) {
        d->swipe = layer;
        d->imageValid = false;
    }
    update();
}

void MapControl::setSwipeDivider(double divider)
{
    divider = std::clamp(divider, 0.0, 1.0);
    if (divider == d->swipeShare)
        return;
    d->swipeShare = divider;
    if (d->swipe)
        update();
}

const Layer *MapControl::swipeLayer() const
{
    return d->swipe;
}

const std::vector<PlacedLabel> &MapControl::placedLabels() const
{
    return d->placedLabels;
}

void MapControl::addOverlay(MapOverlay *overlay)
{
    if (overlay && std::find(d->overlays.begin(), d->overlays.end(), overlay) == d->overlays.end())
        d->overlays.push_back(overlay);
    update();
}

void MapControl::removeOverlay(MapOverlay *overlay)
{
    const auto it = std::find(d->overlays.begin(), d->overlays.end(), overlay);
    if (it == d->overlays.end())
        return;
    d->overlays.erase(it);
    update();
}

void MapControl::paintEvent(QPaintEvent *)
{
    if (d->drag != Private::Drag::Pan && !d->rendering && d->isStale())
        d->renderWidget();
    QPainter painter(this);
    if (d->drag == Private::Drag::Pan) {
        // The kept image moved; only the strips it uncovers are cleared.
        const QPoint offset = d->currentPos - d->pressPos;
        const QRect moved(offset, d->image.deviceIndependentSize().toSize());
        for (const QRect &r : QRegion(rect()).subtracted(QRegion(moved)))
            painter.fillRect(r, Qt::white);
        d->drawKept(painter, QPointF(offset));
        if (!d->overlays.empty()) {
            painter.translate(offset);
            RenderContext ctx = contextFor(d->dragExtent, QSizeF(size()), devicePixelRatioF());
            ctx.onScreen = true;
            d->drawOverlays(painter, ctx);
        }
        return;
    }
    d->drawKept(painter, QPointF(0, 0));
    if (!d->imageValid && d->image.isNull())
        painter.fillRect(rect(), Qt::white);
    if (!d->overlays.empty()) {
        RenderContext ctx = contextFor(extent(), QSizeF(size()), devicePixelRatioF());
        ctx.onScreen = true;
        d->drawOverlays(painter, ctx);
    }
    if (d->drag == Private::Drag::Track) {
        const QRect band = QRect(d->pressPos, d->currentPos).normalized();
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(band);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(band);
    }
}

void MapControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
    // The extent is fitted to the widget's aspect and the scale follows its width.
    emit extentChanged(extent());
}

void MapControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    d->buttonHeld = true;
    d->pressPos = d->currentPos = pos;
    event->accept();
    // A handler may start pan() or trackRectangle() from here.
    emit mouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void MapControl::mouseMoveEvent(QMouseEvent *event)
{
    if (d->drag == Private::Drag::None)
        return;
    d->currentPos = event->position().toPoint();
    update();
}

void MapControl::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const Private::Drag drag = d->drag;
    d->drag = Private::Drag::None;
    d->buttonHeld = false;
    d->currentPos = pos;
    event->accept();

    if (drag == Private::Drag::Pan) {
        const QPoint delta = pos - d->pressPos;
        if (!delta.isNull()) {
            const double s = d->dragExtent.width > 0 && width() > 0 ? width() / d->dragExtent.width : 1.0;
            MapRect e = d->dragExtent;
            e.left -= delta.x() / s;
            e.top += delta.y() / s;
            d->asked = e;
            d->hasAsked = true;
            d->renderWidget();
            emit extentChanged(extent());
        }
        update();
        emit panFinished();
    } else if (drag == Private::Drag::Track) {
        const QRect bounds = rect();
        const auto clampPoint = [&](QPoint p) {
            return QPoint(std::clamp(p.x(), 0, bounds.width()), std::clamp(p.y(), 0, bounds.height()));
        };
        const QPointF a = toMapPoint(clampPoint(d->pressPos).x(), clampPoint(d->pressPos).y());
        const QPointF b = toMapPoint(clampPoint(pos).x(), clampPoint(pos).y());
        update();
        emit rectangleTracked(MapRect::fromCorners(a.x(), a.y(), b.x(), b.y()));
    }
    emit mouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

} // namespace mapcontrol
