#pragma once

#include <QFont>
#include <QLineF>
#include <QRectF>

class QPainter;

namespace diagram {

struct Arrow;
struct Group;

// Draws the whole diagram in client pixels (632 x 443), white background included.
void paint(QPainter &painter);

// The line of an arrow from the border of its source box to the border of its target box.
QLineF arrowLine(const Arrow &arrow);
// The drawn outline of a box or frame given in client pixels (on the pixel centres inside it).
QRectF outline(const QRect &rect);

// Where a group's title is drawn.
QRectF titleRect(const Group &group);

QFont labelFont();
QFont titleFont();

} // namespace diagram
