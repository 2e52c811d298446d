#include "pixelcanvas.h"
#include "scratch.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace mapcontrol {

namespace {

// floor and ceil for values within int range, without the library calls plain x86-64 needs.
inline int floorInt(double v)
{
    const int i = int(v);
    return i - (v < i);
}

inline int ceilInt(double v)
{
    const int i = int(v);
    return i + (v > i);
}

// Premultiplied `c` scaled by alpha/256.
inline quint32 scaled(quint32 c, quint32 alpha)
{
    return ((((c & 0xff00ffu) * alpha) >> 8) & 0xff00ffu) | ((((c >> 8) & 0xff00ffu) * alpha) & 0xff00ff00u);
}

inline void put(quint32 *p, quint32 color, int alpha)
{
    if (alpha >= 256 && (color >> 24) == 255)
        *p = color;
    else if (alpha > 0)
        *p = blendOver(*p, scaled(color, quint32(std::min(alpha, 256))));
}

// Signed area coverage of a polygon inside a box of the image, one float per pixel and two spare
// columns. Each edge adds, per row it crosses, the change in coverage from one cell to the next;
// a running sum along the row then gives the winding (with fractions at the edges) per pixel.
// The buffers are the thread's scratch, reused from polygon to polygon: scanning clears what
// the edges wrote.
struct Coverage {
    std::vector<float> &cells;
    std::vector<int> &rowFirst, &rowLast; // columns touched per row
    int width = 0, height = 0;            // of the box, without the spare columns

    void reset(int w, int h)
    {
        width = w;
        height = h;
        const size_t n = size_t(w + 2) * size_t(h);
        if (cells.size() < n)
            cells.resize(n, 0.0f);
        if (rowFirst.size() < size_t(h)) {
            rowFirst.resize(size_t(h), INT_MAX);
            rowLast.resize(size_t(h), -1);
        }
    }

    // The part of the edge within 0 <= x <= width; outside it, the edge runs along the border:
    // left of the box it covers the whole row, right of it nothing that is seen.
    void addEdge(double x0, double y0, double x1, double y1)
    {
        if (y0 == y1)
            return;
        const double w = width;
        const auto cutAt = [&](double x) { return y0 + (x - x0) / (x1 - x0) * (y1 - y0); };
        double ys[4] = {y0, 0, 0, y1};
        int n = 1;
        // Split where the edge crosses the box's sides, in the order met from (x0, y0).
        const bool crossLeft = (x0 < 0) != (x1 < 0), crossRight = (x0 > w) != (x1 > w);
        if (crossLeft && crossRight) {
            const double a = cutAt(0), b = cutAt(w);
            const bool leftFirst = x0 < x1;
            ys[n++] = leftFirst ? a : b;
            ys[n++] = leftFirst ? b : a;
        } else if (crossLeft) {
            ys[n++] = cutAt(0);
        } else if (crossRight) {
            ys[n++] = cutAt(w);
        }
        ys[n] = y1;
        const double slope = (x1 - x0) / (y1 - y0);
        for (int i = 0; i < n; ++i) {
            const double ya = ys[i], yb = ys[i + 1];
            const double xa = std::clamp(x0 + (ya - y0) * slope, 0.0, w);
            const double xb = std::clamp(x0 + (yb - y0) * slope, 0.0, w);
            addInside(xa, ya, xb, yb);
        }
    }

    void addInside(double x0, double y0, double x1, double y1)
    {
        if (y0 == y1)
            return;
        const float dir = y0 < y1 ? 1.0f : -1.0f;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double slope = (x1 - x0) / (y1 - y0);
        const int r0 = std::max(0, int(std::floor(y0)));
        const int r1 = std::min(height, int(std::ceil(y1)));
        for (int r = r0; r < r1; ++r) {
            const double ta = std::max(y0, double(r)), tb = std::min(y1, double(r + 1));
            if (tb <= ta)
                continue;
            const double xa = x0 + (ta - y0) * slope, xb = x0 + (tb - y0) * slope;
            addPiece(r, std::min(xa, xb), std::max(xa, xb), dir * float(tb - ta));
        }
    }

    // A piece of edge within one row, from xl to xr (xl <= xr), `height` the signed share of the
    // row it spans. Cells right of it get the full height; the cells it crosses a part, by the
    // share of each cell's area that lies right of the edge.
    void addPiece(int row, double xl, double xr, float h)
    {
        float *line = cells.data() + size_t(row) * size_t(width + 2);
        const int first = int(xl);
        int last;
        if (xr - xl < 1e-9 || int(xr) == first) {
            const float inside = float(1.0 - ((xl + xr) * 0.5 - first));
            line[first] += h * inside;
            line[first + 1] += h * (1.0f - inside);
            last = first + 1;
        } else {
            // The edge piece's share left of x grows as a ramp from xl to xr; its integral over
            // a cell is the cell's coverage.
            const double s = 1.0 / (xr - xl);
            const auto integral = [&](double x) {
                if (x <= xl)
                    return 0.0;
                if (x >= xr)
                    return (xr - xl) * 0.5 + (x - xr);
                return (x - xl) * (x - xl) * s * 0.5;
            };
            last = int(std::ceil(xr)) - 1;
            double previous = 0.0, lower = integral(first);
            for (int c = first; c <= last; ++c) {
                const double upper = integral(c + 1);
                const double cover = upper - lower;
                line[c] += h * float(cover - previous);
                previous = cover;
                lower = upper;
            }
            line[last + 1] += h * float(1.0 - previous);
            ++last;
        }
        rowFirst[size_t(row)] = std::min(rowFirst[size_t(row)], first);
        rowLast[size_t(row)] = std::max(rowLast[size_t(row)], last);
    }
};

Coverage coverage()
{
    scratch::Buffers &b = scratch::buffers();
    return Coverage{b.cells, b.rowFirst, b.rowLast};
}

} // namespace

std::optional<PixelCanvas> PixelCanvas::of(QPainter &painter)
{
    if (!painter.isActive() || !painter.device() || painter.device()->devType() != QInternal::Image)
        return std::nullopt;
    auto *image = static_cast<QImage *>(painter.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    if (painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.dx() != 0 || t.dy() != 0 || t.m11() != t.m22() || !(t.m11() > 0))
        return std::nullopt;
    PixelCanvas c;
    c.m_bits = reinterpret_cast<quint32 *>(image->bits());
    c.m_stride = image->bytesPerLine() / 4;
    c.m_width = image->width();
    c.m_height = image->height();
    c.m_rowTo = c.m_height;
    c.m_scale = t.m11();
    return c;
}

PixelCanvas PixelCanvas::rows(int from, int to) const
{
    PixelCanvas c = *this;
    c.m_rowFrom = std::clamp(from, m_rowFrom, m_rowTo);
    c.m_rowTo = std::clamp(to, c.m_rowFrom, m_rowTo);
    return c;
}

PixelCanvas::Stamp PixelCanvas::Stamp::of(const QImage &image)
{
    Stamp s;
    s.width = image.width();
    s.height = image.height();
    s.pixels.resize(size_t(s.width) * size_t(s.height));
    s.rows.resize(size_t(s.height));
    for (int y = 0; y < s.height; ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        std::copy(line, line + s.width, s.pixels.begin() + qsizetype(y) * s.width);
        Row &r = s.rows[size_t(y)];
        int from = 0, to = s.width;
        while (from < to && line[from] == 0)
            ++from;
        while (to > from && line[to - 1] == 0)
            --to;
        int o0 = from;
        while (o0 < to && (line[o0] >> 24) != 255)
            ++o0;
        int o1 = o0;
        while (o1 < to && (line[o1] >> 24) == 255)
            ++o1;
        r = {from, o0 < to ? o0 : to, o0 < to ? o1 : to, to};
    }
    return s;
}

void PixelCanvas::stamp(const Stamp &s, int x, int y)
{
    const int y0 = std::max(y, m_rowFrom), y1 = std::min(y + s.height, m_rowTo);
    const auto blend = [](const quint32 *src, quint32 *dst, int n) {
        for (int i = 0; i < n; ++i) {
            if (src[i])
                dst[i] = blendOver(dst[i], src[i]);
        }
    };
    for (int r = y0; r < y1; ++r) {
        const Stamp::Row &run = s.rows[size_t(r - y)];
        const quint32 *src = s.pixels.data() + qsizetype(r - y) * s.width - x;
        quint32 *dst = row(r);
        // The runs in image columns, cut to the image.
        const int from = std::max(x + run.from, 0), to = std::min(x + run.to, m_width);
        const int o0 = std::clamp(x + run.opaqueFrom, from, std::max(from, to));
        const int o1 = std::clamp(x + run.opaqueTo, o0, std::max(o0, to));
        blend(src + from, dst + from, o0 - from);
        std::copy(src + o0, src + o1, dst + o0);
        blend(src + o1, dst + o1, to - o1);
    }
}

void PixelCanvas::fillPolygon(const QPointF *points, qsizetype count, QRgb color)
{
    if (count < 3)
        return;
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (qsizetype i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x()), maxX = std::max(maxX, points[i].x());
        minY = std::min(minY, points[i].y()), maxY = std::max(maxY, points[i].y());
    }
    // The box: the polygon's pixels within the image (NaN fails every test and draws nothing).
    if (!(maxX > 0 && maxY > m_rowFrom && minX < m_width && minY < m_rowTo))
        return;
    const int bx = std::max(0, int(std::floor(minX))), by = std::max(m_rowFrom, int(std::floor(minY)));
    const int bw = std::min(m_width, int(std::ceil(maxX))) - bx;
    const int bh = std::min(m_rowTo, int(std::ceil(maxY))) - by;
    if (bw <= 0 || bh <= 0)
        return;

    Coverage cov = coverage();
    cov.reset(bw, bh);
    QPointF prev = points[count - 1];
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF p = points[i];
        cov.addEdge(prev.x() - bx, prev.y() - by, p.x() - bx, p.y() - by);
        prev = p;
    }

    const quint32 c = color;
    const bool opaque = qAlpha(color) == 255;
    for (int r = 0; r < bh; ++r) {
        int &first = cov.rowFirst[size_t(r)], &last = cov.rowLast[size_t(r)];
        if (first > last)
            continue;
        float *line = cov.cells.data() + size_t(r) * size_t(bw + 2);
        quint32 *out = row(by + r) + bx;
        float sum = 0.0f;
        const int end = std::min(last, bw - 1);
        for (int x = first; x <= end;) {
            sum += line[x];
            line[x] = 0.0f;
            // Odd-even: windings 1, 3, ... are inside, 0, 2, ... outside; fractions between.
            float a = std::fabs(sum);
            if (a > 1.0f) {
                a = std::fmod(a, 2.0f);
                a = a > 1.0f ? 2.0f - a : a;
            }
            const int alpha = int(a * 256.0f + 0.5f);
            put(out + x, c, alpha);
            ++x;
            // Until the next edge the coverage stays: whole runs inside or outside at once.
            if (alpha >= 256 && opaque) {
                for (; x <= end && line[x] == 0.0f; ++x)
                    out[x] = c;
            } else if (alpha <= 0) {
                while (x <= end && line[x] == 0.0f)
                    ++x;
            }
        }
        for (int x = std::max(first, end + 1); x <= last; ++x)
            line[x] = 0.0f;
        first = INT_MAX;
        last = -1;
    }
}

// Along the longer axis, the columns whose centres lie in [a, b) are drawn: joined segments meet
// without drawing their shared end twice. Across it, each column is covered by a band as wide
// as the line measured along the column (wider for slanted lines), every pixel by its share of
// the band. Coordinates lie within int range (the caller clips).
void PixelCanvas::segment(QPointF a, QPointF b, double width, quint32 color)
{
    double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
    double dx = bx - ax, dy = by - ay;
    const bool steep = std::fabs(dy) > std::fabs(dx);
    if (steep) {
        std::swap(ax, ay);
        std::swap(bx, by);
        std::swap(dx, dy);
    }
    if (dx == 0)
        return;
    if (dx < 0) {
        std::swap(ax, bx);
        std::swap(ay, by);
        dx = -dx;
        dy = -dy;
    }
    // Along the line: the columns of the image it crosses, and of those the ones drawn into.
    // Whether a column's pixels need checks, and where they are, depends on the image alone,
    // so that drawing in bands of rows gives the same pixels as drawing the whole.
    const int first = std::max(0, ceilInt(ax - 0.5));
    const int last = std::min(steep ? m_height : m_width, ceilInt(bx - 0.5));
    const int i0 = std::max(first, steep ? m_rowFrom : 0);
    const int i1 = std::min(last, steep ? m_rowTo : m_width);
    if (i0 >= i1)
        return;
    const int minorSize = steep ? m_width : m_height;
    const int minorFrom = steep ? 0 : m_rowFrom, minorTo = steep ? m_width : m_rowTo;
    const qsizetype alongMajor = steep ? m_stride : 1, alongMinor = steep ? 1 : m_stride;
    const double slope = dy / dx;
    const double half = 0.5 * width * std::sqrt(1.0 + slope * slope);
    const double base = ay + (0.5 - ax) * slope; // the centre line across column i: base + i * slope
    const double low = std::min(base + first * slope, base + (last - 1) * slope);
    const double high = std::max(base + first * slope, base + (last - 1) * slope);
    // Wholly inside the image, the thin case applies and the pixels need no checks, unless
    // they reach out of the rows drawn into (the thin case reaches half a pixel either way).
    const bool inside = low - half >= 0 && high + half + 1 < minorSize;
    const double reach = std::max(half, 0.5);
    const bool unchecked = inside && low - reach >= minorFrom && high + reach + 1 < minorTo;
    const auto drawn = [&](int j) {
        return unchecked || unsigned(j - minorFrom) < unsigned(minorTo - minorFrom);
    };
    quint32 *column = m_bits + i0 * alongMajor;
    if (width <= 1.0 && inside) {
        // The common case of a map's many thin lines: two pixels per column, their shares of
        // the band (at most one pixel high, as a pixel is) scaled up for slanted lines.
        const double ink = 2.0 * half * 256.0;
        for (int i = i0; i < i1; ++i, column += alongMajor) {
            const double lo = base + i * slope - 0.5;
            const int j = int(lo);
            const double f = lo - j;
            // Steep lines step from row to row: ask for the row a few steps on early.
            __builtin_prefetch(column + 8 * alongMajor + j * alongMinor, 1);
            if (drawn(j))
                put(column + j * alongMinor, color, int((1.0 - f) * ink + 0.5));
            if (drawn(j + 1))
                put(column + (j + 1) * alongMinor, color, int(f * ink + 0.5));
        }
        return;
    }
    for (int i = i0; i < i1; ++i, column += alongMajor) {
        const double mid = base + i * slope;
        const double lo = mid - half, hi = mid + half;
        const int j0 = floorInt(lo), j1 = floorInt(hi);
        const auto cover = [&](int j, double share) {
            if (drawn(j))
                put(column + j * alongMinor, color, int(share * 256.0 + 0.5));
        };
        if (j0 == j1) {
            cover(j0, hi - lo);
            continue;
        }
        cover(j0, j0 + 1 - lo);
        for (int j = j0 + 1; j < j1; ++j)
            cover(j, 1.0);
        cover(j1, hi - j1);
    }
}

void PixelCanvas::drawLine(const QPointF *points, qsizetype count, double width, QRgb color)
{
    for (qsizetype i = 1; i < count; ++i)
        segment(points[i - 1], points[i], width, color);
}

} // namespace mapcontrol
