#pragma once

#include "rendercontext.h"

class QPainter;

namespace mapcontrol {

// Something drawn over the layers (a measurement, a mark), in the context's pixels: on screen
// at every paint, not part of the kept image, and in renderImage() and render() after the
// layers, so that exports show it too.
class MapOverlay {
public:
    virtual ~MapOverlay() = default;
    virtual void paintOverlay(QPainter &painter, const RenderContext &ctx) = 0;
};

} // namespace mapcontrol
