#pragma once

#include <QObject>
#include <array>

class QCheckBox;
class QWidget;
class TWendmark;

namespace mapcontrol {
class MapControl;
}

// The eight orientation layers of a map window (forest, settlement, boundary, roads, rivers,
// the region's outline, place names at two scales) and the page "Orientierung" whose boxes
// switch them. The boxes can be stored in the frame and recalled in any map window.
class OrientationLayers : public QObject {
    Q_OBJECT
public:
    enum Box { Boundary, PlaceNames, Roads, Rivers, Settlement, Forest };

    // Fills page with the boxes; the layers are added by addLayers().
    OrientationLayers(mapcontrol::MapControl *map, TWendmark *frame, QWidget *page);

    // Adds the layers to the map, each on top of the ones before, only the boundary shown.
    void addLayers();
    QCheckBox *box(Box which) const { return m_boxes[size_t(which)]; }

    // Each layer follows its box.
    void drawForest();
    void drawSettlement();
    void drawBoundary();
    void drawRivers();
    void drawRoads();
    // Place names: the coarse layer above half the boundary's width, the dense one below.
    void drawPlaceNames();

    // "Orientierung merken" and "Orientierung zurückholen".
    void store();
    void recall();

private:
    mapcontrol::MapControl *m_map;
    TWendmark *m_frame;
    std::array<QCheckBox *, 6> m_boxes{};
};
