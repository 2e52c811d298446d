#pragma once

#include "filecache.h"
#include "linestore.h"
#include "coords.h"
#include "maprect.h"
#include "vectorlayer.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace mapcontrol {

namespace workers {
class Job;
}


struct VectorLoad;

// One shapefile in flat arrays: cheap to skip by bounding box and to transform per frame.
struct VectorData {
    struct Feature {
        quint32 firstPart = 0;
        quint32 partCount = 0; // 0: no geometry
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
    };

    // A simplified copy of all lines for small scales: every vertex dropped lies within `error`
    // (map units) of what is drawn instead. Dense lines drawn whole would otherwise cost a
    // segment per pixel of their length and a projection per vertex, whatever the scale.
    struct LineLevel {
        double error = 0;
        LineStore lines;
    };

    VectorData() = default;
    VectorData(const VectorData &) = delete;
    VectorData &operator=(const VectorData &) = delete;

    VectorLayer::Geometry geometry = VectorLayer::Geometry::None;
    std::vector<quint32> partStart; // first vertex of each part, then the vertex count
    std::vector<Feature> features;
    // Lines only, by growing error; none for small layers. The finest are here at once, the
    // coarser ones may still be being made: ask furtherLevels(), which waits for them, or
    // readyLevels(), which does not.
    std::vector<LineLevel> coarser;
    QStringList fields;
    std::vector<QString> values; // fields.size() per feature, feature after feature
    MapRect extent;
    // The features of a view of a larger layer (read for that view alone): its labels are
    // placed as those of a large layer, near the view only.
    bool partOfLarger = false;
    QString warning; // loaded, but something is amiss (no attribute table)

    // Every vertex of points and polygons, x and y interleaved.
    const Coords &vertices() const { return m_xy; }
    // Every vertex of lines, compact. A dense line layer whose vertices do not keep compact is
    // first drawn from its coarser copies, which are made while the file is read; its full
    // vertices are read again from the file when a view first needs them. Empty if the file
    // has changed in between so that they no longer fit: drawing then keeps to the coarser
    // copies.
    const LineStore &lineVertices() const
    {
        if (m_deferred)
            std::call_once(m_once, [this] { readDeferred(); });
        return m_lines;
    }
    bool verticesRead() const { return !m_deferred || m_read.load(std::memory_order_acquire); }
    // A dense layer whose vertices are still to be read, and whose file is no longer the one
    // read at load time (another size, time or inode): its boxes and copies are stale, and
    // the layer is loaded anew.
    bool fileChanged() const;
    const std::vector<LineLevel> &furtherLevels() const;
    // The same without waiting: null while they are still being made on their thread (made
    // here when no thread took them up and `orMake`). Held for tests: null until released.
    const std::vector<LineLevel> *readyLevels(bool orMake = true) const;

    int fieldIndex(const QString &name) const; // case-insensitive, -1 if none
    QString value(int feature, int field) const
    {
        return values[size_t(feature) * size_t(fields.size()) + size_t(field)];
    }

private:
    friend VectorLoad loadShapefile(const QString &shpPath);
    friend class VectorBuilder;
    friend class OwnVectorReader;
    friend void finishLines(VectorData &d, const Coords &xy);
    void readDeferred() const;

    Coords m_xy;
    mutable LineStore m_lines;
    // Deferred: where the vertices are read from, and the record of each feature.
    bool m_deferred = false;
    QString m_shpPath;
    filecache::FileStamp m_shpStamp, m_shxStamp; // as read at load time
    mutable std::atomic<bool> m_changed{false};  // found so when the vertices were read
    std::vector<qint64> m_records;
    mutable std::once_flag m_once;
    mutable std::atomic<bool> m_read{false};
    // The coarser copies past the first: made by m_makeMore on a worker, or by the first
    // caller of furtherLevels() when no worker took it up or it failed there.
    mutable std::vector<LineLevel> m_more;
    std::function<void()> m_makeMore;
    std::shared_ptr<workers::Job> m_moreJob;
    mutable std::once_flag m_moreOnce;
    std::atomic<bool> m_moreReady{false};

public:
    ~VectorData();
};

struct VectorLoad {
    std::shared_ptr<const VectorData> data;
    QString error;
    // The file is there but damaged or unreadable (not merely missing, with its parts).
    bool damaged = false;
};

// Reads a shapefile through OGR; attribute text is decoded by the ".cpg" file.
VectorLoad loadShapefile(const QString &shpPath);

} // namespace mapcontrol
