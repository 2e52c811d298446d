#pragma once

#include "mdiform.h"

#include <QPointF>
#include <QString>
#include <array>

class QActionGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QTabWidget;
class QTextEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QAction;

namespace mapcontrol {
class MapControl;
struct MapRect;
} // namespace mapcontrol

// A map window: one figure as the image layer under eight orientation layers, with its
// legend, title, info texts, tools, scale text and printing.
class TPictView : public MdiForm {
    Q_OBJECT
public:
    // owner: the window that opened it; closing the owner closes this window too.
    TPictView(TWendmark *frame, QWidget *owner);
    ~TPictView() override;

    // Loads the figure of reference ref ("442", "001", ...) with its legend and info text.
    void ShowFigure(const QString &ref);

    mapcontrol::MapControl *map() const { return Map; }

    // Tools and buttons of the tool bar.
    enum class Tool { None, ZoomIn, ZoomOut, Pan };
    void setTool(Tool tool);
    Tool tool() const;
    void fExtClick();
    void putBtnClick();
    void getBtnClick();
    void PrintBtnClick();
    // Prints the two jobs on printer without asking (the print dialog's work is done).
    void printOn(class QPrinter &printer);

    // Orientation layers.
    void DrawWald();
    void DrawSifl();
    void DrawGren();
    void DrawFlue();
    void DrawStra();
    void DrawOrte();

    // Controls, named as in the window's layout.
    QToolBar *ToolBar = nullptr;
    QAction *PrintBtn = nullptr;
    QAction *ZoomInBtn = nullptr;
    QAction *ZoomOutBtn = nullptr;
    QAction *PanBtn = nullptr;
    QAction *fExt = nullptr;
    QAction *putBtn = nullptr;
    QAction *getBtn = nullptr;
    mapcontrol::MapControl *Map = nullptr;
    QTextEdit *titel = nullptr;
    QTabWidget *TabPages = nullptr;
    std::array<QFrame *, 12> Shape{};
    std::array<QLabel *, 12> legtxt{};
    QLabel *mstab = nullptr;
    QPlainTextEdit *infotext = nullptr;
    QTextEdit *memo1 = nullptr;
    QCheckBox *cbGren = nullptr;
    QCheckBox *cbOrte = nullptr;
    QCheckBox *cbStra = nullptr;
    QCheckBox *cbFlue = nullptr;
    QCheckBox *cbSifl = nullptr;
    QCheckBox *cbWald = nullptr;

    // The legend items shown (the last index read), for tests and the tooltip.
    int legendCount() const { return m_legendCount; }

    // The map tooltip at map point (x, y): Gauss-Krüger coordinates in whole metres and the
    // legend class of the figure's cell there (rich text).
    QString mapTipText(double x, double y) const;
    // Saves the map at its current extent as PNG: width 0 takes the window's size (in device
    // pixels), otherwise the image is that many pixels wide. Errors go to the error box.
    bool saveMapImage(const QString &path, int width = 0);
    void saveMapImageClick(); // asks for the size and the file, then saves

protected:
    void FormActivate() override;
    void FormClose() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Wheel, keys, tooltip and context menu of the map.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void createLayers();
    void fullExtent();
    void updmstab();
    void FormResize();
    void MapMouseDown(int x, int y);
    void MapMouseUp(int x, int y);
    void reportExtent();
    // Grows (factor > 1) or shrinks the extent so that map point p stays at control pixel
    // at; a grown extent larger than the boundary layer's snaps to it.
    void zoomAbout(double factor, const QPointF &p, const QPointF &at);
    void panByFraction(double fx, double fy);
    bool mapKeyPress(class QKeyEvent *event);
    void mapWheel(class QWheelEvent *event);

    QActionGroup *m_tools = nullptr;
    int m_legendCount = 0;
    bool m_applyingShared = false;
    int m_wheelDelta = 0; // wheel units not yet taken as a step
};
