/*
 * Paints the program's icons and logo with QPainter at run time. paintedIcon renders one painter
 * function into a transparent square pixmap at 1x and at 2x, scaling the painter so the drawing
 * functions work in logical units only. nodeIcon picks one of three 16-unit drawings by index, and
 * glyphIcon picks one of the Glyph drawings at kGlyphSize. The drawing helpers share the colour
 * constants and inkPen, and they set their own pen and brush, since the painter carries both from
 * one call to the next. paintLogo draws straight into a caller's painter, scaled to the target
 * rectangle, and restores that painter's state when done.
 */
#include "accessart.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace accessart {
namespace {

using Painter = std::function<void(QPainter &)>;

// Paints in a grid of `units` logical pixels; lines of width 1 on half-unit positions fall on
// pixel centres at 1x and cover whole pixels at 2x.
QIcon paintedIcon(int units, const Painter &paint)
{
    QIcon icon;
    // Both pixmaps go into one QIcon. The 2x one is units*2 pixels square, for example 32 for a
    // 16-unit icon.
    for (int scale : {1, 2}) {
        QPixmap pixmap(units * scale, units * scale);
        // The fill comes first because a new QPixmap's content is undefined, and the drawings
        // leave parts of the square empty.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(scale, scale);
        paint(p);
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const QColor kInk(40, 40, 40);
const QColor kCover(32, 72, 150);
const QColor kCoverDark(20, 44, 100);
const QColor kPaper(252, 250, 240);
const QColor kLand(150, 200, 110);
const QColor kField(236, 210, 110);
const QColor kWater(80, 150, 220);
const QColor kGlass(215, 235, 250, 170);

QPen inkPen(qreal width = 1.0, const QColor &color = kInk)
{
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

void closedBook(QPainter &p)
{
    // the block of pages shows below and to the right of the cover
    p.setPen(inkPen(1.0, QColor(130, 130, 130)));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 2.5, 9, 12));
    p.setPen(inkPen(1.0, kCoverDark));
    p.setBrush(kCover);
    // The cover has the same 9 by 12 size as the page block, shifted one unit up and left, so the
    // pages show only as a one-unit strip along the right and bottom.
    p.drawRect(QRectF(3.5, 1.5, 9, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kCoverDark);
    // A darker spine strip runs along the cover's left edge, and a paper label sits on the cover.
    p.drawRect(QRectF(4, 2, 1.5, 11));
    p.setBrush(kPaper);
    p.drawRect(QRectF(7, 4, 4, 2));
}

void openBook(QPainter &p)
{
    p.setPen(inkPen());
    p.setBrush(kCover);
    // The cover path is left open along its top, so only three sides get an outline while the
    // brush still fills the whole shape.
    QPainterPath cover;
    cover.moveTo(0.5, 4.5);
    cover.lineTo(0.5, 13.5);
    cover.lineTo(15.5, 13.5);
    cover.lineTo(15.5, 4.5);
    p.drawPath(cover);
    p.setBrush(kPaper);
    QPainterPath left;
    // Each page starts at the spine x=8, curves out to its outer corner and back down the bottom;
    // closeSubpath returns it to the spine's top.
    left.moveTo(8, 4.5);
    left.cubicTo(6, 2.5, 3.5, 2.5, 1.5, 3.5);
    left.lineTo(1.5, 12.5);
    left.cubicTo(3.5, 11.5, 6, 11.5, 8, 13);
    left.closeSubpath();
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(8, 4.5);
    right.cubicTo(10, 2.5, 12.5, 2.5, 14.5, 3.5);
    right.lineTo(14.5, 12.5);
    right.cubicTo(12.5, 11.5, 10, 11.5, 8, 13);
    right.closeSubpath();
    p.drawPath(right);
    p.setPen(inkPen(1.0, QColor(120, 120, 130)));
    // The text lines on both pages drop by 0.4 unit toward the spine.
    for (qreal y : {6.0, 8.0, 10.0}) {
        p.drawLine(QPointF(3.5, y), QPointF(6.5, y + 0.4));
        p.drawLine(QPointF(9.5, y + 0.4), QPointF(12.5, y));
    }
}

// A folded map with land, a field, a river and a magnifier over it, in a 16-unit box.
void mapWithMagnifier(QPainter &p)
{
    const QRectF map(0.5, 2.5, 12, 11);
    p.setPen(inkPen());
    p.setBrush(kLand);
    p.drawRect(map);
    p.setPen(Qt::NoPen);
    p.setBrush(kField);
    p.drawRect(QRectF(1, 3, 4.5, 4));
    p.setPen(inkPen(1.2, kWater));
    p.setBrush(Qt::NoBrush);
    QPainterPath river;
    river.moveTo(1, 11);
    river.cubicTo(4, 9, 6, 12, 12, 8);
    p.drawPath(river);
    p.setPen(inkPen(1.0, QColor(90, 110, 70)));
    p.drawLine(QPointF(4.5, 3), QPointF(4.5, 13));
    p.drawLine(QPointF(8.5, 3), QPointF(8.5, 13));

    // magnifier
    p.setPen(inkPen(2.2, QColor(90, 60, 30)));
    // The handle is drawn before the lens, so the semi-transparent glass lies over the handle's
    // inner end.
    p.drawLine(QPointF(11.5, 11.5), QPointF(14.8, 14.8));
    p.setPen(inkPen(1.2));
    p.setBrush(kGlass);
    p.drawEllipse(QPointF(9, 9), 3.6, 3.6);
}

void page(QPainter &p, const QRectF &r)
{
    // The folded corner takes 30% of the width: 5.7 units for the Text glyph's 19-unit page.
    const qreal fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(inkPen());
    p.setBrush(Qt::white);
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(QColor(225, 225, 225));
    p.drawPath(corner);
    p.setPen(inkPen(1.0, QColor(70, 90, 150)));
    const qreal left = r.left() + 3;
    // Body lines start below the fold and run 3 units apart, and every fourth one stops at the
    // centre. Example: the Text glyph's page, with top 2.5 and fold 5.7, gets lines from y 11.2
    // for as long as y stays below 27.5.
    qreal y = r.top() + fold + 3;
    int line = 0;
    while (y < r.bottom() - 2) {
        const qreal right = (line % 4 == 3) ? r.center().x() : r.right() - 3;
        p.drawLine(QPointF(left, y), QPointF(right, y));
        y += 3;
        ++line;
    }
    // first lines run beside the folded corner
    p.drawLine(QPointF(left, r.top() + 3.5), QPointF(r.right() - fold - 2, r.top() + 3.5));
    p.drawLine(QPointF(left, r.top() + 6.5), QPointF(r.right() - fold - 2, r.top() + 6.5));
}

void expander(QPainter &p, QPointF centre, bool plus)
{
    p.setPen(inkPen(1.0, QColor(110, 110, 110)));
    p.setBrush(Qt::white);
    // An 8 by 8 box round the centre holds a 4-unit minus; plus adds the upright stroke.
    p.drawRect(QRectF(centre.x() - 4, centre.y() - 4, 8, 8));
    p.setPen(inkPen(1.0, kInk));
    p.drawLine(QPointF(centre.x() - 2, centre.y()), QPointF(centre.x() + 2, centre.y()));
    if (plus)
        p.drawLine(QPointF(centre.x(), centre.y() - 2), QPointF(centre.x(), centre.y() + 2));
}

void nodeBar(QPainter &p, QPointF left, qreal width, const QColor &color)
{
    p.setPen(inkPen(1.0, color.darker(150)));
    p.setBrush(color);
    // The bar is 5 units high and centred on left's y, so left marks the bar's left middle.
    p.drawRect(QRectF(left.x(), left.y() - 2.5, width, 5));
}

// A collapsed tree: the root alone with a closed expander, and a chevron folding up into it.
void collapsedTree(QPainter &p)
{
    expander(p, QPointF(6.5, 8.5), true);
    nodeBar(p, QPointF(12.5, 8.5), 16, kCover);
    p.setPen(inkPen(1.5, QColor(120, 120, 120)));
    p.setBrush(Qt::NoBrush);
    for (qreal y : {19.5, 25.5}) {
        p.drawPolyline(QPolygonF{QPointF(12.5, y + 4), QPointF(20.5, y), QPointF(28.5, y + 4)});
    }
}

// A tree opened to the given level (1 chapters, 2 sections, 3 figures) with a circled number.
void levelTree(QPainter &p, int level)
{
    struct Item {
        int depth;
        qreal y;
    };
    // level 1: root and three chapters; level 2: a chapter with two sections; level 3: a
    // chapter, a section and a figure
    QList<Item> items{{0, 4.5}};
    if (level == 1)
        items << Item{1, 12.5} << Item{1, 19.5} << Item{1, 26.5};
    else if (level == 2)
        items << Item{1, 12.5} << Item{2, 19.5} << Item{2, 26.5};
    else
        items << Item{1, 12.5} << Item{2, 19.5} << Item{3, 26.5};

    const QColor branch(120, 120, 120);
    // colours is indexed by depth, so depths must stay within 0..3 as the three layouts above keep
    // them.
    const QColor colours[] = {kCover, QColor(90, 120, 190), QColor(150, 170, 215), kLand.darker(125)};
    for (int i = 1; i < items.size(); ++i) {
        // the parent is the nearest item above with a smaller depth
        int parent = i - 1;
        // The search stops at the root at the latest, because depth 0 is below any child's depth.
        // With level 3, the figure at depth 3 finds the section at index 2.
        while (items[parent].depth >= items[i].depth)
            --parent;
        // Each branch runs down from under the parent's bar at x 4.5 plus 4 per parent depth, then
        // turns 4 units right into the child.
        const qreal x = 4.5 + 4 * items[parent].depth;
        p.setPen(inkPen(1.0, branch));
        p.drawLine(QPointF(x, items[parent].y + 3), QPointF(x, items[i].y));
        p.drawLine(QPointF(x, items[i].y), QPointF(x + 4, items[i].y));
    }
    for (const Item &item : items) {
        // Example: depth 1 gives x 2.5 + 4 + 2 = 8.5, exactly where the root's branch, turning
        // right from 4.5, ends.
        const qreal x = 2.5 + 4 * item.depth + (item.depth > 0 ? 2 : 0);
        const qreal width = item.depth == 0 ? 12 : 8;
        nodeBar(p, QPointF(x, item.y), width, colours[item.depth]);
    }

    const QPointF centre(24.5, 8.0);
    p.setPen(inkPen(1.5, QColor(150, 20, 20)));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 7, 7);
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(150, 20, 20));
    // The number is centred in the circle's bounding square.
    p.drawText(QRectF(centre.x() - 7, centre.y() - 7, 14, 14), Qt::AlignCenter, QString::number(level));
}

void paintGlyph(QPainter &p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::View:
        // mapWithMagnifier draws in a 16-unit box, so the scale doubles it into the glyph grid
        // that the other cases draw in directly.
        p.scale(2.0, 2.0);
        mapWithMagnifier(p);
        break;
    case Glyph::Text:
        page(p, QRectF(6.5, 2.5, 19, 27));
        break;
    case Glyph::Collapse:
        collapsedTree(p);
        break;
    case Glyph::Level1:
        levelTree(p, 1);
        break;
    case Glyph::Level2:
        levelTree(p, 2);
        break;
    case Glyph::Level3:
        levelTree(p, 3);
        break;
    }
}

} // namespace

QIcon nodeIcon(int index)
{
    // Any index other than 0, 1 or 2 gives an empty icon.
    switch (index) {
    case 0:
        return paintedIcon(16, closedBook);
    case 1:
        return paintedIcon(16, openBook);
    case 2:
        return paintedIcon(16, mapWithMagnifier);
    default:
        return {};
    }
}

QIcon glyphIcon(Glyph glyph)
{
    // The lambda captures the glyph by value and runs within this call, once per scale.
    return paintedIcon(kGlyphSize, [glyph](QPainter &p) { paintGlyph(p, glyph); });
}

void paintLogo(QPainter &p, const QRectF &target)
{
    // The save is paired with the restore at the end, which undoes the translation, scale, hints,
    // clip, font and pen for the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(target.topLeft());
    // From here on the drawing works in a kLogoWidth by kLogoHeight box stretched to the target,
    // so a target with another aspect ratio distorts the logo.
    p.scale(target.width() / kLogoWidth, target.height() / kLogoHeight);

    // Emblem: a landscape in a roundel, with the name beneath it.
    const QPointF c(43, 52);
    const qreal r = 38;
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 228, 245));
    p.drawPath(disc);
    // Sun, hills, strips and river are clipped to the disc. Clipping is switched off before the
    // ring is stroked, so the ring's full pen width shows.
    p.setClipPath(disc);
    p.setBrush(QColor(250, 205, 80)); // sun
    p.drawEllipse(QPointF(60, 30), 8, 8);
    QPainterPath hills;
    hills.moveTo(0, 62);
    hills.cubicTo(20, 40, 40, 44, 55, 56);
    hills.cubicTo(68, 48, 80, 46, 90, 54);
    hills.lineTo(90, 100);
    hills.lineTo(0, 100);
    hills.closeSubpath();
    p.setBrush(QColor(70, 140, 70));
    p.drawPath(hills);
    // field strips
    const QColor strips[] = {QColor(236, 210, 110), QColor(160, 200, 100), QColor(210, 170, 90),
                             QColor(236, 210, 110)};
    // Example: strip 0 spans (0,100), (30,62), (40,64) and (18,100). Each next strip starts 22
    // units further right at the bottom and 16 at the top, so the strips fan out toward the hills.
    for (int i = 0; i < 4; ++i) {
        QPolygonF strip;
        strip << QPointF(0 + i * 22, 100) << QPointF(30 + i * 16, 62) << QPointF(40 + i * 16, 64)
              << QPointF(18 + i * 22, 100);
        p.setBrush(strips[i]);
        p.drawPolygon(strip);
    }
    p.setPen(QPen(QColor(60, 130, 210), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath river;
    river.moveTo(10, 100);
    river.cubicTo(30, 80, 20, 70, 52, 62);
    p.drawPath(river);
    p.setClipping(false);
    p.setPen(QPen(QColor(128, 0, 0), 2.5));
    p.drawEllipse(c, r, r);

    QFont name;
    name.setFamilies(
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("serif")});
    name.setBold(true);
    name.setPixelSize(17);
    p.setFont(name);
    p.setPen(QColor(128, 0, 0));
    p.drawText(QRectF(0, 96, 86, 24), Qt::AlignCenter, QStringLiteral("Dorvandel"));
    // small copies name, so it keeps the serif families while changing weight and size.
    QFont small = name;
    small.setBold(false);
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(0, 118, 86, 14), Qt::AlignCenter, QStringLiteral("Landschaftsmodell"));

    // The part beyond the window's edge: a title band.
    p.setPen(QPen(QColor(128, 0, 0), 1.5));
    p.drawLine(QPointF(96, 40), QPointF(96, 120));
    // The title reuses name at 26 pixels and still draws with the dark red pen set for the rule
    // line.
    name.setPixelSize(26);
    p.setFont(name);
    p.drawText(QRectF(106, 36, 175, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dorvandel"));
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(106, 72, 175, 48), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Ökonomie und Ökologie einer Agrarlandschaft"));
    p.restore();
}

} // namespace accessart
