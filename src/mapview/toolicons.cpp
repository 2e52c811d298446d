/*
 * Draws the toolbar's icons as vector paintings on a 16 x 16 grid instead of loading images.
 * icon() wraps a Kind in a DrawnIconEngine, which scales that grid onto whatever rectangle Qt asks
 * for, so each size is painted afresh rather than resampled. A disabled icon is the same drawing
 * at 40 % opacity. Two helpers hold the shapes that several kinds share: the magnifier and the
 * stack of sheets.
 */
#include "toolicons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace toolicons {
namespace {

// Lens centred at (6.5, 6.5) with radius 4.6, and a round-capped handle from (10, 10) to (14.2,
// 14.2). The lens colour is a parameter so that FullExtent can draw it translucent over its map.
void drawMagnifier(QPainter &p, QColor lens)
{
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.setBrush(lens);
    p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
    p.setPen(QPen(QColor(90, 60, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.0, 10.0), QPointF(14.2, 14.2));
}

// Three sheets, each offset 2 grid units right and down from the one before. They are drawn back
// (i = 2) to front (i = 0) so the front sheet covers the others. The back sheets are lighter: 145
// % for i = 2 and 130 % for i = 1. The white lines at y 4.5, 6.7 and 8.9 fall inside the front
// sheet's rectangle.
void drawSheets(QPainter &p, QColor fill)
{
    p.setPen(QPen(fill.darker(170), 0.9));
    for (int i = 2; i >= 0; --i) {
        const double o = i * 2.0;
        p.setBrush(i == 0 ? fill : fill.lighter(115 + 15 * i));
        p.drawRect(QRectF(2.5 + o, 1.5 + o, 8.5, 10.0));
    }
    p.setPen(QPen(Qt::white, 0.8));
    for (int k = 0; k < 3; ++k)
        p.drawLine(QPointF(4.0, 4.5 + 2.2 * k), QPointF(9.5, 4.5 + 2.2 * k));
}

// Draws on a 16 x 16 design grid.
void paint(QPainter &p, Kind kind)
{
    // Most coordinates are fractional, so without antialiasing the strokes would snap to whole
    // pixels at small sizes.
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::Globe: {
        p.setPen(QPen(QColor(0, 60, 140), 1.0));
        p.setBrush(QColor(110, 170, 230));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setBrush(QColor(60, 150, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(6, 6.5), 2.8, 2.0);
        p.drawEllipse(QPointF(10, 10.5), 2.4, 1.8);
        break;
    }
    case Kind::Hand: {
        QPainterPath hand;
        hand.moveTo(4.5, 9.5);
        hand.lineTo(3.0, 7.5);
        hand.quadTo(2.3, 6.2, 3.6, 6.2);
        hand.lineTo(5.6, 8.0);
        hand.lineTo(5.6, 2.8);
        hand.quadTo(6.4, 1.6, 7.2, 2.8);
        hand.lineTo(7.2, 7.0);
        hand.lineTo(7.4, 1.8);
        hand.quadTo(8.2, 0.8, 9.0, 1.8);
        hand.lineTo(9.0, 7.0);
        hand.lineTo(9.3, 2.5);
        hand.quadTo(10.1, 1.5, 10.9, 2.5);
        hand.lineTo(10.9, 7.4);
        hand.lineTo(11.3, 4.2);
        hand.quadTo(12.1, 3.3, 12.8, 4.2);
        hand.lineTo(12.8, 10.0);
        hand.quadTo(12.6, 14.5, 8.5, 14.6);
        hand.quadTo(5.6, 14.5, 4.5, 9.5);
        p.setPen(QPen(QColor(60, 40, 20), 0.9));
        p.setBrush(QColor(250, 220, 180));
        p.drawPath(hand);
        break;
    }
    case Kind::Printer: {
        p.setPen(QPen(QColor(50, 50, 50), 0.9));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7.0, 5.0));
        p.setBrush(QColor(170, 170, 175));
        p.drawRoundedRect(QRectF(1.5, 6.0, 13.0, 6.0), 1.2, 1.2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.0, 7.0, 4.5));
        p.setPen(QPen(QColor(80, 80, 80), 0.7));
        p.drawLine(QPointF(5.8, 11.7), QPointF(10.2, 11.7));
        p.drawLine(QPointF(5.8, 13.1), QPointF(9.0, 13.1));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 180, 60));
        p.drawEllipse(QPointF(12.6, 7.8), 0.8, 0.8);
        break;
    }
    // Both kinds share the horizontal bar; only ZoomIn adds the vertical one that makes it a plus.
    case Kind::ZoomIn:
    case Kind::ZoomOut: {
        drawMagnifier(p, QColor(225, 240, 255));
        p.setPen(QPen(QColor(20, 20, 20), 1.4));
        p.drawLine(QPointF(4.3, 6.5), QPointF(8.7, 6.5));
        if (kind == Kind::ZoomIn)
            p.drawLine(QPointF(6.5, 4.3), QPointF(6.5, 8.7));
        break;
    }
    case Kind::FullExtent: {
        p.setPen(QPen(QColor(20, 90, 20), 0.9));
        p.setBrush(QColor(120, 200, 110));
        p.drawRect(QRectF(1.5, 2.5, 11.0, 9.5));
        p.setPen(QPen(QColor(30, 110, 200), 1.0));
        p.drawLine(QPointF(2.5, 9.0), QPointF(6.0, 6.0));
        p.drawLine(QPointF(6.0, 6.0), QPointF(11.5, 5.0));
        // The painter is shrunk and shifted but not restored here; the engine's save()/restore()
        // around paint() undoes it. For example, the lens centre lands at 6.5 × 0.8 + 3 = 8.2, and
        // the handle ends at 14.2 × 0.8 + 3 ≈ 14.4, still inside the grid.
        p.translate(3.0, 3.0);
        p.scale(0.8, 0.8);
        drawMagnifier(p, QColor(255, 255, 255, 200));
        break;
    }
    case Kind::StoreLayers:
        drawSheets(p, QColor(40, 80, 200));
        break;
    case Kind::RecallLayers:
        drawSheets(p, QColor(30, 150, 50));
        break;
    }
}

class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(Kind kind) : m_kind(kind) {}
    // save() and restore() leave the caller's painter as it was. The scale maps the 16-unit grid
    // onto the rectangle: a 32 x 32 rectangle gives a factor of 2 on each axis, and a non-square
    // one stretches the drawing.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        // Only Disabled changes the look; Active and Selected are drawn like Normal.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        toolicons::paint(*painter, m_kind);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A QPixmap starts with undefined content, so it is filled transparent first, leaving only
        // the drawing opaque.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // The kind is the engine's whole state, so a copy needs nothing more.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_kind); }

private:
    Kind m_kind;
};

} // namespace

// The QIcon takes ownership of the engine and deletes it with the icon.
QIcon icon(Kind kind)
{
    return QIcon(new DrawnIconEngine(kind));
}

} // namespace toolicons
