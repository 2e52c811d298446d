#include "cursorcross.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kArm = 6;    // pixels from the centre to each arm's end
constexpr int kLabelPixels = 11;

QFont labelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(kLabelPixels);
    return f;
}
} // namespace

CursorCross::CursorCross(mapcontrol::MapControl *map) : m_map(map)
{
    map->addOverlay(this);
}

CursorCross::~CursorCross()
{
    if (m_map)
        m_map->removeOverlay(this);
}

std::optional<QPointF> CursorCross::pixel() const
{
    if (!m_ground || !m_map)
        return std::nullopt;
    return m_map->toPixel(m_ground->x(), m_ground->y());
}

QRectF CursorCross::labelBox(const QPointF &centre) const
{
    if (m_label.isEmpty() || !m_map)
        return {};
    const QFontMetricsF metrics(labelFont(m_map->font()));
    const QSizeF size(metrics.horizontalAdvance(m_label) + 6, metrics.height() + 2);
    // Below right of the cross; turned to the other side near the map's right or lower edge.
    QPointF at = centre + QPointF(kArm + 3, kArm + 1);
    if (at.x() + size.width() > m_map->width())
        at.setX(centre.x() - kArm - 3 - size.width());
    if (at.y() + size.height() > m_map->height())
        at.setY(centre.y() - kArm - 1 - size.height());
    return QRectF(at, size);
}

QRect CursorCross::area() const
{
    const std::optional<QPointF> c = pixel();
    if (!c)
        return {};
    const QRectF cross(*c - QPointF(kArm + 2, kArm + 2), QSizeF(2 * kArm + 4, 2 * kArm + 4));
    return cross.united(labelBox(*c)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void CursorCross::show(const std::optional<QPointF> &ground, const QString &label)
{
    if (ground == m_ground && label == m_label)
        return;
    m_ground = ground;
    m_label = label;
    if (!m_map)
        return;
    // Only where it was and where it is now: the map composes its kept image there.
    const QRect now = area();
    const QRect dirty = m_shown.united(now);
    m_shown = now;
    if (!dirty.isEmpty())
        m_map->update(dirty);
}

void CursorCross::paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx)
{
    if (!ctx.onScreen || !m_ground)
        return;
    const QPointF c = ctx.toPixel(m_ground->x(), m_ground->y());
    // Kept for the next move: a resize or zoom moved the cross with the map.
    m_shown = area();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPointF h(kArm, 0), v(0, kArm);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(c - h, c + h);
    painter.drawLine(c - v, c + v);
    painter.setPen(QPen(QColor(200, 0, 160), 1));
    painter.drawLine(c - h, c + h);
    painter.drawLine(c - v, c + v);
    const QRectF box = labelBox(c);
    if (box.isEmpty())
        return;
    painter.fillRect(box, QColor(255, 255, 255, 220));
    painter.setPen(QColor(40, 40, 40));
    painter.setFont(labelFont(m_map ? m_map->font() : painter.font()));
    painter.drawText(box, Qt::AlignCenter, m_label);
}
