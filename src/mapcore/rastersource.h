#pragma once

#include <QColor>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

typedef void *GDALDatasetH;

namespace mapcontrol {

struct RasterInfo;
struct RasterWarp;

// One open GDAL raster and what drawing needs of it, shared by all layers of the file.
struct RasterSource {
    enum class Kind { Paletted, Grey, Rgb };
    struct Level {
        int width = 0, height = 0;
        int overview = -1; // GDAL overview index; -1 for full resolution
        int blockWidth = 1, blockHeight = 1;
    };

    RasterSource() = default;
    RasterSource(const RasterSource &) = delete;
    RasterSource &operator=(const RasterSource &) = delete;
    ~RasterSource();

    // Reads the window starting at (x0, y0) of size w x h, in cells of `level`, as a grid of
    // gw x gh values (GDAL samples by nearest neighbour when the window is larger). Output
    // pixel (x, y) then takes grid value (cols[x], rows[y]) as premultiplied ARGB, laid over
    // what is there with `blend`. False when GDAL fails. `opaque` tells whether every pixel
    // read is opaque. `table`, when given, takes the place of `lut` (same size).
    bool read(int level, double x0, double y0, double w, double h, int gw, int gh,
              const std::vector<int> &cols, const std::vector<int> &rows, quint32 *out, qsizetype stride,
              bool &opaque, bool blend = false, const std::vector<quint32> *table = nullptr) const;
    // A warped view drawn from its file: output pixels [px0, px0 + ow) x [py0, py0 + oh) of
    // a map whose top left corner lies at map point (left, top), `scale` device pixels per
    // map unit. Each pixel takes the file's cell under its centre, transformed into the
    // file's system, from the file's overview that fits the view. Otherwise as read().
    bool readWarped(double viewLeft, double viewTop, double scale, int px0, int py0, int ow, int oh,
                    quint32 *out, qsizetype stride, bool &opaque, bool blend = false,
                    const std::vector<quint32> *table = nullptr) const;
    std::optional<double> value(int col, int row) const;
    qint64 blockBytes(int level) const;

private:
    bool readWarpedRows(double viewLeft, double viewTop, double scale, int px0, int py0, int ow, int oh,
                        quint32 *out, qsizetype stride, bool &opaque, bool blend,
                        const std::vector<quint32> *table) const;

public:
    GDALDatasetH dataset = nullptr;         // what is drawn
    GDALDatasetH file = nullptr;            // the file, when `dataset` is a warped view of it; closed last
    int alphaBand = 0;                      // band whose 0 marks cells outside the data (a warped view)
    std::shared_ptr<const RasterInfo> info; // rasters of the user's own
    int width = 0, height = 0;
    double left = 0, top = 0, cellWidth = 1, cellHeight = 1;
    Kind kind = Kind::Grey;
    int bands = 1; // bands read: 1, or 3 / 4 for RGB(A)
    bool byteData = true;
    bool hasNoData = false;
    double noData = 0;
    double minValue = 0, maxValue = 255; // stretch of grey data wider than a byte
    std::vector<quint32> lut;            // value -> premultiplied ARGB, for byte and paletted data
    QVector<QColor> colors;
    std::vector<Level> levels; // full resolution first, then overviews growing coarser
    // For a warped view of a file with a geotransform: what drawing straight from the file
    // needs (readWarped()); null otherwise, and the view itself is read.
    std::shared_ptr<RasterWarp> warp;
};

struct RasterLoad {
    std::shared_ptr<RasterSource> source;
    QString error;
};

RasterLoad openRaster(const QString &path);
// A raster of the user's own for a map in EPSG `mapEpsg`, any format and place (also URLs),
// reprojected through a warped view when needed, coloured and described by its values.
RasterLoad openOwnRasterSource(const QString &path, int mapEpsg);
// A second handle of the same raster for another thread, drawn as `like` is; null on failure.
std::shared_ptr<RasterSource> reopenRaster(const RasterSource &like, const QString &path, int mapEpsg);

// While alive, reads of this thread stop (and fail) once `cancel` turns true.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool> *cancel);
    ~CancelScope();
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    const std::atomic<bool> *m_previous;
};

} // namespace mapcontrol
