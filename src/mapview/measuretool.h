#pragma once

#include "mapcontrol.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVector>

// Measures a distance or an area on a map, in its map units (Gauss-Krüger metres).
//
// While a measurement runs, left clicks on the map set points (and reach no map tool), a
// double click or Enter ends it, Backspace takes the last point back and Esc cancels it. The
// line or polygon is drawn over the map with its length or area beside the cursor; an ended
// measurement stays, following zoom and pan, until a new one starts or clear() is called.
// Other buttons, the wheel and keys other than those pass on to the map.
class MeasureTool : public QObject, public mapcontrol::MapOverlay {
    Q_OBJECT
public:
    enum class Mode { Distance, Area };

    // parent should not be the map: its children go while it is half destroyed.
    explicit MeasureTool(mapcontrol::MapControl *map, QObject *parent = nullptr);
    ~MeasureTool() override;

    void start(Mode mode); // a new measurement; the one before goes
    void addPoint(const QPointF &mapPoint);
    void removeLastPoint();
    void finish(); // ends it; it stays on the map
    void cancel(); // ends it and removes it
    void clear() { cancel(); }

    bool isRunning() const { return m_running; }
    bool hasMeasurement() const { return m_running || !m_points.isEmpty(); }
    Mode mode() const { return m_mode; }
    const QVector<QPointF> &points() const { return m_points; }

    // Length along the points in map units (for an area the closed ring's perimeter), and
    // the polygon's area in square map units; while running, with the cursor's point.
    double length() const;
    double area() const;
    // What is written beside the cursor: "Strecke 7,00 km" or "Fläche 6,00 km² (600 ha)"
    // with "Umfang 12,00 km" on a second line.
    QString text() const;

    static QString formatLength(double metres);
    static QString formatArea(double squareMetres);

    void paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx) override;
    // Where the figure was last written, in the pixels of that drawing; empty if it was not.
    QRectF textBox() const { return m_box; }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QPointF> withCursor() const;
    void setCursorPoint(const QPointF &mapPoint, bool inside);

    QPointer<mapcontrol::MapControl> m_map;
    QObject *m_watched; // the map as the event filter sees it, compared, never called
    Mode m_mode = Mode::Distance;
    QVector<QPointF> m_points;
    bool m_running = false;
    QPointF m_cursor;
    bool m_cursorInside = false;
    bool m_swallowRelease = false;
    bool m_tracking = false; // the map's mouse tracking before the measurement
    QRectF m_box;
};
