#pragma once

#include "coords.h"

#include <QPointF>
#include <QtGlobal>

#include <bit>
#include <memory>
#include <vector>

// Lines kept compact: runs of vertices as 32-bit offsets from their run's corner, in steps of
// the data's own precision, with a packed R-tree over the runs' boxes.
namespace mapcontrol {

// The vertices of many lines, cut into runs of at most kChunk vertices of one line (each
// sharing its end vertex with the next run of that line). A run whose coordinates all are
// whole multiples of 10^-digits (as a file written with that many decimals gives them, to the
// last bit) keeps them as offsets in those steps from its lower left corner, 8 bytes a vertex;
// any other run keeps its doubles, 16 bytes a vertex. Either way every vertex comes back as it
// was given.
class LineStore {
public:
    static constexpr quint32 kChunk = 256;
    static constexpr int kMaxDigits = 9;

    struct Chunk {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        qint64 originX = 0, originY = 0; // in steps; compact runs only
        quint32 at = 0;                  // where its vertices begin in their block list
        quint16 count = 0;               // vertices
        qint8 digits = -1;               // -1: doubles
    };

    LineStore();
    ~LineStore();
    LineStore(LineStore &&) noexcept;
    LineStore &operator=(LineStore &&) noexcept;

    // Appends one line (x and y interleaved, n vertices); a line without vertices adds a part
    // without runs.
    void addPart(const double *xy, quint32 n);
    // Appends all lines of `other`.
    void append(const LineStore &other);
    // Builds the index; call once all parts are in.
    void finish();

    size_t partCount() const { return m_partChunk.size() - 1; }
    quint32 partSize(size_t part) const;
    size_t vertexCount() const { return m_vertices; }
    QPointF vertex(size_t part, quint32 k) const;
    const std::vector<Chunk> &chunks() const { return m_chunks; }
    // The runs of one line.
    quint32 firstChunk(size_t part) const { return m_partChunk[part]; }
    quint32 endChunk(size_t part) const { return m_partChunk[part + 1]; }

    // A run's vertices: compact (offsets, x and y interleaved) or doubles.
    const qint32 *offsets(const Chunk &c) const { return m_ints.at(c.at); }
    const double *doubles(const Chunk &c) const { return m_plain.at(c.at); }
    // A run's vertices as doubles into `out` (2 * c.count of them), exactly as given.
    void decode(const Chunk &c, double *out) const;
    // All lines as doubles, exactly as given, with each line's first vertex and then the count.
    void decodeAll(Coords &xy, std::vector<quint32> &partStart) const;

    // Indices of the runs whose boxes meet the rectangle (edges included), in increasing order.
    void query(double x0, double y0, double x1, double y1, std::vector<quint32> &out) const;

    // Memory held, and the share of vertices kept compact.
    size_t bytes() const;
    double compactShare() const;
    bool empty() const { return m_chunks.empty(); }

    static double stepOf(int digits);

private:
    // Fixed blocks, allocated as they fill: no room reserved ahead, no copies as they grow.
    // The first block holds 4096 values, each further one as many as all before it.
    template <class T> struct Blocks {
        static constexpr quint32 kFirst = 12;
        static quint32 blockOf(quint32 pos) { return pos < (1u << kFirst) ? 0 : quint32(std::bit_width(pos)) - kFirst; }
        static quint32 blockStart(quint32 b) { return b == 0 ? 0 : 1u << (b + kFirst - 1); }
        static quint32 blockSize(quint32 b) { return b == 0 ? 1u << kFirst : 1u << (b + kFirst - 1); }
        std::vector<std::unique_ptr<T[]>> blocks;
        quint32 used = 0; // positions handed out
        T *take(quint32 n, quint32 &pos);
        T *at(quint32 pos) const
        {
            const quint32 b = blockOf(pos);
            return blocks[b].get() + (pos - blockStart(b));
        }
    };
    void addChunk(const double *xy, quint32 n);

    std::vector<Chunk> m_chunks;
    std::vector<quint32> m_partChunk{0};
    Blocks<qint32> m_ints;
    Blocks<double> m_plain;
    size_t m_vertices = 0, m_runVertices = 0, m_compactVertices = 0;
    int m_lastDigits = 0;
    // The packed R-tree: nodes of up to kFanout boxes, level after level from the leaves
    // (whose entries are runs, sorted along a Hilbert curve) up to the root.
    struct Node {
        double minX, minY, maxX, maxY;
    };
    std::vector<Node> m_nodes;
    std::vector<quint32> m_levelStart; // first node of each level, leaves first, then the end
    std::vector<quint32> m_order;      // runs in leaf order
};

} // namespace mapcontrol
