#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QFrame;
class QObject;
class QLabel;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace mapcontrol {
class MapControl;
}

// One legend class as the window shows it.
struct LegendItem {
    QColor colour;
    QString text;
    bool swatchShown = false;
    bool textShown = false;
};

// The colours of a continuous raster, drawn as one bar beside its classes: `colours` evenly
// from the lowest value `low` to the highest `high`; class i covers the part from stops[i] to
// stops[i + 1] of the bar (fractions, one more than the classes). Empty: no bar.
struct LegendRamp {
    std::vector<QColor> colours;
    std::vector<double> stops;
    QString low, high;
    bool empty() const { return colours.size() < 2; }
};

// Loads a figure of the book into a map window: its raster beneath the orientation layers,
// its legend (abbNNN.leg) into the page "Legende" and its texts (abbNNN.txt) into the title,
// the caption and the page "Info". Owns those widgets; the window places them.
class FigureLoader {
public:
    struct Hooks {
        std::function<void()> showWhole;                        // after the raster is added
        std::function<void(const QString &caption)> setCaption; // from the info text
    };
    // Creates the title in window.
    FigureLoader(QWidget *window, mapcontrol::MapControl *map, Hooks hooks);

    void buildLegendPage(QWidget *page);
    void buildInfoPage(QWidget *page);
    // A new window shows no legend classes until a figure is loaded.
    void hideLegend();

    // Loads figure ref ("442", "001", ...); missing or bad files stop it with a message,
    // leaving what was loaded before.
    void load(const QString &ref);
    // In place of a figure's legend and texts, those of a map of the user's own: its classes
    // (any number: the legend then scrolls; long names wrap, or are cut with the whole name
    // as tooltip), title, three info lines, description and the cell size ("10m*10m").
    // A ramp, when given, stands for the classes' colour boxes.
    void show(const std::vector<LegendItem> &classes, const QString &title, const QString &info,
              const QString &description, const QString &cellSize, const LegendRamp &ramp = {});
    // The bar of a continuous raster's legend; null while none is shown.
    QWidget *rampBar() const;

    int legendCount() const { return m_legendCount; }
    // Class i (0-based; a figure's up to 11).
    LegendItem legendItem(int i) const;
    // The colour box and the text of class i, for clicks on them.
    std::array<QWidget *, 2> legendWidgets(int i) const;
    // Gets the mouse events of every legend class's box and text, also of those made later.
    void setLegendClickFilter(QObject *filter);
    // The area the legend of a map of the user's own scrolls in; null before one is shown.
    class QScrollArea *ownLegendArea() const { return m_ownArea; }
    // Classes picked out (0-based) in bold, the others faded; none: all as loaded.
    void markPicked(const QList<int> &items);

    QTextEdit *title() const { return m_title; }
    QString titleText() const;
    QString infoText() const;
    // The description as the data gave it, without the marks that keep units on one line.
    QString descriptionText() const;
    // "Abb. CD.3.2.2, im Buch: 3.2.1" on the page "Info"; empty for a figure the book's
    // contents do not list.
    QString numbersText() const;
    QTextEdit *description() const { return m_description; }
    QString scaleText() const;
    // The scale "M = 1 : ..." for an extent width in map units over pixels at dpi.
    void showScale(double extentWidth, int pixels, double dpi);

private:
    void showNumbers(const QString &ref, const QString &caption);

    mapcontrol::MapControl *m_map;
    Hooks m_hooks;
    QTextEdit *m_title = nullptr;
    std::array<QFrame *, 12> m_shapes{};
    std::array<QLabel *, 12> m_texts{};
    QLabel *m_scale = nullptr;
    QLabel *m_cellSize = nullptr;
    QPlainTextEdit *m_info = nullptr;
    QLabel *m_numbers = nullptr;
    QTextEdit *m_description = nullptr;
    int m_legendCount = 0;
    // The legend of a map of the user's own: rows made as needed, in an area that scrolls.
    bool m_ownLegend = false;
    class QScrollArea *m_ownArea = nullptr;
    std::vector<QFrame *> m_ownShapes;
    std::vector<QLabel *> m_ownTexts;
    std::vector<QString> m_ownNames; // the whole names, as the labels may show them cut
    QWidget *m_legendPage = nullptr;
    QObject *m_clickFilter = nullptr;
    void showOwnLegend(const std::vector<LegendItem> &classes, const LegendRamp &ramp);
    class RampBar *m_rampBar = nullptr;
    std::array<QLabel *, 2> m_rampEnds{}; // the lowest and the highest value, at the bar's ends
};
