#pragma once

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <vector>

// Shapes cut to a rectangle before they are drawn: Qt is slow with coordinates far outside the
// image.
namespace mapcontrol {

// Sutherland-Hodgman: `ring` (closed) becomes its part inside `r`, closed again.
void clipRing(std::vector<QPointF> &ring, const QRectF &r, std::vector<QPointF> &tmp);

// Liang-Barsky per segment; hands each run of the polyline inside `r` to `draw`.
template <class Draw>
void clipPolyline(const std::vector<QPointF> &line, const QRectF &r, std::vector<QPointF> &run, Draw draw)
{
    run.clear();
    const auto flush = [&] {
        if (run.size() >= 2)
            draw(run.data(), run.size());
        run.clear();
    };
    for (size_t i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1], b = line[i];
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        double t0 = 0, t1 = 1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                visible = q[k] >= 0;
            } else {
                const double t = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                visible = t0 <= t1;
            }
        }
        if (!visible) {
            flush();
            continue;
        }
        if (run.empty() || t0 > 0) {
            flush();
            run.emplace_back(a.x() + t0 * dx, a.y() + t0 * dy);
        }
        run.emplace_back(a.x() + t1 * dx, a.y() + t1 * dy);
        if (t1 < 1)
            flush();
    }
    flush();
}

} // namespace mapcontrol
