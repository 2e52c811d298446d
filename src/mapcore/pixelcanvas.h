#pragma once

#include <QPointF>
#include <QRgb>
#include <QRectF>

#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace mapcontrol {

// Antialiased solid fills and thin lines written straight into a premultiplied ARGB image.
// QPainter's general path costs several times more for the thousands of small shapes and the
// million short segments of a map. Only for the plain case: the painter draws on such an
// image, scaled by at most its device pixel ratio, without clipping, opacity or other blending.
class PixelCanvas {
public:
    // Empty when the painter is not in the plain case; callers then draw through QPainter.
    static std::optional<PixelCanvas> of(QPainter &painter);

    double deviceScale() const { return m_scale; } // device pixels per logical pixel
    // The same canvas drawing only into rows from..to-1 (coordinates stay the image's): two
    // threads may draw into two such bands at once, and the pixels come out as from one.
    PixelCanvas rows(int from, int to) const;
    QRectF bounds() const { return QRectF(0, 0, m_width, m_height); }

    // Points in device pixels. The outline is closed and filled by the odd-even rule, so rings
    // joined with edges that run both ways (inner rings) leave holes.
    void fillPolygon(const QPointF *points, qsizetype count, QRgb color);
    // A line `width` device pixels wide through the points (meant for a few pixels: the ends of
    // its segments are cut square across the longer axis, which leaves notches at sharp bends of
    // wide lines); each pixel along it is drawn once.
    void drawLine(const QPointF *points, qsizetype count, double width, QRgb color);
    static constexpr double kMaxLineWidth = 4.0;
    // A small premultiplied picture laid many times (a point marker): per row, the columns it
    // covers, and within them the run it covers opaquely (copied rather than blended).
    struct Stamp {
        struct Row {
            int from = 0, opaqueFrom = 0, opaqueTo = 0, to = 0;
        };
        int width = 0, height = 0;
        std::vector<quint32> pixels;
        std::vector<Row> rows;
        // From an image in Format_ARGB32_Premultiplied.
        static Stamp of(const QImage &image);
    };
    // Lays `s` with its top left corner on device pixel (x, y), source over.
    void stamp(const Stamp &s, int x, int y);

    // Row y of the image, for layers that write pixels themselves.
    quint32 *row(int y) const { return m_bits + y * m_stride; }
    qsizetype stride() const { return m_stride; } // in pixels
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    PixelCanvas() = default;
    void segment(QPointF a, QPointF b, double width, quint32 color);

    quint32 *m_bits = nullptr;
    qsizetype m_stride = 0; // in pixels
    int m_width = 0, m_height = 0;
    int m_rowFrom = 0, m_rowTo = 0; // rows drawn into
    double m_scale = 1.0;
};

// Source-over of premultiplied `src` onto `dst`.
inline quint32 blendOver(quint32 dst, quint32 src)
{
    const quint32 a = 255 - (src >> 24);
    const quint32 rb = (((dst & 0xff00ffu) * a + 0x800080u) >> 8) & 0xff00ffu;
    const quint32 ag = ((((dst >> 8) & 0xff00ffu) * a + 0x800080u) >> 8) & 0xff00ffu;
    return src + (rb | (ag << 8));
}

} // namespace mapcontrol
