#pragma once

#include "layer.h"

#include <QColor>
#include <QImage>
#include <QVector>

namespace mapcontrol {

struct RasterSource; // shared GDAL dataset handle and georeference of one file

// A georeferenced raster (GeoTIFF) read through GDAL: paletted, grey or RGB, placed by its
// geotransform. Only the visible window is read, at the resolution the screen needs
// (GDAL's overviews for large files); cells are drawn sharp, without smoothing.
class ImageLayer : public Layer {
public:
    ImageLayer();
    ~ImageLayer() override;

    bool setFile(const QString &path) override;
    MapRect extent() const override;
    void draw(QPainter &painter, const RenderContext &ctx) const override;

    int rasterWidth() const;
    int rasterHeight() const;
    double cellWidth() const;  // map units per cell, x
    double cellHeight() const; // map units per cell, y (positive)
    // Value of band 1 at a map point; empty outside the raster or at nodata.
    std::optional<int> valueAt(double x, double y) const;
    // The colour table of a paletted raster (empty otherwise).
    QVector<QColor> colorTable() const;

private:
    std::shared_ptr<RasterSource> m_source;
    mutable QImage m_frame; // reused between draws
};

} // namespace mapcontrol
