#pragma once

#include "maprect.h"

#include <QObject>
#include <QPointF>

class QAction;
class QActionGroup;
class QKeyEvent;
class QWheelEvent;
class TWendmark;

namespace mapcontrol {
class MapControl;
} // namespace mapcontrol

// The tools of a map window.
enum class MapTool { None, ZoomIn, ZoomOut, Pan };

// Moving about a map window's map: the zoom and pan tools, wheel and keys, the whole region,
// and the extent shared with the other map windows through the frame (every change made here
// is reported to it).
class MapNavigation : public QObject {
    Q_OBJECT
public:
    // zoomIn, zoomOut, pan: the tool bar's checkable tool actions.
    MapNavigation(mapcontrol::MapControl *map, TWendmark *frame, QAction *zoomIn, QAction *zoomOut,
                  QAction *pan, QObject *parent = nullptr);

    void setTool(MapTool tool);
    MapTool tool() const;

    // The boundary layer's extent (the whole region), reported to the frame; in a window of
    // the user's own data, the region and all of the data, with a margin.
    void showWhole();
    // The extent of the user's own data the window shows (map units); zooming out and
    // showWhole() reach all of it.
    void setDataExtent(const mapcontrol::MapRect &data) { m_data = data; }
    mapcontrol::MapRect dataExtent() const { return m_data; }
    mapcontrol::MapRect wholeArea() const;
    // Takes over the extent shared by the frame when "synchron" is on; redraws only on a change.
    void takeSharedExtent(const mapcontrol::MapRect &shared);

protected:
    // Wheel and keys of the map.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mouseDown();
    void mouseUp(int x, int y);
    void rectangleTracked(const mapcontrol::MapRect &r);
    void reportExtent();
    // Grows (factor > 1) or shrinks the extent so that map point p stays at control pixel
    // at; a grown extent larger than the boundary layer's snaps to it.
    void zoomAbout(double factor, const QPointF &p, const QPointF &at);
    void panByFraction(double fx, double fy);
    bool keyPress(QKeyEvent *event);
    void wheel(QWheelEvent *event);

    mapcontrol::MapControl *m_map;
    TWendmark *m_frame;
    QAction *m_zoomIn;
    QAction *m_zoomOut;
    QAction *m_pan;
    QActionGroup *m_tools;
    int m_wheelDelta = 0; // wheel units not yet taken as a step
    mapcontrol::MapRect m_data; // own data shown; empty for figures
};
