/*
 * Implements the map widget around a private part that owns the renderer, the background drawer
 * and the kept images. Each paint compares a Key (extent, size, pixel ratio, layer revision, layer
 * states, swipe layer) with the key of the kept image, and renders again only when they differ or
 * the image was marked invalid. A press records the pointer position and lets mouseDown handlers
 * start a pan or a rectangle; moves only repaint, and the release turns the drag into a new asked
 * extent or a tracked rectangle before mouseUp.
 */
#include "mapcontrol.h"

#include <QFileInfo>
#include "asyncdraw.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace mapcontrol {

struct MapControl::Private {
    // None outside a drag; Pan and Track are set only while a button is held, by pan() or
    // trackRectangle().
    enum class Drag { None, Pan, Track };

    // What the cached image shows; a different key means it is stale.
    struct Key {
        MapRect extent;
        QSize size;
        qreal dpr = 0;
        quint64 revision = 0;
        // Compared element by element by the defaulted ==, so a difference in any one layer's
        // state makes the key differ.
        std::vector<MapRenderer::LayerState> layers;
        // Compared by address only; the divider's share is not in the key, since moving it only
        // composes the two kept images anew.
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
        k.revision = renderer.layers().revision();
        k.layers = renderer.state();
        k.swipe = renderer.swipeLayer();
        return k;
    }

    // imageValid set to false forces a render even when the keys are equal, as after a finished
    // background image.
    bool isStale() const { return !imageValid || imageKey != currentKey(); }

    // A layer drew from what it had while preparing more: the view is drawn again once that is
    // ready (looked for a few times a second, for a while).
    void awaitData(int tries = 200)
    {
        // At most one timer chain runs, and a call while one waits is dropped. The default of 200
        // tries at 50 ms stops looking after about ten seconds.
        if (awaiting)
            return;
        awaiting = true;
        QTimer::singleShot(50, q, [this, tries] {
            awaiting = false;
            // Stale means newer data arrived, because the stored key is from before the draw; one
            // repaint renders anew and ends the chain.
            if (isStale())
                q->update();
            else if (tries > 1)
                awaitData(tries - 1);
        });
    }
    bool awaiting = false;

    void renderWidget()
    {
        const QSize logical = q->size();
        // An empty widget is not drawn; the image is only marked invalid, so the first paint after
        // it gets a size renders.
        if (logical.isEmpty()) {
            imageValid = false;
            return;
        }
        const qreal dpr = q->devicePixelRatioF();
        // Rounded up, so the image never falls short of the widget: 301 logical pixels at ratio
        // 1.5 give ceil(451.5) = 452.
        const QSize pixels(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
        const RenderContext ctx = contextFor(q->extent(), QSizeF(logical), dpr);
        bool failed = false;
        bool provisional = false; // a layer drew from data still being prepared
        const Key before = currentKey();
        // Slow layers of the user's own come from the background drawer. The image right of a
        // swipe's divider first, so that the labels kept are those of the image left of it.
        if (renderer.swipeLayer()) {
            // Reused at the same size to save an allocation; the white fill hides the pixels of
            // the last render.
            if (swipeImage.size() != pixels)
                swipeImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            swipeImage.setDevicePixelRatio(dpr);
            swipeImage.fill(Qt::white);
            QPainter painter(&swipeImage);
            failed = renderer.drawLayers(painter, ctx, async, MapRenderer::SwipePass::With, &provisional);
        } else {
            swipeImage = QImage();
        }
        if (image.size() != pixels)
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // failed comes after the call, so the second pass runs even when the swipe pass
            // failed.
            failed = renderer.drawLayers(painter, ctx, async, MapRenderer::SwipePass::Without, &provisional) || failed;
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
        // Pixels per map unit along x, for example 800 pixels over 4000 units gives 0.2. It falls
        // back to 1.0 when either width is zero, so callers never divide by zero.
        return e.width > 0 && q->width() > 0 ? q->width() / e.width : 1.0;
    }

    // The kept image at `at`; during a swipe the image with the swipe's layer right of the
    // divider: two copies of pixels, no layer drawn.
    void drawKept(QPainter &painter, const QPointF &at) const
    {
        // With no swipe, or a swipe image of another size, the plain image alone is drawn.
        if (!renderer.swipeLayer() || swipeImage.size() != image.size()) {
            painter.drawImage(at, image);
            return;
        }
        const qreal dpr = image.devicePixelRatio();
        // The divider comes in logical pixels and is taken to image columns: x 200 at ratio 2
        // gives column 400, clamped to the image.
        const int split = std::clamp(int(std::lround(renderer.dividerX(q->width()) * dpr)), 0, image.width());
        const QSizeF logical(image.width() / dpr, image.height() / dpr);
        const double x = split / dpr;
        // An empty side is skipped, so a divider at either edge copies one image only.
        if (split > 0)
            painter.drawImage(QRectF(at, QSizeF(x, logical.height())), image, QRectF(0, 0, split, image.height()));
        if (split < image.width())
            painter.drawImage(QRectF(at + QPointF(x, 0), QSizeF(logical.width() - x, logical.height())), swipeImage,
                              QRectF(split, 0, image.width() - split, image.height()));
    }

    MapControl *q;
    MapRenderer renderer;
    AsyncDrawer *async = nullptr;
    MapRect asked;
    bool hasAsked = false;
    QImage image;
    QImage swipeImage; // with the swipe's layer; null without a swipe
    Key imageKey;
    bool imageValid = false;

    Drag drag = Drag::None;
    bool buttonHeld = false;
    QPoint pressPos, currentPos;
    MapRect dragExtent;
};

MapControl::MapControl(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    // Every pixel is painted here (kept image or white strips), so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    connect(&d->renderer, &MapRenderer::beforeLayerDraw, this, &MapControl::beforeLayerDraw);
    connect(&d->renderer, &MapRenderer::afterLayerDraw, this, &MapControl::afterLayerDraw);
    connect(&d->renderer, &MapRenderer::reachabilityChanged, this, &MapControl::reachabilityChanged);
    d->async = new AsyncDrawer(this);
    connect(d->async, &AsyncDrawer::drawFinished, this, [this](const LayerPtr &layer, bool drawn) {
        // A failure the renderer takes as new needs a repaint. Otherwise a drawn layer that was
        // marked unreachable gets its mark cleared, and listeners are told.
        if (d->renderer.reportFailure(*layer)) {
            update();
        } else if (drawn && !layer->unreachable().isEmpty()) { // the server is back
            layer->markReachable();
            emit reachabilityChanged();
        }
    });
    connect(d->async, &AsyncDrawer::imageReady, this, [this] {
        // Composed anew with the new image, at the next paint.
        d->imageValid = false;
        // During a pan the moved image stays as it is; the release renders anew anyway.
        if (d->drag != Private::Drag::Pan)
            update();
    });
}

Layers &MapControl::layers()
{
    return d->renderer.layers();
}

const Layers &MapControl::layers() const
{
    return d->renderer.layers();
}

QStringList MapControl::unreachableLayers(bool withDetail) const
{
    QStringList lines;
    for (int i = 0; i < layers().count(); ++i) {
        const Layer *layer = layers().at(i);
        if (!layer || layer->unreachable().isEmpty())
            continue;
        // Only the text before '?' names the file, so a remote path's query does not end up in the
        // name.
        const QFileInfo file(layer->file().section(QLatin1Char('?'), 0, 0));
        // A map service is known by its title; its description file is the program's own.
        const QString name = file.suffix() == QLatin1String("kartendienst") ? file.completeBaseName() : file.fileName();
        QString reason = layer->unreachable();
        if (!withDetail)
            reason = reason.section(QStringLiteral(" – GDAL: "), 0, 0);
        lines << QStringLiteral("„%1“ ist nicht erreichbar: %2").arg(name, reason);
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
    // Derived on every call from the asked rectangle (or the full extent) and the current size, so
    // a resize changes it with no stored state.
    return fitted(d->hasAsked ? d->asked : fullExtent(), width(), height());
}

void MapControl::setExtent(const MapRect &rect)
{
    const std::optional<MapRect> r = usableExtent(rect);
    // A rectangle that usableExtent rejects leaves the view unchanged and emits nothing.
    if (!r)
        return;
    d->asked = *r;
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
    return d->renderer.fullExtent();
}

void MapControl::refresh()
{
    if (d->renderer.isRendering()) { // refresh from a draw handler: the image is drawn again afterwards
        d->imageValid = false;
        update();
        return;
    }
    d->renderWidget();
    update();
}

void MapControl::pan()
{
    // Accepted only within a press (buttonHeld) with no drag running; any other call is ignored.
    if (!d->buttonHeld || d->drag != Private::Drag::None)
        return;
    d->drag = Private::Drag::Pan;
    // The extent at the press: the release moves it by the drag's pixel offset, and overlays are
    // drawn at it while dragging.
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
    // Screen y grows downward and map y northward, hence the minus. With top 1000 and scale 0.5,
    // pixel y 100 is map y 800.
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
    // Width and height are kept, so the scale stays; top, the northern edge, lies half a height
    // above y.
    e.top = y + e.height * 0.5;
    d->asked = e;
    d->hasAsked = true;
    update();
    emit extentChanged(extent());
}

QImage MapControl::renderImage(const QSize &size, qreal devicePixelRatio)
{
    return d->renderer.renderImage(d->exportExtent(), size, devicePixelRatio);
}

void MapControl::render(QPainter &painter, const QRectF &target)
{
    d->renderer.render(painter, target, d->exportExtent());
}

QImage MapControl::currentImage()
{
    if (d->isStale())
        d->renderWidget();
    if (!d->renderer.swipeLayer() || d->swipeImage.size() != d->image.size())
        return d->image;
    QImage shown(d->image.size(), d->image.format());
    shown.setDevicePixelRatio(d->image.devicePixelRatio());
    {
        QPainter painter(&shown);
        // Copies pixels with their alpha instead of blending them over the new image's undefined
        // content.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        d->drawKept(painter, QPointF(0, 0));
    }
    return shown;
}

void MapControl::setSwipe(const Layer *layer, double divider)
{
    const Layer *before = d->renderer.swipeLayer();
    d->renderer.setSwipe(layer, std::clamp(divider, 0.0, 1.0));
    // Only a change of layer needs new images; a new divider for the same layer is composed from
    // the kept ones.
    if (layer != before)
        d->imageValid = false;
    update();
}

void MapControl::setSwipeDivider(double divider)
{
    divider = std::clamp(divider, 0.0, 1.0);
    if (divider == d->renderer.swipeShare())
        return;
    d->renderer.setSwipe(d->renderer.swipeLayer(), divider);
    if (d->renderer.swipeLayer())
        update();
}

const Layer *MapControl::swipeLayer() const
{
    return d->renderer.swipeLayer();
}

const std::vector<PlacedLabel> &MapControl::placedLabels() const
{
    return d->renderer.placedLabels();
}

void MapControl::addOverlay(MapOverlay *overlay)
{
    d->renderer.addOverlay(overlay);
    update();
}

void MapControl::removeOverlay(MapOverlay *overlay)
{
    if (d->renderer.removeOverlay(overlay))
        update();
}

void MapControl::paintEvent(QPaintEvent *)
{
    // No render during a pan (the kept image moves instead) or while the renderer is already
    // drawing, as in a paint requested from a draw handler.
    if (d->drag != Private::Drag::Pan && !d->renderer.isRendering() && d->isStale())
        d->renderWidget();
    QPainter painter(this);
    if (d->drag == Private::Drag::Pan) {
        // The kept image moved; only the strips it uncovers are cleared.
        const QPoint offset = d->currentPos - d->pressPos;
        // Dragging 30 right and 10 down uncovers the left 30 columns and the top 10 rows, which
        // are then filled white.
        const QRect moved(offset, d->image.deviceIndependentSize().toSize());
        for (const QRect &r : QRegion(rect()).subtracted(QRegion(moved)))
            painter.fillRect(r, Qt::white);
        d->drawKept(painter, QPointF(offset));
        if (d->renderer.hasOverlays()) {
            // Overlays are drawn at the extent of the press, shifted by the same offset, so they
            // move with the image.
            painter.translate(offset);
            RenderContext ctx = contextFor(d->dragExtent, QSizeF(size()), devicePixelRatioF());
            ctx.onScreen = true;
            d->renderer.drawOverlays(painter, ctx);
        }
        return;
    }
    d->drawKept(painter, QPointF(0, 0));
    // White only before any image exists; an invalid image is still shown until the next render
    // replaces it.
    if (!d->imageValid && d->image.isNull())
        painter.fillRect(rect(), Qt::white);
    if (d->renderer.hasOverlays()) {
        RenderContext ctx = contextFor(extent(), QSizeF(size()), devicePixelRatioF());
        ctx.onScreen = true;
        d->renderer.drawOverlays(painter, ctx);
    }
    if (d->drag == Private::Drag::Track) {
        // Normalized, so a drag up or to the left still gives a positive rectangle; black dashes
        // over white show on dark and light maps.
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
    // Set before mouseDown is emitted, because pan() and trackRectangle() act only while it is
    // true.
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
    // Copied and cleared first, so handlers of the signals below see isDragging() false.
    const Private::Drag drag = d->drag;
    d->drag = Private::Drag::None;
    d->buttonHeld = false;
    d->currentPos = pos;
    event->accept();

    if (drag == Private::Drag::Pan) {
        const QPoint delta = pos - d->pressPos;
        if (!delta.isNull()) {
            // Uses the scale of the extent at the press: 50 pixels right at 0.5 pixels per unit
            // moves left back by 100 units, and a drag down moves top up.
            const double s = d->dragExtent.width > 0 && width() > 0 ? width() / d->dragExtent.width : 1.0;
            MapRect e = d->dragExtent;
            e.left -= delta.x() / s;
            e.top += delta.y() / s;
            d->asked = e;
            d->hasAsked = true;
            // Rendered now at the new extent, so the following paint shows it rather than the
            // moved old image.
            d->renderWidget();
            emit extentChanged(extent());
        }
        update();
        emit panFinished();
    } else if (drag == Private::Drag::Track) {
        const QRect bounds = rect();
        const auto clampPoint = [&](QPoint p) {
            // A release past an edge counts at that edge: x -20 becomes 0.
            return QPoint(std::clamp(p.x(), 0, bounds.width()), std::clamp(p.y(), 0, bounds.height()));
        };
        const QPointF a = toMapPoint(clampPoint(d->pressPos).x(), clampPoint(d->pressPos).y());
        const QPointF b = toMapPoint(clampPoint(pos).x(), clampPoint(pos).y());
        update();
        emit rectangleTracked(MapRect::fromCorners(a.x(), a.y(), b.x(), b.y()));
    }
    // Emitted after every release, with or without a drag, and after the drag's own signal.
    emit mouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

} // namespace mapcontrol
