#include "asyncdraw.h"
#include "workers.h"

#include <QPainter>
#include <QRunnable>
#include <QThreadPool>

#include <cmath>

namespace mapcontrol {

// Lets a finished draw reach the drawer only while it exists: the drawer clears it on going.
struct AsyncDrawer::Mailbox {
    std::mutex mutex;
    AsyncDrawer *drawer = nullptr;
};

bool sameView(const RenderContext &a, const RenderContext &b)
{
    return a.extent == b.extent && a.size == b.size && a.devicePixelRatio == b.devicePixelRatio;
}

AsyncDrawer::AsyncDrawer(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->drawer = this;
}

AsyncDrawer::~AsyncDrawer()
{
    {
        const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        m_mailbox->drawer = nullptr;
    }
    for (auto &[layer, state] : m_states) {
        if (state.cancel)
            state.cancel->store(true);
    }
}

bool AsyncDrawer::takes(const Layer &layer) const
{
    switch (layer.drawing()) {
    case Layer::Drawing::InPlace:
        return false;
    case Layer::Drawing::Background:
        return true;
    case Layer::Drawing::BackgroundWhenSlow:
        break;
    }
    const auto it = m_states.find(&layer);
    return it != m_states.end() && it->second.slow && it->second.generation == layer.generation();
}

void AsyncDrawer::measured(const LayerPtr &layer, double ms)
{
    if (layer->drawing() != Layer::Drawing::BackgroundWhenSlow || ms <= kFrameMs)
        return;
    State &state = m_states[layer.get()];
    if (state.generation != layer->generation() || state.layer.lock() != layer) {
        if (state.cancel)
            state.cancel->store(true);
        state = State();
        state.generation = layer->generation();
        state.layer = layer;
    }
    state.slow = true;
}

void AsyncDrawer::draw(const LayerPtr &layer, int index, size_t signature, QPainter &painter,
                       const RenderContext &ctx, std::vector<PlacedLabel> &labels, bool mayStart)
{
    State &state = m_states[layer.get()];
    if (state.generation != layer->generation() || state.layer.lock() != layer) {
        // New data in the layer: nothing of the old image is right any more.
        const bool slow = state.slow && state.generation == layer->generation();
        if (state.cancel)
            state.cancel->store(true);
        state = State();
        state.slow = slow;
        state.generation = layer->generation();
        state.layer = layer;
    }
    const bool current = sameView(state.imageCtx, ctx) && state.imageSignature == signature;
    if (!state.image.isNull() && state.imageCtx.scale > 0 && ctx.scale > 0) {
        if (sameView(state.imageCtx, ctx)) {
            painter.drawImage(QPointF(0, 0), state.image);
        } else {
            // The last image, moved and scaled to where its content lies now.
            const double f = ctx.scale / state.imageCtx.scale;
            const QPointF at((state.imageCtx.extent.left - ctx.extent.left) * ctx.scale,
                             (ctx.extent.top - state.imageCtx.extent.top) * ctx.scale);
            const QSizeF size = state.image.deviceIndependentSize() * f;
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRectF(at, size), state.image);
            painter.restore();
        }
        if (current) {
            for (PlacedLabel label : state.imageLabels) {
                label.layer = index;
                labels.push_back(std::move(label));
            }
            return;
        }
    }
    const bool wanted = state.running ? sameView(state.next, ctx) && state.nextSignature == signature : false;
    if (wanted || !mayStart)
        return;
    state.next = ctx;
    state.next.labels = nullptr; // the render's collision space ends with the render
    state.nextSignature = signature;
    state.nextIndex = index;
    // The draw under way is for a view no longer wanted: it stops where it next looks, and the
    // new view does not wait for it (a layer that cannot draw twice at once waits only for
    // the old draw to notice).
    if (state.running && state.cancel)
        state.cancel->store(true);
    start(layer, state);
}

void AsyncDrawer::start(const LayerPtr &layer, State &state)
{
    state.running = true;
    state.cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 run = ++state.run;
    const quint64 generation = state.generation;
    const RenderContext ctx = state.next;
    const size_t signature = state.nextSignature;
    const int index = state.nextIndex;
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    std::shared_ptr<std::atomic<bool>> cancel = state.cancel;
    // The style as it is now: a change meanwhile starts a draw of its own.
    auto style = std::make_shared<const LayerStyle>(layer->style());
    workers::waitingThreads().start([layer, ctx, signature, index, generation, run, mailbox, cancel, style] {
        const qreal dpr = ctx.devicePixelRatio > 0 ? ctx.devicePixelRatio : 1.0;
        QImage image;
        std::vector<PlacedLabel> labels;
        if (!cancel->load()) {
            image = QImage(QSize(int(std::ceil(ctx.size.width() * dpr)), int(std::ceil(ctx.size.height() * dpr))),
                           QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
        }
        if (!cancel->load() && !image.isNull()) {
            // The layer's labels are placed in its image alone: the render that asked for it
            // has ended, and with it the collision space of the other layers.
            LabelPlacer placer(ctx.extent, ctx.scale, ctx.size);
            placer.beginLayer(index);
            RenderContext own = ctx;
            own.labels = &placer;
            own.cancel = cancel.get();
            own.style = style.get();
            QPainter painter(&image);
            try {
                layer->drawOffThread(painter, own, *cancel);
            } catch (const std::exception &e) {
                layer->reportDrawError(
                    QStringLiteral("Zeichnen gescheitert (%1)").arg(QString::fromLocal8Bit(e.what())));
            }
            labels = placer.placed();
        }
        // A draw that failed (a network gone) leaves the last image: better than holes.
        const bool cancelled = cancel->load() || layer->drawErrorPending();
        if (cancelled)
            labels.clear();
        const std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (AsyncDrawer *drawer = mailbox->drawer) {
            const Layer *key = layer.get();
            QMetaObject::invokeMethod(
                drawer,
                [drawer, key, generation, run, ctx, signature, labels = std::move(labels),
                 image = cancelled ? QImage() : std::move(image)] {
                    drawer->finished(key, generation, run, ctx, signature, image, labels);
                },
                Qt::QueuedConnection);
        }
    });
}

void AsyncDrawer::finished(const Layer *key, quint64 generation, quint64 run, const RenderContext &ctx,
                           size_t signature, const QImage &image, const std::vector<PlacedLabel> &labels)
{
    const auto it = m_states.find(key);
    if (it == m_states.end())
        return;
    State &state = it->second;
    if (state.generation != generation || state.run != run)
        return; // a draw of data the layer no longer holds, or of a view given up
    state.running = false;
    if (!image.isNull()) {
        state.image = image;
        state.imageCtx = ctx;
        state.imageSignature = signature;
        state.imageLabels = labels;
    }
    const LayerPtr layer = state.layer.lock();
    if (layer)
        emit drawFinished(layer, !image.isNull());
    if (!image.isNull())
        emit imageReady();
}

void AsyncDrawer::keepOnly(const Layers &layers)
{
    for (auto it = m_states.begin(); it != m_states.end();) {
        const LayerPtr layer = it->second.layer.lock();
        if (layer && layers.indexOf(layer.get()) >= 0) {
            ++it;
            continue;
        }
        if (it->second.cancel)
            it->second.cancel->store(true);
        if (!layer && it->second.running) { // its draw still reports back; the key must not be reused
            ++it;
            continue;
        }
        it = m_states.erase(it);
    }
}

bool AsyncDrawer::busy() const
{
    for (const auto &[layer, state] : m_states) {
        if (state.running)
            return true;
    }
    return false;
}

} // namespace mapcontrol
