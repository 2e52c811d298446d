/*
 * Opens raster files through GDAL, rejects damaged or unusable ones and turns their cells into
 * premultiplied pixels for drawing. openRaster (figures) and openOwnRasterSource (the user's
 * rasters) open a dataset and hand it to setUp, which fills the RasterSource with extent, kind,
 * colour table, nodata and resolution levels. reopenRaster opens one more handle on a file and
 * copies the first handle's settings instead of working them out again. read() draws a window of
 * one level through the colour table, and a CancelScope on the calling thread lets a long GDAL
 * read stop early.
 */
#include "rastersource.h"
#include "crs.h"
#include "gdalsupport.h"
#include "ownraster.h"
#include "pixelcanvas.h"
#include "rasterwarp.h"
#include "scratch.h"

#include <QFile>
#include <QFileInfo>
#include <QRgb>

#include <gdal.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mapcontrol {

namespace {

// Beyond this a block is taken for damage: figures use blocks of kilobytes to a few megabytes.
constexpr double kMaxBlockBytes = 256.0 * 1024 * 1024;

// Each thread has its own flag, so a CancelScope on one thread never stops another thread's reads;
// null means reads run to the end.
thread_local const std::atomic<bool> *t_cancel = nullptr;

// GDAL's progress callback: returning FALSE makes GDAL abandon the read once the thread's flag is
// set.
int progress(double, const char *, void *)
{
    return t_cancel && t_cancel->load(std::memory_order_relaxed) ? FALSE : TRUE;
}

} // namespace

using rasterio::bandAt;
using rasterio::sized;

// The full-resolution level (overview -1) comes first, then every overview whose size matches in
// all bands, widest first. Example: a 10000-cell-wide file with overviews 2500 and 5000 wide gives
// widths 10000, 5000, 2500.
std::vector<RasterSource::Level> rasterio::levels(GDALDatasetH ds, int bands)
{
    const auto levelOf = [&](int overview) {
        GDALRasterBandH b = bandAt(ds, 1, overview);
        RasterSource::Level l;
        l.overview = overview;
        l.width = GDALGetRasterBandXSize(b);
        l.height = GDALGetRasterBandYSize(b);
        GDALGetBlockSize(b, &l.blockWidth, &l.blockHeight);
        // A block size of at least 1 keeps blockBytes above zero for every level.
        l.blockWidth = std::max(1, l.blockWidth);
        l.blockHeight = std::max(1, l.blockHeight);
        return l;
    };
    std::vector<RasterSource::Level> out{levelOf(-1)};
    const int overviews = GDALGetOverviewCount(GDALGetRasterBand(ds, 1));
    for (int i = 0; i < overviews; ++i) {
        const RasterSource::Level l = levelOf(i);
        bool usable = l.width > 0 && l.height > 0;
        // read() takes the same overview index in every band, so an overview missing in one band,
        // or sized differently there, leaves the level out.
        for (int b = 2; usable && b <= bands; ++b) {
            GDALRasterBandH ob = bandAt(ds, b, i);
            usable = ob && GDALGetRasterBandXSize(ob) == l.width && GDALGetRasterBandYSize(ob) == l.height;
        }
        if (usable)
            out.push_back(l);
    }
    // Sorting from begin() + 1 keeps the full resolution at index 0.
    std::sort(out.begin() + 1, out.end(),
              [](const RasterSource::Level &a, const RasterSource::Level &b) { return a.width > b.width; });
    return out;
}

// Null while no CancelScope is active, so GDAL then reports no progress.
GDALProgressFunc rasterio::cancelProgress()
{
    return t_cancel ? progress : nullptr;
}

// A warped view keeps its file as a second handle; both are closed, but a shared handle is closed
// only once.
RasterSource::~RasterSource()
{
    GdalErrorTrap trap;
    if (dataset)
        GDALClose(dataset);
    if (file && file != dataset)
        GDALClose(file);
}

// Bytes of one block over all bands at a level. Example: 256×256 Float32 blocks with bands = 1
// give 262144.
qint64 RasterSource::blockBytes(int level) const
{
    const Level &l = levels[size_t(level)];
    const int sample =
        byteData ? 1 : GDALGetDataTypeSizeBytes(GDALGetRasterDataType(GDALGetRasterBand(dataset, 1)));
    return qint64(l.blockWidth) * l.blockHeight * sample * bands;
}

// Reads the fractional window (x0, y0, w, h) of a level, resampled by GDAL to a gw×gh grid, then
// fills cols.size() × rows.size() pixels of `out` by picking grid cells through `cols` and `rows`.
// It sets `opaque` when every written pixel has full alpha and returns false on an empty window or
// a failed GDAL read.
bool RasterSource::read(int level, double x0, double y0, double w, double h, int gw, int gh,
                        const std::vector<int> &cols, const std::vector<int> &rows, quint32 *out,
                        qsizetype stride, bool &opaque, bool blend, const std::vector<quint32> *table) const
{
    // A replacement table must match lut's size, so any index valid for lut stays valid.
    const std::vector<quint32> &colours = table && table->size() == lut.size() ? *table : lut;
    quint32 all = 0xff000000u; // the AND of every pixel written: its alpha stays 0xff only if all are opaque
    const Level &l = levels[size_t(level)];
    // The window is clamped to the level: at width 100, x0 = 90 with w = 20 becomes w = 10.
    x0 = std::clamp(x0, 0.0, double(l.width));
    y0 = std::clamp(y0, 0.0, double(l.height));
    w = std::clamp(w, 0.0, l.width - x0);
    h = std::clamp(h, 0.0, l.height - y0);
    // The whole cells covering the window: x0 = 2.5, w = 3 gives ix = 2 and iw = ceil(5.5) − 2 =
    // 4.
    const int ix = int(std::floor(x0)), iy = int(std::floor(y0));
    const int iw = std::min(l.width, int(std::ceil(x0 + w))) - ix;
    const int ih = std::min(l.height, int(std::ceil(y0 + h))) - iy;
    if (iw <= 0 || ih <= 0 || gw <= 0 || gh <= 0)
        return false;

    // The fractional window lets GDAL place its nearest-neighbour samples by the exact window
    // rather than the rounded one, so tiles line up.
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = x0;
    extra.dfYOff = y0;
    extra.dfXSize = w;
    extra.dfYSize = h;
    // With a scope active, GDAL calls progress during the read and stops when it returns FALSE.
    if (t_cancel) {
        extra.pfnProgress = progress;
        extra.pProgressData = nullptr;
    }

    GdalErrorTrap trap;
    const size_t n = size_t(gw) * size_t(gh);
    // Every entry of cols must be below gw and every entry of rows below gh: they index the read
    // grid.
    const int ow = int(cols.size()), oh = int(rows.size());
    const int *cx = cols.data();
    // Blending, each row is made in a buffer first and then laid over the output's row.
    std::vector<quint32> &line = sized(scratch::buffers().line, blend ? size_t(ow) : 0);
    const auto target = [&](int y) { return blend ? line.data() : out + y * stride; };
    const auto finish = [&](int y) {
        if (!blend)
            return;
        quint32 *d = out + y * stride;
        for (int x = 0; x < ow; ++x) {
            const quint32 p = line[size_t(x)];
            // Opaque pixels replace the destination, fully transparent ones (0) leave it, and
            // partial ones are laid over it.
            if (p >= 0xff000000u)
                d[x] = p;
            else if (p)
                d[x] = blendOver(d[x], p);
        }
    };
    // The bands go interleaved into one byte buffer: pixel spacing `bands`, line spacing bands ×
    // gw.
    if (kind == Kind::Rgb) {
        std::vector<quint8> &buf = sized(scratch::buffers().bytes, n * size_t(bands));
        for (int b = 0; b < bands; ++b) {
            if (GDALRasterIOEx(bandAt(dataset, b + 1, l.overview), GF_Read, ix, iy, iw, ih, buf.data() + b,
                               gw, gh, GDT_Byte, bands, GSpacing(bands) * gw, &extra) != CE_None)
                return false;
        }
        // A byte nodata value, else one no pixel has (the tag may hold any number).
        const int nd =
            hasNoData && noData >= 0 && noData <= 255 && noData == std::floor(noData) ? int(noData) : -1;
        for (int y = 0; y < oh; ++y) {
            const quint8 *row = buf.data() + size_t(rows[size_t(y)]) * size_t(gw) * size_t(bands);
            quint32 *d = target(y);
            for (int x = 0; x < ow; ++x) {
                const quint8 *s = row + size_t(cx[x]) * size_t(bands);
                // The fourth band is alpha only when setUp chose four bands.
                const int a = bands > 3 ? s[3] : 255;
                // A pixel is transparent when its alpha is 0 or all three channels equal the
                // nodata byte.
                if (a == 0 || (s[0] == nd && s[1] == nd && s[2] == nd))
                    d[x] = 0;
                else
                    d[x] = a == 255 ? qRgb(s[0], s[1], s[2]) : qPremultiply(qRgba(s[0], s[1], s[2], a));
                all &= d[x];
            }
            finish(y);
        }
        opaque = all == 0xff000000u;
        return true;
    }

    // Paletted and grey rasters draw from band 1 alone.
    GDALRasterBandH band = bandAt(dataset, 1, l.overview);
    // Outside the data of a warped view: transparent.
    const quint8 *mask = nullptr;
    // A cell whose alpha byte is 0 is drawn transparent.
    if (alphaBand > 0) {
        std::vector<quint8> &alpha = sized(scratch::buffers().mask, n);
        if (GDALRasterIOEx(bandAt(dataset, alphaBand, l.overview), GF_Read, ix, iy, iw, ih, alpha.data(), gw,
                           gh, GDT_Byte, 1, gw, &extra) != CE_None)
            return false;
        mask = alpha.data();
    }
    // Each byte indexes the colour table directly; setUp makes grey and palette tables at least
    // 256 entries long.
    if (byteData) {
        std::vector<quint8> &buf = sized(scratch::buffers().bytes, n);
        if (GDALRasterIOEx(band, GF_Read, ix, iy, iw, ih, buf.data(), gw, gh, GDT_Byte, 1, gw, &extra) !=
            CE_None)
            return false;
        const quint32 *cells = colours.data();
        for (int y = 0; y < oh; ++y) {
            quint32 *d = target(y);
            // Without blending, the previous output row is copied. With blending, the line buffer
            // still holds the previous row's pixels, so finish lays them over this row again.
            // `all` needs no update, since the pixels are the same.
            if (y > 0 && rows[size_t(y)] == rows[size_t(y - 1)] && !mask) {
                // Zoomed in, rows repeat: copied (or blended from the buffer), not looked up again.
                if (!blend)
                    std::memcpy(d, d - stride, size_t(ow) * sizeof(quint32));
                finish(y);
                continue;
            }
            const quint8 *s = buf.data() + size_t(rows[size_t(y)]) * size_t(gw);
            if (mask) {
                const quint8 *m = mask + size_t(rows[size_t(y)]) * size_t(gw);
                for (int x = 0; x < ow; ++x) {
                    d[x] = m[cx[x]] ? cells[s[cx[x]]] : 0u;
                    all &= d[x];
                }
                finish(y);
                continue;
            }
            for (int x = 0; x < ow; ++x) {
                d[x] = cells[s[cx[x]]];
                all &= d[x];
            }
            finish(y);
        }
        opaque = all == 0xff000000u;
        return true;
    }

    // Other cell types are read as doubles, one per grid cell.
    std::vector<double> &buf = sized(scratch::buffers().values, n);
    if (GDALRasterIOEx(band, GF_Read, ix, iy, iw, ih, buf.data(), gw, gh, GDT_Float64, 8, GSpacing(8) * gw,
                       &extra) != CE_None)
        return false;
    // A range of 1 when max ≤ min keeps the division defined; a constant raster then maps to entry
    // 0.
    const double range = maxValue > minValue ? maxValue - minValue : 1.0;
    for (int y = 0; y < oh; ++y) {
        const double *s = buf.data() + size_t(rows[size_t(y)]) * size_t(gw);
        const quint8 *m = mask ? mask + size_t(rows[size_t(y)]) * size_t(gw) : nullptr;
        quint32 *d = target(y);
        for (int x = 0; x < ow; ++x) {
            const double v = s[cx[x]];
            // NaN, nodata and cells masked out become transparent.
            if (std::isnan(v) || (hasNoData && v == noData) || (m && !m[cx[x]])) {
                d[x] = 0;
            } else if (kind == Kind::Paletted) {
                // A value outside the table becomes transparent; a fractional one is cut to its
                // whole part: 3.7 takes entry 3.
                d[x] = v >= 0 && v < double(colours.size()) ? colours[size_t(v)] : 0;
            } else {
                // NaN (infinite data or range) is black, not a conversion out of range.
                const double t = (v - minValue) * 255.0 / range;
                // The stretch maps minValue..maxValue to 0..255, rounded and clamped. Example: min
                // 100, max 200, v 150 gives t = 127.5 and entry 128; v 250 gives 255 and v 50
                // gives 0.
                const int g = t > 0 ? (t < 255 ? int(t + 0.5) : 255) : 0;
                d[x] = lut[size_t(g)]; // grey, or a ramp
            }
            all &= d[x];
        }
        finish(y);
    }
    opaque = all == 0xff000000u;
    return true;
}

// Band 1's value at a cell of the full-resolution dataset; nullopt outside the raster, on a failed
// read, for NaN or for nodata.
std::optional<double> RasterSource::value(int col, int row) const
{
    if (col < 0 || row < 0 || col >= width || row >= height)
        return std::nullopt;
    GdalErrorTrap trap;
    double v = 0;
    if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, col, row, 1, 1, &v, 1, 1, GDT_Float64, 0, 0) !=
        CE_None)
        return std::nullopt;
    if (std::isnan(v) || (hasNoData && v == noData))
        return std::nullopt;
    return v;
}

namespace {

// What drawing needs of an open raster; `own`: a raster of the user's own, coloured by its values.
RasterLoad setUp(std::shared_ptr<RasterSource> src, const QString &path, GdalErrorTrap &trap, bool own)
{
    RasterLoad result;
    // Each failure gives the reason, the path and GDAL's message if the trap caught one.
    const auto fail = [&](const QString &why) {
        result.error = why + QStringLiteral(": ") + path;
        if (!trap.message().isEmpty())
            result.error += QStringLiteral(" (") + trap.message() + QLatin1Char(')');
        return result;
    };
    GDALDatasetH ds = src->dataset;
    src->width = GDALGetRasterXSize(ds);
    src->height = GDALGetRasterYSize(ds);
    const int bandCount = GDALGetRasterCount(ds);
    if (src->width <= 0 || src->height <= 0 || bandCount < 1)
        return fail(QStringLiteral("Rasterdatei ohne Daten"));
    {
        // GDAL reads a block whole, and in a pixel-interleaved file a block holds every band:
        // a damaged header can ask for gigabytes for one pixel.
        GDALRasterBandH b = GDALGetRasterBand(ds, 1);
        int bw = 0, bh = 0;
        GDALGetBlockSize(b, &bw, &bh);
        const char *interleave = GDALGetMetadataItem(ds, "INTERLEAVE", "IMAGE_STRUCTURE");
        const bool pixel = interleave && QByteArray(interleave).compare("PIXEL", Qt::CaseInsensitive) == 0;
        // Example: 512×512 Float64 blocks, pixel-interleaved with 4 bands, make 8 MiB, well under
        // the limit.
        const double blockBytes = double(std::max(bw, 1)) * std::max(bh, 1) *
                                  GDALGetDataTypeSizeBytes(GDALGetRasterDataType(b)) *
                                  (pixel ? bandCount : 1);
        if (blockBytes > kMaxBlockBytes)
            return fail(QStringLiteral("Rasterdatei mit zu großen Blöcken"));
    }

    double gt[6];
    // gt[1] is the cell width and gt[5] the negative cell height of a north-up raster; gt[0] and
    // gt[3] are the top-left corner.
    if (GDALGetGeoTransform(ds, gt) == CE_None) {
        // Rotation terms (gt[2], gt[4]) are ignored: figures are north-up.
        if (!(gt[1] > 0) || !(gt[5] < 0) || !std::isfinite(gt[0]) || !std::isfinite(gt[3]))
            return fail(QStringLiteral("Raster nicht nordorientiert"));
        // Cells so large that the extent leaves the double range cannot be drawn.
        if (!std::isfinite(gt[0] + src->width * gt[1]) || !std::isfinite(gt[3] + src->height * gt[5]))
            return fail(QStringLiteral("Georeferenz unbrauchbar"));
        src->left = gt[0];
        src->top = gt[3];
        src->cellWidth = gt[1];
        // The cell height is stored positive; rows count down from `top`.
        src->cellHeight = -gt[5];
    } else {
        // Without georeference, one cell per map unit with the image's bottom on y = 0.
        src->left = 0;
        src->top = src->height;
    }

    GDALRasterBandH band1 = GDALGetRasterBand(ds, 1);
    const GDALDataType type = GDALGetRasterDataType(band1);
    int ok = 0;
    const double nd = GDALGetRasterNoDataValue(band1, &ok);
    src->hasNoData = ok != 0;
    src->noData = nd;
    GDALColorTableH table = GDALGetRasterColorTable(band1);
    // A colour table counts only when band 1 is read as palette indices.
    if (table && GDALGetRasterColorInterpretation(band1) == GCI_PaletteIndex) {
        src->kind = RasterSource::Kind::Paletted;
        // At most 65536 entries are taken, and the table holds at least 256, so every byte value
        // has a slot. Example: a 16-entry palette leaves slots 16 to 255 at 0, which is
        // transparent.
        const int entries = std::min(GDALGetColorEntryCount(table), 65536);
        src->lut.assign(size_t(std::max(entries, 256)), 0u);
        for (int i = 0; i < entries; ++i) {
            GDALColorEntry e;
            // An entry that cannot be turned into RGB stays transparent in lut and adds nothing to
            // colors.
            if (!GDALGetColorEntryAsRGB(table, i, &e))
                continue;
            // Only RGB palettes carry alpha in c4; others draw opaque.
            const int alpha = GDALGetPaletteInterpretation(table) == GPI_RGB ? e.c4 : 255;
            src->colors.append(QColor(e.c1, e.c2, e.c3, alpha));
            src->lut[size_t(i)] = qPremultiply(qRgba(e.c1, e.c2, e.c3, alpha));
        }
    } else if (bandCount >= 3 && type == GDT_Byte) {
        src->kind = RasterSource::Kind::Rgb;
        src->bands =
            bandCount >= 4 && GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, 4)) == GCI_AlphaBand ? 4
                                                                                                          : 3;
    } else {
        // Grey uses an identity table. Other types get their minimum and maximum, approximate if
        // GDAL so chooses, for the stretch; if that fails, the source's range stays as it was.
        src->kind = RasterSource::Kind::Grey;
        src->lut.resize(256);
        for (int i = 0; i < 256; ++i)
            src->lut[size_t(i)] = qRgb(i, i, i);
        if (type != GDT_Byte) {
            double mm[2] = {0, 255};
            if (GDALComputeRasterMinMax(band1, TRUE, mm) == CE_None) {
                src->minValue = mm[0];
                src->maxValue = mm[1];
            }
        }
    }
    src->byteData = type == GDT_Byte;
    // For the user's rasters the last band is taken as transparency when GDAL calls it alpha,
    // except in colour pictures, which handle their own alpha. A warped view is styled from its
    // file.
    if (own) {
        const int count = GDALGetRasterCount(ds);
        if (src->kind != RasterSource::Kind::Rgb && count >= 2 &&
            GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, count)) == GCI_AlphaBand)
            src->alphaBand = count;
        styleOwnRaster(*src, src->file ? src->file : ds);
    }
    {
        // A file cut short opens from its header alone and would draw nothing: a coarse read
        // (from the overviews where there are some) finds that out now.
        // A warped view is probed in its file: reading the view would warp.
        GDALRasterBandH probed = src->file ? GDALGetRasterBand(src->file, 1) : band1;
        quint8 probe[16 * 16];
        // Reading the whole band into 16×16 bytes makes GDAL touch data, not just the header.
        if (GDALRasterIO(probed, GF_Read, 0, 0, GDALGetRasterBandXSize(probed),
                         GDALGetRasterBandYSize(probed), probe, 16, 16, GDT_Byte, 0, 0) != CE_None)
            return fail(QStringLiteral("Rasterdatei unvollständig"));
    }
    // Done after styling, so the nodata entry is cleared in whatever table lut then holds.
    if (src->kind != RasterSource::Kind::Rgb && src->byteData && src->hasNoData && nd >= 0 && nd <= 255 &&
        nd == std::floor(nd))
        src->lut[size_t(nd)] = 0;
    // Paletted rasters of wider types clear their nodata entry wherever it falls inside the table.
    if (src->kind == RasterSource::Kind::Paletted && src->hasNoData && nd >= 0 &&
        nd < double(src->lut.size()))
        src->lut[size_t(nd)] = 0;

    // The levels come last because they need `bands`, which is only settled for colour pictures
    // above.
    src->levels = rasterio::levels(ds, src->bands);
    result.source = std::move(src);
    return result;
}

} // namespace

// Figures: the file must exist, GDAL opens it read-only, and setUp checks it without the styling
// of the user's rasters.
RasterLoad openRaster(const QString &path)
{
    ensureGdal();
    GdalErrorTrap trap;
    const auto fail = [&](const QString &why) {
        RasterLoad result;
        result.error = why + QStringLiteral(": ") + path;
        if (!trap.message().isEmpty())
            result.error += QStringLiteral(" (") + trap.message() + QLatin1Char(')');
        return result;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("Datei nicht gefunden"));

    auto src = std::make_shared<RasterSource>();
    // encodeName gives the path in the file system's 8-bit encoding for GDAL.
    src->dataset = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                              nullptr, nullptr);
    if (!src->dataset)
        return fail(QStringLiteral("Rasterdatei nicht lesbar"));
    return setUp(std::move(src), path, trap, false);
}

// The previous flag is kept and put back on destruction, so scopes nest on one thread.
CancelScope::CancelScope(const std::atomic<bool> *cancel) : m_previous(t_cancel)
{
    t_cancel = cancel;
}

CancelScope::~CancelScope()
{
    t_cancel = m_previous;
}

// Opens a further handle on the same file and copies every setting setUp worked out from `like`,
// so no probe or min-max pass runs again and both handles draw alike. The warp is rebuilt only if
// `like` had one and the new open gave a separate file.
std::shared_ptr<RasterSource> reopenRaster(const RasterSource &like, const QString &path, int mapEpsg)
{
    GdalErrorTrap trap;
    OwnRasterOpen open = openOwnRaster(path, mapEpsg);
    if (!open.view)
        return nullptr;
    auto src = std::make_shared<RasterSource>();
    src->dataset = open.view;
    src->file = open.file != open.view ? open.file : nullptr;
    // src already owns the handles, so returning null closes them. The CPLError leaves the reason
    // as GDAL's last error, where a null lease says to look.
    if (GDALGetRasterXSize(open.view) != like.width || GDALGetRasterYSize(open.view) != like.height) {
        CPLError(CE_Failure, CPLE_AppDefined, "Die Datei hat sich seit dem Öffnen geändert.");
        return nullptr;
    }
    src->width = like.width;
    src->height = like.height;
    src->left = like.left;
    src->top = like.top;
    src->cellWidth = like.cellWidth;
    src->cellHeight = like.cellHeight;
    src->kind = like.kind;
    src->bands = like.bands;
    src->byteData = like.byteData;
    src->hasNoData = like.hasNoData;
    src->noData = like.noData;
    src->minValue = like.minValue;
    src->maxValue = like.maxValue;
    src->lut = like.lut;
    src->colors = like.colors;
    src->levels = like.levels;
    src->alphaBand = like.alphaBand;
    src->info = like.info;
    // The warp is built only once src->file is set, because makeWarp works on the file itself.
    if (like.warp && src->file)
        src->warp = makeWarp(src->file, mapEpsg, src->bands);
    return src;
}

// Opens one of the user's rasters: openOwnRaster's error is passed on as it stands, setUp runs
// with styling, and a separate file gets a warp into the map's system.
RasterLoad openOwnRasterSource(const QString &path, int mapEpsg)
{
    GdalErrorTrap trap;
    OwnRasterOpen open = openOwnRaster(path, mapEpsg);
    RasterLoad result;
    if (!open.view) {
        result.error = open.error;
        return result;
    }
    auto src = std::make_shared<RasterSource>();
    src->dataset = open.view;
    src->file = open.file != open.view ? open.file : nullptr;
    result = setUp(std::move(src), path, trap, true);
    if (result.source && result.source->file)
        result.source->warp = makeWarp(result.source->file, mapEpsg, result.source->bands);
    if (!result.source) // the German reason without the path: the window names the file itself
        result.error =
            result.error.section(QStringLiteral(": "), 0, 0) +
            (trap.message().isEmpty() ? QString() : QStringLiteral(" (") + trap.message() + QLatin1Char(')'));
    return result;
}

} // namespace mapcontrol
