#pragma once

#include "maprect.h"
#include "vectorlayer.h"

#include <QFont>
#include <QPointF>
#include <QStaticText>

#include <unordered_map>
#include <vector>

namespace mapcontrol {

struct VectorData;

// What a vector layer's labels need at every render, made once per file, field and style: the
// anchors in priority order, and a grid over them that gives the anchors of a view without
// looking at the others. Texts are measured when a label is first asked for.
struct VectorLayer::LabelCache {
    const VectorData *data = nullptr;
    QString field;
    QString priorityField;
    LabelStyle style;
    QFont font;
    int fieldIndex = -1;
    std::vector<QPointF> anchors; // map units, one per feature
    std::vector<int> order;       // the features with a text and an anchor, highest priority first
    std::vector<int> rank;        // per feature: its place in `order`, -1 without a label

    // The grid: gridW x gridH cells over `gridExtent`, the features of each in priority order.
    MapRect gridExtent;
    int gridW = 0, gridH = 0;
    std::vector<quint32> cellStart; // gridW * gridH + 1 offsets into cellItems
    std::vector<int> cellItems;

    // The prepared texts, per feature; kept across renders up to a bound.
    std::unordered_map<int, QStaticText> texts;
    const QStaticText &text(int feature);

    // Calls each(feature) for the labelled features whose anchors lie in `rect` (map units),
    // cell by cell.
    template <class Each> void forEachIn(const MapRect &rect, Each each) const;
    // How many labelled features the cells touching `rect` hold: at least those in it.
    size_t countIn(const MapRect &rect) const;
    // The grid's columns and rows that `rect` meets; false where it meets none.
    bool cellsOf(const MapRect &rect, int &c0, int &c1, int &r0, int &r1) const;
};

} // namespace mapcontrol
