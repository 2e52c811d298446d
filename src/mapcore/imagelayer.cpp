#include "imagelayer.h"
#include "remote.h"
#include "filecache.h"
#include "rendercontext.h"
#include "pixelcanvas.h"
#include "rasterreader.h"
#include "rasterinfo.h"
#include "rastersource.h"
#include "rasterwarp.h"
#include "scratch.h"

#include "gdalsupport.h"

#include <QPainter>

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mapcontrol {

namespace {

// Beyond this many bytes of source blocks per draw (a huge file without overviews) the
// image is read coarser: a blocky picture beats a frozen window.
constexpr qint64 kReadBudget = 48 << 20;

std::vector<int> &indexTable(std::vector<int> &table, int n)
{
    table.resize(size_t(n));
    return table;
}

// v (already rounded) kept within lo..hi, clamped before the conversion: a deep zoom or a
// damaged georeference gives values far outside int (NaN gives lo).
int clampedInt(double v, int lo, int hi)
{
    return v >= hi ? hi : v > lo ? int(v) : lo;
}

// Output pixel i of n, spread over the source window [x0, x0 + w) starting at cell `first`
// of a grid `cells` wide: the cell under the pixel's centre.
void fillIndex(std::vector<int> &table, double x0, double w, int first, int cells)
{
    const int n = int(table.size());
    const double step = w / n;
    for (int i = 0; i < n; ++i)
        table[size_t(i)] = clampedInt(std::floor(x0 + (i + 0.5) * step) - first, 0, cells - 1);
}

} // namespace

ImageLayer::ImageLayer() : Layer(Type::Image) {}
ImageLayer::~ImageLayer() = default;

bool ImageLayer::setFile(const QString &path)
{
    QString error;
    m_source = filecache::load<RasterSource>(QStringLiteral("r:") + filecache::keyPath(path), {path}, [&] {
        RasterLoad load = openRaster(path);
        error = load.error;
        return load.source;
    });
    m_reader = std::make_shared<RasterReader>(m_source, path, 0);
    setLoaded(path, m_source != nullptr, error);
    // The picked values carry over to the new file's colours.
    const QList<int> picked = m_highlight;
    m_highlight.clear();
    m_remap.clear();
    if (!picked.isEmpty())
        setHighlight(picked);
    shareWithThreads();
    return m_source != nullptr;
}

bool ImageLayer::setOwnFile(const QString &path, int mapEpsg)
{
    QString error;
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    const QString key = QStringLiteral("o%1:").arg(mapEpsg) + (remote ? path : filecache::keyPath(path));
    m_source = filecache::load<RasterSource>(key, {remote ? QString() : path}, [&] {
        RasterLoad load = openOwnRasterSource(path, mapEpsg);
        error = load.error;
        return load.source;
    });
    m_ownEpsg = mapEpsg;
    m_reader = std::make_shared<RasterReader>(m_source, path, mapEpsg);
    shareWithThreads();
    setLoaded(path, m_source != nullptr, error);
    return m_source != nullptr;
}

const RasterInfo *ImageLayer::info() const
{
    return m_source ? m_source->info.get() : nullptr;
}

std::shared_ptr<const RasterReader> ImageLayer::reader() const
{
    return m_source ? m_reader : nullptr;
}

std::optional<double> ImageLayer::cellValue(double x, double y) const
{
    return m_source ? m_reader->cellValue(x, y) : std::nullopt;
}

std::vector<double> ImageLayer::cellValues(double x, double y) const
{
    return m_source ? m_reader->cellValues(x, y) : std::vector<double>();
}

MapRect ImageLayer::extent() const
{
    if (!m_source)
        return {};
    const RasterSource &s = *m_source;
    return MapRect{s.left, s.top, s.width * s.cellWidth, s.height * s.cellHeight};
}

int ImageLayer::rasterWidth() const
{
    return m_source ? m_source->width : 0;
}

int ImageLayer::rasterHeight() const
{
    return m_source ? m_source->height : 0;
}

double ImageLayer::cellWidth() const
{
    return m_source ? m_source->cellWidth : 0.0;
}

double ImageLayer::cellHeight() const
{
    return m_source ? m_source->cellHeight : 0.0;
}

std::optional<int> ImageLayer::valueAt(double x, double y) const
{
    if (!m_source)
        return std::nullopt;
    const RasterSource &s = *m_source;
    const double col = std::floor((x - s.left) / s.cellWidth), row = std::floor((s.top - y) / s.cellHeight);
    if (!(col >= 0 && row >= 0 && col < s.width && row < s.height))
        return std::nullopt;
    const std::optional<double> v = s.value(int(col), int(row));
    // Float data may lie beyond int: the nearest int (value() gives no NaN).
    return v ? std::optional<int>(int(std::clamp(*v, double(std::numeric_limits<int>::min()),
                                                 double(std::numeric_limits<int>::max()))))
             : std::nullopt;
}

QVector<QColor> ImageLayer::colorTable() const
{
    return m_source ? m_source->colors : QVector<QColor>();
}

void ImageLayer::setHighlight(const QList<int> &values, QColor dimmed)
{
    if (values == m_highlight)
        return;
    m_highlight = values;
    m_remap.clear();
    if (m_source && !values.isEmpty() && !m_source->lut.empty() &&
        (m_source->byteData || m_source->kind == RasterSource::Kind::Paletted)) {
        const quint32 grey = qPremultiply(dimmed.rgba());
        m_remap = m_source->lut;
        for (size_t v = 0; v < m_remap.size(); ++v) {
            // Transparent cells (nodata) stay transparent.
            if (qAlpha(m_remap[v]) != 0 && !values.contains(int(v)))
                m_remap[v] = grey;
        }
    }
    shareWithThreads();
    styleChanged();
}

CellCounts ImageLayer::countCells(const MapRect &area, double pixelSize, qint64 exactCells) const
{
    return m_source ? m_reader->countCells(area, pixelSize, exactCells) : CellCounts{};
}

const CellCounts &ImageLayer::countAllCells() const
{
    static const CellCounts none;
    return m_source ? m_reader->countAllCells() : none;
}

void ImageLayer::draw(QPainter &painter, const RenderContext &ctx) const
{
    if (!m_source)
        return;
    const scratch::TrimAtEnd trimmed;
    if (!drawSource(*m_source, m_remap.empty() ? nullptr : &m_remap, painter, ctx))
        failed(m_reader.get(), nullptr);
}

void ImageLayer::failed(const RasterReader *reader, const std::atomic<bool> *cancel) const
{
    if (cancel && cancel->load())
        return; // stopped on purpose
    const QString gdal = QString::fromUtf8(CPLGetLastErrorMsg()).trimmed();
    if (remote::isRemote(file())) {
        // GDAL's words name the tile, not the cause: ask the server. The next draw opens the
        // file anew, with nothing kept of the failed requests.
        if (reader)
            reader->reopen();
        const QString why = remote::failure(file());
        if (!why.isEmpty()) {
            reportDrawError(gdal.isEmpty() || why.contains(QLatin1String(" – GDAL: "))
                                ? why
                                : why + QStringLiteral(" – GDAL: ") + gdal);
            return;
        }
    }
    reportDrawError(gdal.isEmpty() ? QStringLiteral("Die Daten lassen sich nicht mehr lesen.") : gdal);
}

void ImageLayer::drawOffThread(QPainter &painter, const RenderContext &ctx,
                               const std::atomic<bool> &cancel) const
{
    std::shared_ptr<const RasterReader> reader;
    std::shared_ptr<const std::vector<quint32>> remap;
    {
        const std::lock_guard<std::mutex> share(m_shareMutex);
        reader = m_sharedReader;
        remap = m_sharedRemap;
    }
    if (!reader || !reader->source())
        return;
    const scratch::TrimAtEnd trimmed;
    const RasterReader::Lease source = reader->lease();
    if (!source) {
        failed(reader.get(), &cancel);
        return;
    }
    const CancelScope scope(&cancel);
    if (!drawSource(*source, remap && !remap->empty() ? remap.get() : nullptr, painter, ctx))
        failed(reader.get(), &cancel);
}

void ImageLayer::shareWithThreads()
{
    const std::lock_guard<std::mutex> share(m_shareMutex);
    m_sharedReader = m_reader;
    m_sharedRemap = std::make_shared<const std::vector<quint32>>(m_remap);
}

bool ImageLayer::drawSource(const RasterSource &src, const std::vector<quint32> *remap, QPainter &painter,
                            const RenderContext &ctx)
{
    if (!ctx.extent.isValid() || ctx.scale <= 0)
        return true;
    const MapRect &e = ctx.extent;
    const double dpr = ctx.devicePixelRatio > 0 ? ctx.devicePixelRatio : 1.0;
    const double s = ctx.scale * dpr; // device pixels per map unit
    const int outW = int(std::ceil(ctx.size.width() * dpr - 1e-6));
    const int outH = int(std::ceil(ctx.size.height() * dpr - 1e-6));

    // Device pixels whose centres lie on the raster.
    const auto firstPixel = [](double edge, int limit) {
        return clampedInt(std::ceil(edge - 0.5), 0, limit);
    };
    const int px0 = firstPixel((src.left - e.left) * s, outW);
    const int px1 = firstPixel((src.left + src.width * src.cellWidth - e.left) * s, outW);
    const int py0 = firstPixel((e.top - src.top) * s, outH);
    const int py1 = firstPixel((e.top - src.top + src.height * src.cellHeight) * s, outH);
    if (px0 >= px1 || py0 >= py1)
        return true;
    const int ow = px1 - px0, oh = py1 - py0;

    // The output's window in full-resolution cells.
    const double cellsPerPixelX = 1.0 / (s * src.cellWidth), cellsPerPixelY = 1.0 / (s * src.cellHeight);
    const double c0 = (e.left + px0 / s - src.left) / src.cellWidth;
    const double r0 = (src.top - (e.top - py0 / s)) / src.cellHeight;

    // The coarsest overview that still has a cell per pixel.
    int level = 0;
    const double reduction = std::min(cellsPerPixelX, cellsPerPixelY);
    for (int i = 1; i < int(src.levels.size()); ++i) {
        if (double(src.width) / src.levels[size_t(i)].width <= reduction)
            level = i;
    }
    const RasterSource::Level &lv = src.levels[size_t(level)];
    const double fx = double(lv.width) / src.width, fy = double(lv.height) / src.height;
    const double wx = c0 * fx, wy = r0 * fy, ww = ow * cellsPerPixelX * fx, wh = oh * cellsPerPixelY * fy;

    // On the map's own image the cells are laid straight over it; elsewhere (printing) they
    // go through a frame that QPainter draws.
    std::optional<PixelCanvas> canvas = PixelCanvas::of(painter);
    if (canvas && (canvas->deviceScale() != dpr || px1 > canvas->width() || py1 > canvas->height()))
        canvas.reset();
    // The frame lives for this draw only: a print's frame is large.
    QImage frameImage;
    quint32 *frame;
    qsizetype frameStride;
    if (canvas) {
        frame = canvas->row(py0) + px0;
        frameStride = canvas->stride();
    } else {
        frameImage = QImage(ow, oh, QImage::Format_ARGB32_Premultiplied);
        if (frameImage.isNull())
            return true; // too large to hold: nothing drawn, the file is sound
        frame = reinterpret_cast<quint32 *>(frameImage.bits());
        frameStride = frameImage.bytesPerLine() / 4;
    }
    const bool blend = canvas.has_value();

    // When the level's cells in view are not many more than the output's pixels (zoomed in,
    // or a fitting overview), they are read as they are and each output pixel takes the cell
    // under its centre: sharp cell edges exactly at cell boundaries, and no resampling in GDAL.
    std::vector<int> &cols = indexTable(scratch::buffers().columns, ow);
    std::vector<int> &rows = indexTable(scratch::buffers().rows, oh);
    const bool native = ww * wh <= 4.0 * ow * oh;
    bool ok, opaque = false;
    if (src.warp) {
        // Reprojected: each pixel transformed into the file, whose overview fits the view.
        ok = src.readWarped(e.left, e.top, s, px0, py0, ow, oh, frame, frameStride, opaque, blend, remap);
    } else if (native) {
        const int gx = std::clamp(int(std::floor(wx)), 0, lv.width - 1);
        const int gy = std::clamp(int(std::floor(wy)), 0, lv.height - 1);
        const int gw = std::max(1, std::min(lv.width, int(std::ceil(wx + ww))) - gx);
        const int gh = std::max(1, std::min(lv.height, int(std::ceil(wy + wh))) - gy);
        fillIndex(cols, wx, ww, gx, gw);
        fillIndex(rows, wy, wh, gy, gh);
        ok = src.read(level, gx, gy, gw, gh, gw, gh, cols, rows, frame, frameStride, opaque, blend, remap);
    } else {
        // GDAL samples the window down to the output, or coarser for a huge file without
        // overviews, so that no more than the budget of source blocks is touched.
        int gw = ow, gh = oh;
        const double blocksX = std::ceil(ww / lv.blockWidth) + 1,
                     blocksY = std::ceil(wh / lv.blockHeight) + 1;
        const double blockBytes = double(src.blockBytes(level));
        const auto touchedX = [&](int w) { return std::min<double>(w, blocksX); };
        const auto touchedY = [&](int h) { return std::min<double>(h, blocksY); };
        while (touchedX(gw) * touchedY(gh) * blockBytes > kReadBudget && (gw > 1 || gh > 1)) {
            if ((touchedX(gw) >= touchedY(gh) && gw > 1) || gh <= 1)
                gw = std::max(1, int(touchedX(gw) * 0.75));
            else
                gh = std::max(1, int(touchedY(gh) * 0.75));
        }
        fillIndex(cols, 0, gw, 0, gw);
        fillIndex(rows, 0, gh, 0, gh);
        ok = src.read(level, wx, wy, ww, wh, gw, gh, cols, rows, frame, frameStride, opaque, blend, remap);
    }
    if (!ok || canvas)
        return ok;

    // Without a transparent pixel the frame is copied, not blended: several times faster.
    if (opaque)
        frameImage.reinterpretAsFormat(QImage::Format_RGB32);

    frameImage.setDevicePixelRatio(dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(px0 / dpr, py0 / dpr), frameImage);
    painter.restore();
    return true;
}

} // namespace mapcontrol
