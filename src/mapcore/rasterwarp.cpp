/*
 * Draws a warped view of a raster straight from its file. makeWarp builds the map-to-file
 * reprojection transformer, the inverse geotransform and the file's levels once. readWarped locks
 * the warp's mutex and passes the view to readWarpedRows, in strips when it is very large.
 * readWarpedRows reuses the per-pixel cell index that mapView stored for the last view, or
 * rebuilds it when the view differs. It then reads the window of cells into per-thread scratch
 * buffers and colours each output pixel through that index. The window, grid and index live in the
 * shared RasterWarp, so every step runs under its mutex.
 */
#include "rasterwarp.h"
#include "crs.h"
#include "gdalsupport.h"
#include "pixelcanvas.h"
#include "scratch.h"

#include <QRgb>

#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mapcontrol {

using rasterio::bandAt;
using rasterio::sized;

RasterWarp::~RasterWarp()
{
    // Only the transformer is freed here; `file` stays open because it is the source's own handle.
    if (transform)
        GDALDestroyReprojectionTransformer(transform);
}

namespace {

// Beyond this many bytes of source blocks per draw (a huge file without overviews) a warped
// view is read coarser, as imagelayer.cpp does for the others.
constexpr qint64 kWarpReadBudget = 48 << 20;

// Works out which cell of the file each output pixel of `v` takes: the pixel's centre
// transformed into the file's system (GDAL's approximation, within a tenth of a cell and of a
// pixel), on the coarsest overview that still has a cell per pixel. `viewCell`: the map units
// of a cell of the warped view, about those of the file's.
bool mapView(RasterWarp &w, const RasterWarp::View &v, double viewCell, qint64 sampleBytes)
{
    // Cleared first, so that if the transformer cannot be made, the next draw maps again instead
    // of reusing an index from an earlier view.
    w.mapped = false;
    // Example: 2 device pixels per map unit and view cells of 0.25 units give 1 / 0.5 = 2
    // full-resolution cells per pixel.
    const double reduction = 1.0 / (v.scale * viewCell); // full-resolution cells per output pixel
    int level = 0;
    // Levels grow coarser, so this keeps the last one whose shrink factor does not exceed
    // `reduction`. Example: width 8000 with overviews 4000 and 2000, reduction 3: 8000/4000 = 2 is
    // kept, and 8000/2000 = 4 is too coarse.
    for (int i = 1; i < int(w.levels.size()); ++i) {
        if (double(w.width) / w.levels[size_t(i)].width <= reduction)
            level = i;
    }
    const RasterSource::Level &lv = w.levels[size_t(level)];
    // These factors turn full-resolution cells into cells of the chosen level, e.g. 0.5 for the
    // 4000-wide overview.
    const double fx = double(lv.width) / w.width, fy = double(lv.height) / w.height;
    // The tolerance is in the file's units: a tenth of a cell times the smaller of a level cell's
    // size in full cells and the cells per pixel. Example: cellSize 10, fx 0.5, reduction 3 gives
    // 0.1 × 10 × min(2, 3) = 2. The 1e-6 floor keeps the tolerance above zero.
    const double maxError = 0.1 * w.cellSize * std::min(1.0 / std::min(fx, fy), std::max(reduction, 1e-6));
    void *approx = GDALCreateApproxTransformer(GDALReprojectionTransform, w.transform, maxError);
    if (!approx)
        return false;
    // `toCell` is the inverted geotransform. It turns file coordinates into full-resolution cell
    // positions, which fx and fy then scale to the chosen level.
    const double *m = w.toCell;
    std::vector<double> xs, ys, zs;
    std::vector<int> ok;
    // The cells of a line of n pixel centres from (x, y) in steps of (dx, dy), into c and r.
    const auto line = [&](int n, double x, double y, double dx, double dy) {
        xs.resize(size_t(n));
        ys.resize(size_t(n));
        zs.assign(size_t(n), 0.0);
        ok.assign(size_t(n), FALSE);
        for (int i = 0; i < n; ++i) {
            // Pixel centres are taken at +0.5. Map y grows upward, so rows are subtracted from
            // `top`.
            xs[size_t(i)] = v.left + (x + i * dx + 0.5) / v.scale;
            ys[size_t(i)] = v.top - (y + i * dy + 0.5) / v.scale;
        }
        // Runs in the forward direction, map to file, because the transformer was created with the
        // map as its source. `ok` flags the points that transformed.
        GDALApproxTransform(approx, FALSE, n, xs.data(), ys.data(), zs.data(), ok.data());
        for (int i = 0; i < n; ++i) {
            const double X = xs[size_t(i)], Y = ys[size_t(i)];
            xs[size_t(i)] = (m[0] + m[1] * X + m[2] * Y) * fx;
            ys[size_t(i)] = (m[3] + m[4] * X + m[5] * Y) * fy;
        }
    };

    // The window: what the view's edges reach, and a cell more.
    double c0 = HUGE_VAL, c1 = -HUGE_VAL, r0 = HUGE_VAL, r1 = -HUGE_VAL;
    // Skips points that failed to transform or came out non-finite, so they cannot stretch the
    // window.
    const auto reach = [&] {
        for (size_t i = 0; i < xs.size(); ++i) {
            if (!ok[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i]))
                continue;
            c0 = std::min(c0, xs[i]), c1 = std::max(c1, xs[i]);
            r0 = std::min(r0, ys[i]), r1 = std::max(r1, ys[i]);
        }
    };
    // Only the four edges bound the window. Inner pixels that land outside it are dropped in the
    // per-pixel pass below.
    line(v.ow, v.px0, v.py0, 1, 0);
    reach();
    line(v.ow, v.px0, v.py0 + v.oh - 1, 1, 0);
    reach();
    line(v.oh, v.px0, v.py0, 0, 1);
    reach();
    line(v.oh, v.px0 + v.ow - 1, v.py0, 0, 1);
    reach();
    // The view is stored before the early returns, so an empty view is also recognised and skipped
    // on redraw.
    w.view = v;
    w.level = level;
    // -1 leaves a pixel transparent until it is given a cell.
    w.index.assign(size_t(v.ow) * size_t(v.oh), -1);
    // Empty when no edge point transformed (c0 is still HUGE_VAL, so c0 <= c1 fails) or the reach
    // lies more than a cell outside the level.
    if (!(c0 <= c1 && r0 <= r1) || c1 < -1 || r1 < -1 || c0 > lv.width + 1 || r0 > lv.height + 1) {
        w.iw = w.ih = 0; // nothing of the file in view
        GDALDestroyApproxTransformer(approx);
        w.mapped = true;
        return true;
    }
    // The window runs one cell before floor(c0) and one cell past floor(c1), clamped to the level.
    // Example: c0 10.3, c1 20.7, width 100 give ix 9, end 22, iw 13.
    w.ix = std::clamp(int(std::floor(c0)) - 1, 0, lv.width - 1);
    w.iy = std::clamp(int(std::floor(r0)) - 1, 0, lv.height - 1);
    w.iw = std::clamp(int(std::floor(c1)) + 2, 1, lv.width) - w.ix;
    w.ih = std::clamp(int(std::floor(r1)) + 2, 1, lv.height) - w.iy;
    if (w.iw <= 0 || w.ih <= 0) {
        w.iw = w.ih = 0;
        GDALDestroyApproxTransformer(approx);
        w.mapped = true;
        return true;
    }
    // A window far larger than the view (a file without overviews, zoomed out) is sampled by
    // GDAL, and coarser still where its blocks would exceed the read budget; otherwise each
    // pixel takes exactly the cell under its centre.
    w.gw = w.iw;
    w.gh = w.ih;
    // Sampling starts when the window holds more than 16 times the view's pixels, and the grid is
    // then capped at twice the view on each side. Example: view 1000×800, window 10000×8000 gives
    // a grid of 2000×1600.
    if (double(w.iw) * w.ih > 16.0 * v.ow * v.oh) {
        w.gw = std::min(w.iw, 2 * v.ow);
        w.gh = std::min(w.ih, 2 * v.oh);
    }
    {
        // The window need not start on a block edge, hence one extra block per side. A grid
        // touches at most one block per sample and no more blocks than the window spans.
        const double blocksX = std::ceil(double(w.iw) / lv.blockWidth) + 1,
                     blocksY = std::ceil(double(w.ih) / lv.blockHeight) + 1;
        const double blockBytes = double(lv.blockWidth) * lv.blockHeight * double(sampleBytes);
        const auto touchedX = [&](int n) { return std::min<double>(n, blocksX); };
        const auto touchedY = [&](int n) { return std::min<double>(n, blocksY); };
        // Shrinks the side touching more blocks by a quarter until the estimate fits 48 MiB.
        // Example: 256×256 byte blocks are 64 KiB each, and 28×28 blocks (49 MiB) exceed the
        // budget, so gw drops to 21.
        while (touchedX(w.gw) * touchedY(w.gh) * blockBytes > kWarpReadBudget && (w.gw > 1 || w.gh > 1)) {
            if ((touchedX(w.gw) >= touchedY(w.gh) && w.gw > 1) || w.gh <= 1)
                w.gw = std::max(1, int(touchedX(w.gw) * 0.75));
            else
                w.gh = std::max(1, int(touchedY(w.gh) * 0.75));
        }
    }
    // On a sampled grid, window-relative cells are scaled down. Example: iw 10000, gw 2000, gx
    // 5003 becomes 1000.
    const bool sampled = w.gw != w.iw || w.gh != w.ih;
    // Row 0 is never marked repeated, so the first row is always coloured afresh.
    w.repeated.assign(size_t(v.oh), 0);
    for (int y = 0; y < v.oh; ++y) {
        line(v.ow, v.px0, v.py0 + y, 1, 0);
        qint32 *d = w.index.data() + size_t(y) * size_t(v.ow);
        for (int x = 0; x < v.ow; ++x) {
            const double c = xs[size_t(x)], r = ys[size_t(x)];
            // Cells of the file only (NaN fails too).
            if (!ok[size_t(x)] || !(c >= 0 && r >= 0 && c < lv.width && r < lv.height))
                continue;
            // c and r are non-negative here, so truncation equals floor.
            qint64 gx = qint64(c) - w.ix, gy = qint64(r) - w.iy;
            if (gx < 0 || gy < 0 || gx >= w.iw || gy >= w.ih)
                continue;
            if (sampled) {
                gx = gx * w.gw / w.iw;
                gy = gy * w.gh / w.ih;
            }
            // Row-major over the grid, matching the buffer GDAL fills with line spacing pixelSpace
            // × gw.
            d[x] = qint32(gy * w.gw + gx);
        }
        // Zoomed in, rows repeat: their colours are looked up once.
        if (y > 0)
            w.repeated[size_t(y)] = std::equal(d, d + v.ow, d - v.ow);
    }
    // The approximate transformer is destroyed on each of the three successful exits.
    GDALDestroyApproxTransformer(approx);
    w.mapped = true;
    return true;
}
} // namespace

std::shared_ptr<RasterWarp> makeWarp(GDALDatasetH file, int mapEpsg, int bandsRead)
{
    double gt[6];
    // Without a geotransform, or with one that cannot be inverted, no warp is made.
    if (!file || GDALGetGeoTransform(file, gt) != CE_None)
        return nullptr;
    auto w = std::make_shared<RasterWarp>();
    if (!GDALInvGeoTransform(gt, w->toCell))
        return nullptr;
    OGRSpatialReference map;
    if (!crs::fromEpsg(map, mapEpsg))
        return nullptr;
    // Without a system of its own, the coordinates are the map's (a rotated raster).
    const OGRSpatialReference *own = OGRSpatialReference::FromHandle(GDALGetSpatialRef(file));
    OGRSpatialReference from = own ? *own : map;
    // Traditional GIS order keeps x as easting or longitude, matching the geotransform's (x, y).
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Source is the map's system and target the file's, so transforms run map to file.
    w->transform = GDALCreateReprojectionTransformerEx(OGRSpatialReference::ToHandle(&map),
                                                       OGRSpatialReference::ToHandle(&from), nullptr);
    if (!w->transform)
        return nullptr;
    w->file = file;
    w->width = GDALGetRasterXSize(file);
    w->height = GDALGetRasterYSize(file);
    // The length of one column step; it also holds for rotated geotransforms, where gt[4] is
    // non-zero.
    w->cellSize = std::hypot(gt[1], gt[4]);
    const int count = GDALGetRasterCount(file);
    // The last band counts as alpha only when there are at least two bands and it is marked as
    // alpha.
    if (count >= 2 && GDALGetRasterColorInterpretation(GDALGetRasterBand(file, count)) == GCI_AlphaBand)
        w->alphaBand = count;
    // Levels must exist for every band read, the alpha band included, clamped to the file's count.
    // Example: 3 bands read, alpha band 4, count 4 gives 4.
    const int bands = std::min(std::max(bandsRead, w->alphaBand), count);
    w->levels = rasterio::levels(file, bands);
    return w;
}

bool RasterSource::readWarped(double viewLeft, double viewTop, double scale, int px0, int py0, int ow, int oh,
                              quint32 *out, qsizetype stride, bool &opaque, bool blend,
                              const std::vector<quint32> *table) const
{
    RasterWarp &w = *warp;
    // mapView rewrites the window and index held in the shared warp, so concurrent draws must not
    // interleave.
    const std::lock_guard<std::mutex> lock(w.mutex);
    // A print or a large export goes in strips: the cells of a screen's pixels are kept for
    // the next draw, those of larger images would hold hundreds of megabytes.
    constexpr qint64 kKeptPixels = qint64(2560) * 1600;
    // Example: ow 10000, oh 8000 is 80M pixels, more than 4,096,000. Strips are then 1,024,000 /
    // 10000 = 102 rows, and the last strip is shorter.
    if (qint64(ow) * oh > kKeptPixels) {
        const int rows = std::max(1, int(kKeptPixels / 4 / ow));
        bool all = true;
        for (int y = 0; y < oh; y += rows) {
            bool part = false;
            // Each strip has a different py0, so it counts as a new view and is mapped afresh.
            if (!readWarpedRows(viewLeft, viewTop, scale, px0, py0 + y, ow, std::min(rows, oh - y),
                                out + y * stride, stride, part, blend, table))
                return false;
            all = all && part;
        }
        opaque = all;
        // The index now belongs only to the last strip. It is freed, and `mapped` is reset so the
        // next draw maps again.
        w.mapped = false;
        std::vector<qint32>().swap(w.index);
        std::vector<char>().swap(w.repeated);
        return true;
    }
    return readWarpedRows(viewLeft, viewTop, scale, px0, py0, ow, oh, out, stride, opaque, blend, table);
}

bool RasterSource::readWarpedRows(double viewLeft, double viewTop, double scale, int px0, int py0, int ow,
                                  int oh, quint32 *out, qsizetype stride, bool &opaque, bool blend,
                                  const std::vector<quint32> *table) const
{
    RasterWarp &w = *warp;
    const RasterWarp::View view{viewLeft, viewTop, scale, px0, py0, ow, oh};
    // Bytes per cell for the read budget: 1 for byte data, otherwise the size of band 1's data
    // type.
    const int sample =
        byteData ? 1 : GDALGetDataTypeSizeBytes(GDALGetRasterDataType(GDALGetRasterBand(w.file, 1)));
    // mapView runs only when nothing is mapped or the view differs. A redraw of the same view goes
    // straight to reading.
    if (!(w.mapped && w.view == view) && !mapView(w, view, cellWidth, qint64(sample) * bands))
        return false;
    // Stays false on failure and on an empty view.
    opaque = false;
    // Without blending, the output is made transparent; with blending, what is already there is
    // kept.
    const auto clear = [&] {
        if (blend)
            return;
        for (int y = 0; y < oh; ++y)
            std::fill_n(out + y * stride, ow, 0u);
    };
    if (w.iw <= 0 || w.ih <= 0) {
        clear();
        return true;
    }
    // A given table is used only when it matches lut's size; otherwise lut is used.
    const std::vector<quint32> &colours = table && table->size() == lut.size() ? *table : lut;
    const RasterSource::Level &lv = w.levels[size_t(w.level)];
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    // Nearest neighbour makes a sampled grid carry real cell values, not averages, which matters
    // for palette indices and no-data.
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    // Lets the thread's CancelScope stop a long read. The callback is null when no scope is open.
    extra.pfnProgress = rasterio::cancelProgress();
    GdalErrorTrap trap;
    const size_t n = size_t(w.gw) * size_t(w.gh);
    const auto readBand = [&](int band, void *data, GDALDataType type, int pixelSpace) {
        return GDALRasterIOEx(bandAt(w.file, band, lv.overview), GF_Read, w.ix, w.iy, w.iw, w.ih, data, w.gw,
                              w.gh, type, pixelSpace, GSpacing(pixelSpace) * w.gw, &extra) == CE_None;
    };
    // The low bits start at zero and the top byte at 0xff, so after ANDing every pixel the result
    // is still 0xff000000 only if every alpha is 255. One transparent pixel makes it 0.
    quint32 all = 0xff000000u;
    // Each output pixel: its colour, or transparent (viewLeft as it is when blending).
    std::vector<quint32> &line = sized(scratch::buffers().line, size_t(ow));
    const auto put = [&](auto colourOf) {
        for (int y = 0; y < oh; ++y) {
            quint32 *d = out + y * stride;
            if (!w.repeated[size_t(y)]) {
                const qint32 *idx = w.index.data() + size_t(y) * size_t(ow);
                for (int x = 0; x < ow; ++x) {
                    const quint32 p = idx[x] < 0 ? 0u : colourOf(size_t(idx[x]));
                    all &= p;
                    line[size_t(x)] = p;
                }
            }
            if (!blend) {
                std::memcpy(d, line.data(), size_t(ow) * sizeof(quint32));
                continue;
            }
            for (int x = 0; x < ow; ++x) {
                const quint32 p = line[size_t(x)];
                // Alpha 255 replaces the pixel, 0 leaves it alone, and anything between is laid
                // over with blendOver.
                if (p >= 0xff000000u)
                    d[x] = p;
                else if (p)
                    d[x] = blendOver(d[x], p);
            }
        }
    };
    if (kind == Kind::Rgb) {
        const int fileBands = GDALGetRasterCount(w.file);
        const int colourBands = std::min(3, fileBands);
        // Bands are interleaved in one buffer: band b is written at byte offset b with pixel
        // spacing stride8. Cell i, band 2 sits at i × 4 + 2 when there is an alpha band.
        const int stride8 = w.alphaBand > 0 ? 4 : 3;
        std::vector<quint8> &buf = sized(scratch::buffers().bytes, n * size_t(stride8));
        for (int b = 0; b < colourBands; ++b) {
            if (!readBand(b + 1, buf.data() + b, GDT_Byte, stride8))
                return false;
        }
        if (w.alphaBand > 0 && !readBand(w.alphaBand, buf.data() + 3, GDT_Byte, stride8))
            return false;
        // No-data is used only when it is an integer in 0..255. Otherwise -1 matches no byte, and
        // a cell is blank only when all three channels equal it.
        const int nd =
            hasNoData && noData >= 0 && noData <= 255 && noData == std::floor(noData) ? int(noData) : -1;
        const quint8 *cells = buf.data();
        put([&](size_t i) {
            const quint8 *s = cells + i * size_t(stride8);
            const int a = stride8 == 4 ? s[3] : 255;
            if (a == 0 || (s[0] == nd && s[1] == nd && s[2] == nd))
                return 0u;
            // Opaque colours are already premultiplied; others are premultiplied here.
            return a == 255 ? quint32(qRgb(s[0], s[1], s[2])) : qPremultiply(qRgba(s[0], s[1], s[2], a));
        });
    } else if (byteData) {
        std::vector<quint8> &buf = sized(scratch::buffers().bytes, n);
        if (!readBand(1, buf.data(), GDT_Byte, 1))
            return false;
        const quint8 *cells = buf.data();
        const quint32 *lookup = colours.data();
        put([&](size_t i) { return lookup[cells[i]]; });
    } else {
        std::vector<double> &buf = sized(scratch::buffers().values, n);
        if (!readBand(1, buf.data(), GDT_Float64, 8))
            return false;
        // Guards against division by zero when max does not exceed min.
        const double range = maxValue > minValue ? maxValue - minValue : 1.0;
        const double *cells = buf.data();
        put([&](size_t i) -> quint32 {
            const double v = cells[i];
            if (std::isnan(v) || (hasNoData && v == noData))
                return 0u;
            // Non-byte paletted values index the colours directly, truncated. Values out of range
            // are transparent.
            if (kind == Kind::Paletted)
                return v >= 0 && v < double(colours.size()) ? colours[size_t(v)] : 0u;
            // Example: min 100, max 300, v 200 gives t = 127.5, so g = 128 and lut[128]. Grey
            // always uses lut, never the table.
            const double t = (v - minValue) * 255.0 / range;
            const int g = t > 0 ? (t < 255 ? int(t + 0.5) : 255) : 0;
            return lut[size_t(g)];
        });
    }
    opaque = all == 0xff000000u;
    return true;
}

} // namespace mapcontrol
