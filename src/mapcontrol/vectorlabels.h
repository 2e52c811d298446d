#pragma once

#include "vectorlayer.h"

#include <QFont>
#include <QPointF>
#include <QStaticText>

#include <vector>

namespace mapcontrol {

struct VectorData;

// What a vector layer's labels need at every render, made once per file, field and style.
struct VectorLayer::LabelCache {
    const VectorData *data = nullptr;
    QString field;
    QString priorityField;
    LabelStyle style;
    QFont font;
    std::vector<QStaticText> texts; // one per feature, empty where there is no text
    std::vector<QPointF> anchors;   // map units, one per feature
    std::vector<int> order;         // the features with a text and an anchor, highest priority first
};

} // namespace mapcontrol
