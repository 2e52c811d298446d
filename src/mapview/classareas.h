#pragma once

#include "cellcounts.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

// One entry of a figure's legend as the class-area table shows it: the raster value whose
// cells belong to the class, its colour and its text.
struct LegendClass {
    int value = 0;
    int last = -1; // a range of values: value to last; below value: value alone
    QColor color;
    QString text;
};

// The legend classes' areas and shares, over the whole figure and inside the extent shown.
// Shares are of the cells that belong to a class; nodata and values no class names are left
// out and summed apart.
struct ClassAreas {
    struct Column {
        std::vector<double> hectares; // per class, in legend order
        std::vector<double> shares;   // per class, 0..1 of the cells counted
        double noDataHectares = 0.0;
        double unclassifiedHectares = 0.0;
        double countedHectares = 0.0;
        bool approximate = false;
    };
    Column whole;
    Column extent;

    // Map units are metres: a cell of cw x ch map units is cw * ch / 10 000 ha.
    static ClassAreas compute(const std::vector<LegendClass> &legend, const mapcontrol::CellCounts &whole,
                              const mapcontrol::CellCounts &extent);
    static Column column(const std::vector<LegendClass> &legend, const mapcontrol::CellCounts &counts);

    // The line under the table that says what was left out.
    QString leftOutText() const;
};

// "1.234 ha", "12,5 ha", "0,25 ha"; "≈ " in front when approximate.
QString formatHectares(double hectares, bool approximate = false);
// "12,3 %", "< 0,1 %" for a share above nothing, "≈ 12,3 %".
QString formatShare(double share, bool approximate = false);

// The page "Flächen": a row per legend class with its colour box and text, its area and
// share of the whole figure and of the extent shown, and a bar of its share in the extent
// (a tick marks its share of the whole figure). A click on a row is passed on with its
// modifiers; picked classes are marked.
class ClassAreaView : public QWidget {
    Q_OBJECT
public:
    explicit ClassAreaView(QWidget *parent = nullptr);

    void setLegend(const std::vector<LegendClass> &legend);
    const std::vector<LegendClass> &legend() const { return m_legend; }
    void setAreas(const ClassAreas &areas);
    const ClassAreas &areas() const { return m_areas; }
    void setPicked(const QList<int> &values);

    // The row at a point of the widget, -1 for none; and a row's rectangle.
    int rowAt(const QPoint &pos) const;
    QRect rowRect(int row) const;
    // The texts of one row as shown: area and share of the whole figure, then of the extent.
    QStringList rowTexts(int row) const;
    // Where those four texts are drawn, in the font they are drawn in: smaller than the
    // widget's when the widest of them would not fit their column otherwise.
    QRect valueRect(int row, int index) const;
    QFont valueFont() const;

    // The whole name of a row whose name is cut on the page; empty when it shows whole.
    QString rowToolTip(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void classClicked(int value, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int headerHeight() const;
    int rowHeight() const;
    int footerTop() const;
    void updateFooter();
    struct ValueLayout {
        QFont font;
        int areaWidth = 0; // of a column's area; its share takes the rest
    };
    ValueLayout valueLayout() const;
    QRect valueRect(int row, int index, const ValueLayout &layout) const;

    std::vector<LegendClass> m_legend;
    ClassAreas m_areas;
    QList<int> m_picked;
    class QLabel *m_footer = nullptr;
};
