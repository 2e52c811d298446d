#pragma once

#include "rastersource.h"

#include <gdal.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace mapcontrol {

// Shared by the reads of a raster source and of its warped views.
namespace rasterio {

inline GDALRasterBandH bandAt(GDALDatasetH ds, int band, int overview)
{
    GDALRasterBandH b = GDALGetRasterBand(ds, band);
    return overview < 0 || !b ? b : GDALGetOverview(b, overview);
}

// Full resolution, then the overviews usable for every band up to `bands`, coarsest last.
std::vector<RasterSource::Level> levels(GDALDatasetH ds, int bands);

// The progress callback that stops this thread's reads once its CancelScope says so; null
// while no scope is open.
GDALProgressFunc cancelProgress();

template <class T> std::vector<T> &sized(std::vector<T> &buffer, size_t n)
{
    if (buffer.size() < n)
        buffer.resize(n);
    return buffer;
}

} // namespace rasterio

// What drawing a warped view straight from its file needs: the transformation from the map's
// system into the file's, the file's overviews, and for the last view drawn which cell each
// output pixel takes (a redraw of the same view, the common case, reuses it).
struct RasterWarp {
    struct View {
        double left = 0, top = 0, scale = 0;
        int px0 = 0, py0 = 0, ow = 0, oh = 0;
        bool operator==(const View &) const = default;
    };

    RasterWarp() = default;
    RasterWarp(const RasterWarp &) = delete;
    RasterWarp &operator=(const RasterWarp &) = delete;
    ~RasterWarp();

    GDALDatasetH file = nullptr;             // the source's own handle, not owned
    int width = 0, height = 0;               // of the file
    double toCell[6] = {};                   // the file's system -> its full-resolution cells
    double cellSize = 1;                     // the file's units per full-resolution cell
    void *transform = nullptr;               // the map's system -> the file's
    std::vector<RasterSource::Level> levels; // the file's, full resolution first, coarser after
    int alphaBand = 0;                       // the file's own alpha band, if any

    std::mutex mutex;
    bool mapped = false;
    View view;
    int level = 0;
    int ix = 0, iy = 0, iw = 0, ih = 0; // the window read, in cells of `level`
    int gw = 0, gh = 0;                 // read as a grid of this size (smaller: sampled by GDAL)
    std::vector<qint32> index;          // per output pixel the grid value it takes, -1 for none
    std::vector<char> repeated;         // per output row: it takes the same values as the row above
};

// For a warped view of `file` in EPSG `mapEpsg`: null where the file has no geotransform (its
// GCPs place it) or the transformation cannot be made; the view is then read as it is.
std::shared_ptr<RasterWarp> makeWarp(GDALDatasetH file, int mapEpsg, int bandsRead);

} // namespace mapcontrol
