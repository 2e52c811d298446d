/*
 * Clips a closed ring to a rectangle one edge at a time, with the caller's scratch vector taking
 * each pass's output in turn.
 */
#include "clipping.h"

namespace mapcontrol {

// Sutherland-Hodgman: `ring` (closed) becomes its part inside `r`, closed again.
void clipRing(std::vector<QPointF> &ring, const QRectF &r, std::vector<QPointF> &tmp)
{
    // The closing point is dropped so each vertex is handled once per pass; it is added back at
    // the end.
    if (ring.size() > 1 && ring.front() == ring.back())
        ring.pop_back();
    // Stops early once a pass leaves no points.
    for (int edge = 0; edge < 4 && !ring.empty(); ++edge) {
        const auto inside = [&](const QPointF &p) {
            switch (edge) {
            case 0:
                return p.x() >= r.left();
            case 1:
                return p.x() <= r.right();
            case 2:
                return p.y() >= r.top();
            default:
                return p.y() <= r.bottom();
            }
        };
        // Called only when the two points lie on opposite sides of the edge, so the divisor is not
        // zero.
        const auto cut = [&](const QPointF &a, const QPointF &b) {
            if (edge < 2) {
                const double x = edge == 0 ? r.left() : r.right();
                return QPointF(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
            }
            const double y = edge == 2 ? r.top() : r.bottom();
            return QPointF(a.x() + (y - a.y()) / (b.y() - a.y()) * (b.x() - a.x()), y);
        };
        tmp.clear();
        // Starts from the last point, so the segment from last to first is clipped too.
        QPointF prev = ring.back();
        bool prevIn = inside(prev);
        for (const QPointF &cur : ring) {
            const bool curIn = inside(cur);
            if (curIn != prevIn)
                tmp.push_back(cut(prev, cur));
            if (curIn)
                tmp.push_back(cur);
            prev = cur;
            prevIn = curIn;
        }
        // The swap keeps both buffers' storage for the next pass and the next call.
        ring.swap(tmp);
    }
    if (!ring.empty())
        ring.push_back(ring.front());
}

} // namespace mapcontrol
