#pragma once

#include "labelplacer.h"

#include <QRectF>
#include <QString>
#include <vector>

// Where a box drawn over a map (a found place's name, a measurement's figure) reads best: the
// first of the candidates, in the caller's order of preference, that covers none of the map's
// labels, else the one that covers least of them. Candidates inside `bounds` (when given)
// come before any across its edge; labels reading `sameText` (the mark's own name, which the
// box repeats) do not count.
namespace overlayplace {

QRectF clearOfLabels(const std::vector<QRectF> &candidates, const std::vector<mapcontrol::PlacedLabel> &labels,
                     const QRectF &bounds = QRectF(), const QString &sameText = QString());

} // namespace overlayplace
