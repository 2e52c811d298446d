#include "clipping.h"
#include "rendercontext.h"
#include "pixelcanvas.h"
#include "scratch.h"
#include "linestore.h"
#include "vectordata.h"
#include "vectorlayer.h"
#include "workers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

// How a vector layer draws: its features projected to pixels, cut to the view, and written
// straight into the image where they can be, by two threads for dense lines.
namespace mapcontrol {

namespace {

// From this many vertices of a line layer in view on, two threads draw it.
constexpr size_t kBandsFrom = 16384;

Qt::BrushStyle brushFor(FillStyle fill)
{
    switch (fill) {
    case FillStyle::Solid:
        return Qt::SolidPattern;
    case FillStyle::Outline:
        return Qt::NoBrush;
    case FillStyle::Horizontal:
        return Qt::HorPattern;
    case FillStyle::Vertical:
        return Qt::VerPattern;
    case FillStyle::BackwardDiagonal:
        return Qt::BDiagPattern;
    case FillStyle::ForwardDiagonal:
        return Qt::FDiagPattern;
    case FillStyle::Cross:
        return Qt::CrossPattern;
    case FillStyle::DiagonalCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

Qt::PenStyle penFor(LineStyle line)
{
    switch (line) {
    case LineStyle::Solid:
        return Qt::SolidLine;
    case LineStyle::Dash:
        return Qt::DashLine;
    case LineStyle::Dot:
        return Qt::DotLine;
    case LineStyle::DashDot:
        return Qt::DashDotLine;
    case LineStyle::DashDotDot:
        return Qt::DashDotDotLine;
    }
    return Qt::SolidLine;
}

// Transforms vertices to pixels (logical ones, or device pixels with unit = the device pixel
// ratio) and drops those closer than a device pixel to the one before: at small scales most
// vertices of a detailed shape are.
class Projector {
public:
    explicit Projector(const RenderContext &ctx, double unit = 1.0)
        : m_scale(ctx.scale * unit), m_left(ctx.extent.left), m_top(ctx.extent.top),
          m_gridScale(ctx.scale * (ctx.devicePixelRatio > 0 ? ctx.devicePixelRatio : 1.0))
    {
    }

    // Appends part `first..end` (vertex indices) to `out`; returns the number appended.
    size_t append(const double *xy, quint32 first, quint32 end, std::vector<QPointF> &out) const
    {
        xy += 2 * size_t(first);
        return appendWith(end - first, out, [&](quint32 i, double &dx, double &dy) {
            dx = xy[2 * i] - m_left;
            dy = m_top - xy[2 * i + 1];
        });
    }

    // Appends a run of a line store to `out`; returns the number appended.
    size_t append(const LineStore &lines, const LineStore::Chunk &c, std::vector<QPointF> &out) const
    {
        if (c.digits < 0)
            return append(lines.doubles(c), 0, c.count, out);
        // The run's corner once, then a step per offset.
        const double step = 1.0 / LineStore::stepOf(c.digits);
        const double x0 = double(c.originX) * step - m_left, y0 = m_top - double(c.originY) * step;
        const qint32 *o = lines.offsets(c);
        return appendWith(c.count, out, [&](quint32 i, double &dx, double &dy) {
            dx = x0 + double(o[2 * i]) * step;
            dy = y0 - double(o[2 * i + 1]) * step;
        });
    }

    QPointF point(double x, double y) const { return {(x - m_left) * m_scale, (m_top - y) * m_scale}; }

private:
    // `at(i, dx, dy)` gives vertex i's distance from the view's top left corner in map units.
    template <class At> size_t appendWith(quint32 n, std::vector<QPointF> &out, At at) const
    {
        const size_t before = out.size();
        out.resize(before + n); // written through a pointer: no growth checks per vertex
        QPointF *o = out.data() + before;
        // Keeps a vertex a device pixel or more (in x or y) away from the last one kept, and the
        // end: the line drawn strays less than a pixel from the true one.
        double lastX = -std::numeric_limits<double>::infinity(), lastY = lastX;
        for (quint32 i = 0; i < n; ++i) {
            double dx, dy;
            at(i, dx, dy);
            const double gx = dx * m_gridScale, gy = dy * m_gridScale;
            // Branch-free: whether a vertex is kept is a coin toss for dense lines.
            const bool keep = std::fabs(gx - lastX) >= 1.0 || std::fabs(gy - lastY) >= 1.0 || i + 1 == n;
            lastX = keep ? gx : lastX;
            lastY = keep ? gy : lastY;
            *o = QPointF(dx * m_scale, dy * m_scale);
            o += keep;
        }
        const size_t added = size_t(o - (out.data() + before));
        out.resize(before + added);
        return added;
    }

    double m_scale, m_left, m_top, m_gridScale;
};

// A point marker as QPainter draws it, made once for each eighth of a device pixel of its
// centre's position and then stamped into the image: a million markers cost a million small
// copies instead of a million antialiased paths (the position moves by at most a sixteenth of
// a pixel).
class MarkerStamps {
public:
    static constexpr int kSteps = 8;

    MarkerStamps(MarkerStyle style, double size, const QColor &fill, double unit)
    {
        const double r = size * 0.5;
        m_origin = int(std::ceil((r + 1.0) * unit)) + 1; // the outline's half width, and spare
        const int side = 2 * m_origin + 1;
        m_stamps.reserve(kSteps * kSteps);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        for (int fy = 0; fy < kSteps; ++fy) {
            for (int fx = 0; fx < kSteps; ++fx) {
                image.fill(Qt::transparent);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.scale(unit, unit);
                p.setPen(QPen(QColor(40, 40, 40), 0.8));
                p.setBrush(fill);
                const QPointF c((m_origin + double(fx) / kSteps) / unit, (m_origin + double(fy) / kSteps) / unit);
                if (style == MarkerStyle::Square)
                    p.drawRect(QRectF(c.x() - r, c.y() - r, size, size));
                else
                    p.drawEllipse(c, r, r);
                p.end();
                m_stamps.push_back(PixelCanvas::Stamp::of(image));
            }
        }
    }

    // Where a marker centred on `at` (device pixels) goes: its stamp's top left corner and which
    // stamp; false for a point too far out to draw.
    struct At {
        int x, y, stamp;
    };
    bool place(const QPointF &at, At &out) const
    {
        if (!(std::abs(at.x()) < 1e8 && std::abs(at.y()) < 1e8)) // eighths of a pixel fit an int
            return false;
        const double sx = std::floor(at.x() * kSteps + 0.5), sy = std::floor(at.y() * kSteps + 0.5);
        const int x = int(std::floor(sx / kSteps)), y = int(std::floor(sy / kSteps));
        out = {x - m_origin, y - m_origin, (int(sy) - y * kSteps) * kSteps + (int(sx) - x * kSteps)};
        return true;
    }

    // Lays the markers at the centres that `centres(f)` hands to f (device pixels), band after
    // band of the image's rows, in their order within each band: a band's pixels stay in the
    // cache while its markers go down (a million markers in file order would otherwise touch
    // the image at random), and each pixel gets its markers in the same order as one by one.
    // `centres` is called twice. False when cancelled.
    template <class Centres> bool stampAll(PixelCanvas &canvas, Centres centres, const RenderContext &ctx) const
    {
        constexpr int kBand = 32;
        const int side = m_stamps.front().height;
        const int bands = (canvas.height() + kBand - 1) / kBand;
        if (bands <= 0)
            return true;
        const auto eachBand = [&](const At &a, auto f) {
            if (a.y + side <= 0 || a.x + side <= 0 || a.x >= canvas.width())
                return;
            const int b0 = a.y < 0 ? 0 : a.y / kBand, b1 = std::min(bands - 1, (a.y + side - 1) / kBand);
            for (int b = b0; b <= b1; ++b)
                f(b);
        };
        std::vector<quint32> start(size_t(bands) + 1, 0);
        centres([&](const QPointF &c) {
            if (At a; place(c, a))
                eachBand(a, [&](int b) { ++start[size_t(b) + 1]; });
        });
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        if (ctx.cancelled())
            return false;
        // Copies grouped by band, not indices: read in band order, indices would miss the cache
        // at every one. Kept by the thread from one draw to the next.
        std::vector<int> &byBand = scratch::buffers().markers;
        byBand.resize(3 * size_t(start.back()));
        std::vector<quint32> fill(start.begin(), start.end() - 1);
        centres([&](const QPointF &c) {
            if (At a; place(c, a)) {
                eachBand(a, [&](int b) {
                    int *o = byBand.data() + 3 * size_t(fill[size_t(b)]++);
                    o[0] = a.x, o[1] = a.y, o[2] = a.stamp;
                });
            }
        });
        for (int b = 0; b < bands; ++b) {
            if (ctx.cancelled())
                return false;
            PixelCanvas rows = canvas.rows(b * kBand, (b + 1) * kBand);
            for (const int *m = byBand.data() + 3 * size_t(start[size_t(b)]),
                           *end = byBand.data() + 3 * size_t(start[size_t(b) + 1]);
                 m != end; m += 3)
                rows.stamp(m_stamps[size_t(m[2])], m[0], m[1]);
        }
        return true;
    }

private:
    int m_origin = 0;
    std::vector<PixelCanvas::Stamp> m_stamps;
};

// From this many features on, a point layer's markers are stamped (where the painter allows);
// smaller layers, as the book's place names, draw through QPainter as they always did.
constexpr size_t kStampFrom = 4096;

std::vector<QPointF> &points(int slot)
{
    std::vector<QPointF> &buffer = scratch::buffers().points[slot];
    buffer.clear();
    return buffer;
}

// Qt is slow with coordinates millions of pixels away (deep zoom), so shapes reaching far out
// are cut to a rectangle a little larger than the view first (in the projector's unit).
QRectF guardRect(const RenderContext &ctx, double size, double unit)
{
    const double g = (2 * size + 16) * unit;
    return QRectF(-g, -g, ctx.size.width() * unit + 2 * g, ctx.size.height() * unit + 2 * g);
}

} // namespace

void VectorLayer::draw(QPainter &painter, const RenderContext &ctx) const
{
    const std::lock_guard<std::mutex> lock(m_drawing);
    if (m_data)
        drawData(painter, ctx, *m_data);
}

void VectorLayer::drawData(QPainter &painter, const RenderContext &ctx, const VectorData &d) const
{
    // Data spanning more than the double range gives an infinite extent, and its centre NaN.
    if (!ctx.extent.isValid() || !(ctx.scale > 0) || !std::isfinite(ctx.extent.left) ||
        !std::isfinite(ctx.extent.top) || !std::isfinite(ctx.scale))
        return;
    const scratch::TrimAtEnd trimmed;
    const LayerStyle &style = styleFor(ctx);
    const Symbol &sym = style.symbol;
    const QColor color = QColor::fromRgb(sym.color.rgb());
    const double size = std::max(1, sym.size);

    // Features reaching into the view, with room for line width and markers.
    const double pad = (size + 2.0) / ctx.scale;
    const double vx0 = ctx.extent.left - pad, vx1 = ctx.extent.right() + pad;
    const double vy0 = ctx.extent.bottom() - pad, vy1 = ctx.extent.top + pad;
    // Solid fills and lines a few pixels wide go straight into the image when the painter
    // allows it; they are then projected to device pixels.
    std::optional<PixelCanvas> canvas = PixelCanvas::of(painter);
    const Qt::BrushStyle brush = brushFor(sym.fill);
    const bool thin = canvas && size * canvas->deviceScale() <= PixelCanvas::kMaxLineWidth;
    const bool direct =
        canvas &&
        ((d.geometry == Geometry::Polygon && (brush == Qt::NoBrush ? thin : brush == Qt::SolidPattern)) ||
         (d.geometry == Geometry::Line && thin && penFor(sym.line) == Qt::SolidLine));
    if (!direct)
        canvas.reset();
    const double unit = canvas ? canvas->deviceScale() : 1.0;
    const QRgb rgb = color.rgba();
    const Projector proj(ctx, unit);
    // Full vertices for shapes; lines keep theirs apart.
    const double *xy = d.vertices().data();
    const quint32 *parts = d.partStart.data();
    std::vector<QPointF> &buf = points(0);
    std::vector<QPointF> &part = points(1);
    std::vector<QPointF> &tmp = points(2);
    const QRectF guard = guardRect(ctx, size, unit);
    const auto needsClip = [&](const auto &f) {
        return !guard.contains(proj.point(f.minX, f.maxY)) || !guard.contains(proj.point(f.maxX, f.minY));
    };

    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (d.geometry) {
    case Geometry::Polygon: {
        const bool outline = brush == Qt::NoBrush;
        if (outline) {
            painter.setPen(QPen(color, size));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrush(color, brush));
        }
        for (const VectorData::Feature &f : d.features) {
            if (f.partCount == 0 || f.maxX < vx0 || f.minX > vx1 || f.maxY < vy0 || f.minY > vy1)
                continue;
            const bool clip = needsClip(f);
            buf.clear();
            // All rings in one odd-even polygon: after each inner ring the outline returns to
            // the first vertex, so the connecting edges run both ways and cancel out.
            for (quint32 p = f.firstPart; p < f.firstPart + f.partCount; ++p) {
                part.clear();
                proj.append(xy, parts[p], parts[p + 1], part);
                if (clip)
                    clipRing(part, guard, tmp);
                if (part.size() < 3)
                    continue;
                if (outline) {
                    if (direct)
                        canvas->drawLine(part.data(), qsizetype(part.size()), size * unit, rgb);
                    else
                        painter.drawPolyline(part.data(), int(part.size()));
                    continue;
                }
                const bool firstRing = buf.empty();
                const QPointF first = firstRing ? part.front() : buf.front();
                buf.insert(buf.end(), part.begin(), part.end());
                if (!firstRing)
                    buf.push_back(first);
            }
            if (buf.size() >= 3 && direct)
                canvas->fillPolygon(buf.data(), qsizetype(buf.size()), rgb);
            else if (buf.size() >= 3)
                painter.drawPolygon(buf.data(), int(buf.size()), Qt::OddEvenFill);
        }
        break;
    }
    case Geometry::Line: {
        // Wide solid lines as separate square-capped segments: Qt strokes those several times
        // faster than a joined polyline, and the caps close the joints.
        const bool segments = size > 1.5 && penFor(sym.line) == Qt::SolidLine;

        painter.setPen(
            QPen(color, size, penFor(sym.line), segments ? Qt::SquareCap : Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const auto drawRun = [&](const QPointF *pts, size_t n) {
            if (direct) {
                canvas->drawLine(pts, qsizetype(n), size * unit, rgb);
                return;
            }
            if (!segments) {
                painter.drawPolyline(pts, int(n));
                return;
            }
            buf.resize(2 * (n - 1));
            for (size_t i = 0; i + 1 < n; ++i) {
                buf[2 * i] = pts[i];
                buf[2 * i + 1] = pts[i + 1];
            }
            painter.drawLines(buf.data(), int(n - 1));
        };
        // The coarsest copy that strays at most half a device pixel looks the same.
        const double devicePixel =
            1.0 / (ctx.scale * (ctx.devicePixelRatio > 0 ? ctx.devicePixelRatio : 1.0));
        const LineStore *lines = nullptr;
        // Levels still being made on their thread: the finer one meanwhile.
        const auto pick = [&](const std::vector<VectorData::LineLevel> &levels) {
            for (const VectorData::LineLevel &level : levels) {
                if (level.error > devicePixel / 2)
                    return false;
                lines = &level.lines;
            }
            return true;
        };
        if (pick(d.coarser)) {
            if (const std::vector<VectorData::LineLevel> *more = ctx.onScreen ? d.readyLevels() : &d.furtherLevels())
                pick(*more);
            else
                m_provisional.store(true);
        }
        if (!lines && !d.lineVertices().empty())
            lines = &d.lineVertices();
        else if (!lines && !d.coarser.empty()) // the file changed under a dense layer
            lines = &d.coarser.front().lines;
        if (!lines)
            break;
        // The runs reaching into the view, from the index.
        std::vector<quint32> &hits = scratch::buffers().runs;
        lines->query(vx0, vy0, vx1, vy1, hits);
        const std::vector<LineStore::Chunk> &chunks = lines->chunks();
        // Each run of a line in rows y0..y1 of the map (x within the view) handed to `run`.
        const auto drawChunks = [&](const auto &run, double y0, double y1) {
            std::vector<QPointF> &projected = points(1); // of the thread drawing
            std::vector<QPointF> &spare = points(2);
            for (const quint32 i : hits) {
                const LineStore::Chunk &c = chunks[i];
                if (c.maxY < y0 || c.minY > y1)
                    continue;
                projected.clear();
                if (proj.append(*lines, c, projected) < 2)
                    continue;
                if (needsClip(c))
                    clipPolyline(projected, guard, spare, run);
                else
                    run(projected.data(), projected.size());
            }
        };
        size_t inView = 0;
        if (direct && canvas->height() >= 64) {
            for (const quint32 i : hits)
                inView += chunks[i].count;
        }
        if (inView < kBandsFrom) {
            drawChunks(drawRun, vy0, vy1);
            break;
        }
        // Many lines: the image's top and bottom halves drawn at once on two threads. Each
        // draws every segment reaching into its rows, into those rows only, in the same order
        // as one thread would: the same pixels.
        const int split = canvas->height() / 2;
        const double splitY = ctx.extent.top - split / (ctx.scale * unit);
        const auto band = [&](int from, int to, double y0, double y1) {
            PixelCanvas rows = canvas->rows(from, to);
            drawChunks(
                [&](const QPointF *pts, size_t n) { rows.drawLine(pts, qsizetype(n), size * unit, rgb); }, y0,
                y1);
        };
        const auto topBand = [&] { band(0, split, splitY - pad, vy1); };
        const std::shared_ptr<workers::Job> top = workers::start([&] {
            const scratch::TrimAtEnd workerTrimmed; // of the worker
            topBand();
        });
        try {
            band(split, canvas->height(), vy0, splitY + pad);
        } catch (...) {
            if (top)
                top->cancel(); // it draws with what this frame holds
            throw;
        }
        // Without a worker, or after it failed, this thread draws the top half too (a failure
        // half-way may leave the rows it had drawn a shade darker at antialiased edges).
        if (!top || !top->wait())
            topBand();
        break;
    }
    case Geometry::Point: {
        painter.setPen(QPen(QColor(40, 40, 40), 0.8));
        painter.setBrush(color);
        const double r = size * 0.5;
        // Many markers are stamped straight into the image, in device pixels; a few go
        // through QPainter, in logical ones.
        std::optional<PixelCanvas> stampCanvas;
        std::optional<MarkerStamps> stamps;
        // A view's share of a larger layer is drawn as the whole layer would be.
        if (d.features.size() >= kStampFrom || d.partOfLarger) {
            stampCanvas = PixelCanvas::of(painter);
            if (stampCanvas)
                stamps.emplace(sym.marker, size, color, stampCanvas->deviceScale());
        }
        const Projector markers(ctx, stamps ? stampCanvas->deviceScale() : 1.0);
        // Calls f with each marker's centre in pixels (device ones for stamps); false when cancelled.
        const auto centres = [&](auto f) {
            size_t seen = 0;
            for (const VectorData::Feature &feature : d.features) {
                if ((++seen & 0xfff) == 0 && ctx.cancelled())
                    return false;
                if (feature.partCount == 0 || feature.maxX < vx0 || feature.minX > vx1 || feature.maxY < vy0 ||
                    feature.minY > vy1)
                    continue;
                for (quint32 p = feature.firstPart; p < feature.firstPart + feature.partCount; ++p) {
                    for (quint32 v = parts[p]; v < parts[p + 1]; ++v)
                        f(markers.point(xy[2 * v], xy[2 * v + 1]));
                }
            }
            return true;
        };
        if (stamps) {
            if (!stamps->stampAll(*stampCanvas, centres, ctx))
                return;
            break;
        }
        const bool drawn = centres([&](const QPointF &c) {
            if (sym.marker == MarkerStyle::Square)
                painter.drawRect(QRectF(c.x() - r, c.y() - r, size, size));
            else
                painter.drawEllipse(c, r, r);
        });
        if (!drawn)
            return;
        break;
    }
    case Geometry::None:
        break;
    }

    if (!style.labelField.isEmpty() && !ctx.cancelled())
        drawLabels(painter, ctx, d);
}

} // namespace mapcontrol
