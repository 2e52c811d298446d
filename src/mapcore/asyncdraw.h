#pragma once

#include "layer.h"
#include "layers.h"
#include "rendercontext.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mapcontrol {

// Draws the slow layers of one map off the user-interface thread, each into an image of its
// own. Until a layer's image for the current view is ready, its last image is shown moved and
// scaled to the view; imageReady() then asks the map to compose anew.
class AsyncDrawer : public QObject {
    Q_OBJECT
public:
    explicit AsyncDrawer(QObject *parent = nullptr);
    ~AsyncDrawer() override;

    // Whether the layer is drawn here: a remote one always, another of the user's own once a
    // draw of it in place took longer than a frame.
    bool takes(const Layer &layer) const;
    // A draw in place of a layer that may go here took `ms` milliseconds.
    void measured(const LayerPtr &layer, double ms);

    // Lays what there is of the layer for `ctx` over `painter` and starts drawing it anew in
    // the background when that is not an image of `ctx` and of the layer as it is now
    // (`signature`: its data and style). A draw under way for another view is cancelled and
    // the new one starts at once, not after it. The layer is number `index` of the map's; its labels
    // are placed in its image alone, and appended to `labels` when that image is of `ctx`.
    // With `mayStart` false only what there is is laid (a layer waiting to be tried again).
    void draw(const LayerPtr &layer, int index, size_t signature, QPainter &painter, const RenderContext &ctx,
              std::vector<PlacedLabel> &labels, bool mayStart = true);

    // Forgets the layers no longer in `layers` (their images and running draws).
    void keepOnly(const Layers &layers);

    // True while a draw runs or waits (for tests and benchmarks).
    bool busy() const;

    static constexpr double kFrameMs = 16.0;

signals:
    void imageReady();
    // A draw of the layer ended, `drawn` when its image came (not cancelled, no error); the map
    // looks for its draw error (Layer::takeDrawError()). A draw that failed keeps the last image.
    void drawFinished(const mapcontrol::LayerPtr &layer, bool drawn);

private:
    struct State {
        std::weak_ptr<Layer> layer;
        quint64 generation = 0;
        bool slow = false;
        QImage image; // transparent where the layer draws nothing
        RenderContext imageCtx;
        size_t imageSignature = 0;
        std::vector<PlacedLabel> imageLabels;
        bool running = false; // the draw started last has not ended
        quint64 run = 0;      // the draw started last; earlier ones were cancelled
        RenderContext next;
        size_t nextSignature = 0;
        int nextIndex = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    struct Mailbox;

    void start(const LayerPtr &layer, State &state);
    void finished(const Layer *layer, quint64 generation, quint64 run, const RenderContext &ctx,
                  size_t signature, const QImage &image, const std::vector<PlacedLabel> &labels);

    std::map<const Layer *, State> m_states;
    std::shared_ptr<Mailbox> m_mailbox;
};

// Whether two render contexts show the same view at the same size.
bool sameView(const RenderContext &a, const RenderContext &b);

} // namespace mapcontrol
