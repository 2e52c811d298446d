#pragma once

#include "classareas.h"
#include "classpick.h"
#include "measuretool.h"
#include "placesearch.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class FigureLoader;
class QMenu;
class QScrollArea;
class QTabWidget;
class TWendmark;

namespace mapcontrol {
class ImageLayer;
}

// What a map window offers for reading its figure quantitatively: the page "Flächen" with
// the legend classes' areas, classes picked out on the map (clicks on "Legende" or
// "Flächen", Esc), distances and areas measured, and places found by name. It sits beside
// the window's own controls and follows its map and legend; the window gives it the
// context menu and nothing else.
class MapReading : public QObject {
    Q_OBJECT
public:
    // Adds the page "Flächen" to pages and follows map and the legend of figure; Esc and
    // Ctrl+F work anywhere in window.
    MapReading(mapcontrol::MapControl *map, QTabWidget *pages, FigureLoader *figure, TWendmark *frame,
               QWidget *window);
    ~MapReading() override;

    QWidget *page() const { return m_page; }
    ClassAreaView *areaView() const { return m_view; }
    MeasureTool *measureTool() const { return m_measure; }
    PlaceMark *placeMark() const { return m_mark; }

    // The legend classes as the window shows them: item i of a figure is raster value i + 1;
    // a map of the user's own has its classes' values.
    std::vector<LegendClass> legendClasses() const;
    mapcontrol::ImageLayer *imageLayer() const;

    // Class areas of the whole figure and of the map's extent, worked out now.
    void updateAreas();

    // A click on a legend class (by its first raster value), with Ctrl to add or remove one.
    void pickClass(int value, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clearPick();
    QList<int> picked() const { return m_pick.values(); }

    void startMeasure(MeasureTool::Mode mode);

    // Centres the map on the place named (tolerant spelling) at a scale that shows detailed
    // place names, marks it and reports the extent; false and a message when no place has
    // that name.
    bool findPlace(const QString &name);
    void findPlaceClick(); // asks for the name
    const PlaceIndex &places();

    // The entries of the map's context menu.
    void addMenuActions(QMenu &menu);
    // Esc: ends a running measurement, else shows all classes again. True when it did something.
    bool escape();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPick();
    void areasStale();

    mapcontrol::MapControl *m_map;
    QTabWidget *m_pages;
    FigureLoader *m_figure;
    TWendmark *m_frame;
    QWidget *m_window;
    QWidget *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    ClassAreaView *m_view = nullptr;
    MeasureTool *m_measure = nullptr;
    PlaceMark *m_mark = nullptr;
    ClassPick m_pick;
    std::optional<PlaceIndex> m_places;
    int m_legendShown = -1; // legend items the page was last made for
    bool m_areasStale = true;
    bool m_recountQueued = false;      // a count after the extent changed is on its way
    mapcontrol::MapRect m_areasExtent; // the extent the page shows
    quint64 m_areasCount = 0;          // the count off the thread asked for last
    void countInBackground(const mapcontrol::MapRect &extent, double pixel);
};
