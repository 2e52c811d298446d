/*
 * Draws the structure diagram from the tables in diagramdata. Group frames and titles come first,
 * then arrows, then white-filled boxes with centred labels, so boxes cover any arrow ends under
 * them. Every rectangle passes through outline, which puts 1-pixel lines on pixel centres.
 * arrowLine runs each arrow between its two aim points and cuts it at both box borders. paint
 * saves and restores the painter, so the caller's pen, brush and font survive.
 */
#include "diagrampicture.h"

#include "diagramdata.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace diagram {
namespace {

// A pixel size, so text keeps its size against the client's pixel layout.
constexpr int kTextPixels = 14;
constexpr qreal kHeadLength = 8.0;
constexpr qreal kHeadAngle = 24.0; // degrees either side of the shaft

// The parameter t in [0, 1] at which the segment a->b, starting inside box, leaves it.
qreal exitParameter(const QRectF &box, QPointF a, QPointF b)
{
    // Each axis along which the segment moves gives the fraction of d needed to reach the box side
    // it moves towards, and the smallest fraction wins. For a box spanning x 0 to 100, a = (50,
    // 50) and b = (250, 50), t = 50 / 200 = 0.25, so the exit is at (100, 50). t stays 1 when b
    // lies inside the box.
    const QPointF d = b - a;
    qreal t = 1.0;
    if (d.x() > 0)
        t = std::min(t, (box.right() - a.x()) / d.x());
    else if (d.x() < 0)
        t = std::min(t, (box.left() - a.x()) / d.x());
    if (d.y() > 0)
        t = std::min(t, (box.bottom() - a.y()) / d.y());
    else if (d.y() < 0)
        t = std::min(t, (box.top() - a.y()) / d.y());
    // Clamped at 0 for a start point outside the box.
    return std::max<qreal>(t, 0.0);
}

QPointF aimPoint(const QRectF &box, QPointF aim)
{
    // For example, aim (0, 0.65) lies on the left edge, 65 % of the way down.
    return {box.left() + aim.x() * box.width(), box.top() + aim.y() * box.height()};
}

void drawArrow(QPainter &p, const QLineF &line)
{
    // Skips zero-length lines, which arrowLine returns when an area name is unknown.
    if (line.length() < 1.0)
        return;
    p.drawLine(line);
    // between boxes that nearly touch the head shrinks, so a bit of shaft still shows
    const qreal head = std::min(kHeadLength, line.length() * 0.65);
    const qreal angle = line.angle(); // counter-clockwise, degrees
    for (qreal side : {kHeadAngle, -kHeadAngle}) {
        // Adding 180 degrees points the barb back along the shaft, and adding or subtracting 24
        // degrees splays the two barbs.
        QLineF barb = QLineF::fromPolar(head, angle + 180.0 + side);
        // Moves the barb to start at the line's end, so the head sits on the target box.
        barb.translate(line.p2());
        p.drawLine(barb);
    }
}

void drawCentredLines(QPainter &p, const QRectF &box, const QStringList &lines)
{
    const QFontMetricsF fm(p.font());
    const qreal lineHeight = fm.height();
    const qreal block = lineHeight * lines.size();
    // The text block is centred vertically. With two 16-pixel lines around centre y 100, the first
    // baseline is at 84 plus the ascent.
    qreal baseline = box.center().y() - block / 2.0 + fm.ascent();
    for (const QString &line : lines) {
        const qreal x = box.center().x() - fm.horizontalAdvance(line) / 2.0;
        p.drawText(QPointF(x, baseline), line);
        baseline += lineHeight;
    }
}

void drawGroup(QPainter &p, const Group &group)
{
    // Clears any white brush left by an earlier boxed title, so the frame is drawn unfilled.
    p.setBrush(Qt::NoBrush);
    p.drawRect(outline(group.frame));
    p.setFont(titleFont());
    const QRectF title = titleRect(group);
    if (group.boxedTitle) {
        p.setBrush(Qt::white);
        // The white fill hides the frame line running through the title.
        p.drawRect(title);
    }
    drawCentredLines(p, title, {QString::fromUtf8(group.title)});
}

} // namespace

QFont labelFont()
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"), QStringLiteral("serif")});
    // Bold titles use the same size, since titleFont starts from this font.
    font.setPixelSize(kTextPixels);
    return font;
}

QFont titleFont()
{
    QFont font = labelFont();
    font.setBold(true);
    return font;
}

QRectF titleRect(const Group &group)
{
    const QRectF frame = outline(group.frame);
    const QFontMetricsF fm(titleFont());
    // Rounded up so the title box never cuts the last glyph.
    const qreal width = std::ceil(fm.horizontalAdvance(QString::fromUtf8(group.title)));
    if (group.boxedTitle) {
        // straddles the frame's top edge
        constexpr qreal h = 19;
        // Centred on the outline's top line. The first group's outline top is 30.5, so its title
        // spans y 21 to 40 and starts at x 77.5.
        return QRectF(frame.left() + 8, frame.top() - h / 2.0, width + 10, h);
    }
    // Unboxed titles sit inside the frame, just below and right of its top-left corner.
    return QRectF(frame.left() + 4, frame.top() + 1, width + 2, std::ceil(fm.height()));
}

QRectF outline(const QRect &rect)
{
    // A 1-pixel pen centred on these edges fills exactly the edge pixels. For example, QRect(0, 0,
    // 10, 10) becomes 0.5 to 9.5.
    return QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
}

QLineF arrowLine(const Arrow &arrow)
{
    const ClickArea *from = findArea(QString::fromLatin1(arrow.from));
    const ClickArea *to = findArea(QString::fromLatin1(arrow.to));
    // An unknown name gives an empty line, which drawArrow skips.
    if (!from || !to)
        return {};
    const QRectF a = outline(boxRect(*from));
    const QRectF b = outline(boxRect(*to));
    const QPointF pa = aimPoint(a, arrow.fromAim);
    const QPointF pb = aimPoint(b, arrow.toAim);
    // t0 is where the segment from the source aim point leaves the source box. t1 is where the
    // reversed segment leaves the target box, measured from the source end.
    const qreal t0 = exitParameter(a, pa, pb);
    const qreal t1 = 1.0 - exitParameter(b, pb, pa);
    QLineF line(pa + (pb - pa) * t0, pa + (pb - pa) * t1);
    // Nearly upright or level lines go exactly upright or level on a pixel centre: crisp.
    if (std::abs(line.dx()) < 1.5) {
        // The floor plus 0.5 puts the line on the centre of the pixel column at the mean x of its
        // ends.
        const qreal x = std::floor((line.x1() + line.x2()) / 2.0) + 0.5;
        line.setLine(x, line.y1(), x, line.y2());
    } else if (std::abs(line.dy()) < 1.5) {
        const qreal y = std::floor((line.y1() + line.y2()) / 2.0) + 0.5;
        line.setLine(line.x1(), y, line.x2(), y);
    }
    return line;
}

void paint(QPainter &p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Fills only the 632 x 443 client size the layout is made for.
    p.fillRect(QRect(QPoint(0, 0), kClientSize), Qt::white);

    QPen pen(Qt::black, 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);

    for (const Group &group : groups())
        drawGroup(p, group);

    // Arrows use round caps and joins, so the shaft and the two barbs end rounded where they meet
    // at the tip.
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    for (const Arrow &arrow : arrows())
        drawArrow(p, arrowLine(arrow));

    // Back to flat caps and mitred joins, so box corners stay square.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setFont(labelFont());
    for (const ClickArea &area : clickAreas()) {
        const QRectF box = outline(boxRect(area));
        // Set for each box, since the white fill is what covers arrow ends lying under the box.
        p.setBrush(Qt::white);
        p.drawRect(box);
        drawCentredLines(p, box, labelLines(area));
    }
    p.restore();
}

} // namespace diagram
