#pragma once

#include "layer.h"

#include <QStringList>

#include <atomic>
#include <mutex>

namespace mapcontrol {

struct VectorData; // shared, read-only geometry and attributes of one shapefile

// How a vector file of the user's own opens (VectorLayer::openOwn()). `wholeInBackground`: a
// large file (ownvector.h) starts reading itself whole when it opens; without, only a draw
// that needs it whole reads it (and its reads by view can be seen).
struct OwnVectorOptions {
    bool wholeInBackground = true;
};

// A shapefile layer read through OGR. Polygons are filled in the symbol colour (or outlined
// or hatched, Symbol::fill), lines drawn in the symbol colour with the symbol size as width
// (Symbol::line), points as markers of the symbol size (Symbol::marker), labelled from
// labelField() with a halo so that labels stay readable on any raster.
//
// A point's label goes where labelAlignment() says; where that place is taken or outside the
// image, a few others around the point are tried (LabelPlacer). Line labels sit at a middle
// vertex, polygon labels at the centre of the bounding box. Attribute values of a missing
// label field are empty: nothing is drawn.
class VectorLayer : public Layer {
public:
    enum class Geometry { None, Point, Line, Polygon };

    VectorLayer();
    ~VectorLayer() override;

    bool setFile(const QString &pathWithoutExtension) override;
    // The layers of a vector file of the user's own (ownvector.h), reprojected to EPSG `mapEpsg`,
    // titled and labelled from the file; empty with `error` set when it holds nothing to show.
    // They are not found by item(), so that no file name hides an orientation layer.
    // `labelField`: read for labels where a layer has it, instead of the field found by name.
    static std::vector<std::shared_ptr<VectorLayer>> openOwn(const QString &path, int mapEpsg, QString &error,
                                                             const QString &labelField = {},
                                                             OwnVectorOptions options = {});
    QString title() const { return m_title; }
    MapRect extent() const override;
    void draw(QPainter &painter, const RenderContext &ctx) const override;
    bool reloadIfChanged() override;
    quint64 dataRevision() const override;
    bool takeProvisional() const override { return m_provisional.exchange(false); }

    virtual Geometry geometry() const;
    virtual int featureCount() const;
    QStringList fieldNames() const;
    // Attribute text of one feature (decoded by the .cpg: UTF-8 or Windows-1252).
    QString attribute(int feature, const QString &field) const;
    // Bounding box of one feature (a point for point layers); empty without geometry.
    MapRect featureExtent(int feature) const;

    // True when the file has a field of that name (case-insensitive).
    bool hasField(const QString &field) const;

    // For a layer of a file of the user's own: the layer's index in the file; -1 for others.
    int fileLayer() const { return m_fileLayer; }

protected:
    // Draws `d` as the layer's data; the caller holds drawingMutex().
    void drawData(QPainter &painter, const RenderContext &ctx, const VectorData &d) const;
    std::mutex &drawingMutex() const { return m_drawing; }
    // For layers of a file of the user's own (ownvector.h), whose data comes later.
    void setOwnFile(const QString &path, const QString &title)
    {
        m_title = title;
        setLoaded(path, true, QString());
    }

private:
    struct LabelCache;
    void drawLabels(QPainter &painter, const RenderContext &ctx, const VectorData &d) const;

    std::shared_ptr<const VectorData> m_data;
    QString m_title;
    int m_fileLayer = -1;
    mutable std::unique_ptr<LabelCache> m_labels;
    mutable std::mutex m_drawing; // the data and label cache, when a map draws the layer off its thread
    mutable std::atomic<bool> m_provisional{false};
};

} // namespace mapcontrol
