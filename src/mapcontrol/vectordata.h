#pragma once

#include "maprect.h"
#include "vectorlayer.h"

#include <QStringList>

#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace mapcontrol {

// Grows without zeroing first what is about to be written anyway: a large layer's vertices are
// tens of megabytes.
template <class T>
struct NoInitAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using Coords = std::vector<double, NoInitAllocator<double>>; // x and y interleaved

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

    // A simplified copy of all lines for small scales: every vertex dropped lies within `error`
    // (map units) of what is drawn instead. Dense lines drawn whole would otherwise cost a
    // segment per pixel of their length and a projection per vertex, whatever the scale.
    struct LineLevel {
        double error = 0;
        Coords xy;
        std::vector<quint32> partStart;
        std::vector<Chunk> chunks;
    };

    VectorLayer::Geometry geometry = VectorLayer::Geometry::None;
    Coords xy;                      // every vertex
    std::vector<quint32> partStart; // first vertex of each part, then the vertex count
    std::vector<Feature> features;
    std::vector<Chunk> chunks; // lines only
    QStringList fields;
    std::vector<QString> values; // fields.size() per feature, feature after feature
    MapRect extent;
    QString warning; // loaded, but something is amiss (no attribute table)

    // Lines only, by growing error; none for small layers. Waits while they are being made.
    const std::vector<LineLevel> &coarser() const
    {
        static const std::vector<LineLevel> none;
        return levels.valid() ? levels.get() : none;
    }
    // Last, so that it is destroyed first: a thread still making the levels is waited for
    // before the vertices it reads go away.
    std::shared_future<std::vector<LineLevel>> levels;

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

// Each part with fewer vertices, none of the dropped ones farther than `tolerance` from the
// simplified part; the ends are kept. Linear time whatever the shape.
void simplifyLines(const Coords &xy, const std::vector<quint32> &partStart, double tolerance, Coords &outXy,
                   std::vector<quint32> &outPartStart);
// Appends the runs of at most kChunk vertices of part first..end, with their bounding boxes.
void appendChunks(const double *xy, quint32 first, quint32 end, std::vector<VectorData::Chunk> &chunks);

// Reads a shapefile through OGR; attribute text is decoded by the ".cpg" file.
VectorLoad loadShapefile(const QString &shpPath);

} // namespace mapcontrol
