#pragma once

#include "maprect.h"
#include "vectorlayer.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace mapcontrol {

// One shapefile in flat arrays: cheap to skip by bounding box and to transform per frame.
struct VectorData {
    struct Feature {
        quint32 firstPart = 0;
        quint32 partCount = 0; // 0: no geometry
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
    };

    // A run of at most kChunk vertices of a line, sharing its end vertex with the next run:
    // a long line mostly outside the view costs only the runs near it.
    struct Chunk {
        quint32 first = 0, end = 0; // vertex indices
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
    };
    static constexpr quint32 kChunk = 256;

    VectorLayer::Geometry geometry = VectorLayer::Geometry::None;
    std::vector<double> xy;         // every vertex, x and y interleaved
    std::vector<quint32> partStart; // first vertex of each part, then the vertex count
    std::vector<Feature> features;
    std::vector<Chunk> chunks; // lines only
    QStringList fields;
    std::vector<QString> values; // fields.size() per feature, feature after feature
    MapRect extent;
    QString warning; // loaded, but something is amiss (no attribute table)

    int fieldIndex(const QString &name) const; // case-insensitive, -1 if none
    QString value(int feature, int field) const
    {
        return values[size_t(feature) * size_t(fields.size()) + size_t(field)];
    }
};

struct VectorLoad {
    std::shared_ptr<const VectorData> data;
    QString error;
};

// Reads a shapefile through OGR; attribute text is decoded by the ".cpg" file.
VectorLoad loadShapefile(const QString &shpPath);

} // namespace mapcontrol
