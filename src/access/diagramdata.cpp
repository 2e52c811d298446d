/*
 * Holds the structure diagram as constant tables: seven group frames, 22 quantity boxes that are
 * also the click areas, and 27 arrows. The lookups scan these tables linearly by area name, group
 * title or client point. boxRect derives each drawn box from its click rectangle by clipping it to
 * its group's frame and pulling it up where it runs into a box below. Areas name their group by
 * title, and arrows name their ends by area name. Renaming an entry therefore needs matching edits
 * in the other tables.
 */
#include "diagramdata.h"

#include <algorithm>
#include <array>

namespace diagram {
namespace {

// Takes exclusive right and bottom edges: ltrb(69, 30, 316, 138) gives a rectangle at (69, 30)
// that is 247 wide and 108 high.
constexpr QRect ltrb(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Only the first group draws its title in a box of its own.
constexpr std::array<Group, 7> kGroups{{
    {"Landwirtschaft", ltrb(69, 30, 316, 138), true},
    {"Landnutzung", ltrb(364, 25, 564, 117), false},
    {"Relief", ltrb(369, 153, 564, 255), false},
    {"Boden", ltrb(74, 196, 318, 316), false},
    {"Biotope", ltrb(369, 276, 580, 360), false},
    {"Klima", ltrb(227, 355, 364, 409), false},
    {"Grundwasser", ltrb(47, 355, 206, 409), false},
}};

// The order matters: areaAt lets the later of two overlapping entries win, and paint draws boxes
// in this order. A refs string may list several figures, such as "5311 5312 5313".
constexpr std::array<ClickArea, 22> kAreas{{
    {"lw1", "Landwirtschaft", "Kosten / Erlöse", QRect(80, 43, 112, 20), "000"},
    {"lw2", "Landwirtschaft", "Kulturartenverhältnis", QRect(163, 74, 137, 19), "000"},
    {"lw3", "Landwirtschaft", "N-Bilanz", QRect(82, 106, 64, 21), "000"},
    {"lw4", "Landwirtschaft", "Anbautechnik", QRect(176, 106, 97, 21), "000"},
    {"ln1", "Landnutzung", "Landnutzungsmuster", QRect(378, 46, 140, 21), "322 442"},
    {"ln2", "Landnutzung", "Schlagstruktur", QRect(460, 71, 97, 22), "000"},
    {"ln3", "Landnutzung", "C-Faktor", QRect(377, 93, 62, 26), "5210"},
    {"re2", "Relief", "Hangneigung", QRect(377, 227, 89, 20), "000"},
    {"re3", "Relief", "LS-Faktor", QRect(378, 192, 72, 22), "529"},
    {"re4", "Relief", "Morphographie", QRect(457, 165, 103, 25), "000"},
    {"bi1", "Biotope", "Nährstoffeintrag", QRect(375, 295, 115, 26), "000"},
    {"bi2", "Biotope", "Gefährdungs\npotential", QRect(491, 320, 88, 41), "5211 5314"},
    {"bi4", "Biotope", "Größe", QRect(375, 330, 52, 25), "000"},
    {"kl1", "Klima", "R-Faktor", QRect(291, 357, 69, 26), "527"},
    {"kl2", "Klima", "Gebietsniederschlag", QRect(229, 380, 134, 27), "421"},
    {"gw1", "Grundwasser", "Gefährdungspotential", QRect(49, 379, 145, 22), "000"},
    {"bo1", "Boden", "N-Saldo", QRect(75, 212, 79, 22), "5311 5312 5313"},
    {"bo2", "Boden", "Bodenklasse", QRect(213, 211, 88, 23), "321"},
    {"bo3", "Boden", "Bodenabtrag", QRect(211, 277, 90, 26), "524 525 526 539"},
    {"bo4", "Boden", "K-Faktor", QRect(214, 245, 69, 21), "528"},
    {"bo5", "Boden", "nFK", QRect(154, 234, 35, 17), "000"},
    {"bo6", "Boden", "N-Konzentration\nim Unterboden", QRect(78, 271, 115, 40), "521 523 531"},
}};

// Aim points are chosen so that lines keep clear of other boxes and of the group titles, and
// so that arrows between stacked boxes run straight down.
constexpr std::array<Arrow, 27> kArrows{{
    {"lw1", "lw3", {0.27, 0.5}, {0.44, 0.5}}, {"lw1", "lw2", {0.6, 0.5}, {0.3, 0.5}},
    {"lw2", "ln1", {0.75, 0.5}, {0.0, 0.65}}, {"ln1", "lw1", {0.0, 0.25}, {1.0, 0.5}},
    {"ln1", "ln3", {0.3, 0.5}, {0.6, 0.5}},   {"ln1", "bo1", {0.09, 1.0}, {1.0, 0.45}},
    {"lw4", "ln3", {0.5, 0.5}, {0.0, 0.6}},   {"lw3", "bo1", {0.72, 0.5}, {0.66, 0.5}},
    {"ln2", "ln3", {0.3, 0.5}, {1.0, 0.5}},   {"ln2", "re3", {0.3, 0.5}, {0.75, 0.5}},
    {"re4", "ln2", {0.85, 0.5}, {0.87, 0.5}}, {"re4", "bi2", {0.61, 0.5}, {0.34, 0.5}},
    {"re2", "re3", {0.48, 0.5}, {0.5, 0.5}},  {"re3", "bo3", {0.0, 0.7}, {1.0, 0.65}},
    {"ln3", "bo3", {0.05, 1.0}, {1.0, 0.3}},  {"bo4", "bo3", {0.5, 0.5}, {0.42, 0.5}},
    {"kl1", "bo3", {0.4, 0.5}, {0.7, 0.5}},   {"bo2", "bo4", {0.4, 0.5}, {0.5, 0.5}},
    {"bo2", "bo5", {0.0, 0.75}, {1.0, 0.35}}, {"bo5", "bo6", {0.5, 0.5}, {0.82, 0.5}},
    {"bo1", "bo6", {0.43, 0.5}, {0.28, 0.5}}, {"kl2", "bo6", {0.0, 0.3}, {0.92, 1.0}},
    {"kl2", "kl1", {0.37, 0.0}, {0.0, 0.5}},  {"bo3", "bi1", {0.5, 0.5}, {0.0, 0.4}},
    {"bi1", "bi2", {0.8, 0.5}, {0.0, 0.35}},  {"bi4", "bi2", {0.5, 0.5}, {0.0, 0.7}},
    {"bo6", "gw1", {0.757, 0.5}, {0.8, 0.5}},
}};

} // namespace

// Spans over static tables, valid for the whole run of the program.
std::span<const Group> groups()
{
    return kGroups;
}

std::span<const ClickArea> clickAreas()
{
    return kAreas;
}

std::span<const Arrow> arrows()
{
    return kArrows;
}

// Exact, case-sensitive match on the area name; returns nullptr for an unknown name.
const ClickArea *findArea(const QString &name)
{
    for (const ClickArea &area : kAreas) {
        if (name == QLatin1String(area.name))
            return &area;
    }
    return nullptr;
}

// Keeps scanning past the first hit, so the last containing area in table order is returned. For
// example, kl1 covers y 357 to 382 and kl2 starts at y 380, so the point (300, 381) yields kl2.
// Returns nullptr outside all areas.
const ClickArea *areaAt(const QPoint &point)
{
    const ClickArea *hit = nullptr;
    for (const ClickArea &area : kAreas) {
        if (area.rect.contains(point))
            hit = &area;
    }
    return hit;
}

const Group *findGroup(const QString &title)
{
    for (const Group &group : kGroups) {
        if (title == QLatin1String(group.title))
            return &group;
    }
    return nullptr;
}

// Example: kl1's rectangle runs from (291, 357) to (359, 382). The Klima frame pulled in by 3 is
// (230, 358) to (360, 405), which moves the top to 358. kl2 overlaps below it from y 380, so the
// bottom becomes 380 - 4 - 1 = 375.
QRect boxRect(const ClickArea &area)
{
    constexpr int frameGap = 3;
    constexpr int boxGap = 4;
    QRect box = area.rect;
    // An area whose group title matches no group keeps its full rectangle.
    if (const Group *group = findGroup(QString::fromUtf8(area.group)))
        box &= group->frame.adjusted(frameGap, frameGap, -frameGap, -frameGap);
    // A box whose click rectangle reaches into the one below it gives way upwards.
    for (const ClickArea &other : kAreas) {
        // Overlaps are tested on the click rectangles, not on boxes already shrunk.
        if (&other == &area || !other.rect.intersects(area.rect))
            continue;
        // Only the upper box of an overlapping pair shrinks; the lower one keeps its top edge.
        if (other.rect.top() > area.rect.top())
            box.setBottom(std::min(box.bottom(), other.rect.top() - boxGap - 1));
    }
    return box;
}

QString label(const ClickArea &area)
{
    return QString::fromUtf8(area.label);
}

QStringList labelLines(const ClickArea &area)
{
    // A label without "\n" yields one line; bi2 and bo6 yield two.
    return label(area).split(QLatin1Char('\n'));
}

QStringList references(const ClickArea &area)
{
    // Blanks are skipped, so "000" yields the single entry "000", which callers must treat as no
    // figure.
    return QString::fromLatin1(area.refs).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace diagram
