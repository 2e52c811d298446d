#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <span>

// The model structure diagram as data: groups, quantity boxes (which are also the click areas)
// and arrows. The picture is drawn from these rectangles, so boxes and click areas coincide.
namespace diagram {

struct Group {
    const char *title;
    QRect frame;     // client pixels
    bool boxedTitle; // title in a small box of its own on the frame's top edge
};

struct ClickArea {
    const char *name; // "lw1", "bo3", ...
    const char *group;
    const char *label; // UTF-8; "\n" separates the lines of a two-line label
    QRect rect;        // client pixels; the quantity's box is drawn on it
    const char *refs;  // figure references opened in order, blank-separated; "000" opens nothing
};

// An arrow from one quantity to another, both named by click area. The line runs from an aim
// point inside the source box to one inside the target box (fractions of the box, 0.5 is the
// centre) and is cut at both box borders, so it goes from edge to edge.
struct Arrow {
    const char *from;
    const char *to;
    QPointF fromAim{0.5, 0.5};
    QPointF toAim{0.5, 0.5};
};

std::span<const Group> groups();
// In the order in which a click is tested.
std::span<const ClickArea> clickAreas();
std::span<const Arrow> arrows();

const ClickArea *findArea(const QString &name);
// The area under a client point; where areas overlap, the one drawn last (on top) wins.
const ClickArea *areaAt(const QPoint &point);

// The box drawn for an area: its click rectangle, pulled in where it would run into its group's
// frame line or into a neighbouring box, so that the lines stay apart. Always inside the area.
QRect boxRect(const ClickArea &area);
const Group *findGroup(const QString &title);

QString label(const ClickArea &area);
QStringList labelLines(const ClickArea &area);
QStringList references(const ClickArea &area);

// The client size the picture is laid out for.
constexpr QSize kClientSize{632, 443};

} // namespace diagram
