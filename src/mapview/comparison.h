#pragma once

#include "changematrix.h"
#include "mapcontrol.h"

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class MapReading;
class QButtonGroup;
class QListWidget;
class QMenu;
class QShortcut;
class QTabWidget;
class QTableWidget;
class QTemporaryDir;

namespace mapcontrol {
class ImageLayer;
}

// A figure as a comparison takes it: its raster, name and legend classes.
struct ComparedFigure {
    QString ref;  // "526"; empty for a raster of the user's own
    QString name; // the caption: "Abb. CD.5.2.6 Bodenabtrag …"
    QString path;
    bool own = false;
    std::vector<QString> texts;
    std::vector<QColor> colours;
    std::function<int(double)> classOf; // a cell value's legend class, -1 for none

    // A figure of the book by reference, its legend and caption from its files; an error text
    // when it cannot be compared (no raster, no legend).
    static ComparedFigure book(const QString &ref, QString *error);
    // What a map window shows: its image layer and legend classes under `caption`.
    static ComparedFigure shown(const MapReading &reading, const QString &caption);
};

// The book's figures a comparison with figure `ref` offers, the closest first: the figures
// the book itself sets beside it, then those with the same legend classes, then every other
// figure with a legend. Each entry: reference and caption.
QList<QPair<QString, QString>> comparisonCandidates(const QString &ref);

// "Vergleichen mit...": a map window's figure A compared with a figure B. The map shows
// either B right of a divider that the mouse or Ctrl+Left/Right moves (swipe), or where and
// how the classes changed (change map); the page "Vergleich" holds the cross-table of the
// classes in hectares for the whole figure and the extent shown. Esc or "Vergleich beenden"
// returns to the figure.
class Comparison : public QObject, public mapcontrol::MapOverlay {
    Q_OBJECT
public:
    // figureA: what the window shows now (worked out when a comparison starts). legendPage:
    // the page "Legende" among `pages`, which lists B's classes too where they differ from A's.
    Comparison(mapcontrol::MapControl *map, QTabWidget *pages, QWidget *legendPage, MapReading *reading,
               QWidget *window, std::function<ComparedFigure()> figureA);
    ~Comparison() override;

    // Starts comparing with B; false, with a message naming both, when they cannot be compared.
    bool compareWith(const ComparedFigure &b);
    bool compareWith(const QString &ref);
    // Asks for the figure (dialog through dialogs::run), then compares.
    void chooseAndCompare();
    void end();
    bool isActive() const { return m_active; }

    enum class View { Swipe, Changes };
    void setView(View view);
    View view() const { return m_view; }
    // Where the divider stands, as a share of the map's width (0..1).
    double divider() const { return m_divider; }
    void setDivider(double share);

    const changematrix::Matrix &wholeMatrix() const { return m_whole; }
    const changematrix::Matrix &extentMatrix() const { return m_extent; }
    const changematrix::ChangeMap &changes() const { return m_changes; }
    // A click on a cell of the table: the map shows where A's class `row` became B's class
    // `col` (the sums: any class), everything else grey; the same cell again, or a view
    // chosen, shows the whole comparison again.
    void pickCell(int row, int col);
    bool ordered() const { return m_ordered; }
    // Which of the two the table shows: the whole figure or the extent on screen.
    void setTableShowsExtent(bool extent);
    // Tab-separated, as Ctrl+C copies it.
    QString tableText() const;
    void copy();
    bool saveCsv(const QString &path);
    void saveCsvClick(); // asks for the file through dialogs::run

    QWidget *page() const { return m_page; }
    QTableWidget *table() const { return m_table; }
    QLabel *noteLabel() const { return m_note; }
    QListWidget *changeLegend() const { return m_legend; }
    // B's classes on the page "Legende" that A's legend does not have (text and colour);
    // null when there are none or no comparison runs.
    QLabel *legendOfB() const { return m_legendB.data(); }

    void addMenuActions(QMenu &menu);
    void paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPage();
    void fillTable();
    void updateExtent();
    void showChangeLayer();
    mapcontrol::LayerPtr changeLayer(const changematrix::ChangeMap &changes);
    void fillLegend(const changematrix::ChangeMap &changes);
    void removeLayers();
    void showLegendOfB();
    void hideLegendOfB();
    void placeAboveFigure(const mapcontrol::LayerPtr &layer);
    mapcontrol::ImageLayer *figureLayer() const;

    mapcontrol::MapControl *m_map;
    QPointer<mapcontrol::MapControl> m_mapAlive;
    QTabWidget *m_pages;
    QPointer<QWidget> m_legendPage;
    QPointer<class QScrollArea> m_legendArea; // holds m_legendPage while B's classes are listed
    QPointer<QLabel> m_legendB;               // on m_legendPage, below A's legend
    MapReading *m_reading;
    QWidget *m_window;
    std::function<ComparedFigure()> m_figureA;

    bool m_active = false;
    View m_view = View::Swipe;
    double m_divider = 0.5;
    bool m_dragging = false;
    bool m_gripCursor = false; // the map shows the divider's cursor in place of m_cursorBefore
    QCursor m_cursorBefore;
    bool m_tableExtent = false;
    bool m_ordered = false;
    ComparedFigure m_a, m_b;
    changematrix::ClassGrid m_gridA, m_gridB;
    std::vector<int> m_same;
    changematrix::Matrix m_whole, m_extent;
    mapcontrol::MapRect m_extentCounted;
    changematrix::ChangeMap m_changes;
    mapcontrol::LayerPtr m_swipeLayer, m_changeLayer, m_pickLayer;
    QPoint m_pickedCell{-1, -1};
    std::unique_ptr<QTemporaryDir> m_files;
    int m_changeFiles = 0;

    QWidget *m_page = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_share = nullptr;
    QTableWidget *m_table = nullptr;
    QListWidget *m_legend = nullptr;
    QButtonGroup *m_viewButtons = nullptr;
    QButtonGroup *m_columnButtons = nullptr;
    QShortcut *m_copy = nullptr;
};
