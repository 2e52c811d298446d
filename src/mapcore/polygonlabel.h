#pragma once

#include <QPointF>

#include <cstdint>

namespace mapcontrol {

// Where a polygon's label goes: a point inside its area, far from its edges, never in a hole.
// `xy` holds x and y interleaved; part i of the polygon runs from vertex partStart[i] to
// partStart[i + 1], the parts taken by the even-odd rule (outer rings and holes alike).
// A compact shape keeps the centre of its bounding box; others get the point of the area
// farthest from every edge, found to about a hundredth of the polygon's size.
QPointF polygonLabelPoint(const double *xy, const std::uint32_t *partStart, std::uint32_t partCount);

} // namespace mapcontrol
