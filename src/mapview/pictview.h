#pragma once

#include "featurequery.h"
#include "figureloader.h"
#include "mapnavigation.h"
#include "mdiform.h"
#include "orientationlayers.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Comparison;
class CursorCross;
class MapReading;
class OwnLayerMenu;
class QAction;
class QCheckBox;
class QHelpEvent;
class QListWidget;
class QScrollArea;
class QPrinter;
class QTabWidget;
class QToolBar;

namespace mapcontrol {
class ImageLayer;
class Layer;
class MapControl;
} // namespace mapcontrol
namespace ownmap {
struct OwnMap;
}

// A map window: one figure as the image layer under eight orientation layers, with its
// legend, title, info texts, tools, scale text and printing. The window builds and places
// its parts; the figure loader (figureloader.h), the orientation layers
// (orientationlayers.h), the navigation (mapnavigation.h), printing and export
// (mapoutput.h) and the tooltip (maptip.h) do the work.
class TPictView : public MdiForm {
    Q_OBJECT
public:
    // owner: the window that opened it; closing the owner closes this window too.
    TPictView(TWendmark *frame, QWidget *owner);
    ~TPictView() override;

    // Loads the figure of reference ref ("442", "001", ...) with its legend and info text.
    void ShowFigure(const QString &ref);
    // Shows a map of the user's own (ownmap.h) over the orientation layers instead of a
    // figure: caption, legend, info page and tooltip from the data.
    void ShowOwnMap(const ownmap::OwnMap &own);
    // While the file at `path` opens: the orientation layers, its name and a note that it is
    // loading; ShowOwnMap() follows.
    void showOwnMapLoading(const QString &path);
    // Adds the layers of a vector file above all others, each listed on "Orientierung" with
    // a check box.
    void addOwnVectors(const ownmap::OwnMap &own);
    // Vector files dropped here are added as layers; rasters open in windows of their own.
    void dropFiles(const QStringList &paths);
    QListWidget *ownLayerList() const { return m_ownLayers; }
    // The context menu of an own layer's entry on "Orientierung" (row of ownLayerList()).
    void fillOwnLayerMenu(class QMenu &menu, int row);
    // Reads the file of the own layer in `row` again in a text encoding as GDAL names it
    // ("CP1252", ...); its layers keep their place and style. False with a message on failure.
    bool setOwnLayerEncoding(int row, const QString &encoding);
    // Gives the file of the own layer in `row`, which has no coordinate system of its own, the
    // system EPSG `epsg`; read again in it. False with a message on failure.
    bool setOwnLayerCrs(int row, int epsg);
    // The list's context menu and keys; null until the list is there.
    OwnLayerMenu *ownLayerMenu() const { return m_layerMenu; }
    // "Kartendienst hinzufügen..." on the page "Orientierung": a layer of a map service, above or
    // below the figure as the user chooses.
    void addServiceClick();
    // Adds the layer of a service description (services.h): it opens off the user-interface
    // thread and is then drawn above or below the figure, listed on "Orientierung", and its
    // legend graphic shown on "Legende". A message when it cannot be opened.
    void addServiceLayer(const QString &descriptionPath, bool below);
    // Whether the own layer in `row` is a service's and drawn below the figure; moving it.
    bool serviceLayerBelow(int row) const;
    void setServiceLayerBelow(int row, bool below);
    // The legend graphics' part of the page "Legende"; null while no service layer is shown.
    QWidget *serviceLegends() const { return m_serviceLegends; }

    // The line over the map naming layers read over the network that cannot be reached at
    // the moment; empty while there are none.
    QString unreachableLine() const;
    // "Objekt abfragen" on the layers of the user's own.
    FeatureQuery *featureQuery() const { return m_query; }
    // "Vergleichen mit...": this figure beside another one.
    Comparison *comparison() const { return m_comparison; }

    mapcontrol::MapControl *map() const { return m_map; }
    // The page "Flächen", classes picked out, measuring and finding places.
    MapReading *reading() const { return m_reading; }

    // Tools and buttons of the tool bar.
    using Tool = MapTool;
    void setTool(Tool tool);
    Tool tool() const;
    void fExtClick();
    void putBtnClick();
    void getBtnClick();
    void PrintBtnClick();
    // Prints the two jobs on printer without asking (the print dialog's work is done).
    void printOn(QPrinter &printer);

    // Orientation layers and the boxes that switch them.
    void DrawWald();
    void DrawSifl();
    void DrawGren();
    void DrawFlue();
    void DrawStra();
    void DrawOrte();
    QCheckBox *orientationBox(OrientationLayers::Box which) const;

    // The pages beside the map.
    enum class Page { Legend, Orientation, Info, Areas };
    void showPage(Page page);

    // What the window shows of its figure.
    int legendCount() const;
    LegendItem legendItem(int i) const; // i from 0 to 11
    QString titleText() const;
    QString infoText() const;
    QString descriptionText() const;
    // The figure's CD reference and its number in the book, on the page "Info".
    QString figureNumbersText() const;
    class QTextEdit *descriptionBox() const; // where the description is laid out
    QString scaleText() const; // "M = 1 : ..."

    // Where the parts lie in the window (its client area).
    struct Arrangement {
        QRect toolBar;
        Qt::Orientation toolBarOrientation;
        QRect map;
        QRect title;
        QRect pages;
    };
    Arrangement arrangement() const;

    // The map tooltip at map point (x, y): Gauss-Krüger coordinates in whole metres and the
    // legend class of the figure's cell there (rich text).
    QString mapTipText(double x, double y) const;
    // Saves the map at its current extent as PNG: width 0 takes the window's size (in device
    // pixels), otherwise the image is that many pixels wide. Errors go to the error box.
    bool saveMapImage(const QString &path, int width = 0);
    void saveMapImageClick(); // asks for the size and the file, then saves

    // Takes over the frame's shared extent when "synchron" is on.
    void sharedExtentChanged(const mapcontrol::MapRect &extent) override;
    // Marks where the cursor over another map window points, with this map's class there.
    void sharedCursorChanged(const std::optional<QPointF> &ground) override;
    // "Vergleichen mit..." where the window shows legend classes, "Vergleich beenden" while it
    // compares.
    bool offers(Command command) const override;
    void run(Command command) override;
    // The mark of another window's cursor.
    const CursorCross &cursorCross() const { return *m_cross; }
    // The name of this map's legend class at map point (x, y); empty where there is none or
    // the value would have to be read over the network.
    QString classAt(double x, double y) const;
    // Minimised: the figure's number and its title up to the first comma ("CD.5.3.1
    // N-Saldo"), so that icons side by side are told apart.
    QString iconCaption() const override;

protected:
    void FormActivate() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(class QDragEnterEvent *event) override;
    void dropEvent(class QDropEvent *event) override;
    // Tooltip and context menu of the map.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void FormCreate();
    void updmstab();
    void FormResize();

    bool m_layoutQueued = false;
    QToolBar *m_toolBar = nullptr;
    QAction *m_printBtn = nullptr;
    QAction *m_zoomInBtn = nullptr;
    QAction *m_zoomOutBtn = nullptr;
    QAction *m_panBtn = nullptr;
    QAction *m_fullBtn = nullptr;
    QAction *m_putBtn = nullptr;
    QAction *m_getBtn = nullptr;
    mapcontrol::MapControl *m_map = nullptr;
    QTabWidget *m_pages = nullptr;
    std::unique_ptr<MapNavigation> m_navigation;
    std::unique_ptr<FigureLoader> m_figure;
    OrientationLayers *m_orientation = nullptr; // a child of its page
    MapReading *m_reading = nullptr;            // a child of the window, made after the map
    FeatureQuery *m_query = nullptr;            // a child of the window
    Comparison *m_comparison = nullptr;         // a child of the window
    std::unique_ptr<CursorCross> m_cross;       // over m_map
    class QLabel *m_unreachable = nullptr;      // over the map's foot, while a layer is unreachable
    void updateUnreachableLine();
    std::vector<FeatureQuery::Entry> ownQueryLayers() const; // the own layers, top first

    QString ownTipText(double x, double y) const;           // the cell's value and class, for mapTipText
    QString ownValueTip(const std::vector<double> &values) const; // a cell's values and class
    // For a raster that waits for the network: the tip says the value is being read and
    // shows it once read, if the mouse still rests there. False for other maps.
    bool showOwnTipWhenRead(const QHelpEvent &help, double x, double y);
    quint64 m_tipRead = 0;                 // the tip read last asked for
    std::unique_ptr<ownmap::OwnMap> m_own; // a map of the user's own; null for figures
    QListWidget *m_ownLayers = nullptr;    // vector layers of the user's own, on "Orientierung"
    QScrollArea *m_ownScroll = nullptr;    // the page "Orientierung" once it lists them
    OwnLayerMenu *m_layerMenu = nullptr;   // a child of the list
    void placeOwnLayerList();              // after the window's size changed
    void showOwnDescription();             // legend, title and "Info" of m_own
    bool reloadOwnLayers(const QString &path); // the file's layers read again, in place
    std::vector<std::shared_ptr<mapcontrol::Layer>> m_ownVectorLayers; // in the list's order
    void ensureOwnLayerList();             // the list on "Orientierung", made once
    // Map services' layers (in servicelayers.cpp): where they go, their legends and the tip.
    void placeServiceLayer(const std::shared_ptr<mapcontrol::Layer> &layer, bool below);
    std::vector<std::shared_ptr<mapcontrol::ImageLayer>> serviceLayers() const; // top first
    void showServiceLegends();
    bool showServiceTip(const QHelpEvent &help, double x, double y); // false: no layer to ask
    class QPushButton *m_addService = nullptr; // on "Orientierung"
    QWidget *m_serviceLegends = nullptr;       // on "Legende"
    QScrollArea *m_legendScroll = nullptr;     // the page "Legende" once it shows them
    quint64 m_serviceTip = 0;                  // the service tip asked for last
    quint64 m_legendsShown = 0;                // the legends asked for last
};
