#include "polygonlabel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace mapcontrol {

namespace {

struct Rings {
    const double *xy;
    const std::uint32_t *partStart;
    std::uint32_t partCount;

    // Distance from (x, y) to the nearest edge, negative outside the area.
    double signedDistance(double x, double y) const
    {
        bool inside = false;
        double best = std::numeric_limits<double>::infinity();
        for (std::uint32_t p = 0; p < partCount; ++p) {
            const std::uint32_t first = partStart[p], end = partStart[p + 1];
            if (end - first < 2)
                continue;
            for (std::uint32_t i = first, j = end - 1; i < end; j = i++) {
                const double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * j], by = xy[2 * j + 1];
                if ((ay > y) != (by > y) && x < (bx - ax) * (y - ay) / (by - ay) + ax)
                    inside = !inside;
                best = std::min(best, segmentDistance2(x, y, ax, ay, bx, by));
            }
        }
        const double d = std::sqrt(best);
        return inside ? d : -d;
    }

    static double segmentDistance2(double px, double py, double ax, double ay, double bx, double by)
    {
        double dx = bx - ax, dy = by - ay;
        double x = ax, y = ay;
        if (dx != 0 || dy != 0) {
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            x = ax + t * dx;
            y = ay + t * dy;
        }
        dx = px - x;
        dy = py - y;
        return dx * dx + dy * dy;
    }
};

struct Cell {
    double x, y, half, d, bound; // centre, half its side, distance of the centre, best possible inside
    Cell(double cx, double cy, double h, const Rings &rings)
        : x(cx), y(cy), half(h), d(rings.signedDistance(cx, cy)), bound(d + h * std::sqrt(2.0))
    {
    }
};

} // namespace

QPointF polygonLabelPoint(const double *xy, const std::uint32_t *partStart, std::uint32_t partCount)
{
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    const std::uint32_t vertices = partCount ? partStart[partCount] - partStart[0] : 0;
    for (std::uint32_t v = partStart[0]; v < partStart[0] + vertices; ++v) {
        x0 = std::min(x0, xy[2 * v]), x1 = std::max(x1, xy[2 * v]);
        y0 = std::min(y0, xy[2 * v + 1]), y1 = std::max(y1, xy[2 * v + 1]);
    }
    if (!(x0 <= x1 && y0 <= y1))
        return {};
    const QPointF centre((x0 + x1) * 0.5, (y0 + y1) * 0.5);
    const double w = x1 - x0, h = y1 - y0, side = std::min(w, h);
    if (side <= 0)
        return centre;
    const Rings rings{xy, partStart, partCount};
    // A centre at least half as far from the edges as a rectangle's would be is good enough.
    Cell best(centre.x(), centre.y(), 0, rings);
    if (best.d >= side * 0.25)
        return centre;

    // The pole of inaccessibility: squares that could hold a point farther inside than the best
    // found so far are split, the most promising first. The work per polygon is bounded.
    const double precision = std::max(w, h) / 100;
    const auto byBound = [](const Cell &a, const Cell &b) { return a.bound < b.bound; };
    std::priority_queue<Cell, std::vector<Cell>, decltype(byBound)> queue(byBound);
    // At most about 64 squares to start with, however long and thin the shape.
    const double cellSide = std::ceil(w / side) * std::ceil(h / side) > 64 ? std::sqrt(w * h / 64) : side;
    const double half = cellSide * 0.5;
    std::size_t probed = 0;
    for (double x = x0; x < x1; x += cellSide) {
        for (double y = y0; y < y1; y += cellSide, ++probed) {
            const Cell c(x + half, y + half, half, rings);
            if (c.d > best.d)
                best = c;
            queue.push(c);
        }
    }
    // Each probe measures the distance to every edge: a shape of many vertices gets fewer.
    const std::size_t budget = std::max<std::size_t>(128, 4'000'000 / std::max<std::uint32_t>(1, vertices));
    for (; !queue.empty() && probed < budget; probed += 4) {
        const Cell cell = queue.top();
        queue.pop();
        if (cell.d > best.d)
            best = cell;
        if (cell.bound - best.d <= precision)
            break; // nothing left can do better by more than the precision
        const double q = cell.half * 0.5;
        for (const auto &[dx, dy] : {std::pair{-q, -q}, std::pair{q, -q}, std::pair{-q, q}, std::pair{q, q}}) {
            const Cell c(cell.x + dx, cell.y + dy, q, rings);
            if (c.d > best.d)
                best = c;
            if (c.bound - best.d > precision)
                queue.push(c);
        }
    }
    return best.d > 0 ? QPointF(best.x, best.y) : centre;
}

} // namespace mapcontrol
