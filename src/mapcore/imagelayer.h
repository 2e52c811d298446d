#pragma once

#include "cellcounts.h"
#include "layer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QVector>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace mapcontrol {

struct RasterSource; // shared GDAL dataset handle and georeference of one file
struct RasterInfo;
class RasterReader;

// A georeferenced raster (GeoTIFF) read through GDAL: paletted, grey or RGB, placed by its
// geotransform. Only the visible window is read, at the resolution the screen needs
// (GDAL's overviews for large files); cells are drawn sharp, without smoothing.
class ImageLayer : public Layer {
public:
    ImageLayer();
    ~ImageLayer() override;

    bool setFile(const QString &path) override;
    // A raster of the user's own: any format GDAL reads, also a /vsicurl/ URL, shown in the
    // map's coordinate system EPSG `mapEpsg` (through a warped view when its own differs) and
    // coloured by its values. Needs a georeference; errorString() says in German what failed.
    bool setOwnFile(const QString &path, int mapEpsg);
    // What the window tells about a raster of the user's own; null for figures.
    const RasterInfo *info() const;
    // Reads the file from any thread (rasterreader.h); null without a file. Whoever reads a
    // slow file (a remote one) off the user-interface thread holds the reader while it reads.
    std::shared_ptr<const RasterReader> reader() const;
    // Band 1's value at a map point, as it is (float data too); empty outside or at nodata.
    std::optional<double> cellValue(double x, double y) const;
    // The values of the cell's bands (up to the first three: a colour picture's red, green and
    // blue), band 1 first; empty where cellValue() is.
    std::vector<double> cellValues(double x, double y) const;
    MapRect extent() const override;
    void draw(QPainter &painter, const RenderContext &ctx) const override;
    // Through the drawing thread's own handle (rasterreader.h).
    void drawOffThread(QPainter &painter, const RenderContext &ctx,
                       const std::atomic<bool> &cancel) const override;

    int rasterWidth() const;
    int rasterHeight() const;
    double cellWidth() const;  // map units per cell, x
    double cellHeight() const; // map units per cell, y (positive)
    // Value of band 1 at a map point; empty outside the raster or at nodata.
    std::optional<int> valueAt(double x, double y) const;
    // The colour table of a paletted raster (empty otherwise).
    QVector<QColor> colorTable() const;

    // Draws the cells of the values given in their colours and all others in `dimmed`;
    // an empty set draws every value in its colour again. It only swaps the colour table,
    // so it costs nothing but the redraw. Rasters without a colour table (RGB, grey wider
    // than a byte) draw unchanged.
    void setHighlight(const QList<int> &values, QColor dimmed = QColor(230, 230, 230));
    QList<int> highlight() const { return m_highlight; }

    // Cells by value inside `area` (centres inside): beyond exactCells of them, on the
    // coarsest overview whose cells are at most pixelSize map units; see cellcounts.h.
    CellCounts countCells(const MapRect &area, double pixelSize = 0.0, qint64 exactCells = kExactCells) const;
    // The whole raster, worked out once per file.
    const CellCounts &countAllCells() const;

private:
    // False when GDAL failed to read.
    static bool drawSource(const RasterSource &src, const std::vector<quint32> *remap, QPainter &painter,
                           const RenderContext &ctx);
    void shareWithThreads();
    void failed(const RasterReader *reader, const std::atomic<bool> *cancel) const;

    std::shared_ptr<RasterSource> m_source;
    std::shared_ptr<RasterReader> m_reader; // of m_source
    QList<int> m_highlight;
    std::vector<quint32> m_remap; // the colour table with the others dimmed; empty: none
    int m_ownEpsg = 0; // a raster of the user's own: the map's system
    // What a draw off the user-interface thread works with: the reader and the colours it is
    // to draw in, as set on that thread.
    mutable std::mutex m_shareMutex;
    std::shared_ptr<const RasterReader> m_sharedReader;
    std::shared_ptr<const std::vector<quint32>> m_sharedRemap;
};

} // namespace mapcontrol
