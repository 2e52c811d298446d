#pragma once

#include "layer.h"

#include <QStringList>

namespace mapcontrol {

struct VectorData; // shared, read-only geometry and attributes of one shapefile

// A shapefile layer read through OGR. Polygons are filled in the symbol colour, lines drawn
// in the symbol colour with the symbol size as width, points as circle markers of the symbol
// size, labelled from labelField() with a halo so that labels stay readable on any raster.
class VectorLayer : public Layer {
public:
    enum class Geometry { None, Point, Line, Polygon };

    VectorLayer();
    ~VectorLayer() override;

    bool setFile(const QString &pathWithoutExtension) override;
    MapRect extent() const override;
    void draw(QPainter &painter, const RenderContext &ctx) const override;

    Geometry geometry() const;
    int featureCount() const;
    QStringList fieldNames() const;
    // Attribute text of one feature (decoded by the .cpg: UTF-8 or Windows-1252).
    QString attribute(int feature, const QString &field) const;

private:
    std::shared_ptr<const VectorData> m_data;
};

} // namespace mapcontrol
