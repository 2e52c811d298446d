#pragma once

#include <QPointF>

#include <cstddef>
#include <vector>

// Buffers that drawing reuses from one draw to the next, one set per thread. A draw of a
// screen's size keeps them; one that needed more (a print, a large export) gives the excess
// back when it ends, so that a single large export does not hold its memory for good.
namespace mapcontrol::scratch {

// A buffer holding more than this after a draw is freed.
constexpr std::size_t kCapBytes = std::size_t(16) << 20;

struct Buffers {
    // Polygon coverage (pixelcanvas.cpp): cells and the columns touched per row.
    std::vector<float> cells;
    std::vector<int> rowFirst, rowLast;
    // Vertices projected to pixels (vectorlayer.cpp).
    std::vector<QPointF> points[3];
    // Point markers to stamp, band by band of the image (vectordraw.cpp).
    std::vector<int> markers;
    // Runs of lines in view (vectordraw.cpp).
    std::vector<quint32> runs;
    // Source cells per output pixel (imagelayer.cpp).
    std::vector<int> columns, rows;
    // Raster blocks read and rows blended (rastersource.cpp).
    std::vector<unsigned char> bytes, mask;
    std::vector<double> values;
    std::vector<unsigned int> line;
};

// The calling thread's buffers.
Buffers &buffers();
// Frees every buffer of the calling thread that holds more than kCapBytes. Called when a
// layer's draw ends, on each thread that drew.
void trim();
// trim() when the scope ends, however it ends.
struct TrimAtEnd {
    TrimAtEnd() = default;
    TrimAtEnd(const TrimAtEnd &) = delete;
    TrimAtEnd &operator=(const TrimAtEnd &) = delete;
    ~TrimAtEnd() { trim(); }
};
// Bytes the calling thread's buffers hold.
std::size_t heldBytes();

} // namespace mapcontrol::scratch
