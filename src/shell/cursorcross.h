#pragma once

#include "mapcontrol.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

// Where the cursor over another map window points on the ground: a small cross over this
// map, with a text beside it (this map's class there). An overlay over the kept image, so that
// showing or moving it repaints only the pixels it covers and draws no layer. Exports and
// print-outs leave it out.
class CursorCross : public mapcontrol::MapOverlay {
public:
    explicit CursorCross(mapcontrol::MapControl *map);
    ~CursorCross() override;
    CursorCross(const CursorCross &) = delete;
    CursorCross &operator=(const CursorCross &) = delete;

    // The cross at ground point `ground`, `label` beside it; none hides it.
    void show(const std::optional<QPointF> &ground, const QString &label = {});
    const std::optional<QPointF> &ground() const { return m_ground; }
    const QString &label() const { return m_label; }
    // The cross's centre in the map's pixels at its present extent.
    std::optional<QPointF> pixel() const;
    // What it covers in the map's pixels; empty while hidden.
    QRect area() const;

    void paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx) override;

private:
    QRectF labelBox(const QPointF &centre) const;

    QPointer<mapcontrol::MapControl> m_map;
    std::optional<QPointF> m_ground;
    QString m_label;
    QRect m_shown; // the area repainted for the last position
};
