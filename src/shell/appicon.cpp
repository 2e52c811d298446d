/*
 * Draws the program's pictures in code rather than loading them. pelarixIcon renders the
 * map-and-book drawing once at six fixed sizes. paintedIcon wraps any picture function in an icon
 * engine that draws it only when Qt asks for a size. PaintedPicture calls such a function over its
 * whole widget rectangle.
 */
#include "appicon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace {

// Icon engine that holds a copy of a picture function and calls it afresh on every paint or pixmap
// request, so no raster is kept here.
class PaintedIconEngine : public QIconEngine {
public:
    explicit PaintedIconEngine(PictureFn fn) : m_fn(std::move(fn)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A disabled icon is the same drawing at 40 percent opacity; save and restore keep the
        // opacity and antialiasing out of the caller's painter.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_fn(*painter, QRectF(rect));
        painter->restore();
    }

    // QIcon asks for device pixels here; the pixel ratio is set on the result by QIcon.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // Each QIcon copy that detaches gets its own engine with the same function.
    QIconEngine *clone() const override { return new PaintedIconEngine(m_fn); }
    QString key() const override { return QStringLiteral("PelarixPainted"); }

private:
    PictureFn m_fn;
};

} // namespace

void drawPelarixIcon(QPainter &p, const QRectF &rect)
{
    // Drawn in a 64 x 64 unit square; lines never get thinner than one device pixel.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    // Scale from the 64-unit design square to the rect's shorter side, so the drawing keeps its
    // aspect and sits at the top left; e.g. a 32 x 48 rect gives s = 0.5.
    const qreal s = std::min(rect.width(), rect.height()) / 64.0;
    p.scale(s, s);
    // One device pixel in design units: at s = 0.25 (a 16 px icon) hair is 4 units, so the
    // 1.6-unit sheet border is widened to 4.
    const qreal hair = 1.0 / s;
    auto pen = [hair](const QColor &c, qreal w) {
        QPen pn(c, std::max(w, hair));
        pn.setJoinStyle(Qt::RoundJoin);
        pn.setCapStyle(Qt::RoundCap);
        return pn;
    };

    // The map sheet, slightly turned so that it reads as paper.
    p.save();
    // Rotating about (28, 28), close to the sheet's centre, turns the sheet in place instead of
    // swinging it about the origin.
    p.translate(28, 28);
    p.rotate(-6);
    p.translate(-28, -28);
    const QRectF sheet(5, 5, 44, 46);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(sheet.translated(1.5, 1.5), 3, 3);
    p.setBrush(QColor(246, 241, 220));
    p.setPen(pen(QColor(90, 90, 30), 1.6));
    p.drawRoundedRect(sheet, 3, 3);

    p.save();
    QPainterPath clip;
    clip.addRoundedRect(sheet.adjusted(1, 1, -1, -1), 2.5, 2.5);
    // Fields, grid and river are clipped to a rect one unit inside the sheet, so they never paint
    // over its border.
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(168, 200, 120));
    p.drawPolygon(QPolygonF({{5, 5}, {30, 5}, {24, 22}, {5, 27}}));
    p.setBrush(QColor(63, 127, 63));
    p.drawPolygon(QPolygonF({{34, 5}, {49, 5}, {49, 20}, {38, 17}}));
    p.setBrush(QColor(214, 200, 120));
    p.drawPolygon(QPolygonF({{5, 33}, {18, 30}, {22, 51}, {5, 51}}));
    // Grid lines only where the shorter side is at least 32 px (s >= 0.5); smaller icons skip
    // them.
    if (s >= 0.5) {
        p.setPen(pen(QColor(120, 120, 80, 90), 0.6));
        for (qreal x = 16; x < 49; x += 11)
            p.drawLine(QPointF(x, 5), QPointF(x, 51));
        for (qreal y = 16; y < 51; y += 11)
            p.drawLine(QPointF(5, y), QPointF(49, y));
    }
    QPainterPath river(QPointF(14, 3));
    river.cubicTo(QPointF(30, 16), QPointF(6, 28), QPointF(24, 38));
    river.cubicTo(QPointF(34, 44), QPointF(44, 40), QPointF(52, 48));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(47, 111, 208), 3.2));
    p.drawPath(river);
    p.restore();
    p.restore();

    // The book: olive cover in front of the edge of its pages.
    const QRectF cover(30, 31, 26, 25);
    const QRectF pages = cover.translated(3, 3);
    p.setPen(pen(QColor(120, 115, 90), 1.0));
    p.setBrush(QColor(238, 233, 210));
    p.drawRoundedRect(pages, 1.5, 1.5);
    p.setPen(pen(QColor(80, 80, 0), 1.6));
    p.setBrush(QColor(128, 128, 0));
    p.drawRoundedRect(cover, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 0));
    p.drawRect(QRectF(cover.left() + 0.8, cover.top() + 0.8, 4, cover.height() - 1.6));
    p.setBrush(QColor(240, 232, 180));
    // The title bar keeps a height of at least two device pixels, and the thinner second line is
    // dropped below 32 px, mirroring the grid rule.
    p.drawRect(QRectF(38, 37, 13, std::max(2.4, 2 * hair)));
    if (s >= 0.5)
        p.drawRect(QRectF(38, 42.5, 9, 1.4));
    p.restore();
}

QIcon pelarixIcon()
{
    QIcon icon;
    // Each size is drawn separately, so each follows its own hair width and skipped details; QIcon
    // chooses among these pixmaps by requested size.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        drawPelarixIcon(p, QRectF(0, 0, size, size));
        // Painting is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon paintedIcon(PictureFn fn)
{
    return QIcon(new PaintedIconEngine(std::move(fn)));
}

PaintedPicture::PaintedPicture(PictureFn fn, QWidget *parent) : QWidget(parent), m_fn(std::move(fn)) {}

void PaintedPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The full widget rect is passed, so how a non-square widget is filled depends on the function
    // itself.
    m_fn(p, QRectF(rect()));
}
