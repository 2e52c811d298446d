#pragma once

#include "layer.h"
#include "maprect.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// pelarix-render's command line (see main.cpp for its forms).
namespace render {

using mapcontrol::LabelStyle;
using mapcontrol::MapRect;

struct LayerArg {
    QString path;
    QColor color = QColor(60, 60, 60);
    int size = 1;
    QString labelField;
};

// One timed case of the benchmark mode.
struct Case {
    QString label;
    QSize size;
    enum class Kind { Full, Part, Box, Rect } kind = Kind::Full;
    double a = 0, b = 0; // Part: fraction; Box: width, height
    MapRect rect;

    MapRect extentFor(const MapRect &full) const
    {
        MapRect r = full;
        switch (kind) {
        case Kind::Full:
            return full;
        case Kind::Part:
            r.width = full.width * a, r.height = full.height * a;
            break;
        case Kind::Box:
            r.width = a, r.height = b;
            break;
        case Kind::Rect:
            return rect;
        }
        r.left = full.centerX() - r.width * 0.5;
        r.top = full.centerY() + r.height * 0.5;
        return r;
    }
};

struct Options {
    QSize size;
    std::optional<MapRect> extent;
    int repeat = 0;  // 0: 1, or 15 with --case
    int warmup = -1; // -1: 1 when repeating, else 0
    qreal dpr = 1.0;
    QString out;
    QString outDir;
    QString tag = QStringLiteral("pelarix");
    QString set = QStringLiteral("map");
    QString fullExtentOf;
    bool layerTimes = false;
    int ownEpsg = 0;
    QStringList hidden;
    LabelStyle labels;
    QString labelPriority;
    std::vector<Case> cases;
    std::optional<Case> first; // the first render after opening; 1920 x 1080 at full extent by default
    std::vector<LayerArg> layers;
};

// The options of the command line (arguments[0] is the program); a bad one ends the program
// with a message.
Options parse(const QStringList &args);

} // namespace render
