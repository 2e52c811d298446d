#pragma once

#include "labelplacer.h"
#include "maprect.h"

#include <QPointF>
#include <QSizeF>

#include <atomic>

namespace mapcontrol {

struct LayerStyle;

// Everything a layer needs to draw: the extent shown and how map units map to pixels.
struct RenderContext {
    MapRect extent; // the rectangle shown, already fitted to the output's aspect
    QSizeF size;    // output size in device-independent pixels
    qreal devicePixelRatio = 1.0;
    double scale = 1.0;            // pixels per map unit
    LabelPlacer *labels = nullptr; // the collision space shared by the labels of one render
    // Turns true when a draw off the user-interface thread is no longer wanted; long loops
    // (markers, labels) look at it and stop. Null in place.
    const std::atomic<bool> *cancel = nullptr;
    // The style of the layer drawn off the user-interface thread, copied when that draw started;
    // null in place, where the layer's own is read (Layer::styleFor()).
    const LayerStyle *style = nullptr;
    // For the widget's own paint, not for exports and print-outs: a layer may draw from what it
    // has while it prepares more (and then says so, Layer::takeProvisional()), which printing
    // and export wait for; what only points at something on screen (a linked cursor) is left
    // out of those.
    bool onScreen = false;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    QPointF toPixel(double x, double y) const
    {
        return {(x - extent.left) * scale, (extent.top - y) * scale};
    }
};

} // namespace mapcontrol
