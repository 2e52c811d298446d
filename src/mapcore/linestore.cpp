/*
 * Stores line parts compactly and indexes them for box queries. addPart() splits each part into
 * runs (chunks) of at most kChunk vertices, with neighbouring runs sharing one vertex. addChunk()
 * stores a run as 32-bit offsets from a rounded corner, at the fewest decimal digits that give
 * back every coordinate exactly, or else as plain doubles; both kinds go into block pools.
 * finish() orders the runs along a Hilbert curve and builds a tree of boxes, 16 children per node,
 * which query() walks; query() sees only the runs present at the last finish(). vertex(), decode()
 * and decodeAll() turn runs back into doubles.
 */
#include "linestore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mapcontrol {

namespace {

// Each leaf bounds up to 16 runs, and each node above it up to 16 nodes of the level below.
constexpr quint32 kFanout = 16;
// Nearest whole number, inline (std::llround is a library call); a tie may go either way, which
// the check of every vertex below tells.
inline qint64 nearest(double v)
{
    // Adds ±0.5 and truncates toward zero: 2.4 gives 2 and -2.6 gives -3.
    return qint64(v + (v >= 0 ? 0.5 : -0.5));
}

// Indexed by a run's digits: kSteps[d] is the factor that turns a coordinate with d decimals into
// a whole number.
const double kSteps[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Position along a Hilbert curve over a 65536 x 65536 grid: neighbours on the map are mostly
// neighbours in the index, so that its boxes stay small.
quint64 hilbert(quint32 x, quint32 y)
{
    quint64 d = 0;
    // Walks the 16 bit levels from the highest. Each level adds the quadrant's rank times s
    // squared, then mirrors or swaps the lower bits so the curve stays continuous. The sum stays
    // below 2^32.
    for (quint32 s = 1u << 15; s > 0; s >>= 1) {
        const quint32 rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
        d += quint64(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = (1u << 16) - 1 - x;
                y = (1u << 16) - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

} // namespace

template <class T> T *LineStore::Blocks<T>::take(quint32 n, quint32 &pos)
{
    // A run never straddles two blocks: it starts the next one where it would.
    quint32 next = used;
    // When the first and last element of the run fall in different blocks, the run moves to the
    // next block's start, and the rest of the current block stays unused.
    if (blockOf(next) != blockOf(next + n - 1))
        next = blockStart(blockOf(next) + 1);
    const quint32 block = blockOf(next);
    // Blocks are allocated in order up to the one the run needs. Arrays already allocated never
    // move, so pointers into them stay valid while more runs are taken.
    while (blocks.size() <= block)
        blocks.emplace_back(new T[blockSize(quint32(blocks.size()))]); // left unwritten until filled
    pos = next;
    used = next + n;
    return at(pos);
}

LineStore::LineStore() = default;
LineStore::~LineStore() = default;
LineStore::LineStore(LineStore &&) noexcept = default;
LineStore &LineStore::operator=(LineStore &&) noexcept = default;

// digits must lie in 0..9, the range of kSteps.
double LineStore::stepOf(int digits)
{
    return kSteps[digits];
}

void LineStore::addPart(const double *xy, quint32 n)
{
    // A new run starts every kChunk-1 vertices, so each run after the first repeats the previous
    // run's last vertex: 2·kChunk-1 vertices give two runs of kChunk. The break ends the loop once
    // the rest fitted, so no run of a single repeated vertex follows. An empty part adds no run.
    for (quint32 first = 0; first < n; first += kChunk - 1) {
        addChunk(xy + 2 * size_t(first), std::min(n - first, kChunk));
        if (n - first <= kChunk)
            break;
    }
    m_vertices += n;
    // Part p's runs are m_partChunk[p] up to m_partChunk[p+1]; for an empty part the two are
    // equal.
    m_partChunk.push_back(quint32(m_chunks.size()));
}

void LineStore::addChunk(const double *xy, quint32 n)
{
    Chunk c;
    c.count = quint16(n);
    c.minX = c.maxX = xy[0];
    c.minY = c.maxY = xy[1];
    for (quint32 i = 1; i < n; ++i) {
        c.minX = std::min(c.minX, xy[2 * i]);
        c.maxX = std::max(c.maxX, xy[2 * i]);
        c.minY = std::min(c.minY, xy[2 * i + 1]);
        c.maxY = std::max(c.maxY, xy[2 * i + 1]);
    }
    // The steps of the run before first: neighbouring runs mostly share them.
    const auto fits = [&](int digits) {
        const double step = kSteps[digits];
        // Not every whole number above 2^53 is a double, so the scaled corners must stay below it
        // for the rounding to be exact.
        constexpr double kExact = 9007199254740992.0; // 2^53
        if (!(std::fabs(c.minX * step) < kExact && std::fabs(c.maxX * step) < kExact &&
              std::fabs(c.minY * step) < kExact && std::fabs(c.maxY * step) < kExact))
            return false;
        // Offsets are measured from the rounded lower corner. Rounding keeps order, so they are
        // never negative, and the span check keeps them within qint32.
        const qint64 ox = nearest(c.minX * step), oy = nearest(c.minY * step);
        if (nearest(c.maxX * step) - ox > std::numeric_limits<qint32>::max() ||
            nearest(c.maxY * step) - oy > std::numeric_limits<qint32>::max())
            return false;
        for (quint32 i = 0; i < 2 * n; ++i) {
            // Division by a power of ten rounds as reading the decimal would: the same bits.
            if (double(nearest(xy[i] * step)) / step != xy[i])
                return false;
        }
        // The origin is written only when the digits fit, so c ends up holding the corner of the
        // digits that were accepted.
        c.originX = ox;
        c.originY = oy;
        return true;
    };
    // The previous run's digits are tried first, then 0 upward. Example with 12.3 and 12.35: 0
    // digits give 12, which is not 12.3. At 1 digit, 12.35 scales to about 123.5, and neither 123
    // nor 124 gives it back. At 2 digits the origin is 1230 and the offsets are 0 and 5.
    int digits = fits(m_lastDigits) ? m_lastDigits : -1;
    for (int d = 0; digits < 0 && d <= kMaxDigits; ++d) {
        if (d != m_lastDigits && fits(d))
            digits = d;
    }
    // -1 marks a run kept as plain doubles.
    c.digits = qint8(digits);
    if (digits >= 0) {
        m_lastDigits = digits;
        const double step = kSteps[digits];
        // take() also sets c.at, where the run starts in m_ints.
        qint32 *out = m_ints.take(2 * n, c.at);
        for (quint32 i = 0; i < n; ++i) {
            out[2 * i] = qint32(nearest(xy[2 * i] * step) - c.originX);
            out[2 * i + 1] = qint32(nearest(xy[2 * i + 1] * step) - c.originY);
        }
        m_compactVertices += n;
    } else {
        std::copy(xy, xy + 2 * n, m_plain.take(2 * n, c.at));
    }
    // m_runVertices counts a shared vertex once per run, unlike m_vertices, so compactShare()
    // weighs what the runs actually store.
    m_runVertices += n;
    m_chunks.push_back(c);
}

void LineStore::append(const LineStore &other)
{
    // Runs copied as they are kept: their steps and corners do not depend on what is before.
    for (size_t p = 0; p < other.partCount(); ++p) {
        for (quint32 c = other.firstChunk(p); c < other.endChunk(p); ++c) {
            // Each copied run keeps its digits, origin and box; only at changes, to where take()
            // places it in this store. The index is not extended, so query() finds these runs only
            // after finish() runs again.
            Chunk chunk = other.m_chunks[c];
            if (chunk.digits >= 0) {
                const qint32 *from = other.offsets(chunk);
                std::copy(from, from + 2 * chunk.count, m_ints.take(2 * chunk.count, chunk.at));
                m_compactVertices += chunk.count;
            } else {
                const double *from = other.doubles(chunk);
                std::copy(from, from + 2 * chunk.count, m_plain.take(2 * chunk.count, chunk.at));
            }
            m_runVertices += chunk.count;
            m_chunks.push_back(chunk);
        }
        // partSize() counts a shared vertex once, so m_vertices grows as addPart() would have
        // grown it.
        m_vertices += other.partSize(p);
        m_partChunk.push_back(quint32(m_chunks.size()));
    }
}

quint32 LineStore::partSize(size_t part) const
{
    const quint32 first = m_partChunk[part], end = m_partChunk[part + 1];
    if (first == end)
        return 0;
    // Every run but the last adds kChunk-1 new vertices and the last adds its whole count: two
    // runs of kChunk give 2·kChunk-1.
    return (end - first - 1) * (kChunk - 1) + m_chunks[end - 1].count;
}

QPointF LineStore::vertex(size_t part, quint32 k) const
{
    // Vertex 0 is in run 0. Vertex k≥1 is in run (k-1)/(kChunk-1), so a shared vertex such as k =
    // kChunk-1 is read as the earlier run's last, at i = kChunk-1. k must be below partSize(part).
    const quint32 run = k == 0 ? 0 : (k - 1) / (kChunk - 1);
    const Chunk &c = m_chunks[m_partChunk[part] + run];
    const quint32 i = k - run * (kChunk - 1);
    if (c.digits < 0)
        return {doubles(c)[2 * i], doubles(c)[2 * i + 1]};
    const double step = kSteps[c.digits];
    const qint32 *o = offsets(c);
    // The 64-bit sum is divided by the same power of ten the run was checked with, which gives
    // back the stored double.
    return {double(c.originX + o[2 * i]) / step, double(c.originY + o[2 * i + 1]) / step};
}

void LineStore::decode(const Chunk &c, double *out) const
{
    // out must have room for 2·c.count doubles.
    if (c.digits < 0) {
        std::copy(doubles(c), doubles(c) + 2 * c.count, out);
        return;
    }
    const double step = kSteps[c.digits];
    const qint32 *o = offsets(c);
    for (quint32 i = 0; i < c.count; ++i) {
        out[2 * i] = double(c.originX + o[2 * i]) / step;
        out[2 * i + 1] = double(c.originY + o[2 * i + 1]) / step;
    }
}

void LineStore::decodeAll(Coords &xy, std::vector<quint32> &partStart) const
{
    xy.clear();
    partStart.clear();
    // Sized from m_vertices, which counts each shared vertex once.
    xy.resize(2 * m_vertices);
    partStart.reserve(partCount() + 1);
    size_t at = 0;
    for (size_t p = 0; p < partCount(); ++p) {
        partStart.push_back(quint32(at));
        for (quint32 c = firstChunk(p); c < endChunk(p); ++c) {
            decode(m_chunks[c], xy.data() + 2 * at);
            // A run that is not its part's last advances by count-1, so the next run's first
            // vertex overwrites this run's last with the same value.
            at += m_chunks[c].count - (c + 1 < endChunk(p) ? 1 : 0); // the shared vertex once
        }
    }
    // The closing entry makes partStart one longer than the number of parts.
    partStart.push_back(quint32(at));
}

void LineStore::finish()
{
    m_nodes.clear();
    m_levelStart.clear();
    m_order.clear();
    const size_t n = m_chunks.size();
    // An empty store keeps no nodes, so query() returns nothing.
    if (n == 0)
        return;
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const Chunk &c : m_chunks) {
        minX = std::min(minX, c.minX), minY = std::min(minY, c.minY);
        maxX = std::max(maxX, c.maxX), maxY = std::max(maxY, c.maxY);
    }
    // Box centres are mapped onto hilbert()'s 0..65535 grid. An axis without extent gets scale 0,
    // putting every centre at 0 on that axis. Example: with x from 0 to 10, a centre at 5 maps to
    // 32767.5 and is truncated to 32767.
    const double sx = maxX > minX ? 65535.0 / (maxX - minX) : 0.0, sy = maxY > minY ? 65535.0 / (maxY - minY) : 0.0;
    std::vector<std::pair<quint64, quint32>> keyed(n);
    for (size_t i = 0; i < n; ++i) {
        const Chunk &c = m_chunks[i];
        const double cx = ((c.minX + c.maxX) / 2 - minX) * sx, cy = ((c.minY + c.maxY) / 2 - minY) * sy;
        keyed[i] = {hilbert(quint32(std::clamp(cx, 0.0, 65535.0)), quint32(std::clamp(cy, 0.0, 65535.0))),
                    quint32(i)};
    }
    // Equal keys sort by run index, and m_order[k] is the run at the k-th place along the curve.
    std::sort(keyed.begin(), keyed.end());
    m_order.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_order[i] = keyed[i].second;
    // Leaves, then each level of their parents up to a single root.
    m_levelStart.push_back(0);
    // Leaf i/16 bounds runs m_order[i] to m_order[i+15]; the last leaf may hold fewer.
    for (size_t i = 0; i < n; i += kFanout) {
        Node node{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (size_t k = i; k < std::min(n, i + kFanout); ++k) {
            const Chunk &c = m_chunks[m_order[k]];
            node.minX = std::min(node.minX, c.minX), node.minY = std::min(node.minY, c.minY);
            node.maxX = std::max(node.maxX, c.maxX), node.maxY = std::max(node.maxY, c.maxY);
        }
        m_nodes.push_back(node);
    }
    m_levelStart.push_back(quint32(m_nodes.size()));
    // Each pass builds parents over 16 consecutive nodes of the level before, until a level has a
    // single root. m_levelStart holds each level's first node plus the end. Example: 1000 runs
    // give 63 leaves, then 4 nodes, then the root.
    while (m_levelStart.back() - m_levelStart[m_levelStart.size() - 2] > 1) {
        const quint32 from = m_levelStart[m_levelStart.size() - 2], to = m_levelStart.back();
        for (quint32 i = from; i < to; i += kFanout) {
            Node node = m_nodes[i];
            for (quint32 k = i + 1; k < std::min(to, i + kFanout); ++k) {
                const Node &c = m_nodes[k];
                node.minX = std::min(node.minX, c.minX), node.minY = std::min(node.minY, c.minY);
                node.maxX = std::max(node.maxX, c.maxX), node.maxY = std::max(node.maxY, c.maxY);
            }
            m_nodes.push_back(node);
        }
        m_levelStart.push_back(quint32(m_nodes.size()));
    }
    m_nodes.shrink_to_fit();
    m_chunks.shrink_to_fit();
}

void LineStore::query(double x0, double y0, double x1, double y1, std::vector<quint32> &out) const
{
    out.clear();
    if (m_nodes.empty())
        return;
    const auto meets = [&](const auto &b) { return b.maxX >= x0 && b.minX <= x1 && b.maxY >= y0 && b.minY <= y1; };
    const quint32 levels = quint32(m_levelStart.size() - 1);
    // (level, node within it)
    std::vector<std::pair<quint32, quint32>> stack{{levels - 1, 0}};
    while (!stack.empty()) {
        const auto [level, node] = stack.back();
        stack.pop_back();
        if (!meets(m_nodes[m_levelStart[level] + node]))
            continue;
        if (level == 0) {
            // Leaf node covers places node·16 to node·16+15 of m_order, cut off at the run count.
            const size_t end = std::min(m_order.size(), size_t(node + 1) * kFanout);
            for (size_t k = size_t(node) * kFanout; k < end; ++k) {
                if (meets(m_chunks[m_order[k]]))
                    out.push_back(m_order[k]);
            }
            continue;
        }
        // below is the number of nodes on the level underneath, so the last parent's children stop
        // where that level ends.
        const quint32 below = m_levelStart[level] - m_levelStart[level - 1];
        for (quint32 k = node * kFanout; k < std::min(below, (node + 1) * kFanout); ++k)
            stack.emplace_back(level - 1, k);
    }
    // Back into the order the lines are drawn in.
    if (out.size() > m_chunks.size() / 16) {
        std::vector<bool> hit(m_chunks.size());
        for (const quint32 i : out)
            hit[i] = true;
        out.clear();
        for (size_t i = 0; i < hit.size(); ++i) {
            if (hit[i])
                out.push_back(quint32(i));
        }
    } else {
        std::sort(out.begin(), out.end());
    }
}

size_t LineStore::bytes() const
{
    // The pools count elements up to the last one taken, including gaps left at block ends, but
    // not the untaken tail of the last block. The vectors count their capacity.
    return m_chunks.capacity() * sizeof(Chunk) + m_partChunk.capacity() * sizeof(quint32) +
           size_t(m_ints.used) * sizeof(qint32) + size_t(m_plain.used) * sizeof(double) +
           m_nodes.capacity() * sizeof(Node) + m_order.capacity() * sizeof(quint32);
}

double LineStore::compactShare() const
{
    // The share of run vertices held as integer offsets; an empty store counts as wholly compact.
    return m_runVertices ? double(m_compactVertices) / double(m_runVertices) : 1.0;
}

} // namespace mapcontrol
