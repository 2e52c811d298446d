#pragma once

#include <QFont>
#include <QLineF>
#include <QRectF>

class QPainter;

namespace diagram {

struct Arrow;

// Draws the whole diagram in client pixels (632 x 443), white background included.
void paint(QPainter &painter);

// The line of an arrow from the border of its source box to the border of its target box.
QLineF arrowLine(const Arrow &arrow);
// The drawn outline of a box or frame given in client pixels (on the pixel centres inside it).
QRectF outline(const QRect &rect);

QFont labelFont();
QFont titleFont();

} // namespace diagram
