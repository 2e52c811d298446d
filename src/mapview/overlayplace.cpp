/*
 * Scores each candidate box by the area it shares with the placed labels, skipping labels whose
 * text equals sameText. A box crossing non-empty bounds gets a large extra cost. Candidates are
 * tried in order, and the search stops at the first one that costs nothing.
 */
#include "overlayplace.h"

#include <limits>

namespace overlayplace {

QRectF clearOfLabels(const std::vector<QRectF> &candidates, const std::vector<mapcontrol::PlacedLabel> &labels,
                     const QRectF &bounds, const QString &sameText)
{
    // An empty candidate list gives a null rectangle.
    QRectF best = candidates.empty() ? QRectF() : candidates.front();
    double bestCost = std::numeric_limits<double>::infinity();
    for (const QRectF &c : candidates) {
        double covered = 0.0;
        for (const mapcontrol::PlacedLabel &l : labels) {
            if (!sameText.isEmpty() && l.text == sameText)
                continue;
            const QRectF both = c.intersected(l.rect);
            if (both.width() > 0 && both.height() > 0)
                covered += both.width() * both.height();
        }
        // A box across the map's edge is cut off: worse than one that covers a label.
        const bool inside = bounds.isEmpty() || bounds.contains(c);
        // The 1e9 penalty outweighs any label overlap of realistic pixel area. The strict < keeps
        // the earliest candidate when costs tie.
        const double cost = covered + (inside ? 0.0 : 1e9);
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
            if (cost == 0.0)
                break;
        }
    }
    return best;
}

} // namespace overlayplace
