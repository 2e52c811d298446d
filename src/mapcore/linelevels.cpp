#include "linelevels.h"
#include "workers.h"

#include <algorithm>
#include <cmath>

namespace mapcontrol {

// The sleeve method, one pass: from the last kept vertex (the anchor) each further vertex
// narrows the fan of directions in which a segment passes within `tolerance` of it; a vertex
// ends the segment while its own direction lies in the fan and no vertex before it lies farther
// from the anchor (so all of them project onto the segment, not past its end). Since only such
// vertices narrow the fan, it never becomes empty.
void simplifyPart(const double *xy, quint32 begin, quint32 end, double tolerance, Coords &out)
{
    if (begin >= end)
        return;
    const double tol2 = tolerance * tolerance;
    const auto take = [&](quint32 v) {
        out.push_back(xy[2 * v]);
        out.push_back(xy[2 * v + 1]);
    };
    const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    take(begin);
    if (end - begin < 2)
        return;
    double ax = xy[2 * begin], ay = xy[2 * begin + 1];
    bool open = true; // the fan still holds every direction
    double lx = 0, ly = 0, ux = 0, uy = 0, reach2 = 0;
    for (quint32 k = begin + 1; k < end;) {
        const double vx = xy[2 * k] - ax, vy = xy[2 * k + 1] - ay;
        const double r2 = vx * vx + vy * vy;
        if (!open && (cross(lx, ly, vx, vy) < 0 || cross(vx, vy, ux, uy) < 0 || r2 < reach2)) {
            take(k - 1);
            ax = xy[2 * (k - 1)], ay = xy[2 * (k - 1) + 1];
            open = true;
            reach2 = 0;
            continue;
        }
        if (r2 > tol2) {
            // v turned either way by the angle at which a segment passes `tolerance` from the
            // vertex (scaled by |v|, which the sign tests do not mind).
            const double c = std::sqrt(r2 - tol2);
            const double lowX = vx * c + vy * tolerance, lowY = vy * c - vx * tolerance;
            const double upX = vx * c - vy * tolerance, upY = vy * c + vx * tolerance;
            if (open || cross(lx, ly, lowX, lowY) > 0)
                lx = lowX, ly = lowY;
            if (open || cross(upX, upY, ux, uy) > 0)
                ux = upX, uy = upY;
            open = false;
        }
        reach2 = std::max(reach2, r2);
        ++k;
    }
    take(end - 1);
}

bool simplifyLines(const Coords &xy, const std::vector<quint32> &partStart, double tolerance, Coords &outXy,
                   std::vector<quint32> &outPartStart, size_t limit)
{
    outXy.clear();
    outPartStart.clear();
    // Room for all that may be kept (address space until written): no copies as it grows.
    outXy.reserve(std::min(xy.size(), limit < xy.size() ? 2 * limit + 8192 : xy.size()));
    for (size_t p = 0; p + 1 < partStart.size(); ++p) {
        outPartStart.push_back(quint32(outXy.size() / 2));
        simplifyPart(xy.data(), partStart[p], partStart[p + 1], tolerance, outXy);
        if (outXy.size() / 2 > limit)
            return false;
    }
    outPartStart.push_back(quint32(outXy.size() / 2));
    return true;
}

size_t chunkCount(const std::vector<quint32> &partStart)
{
    size_t n = 0;
    for (size_t p = 0; p + 1 < partStart.size(); ++p) {
        const quint32 vertices = partStart[p + 1] - partStart[p];
        n += vertices < 2 ? 0 : (vertices - 2) / (VectorData::kChunk - 1) + 1;
    }
    return n;
}

bool worthKeeping(size_t kept, size_t from)
{
    return kept * 5 <= from * 4;
}

void addLevels(std::vector<VectorData::LineLevel> &levels, const Coords *xy,
               const std::vector<quint32> *parts, double error, double tolerance, double largest)
{
    levels.reserve(24); // `xy` below may point into it
    const size_t lineCount = parts->size() - 1;
    size_t count = xy->size() / 2;
    // A level not kept leaves its room to the next try: pages written once are not asked of
    // the system again.
    VectorData::LineLevel next;
    for (int i = 0; i < 24 && tolerance <= largest && !xy->empty(); ++i, tolerance *= 2) {
        // A level that saves little is not kept (the try ends as soon as that is clear); the
        // next tolerance starts again from the level before.
        if (!simplifyLines(*xy, *parts, tolerance, next.xy, next.partStart, count * 4 / 5))
            continue;
        const size_t kept = next.xy.size() / 2;
        if (!worthKeeping(kept, count))
            continue;
        error += tolerance;
        VectorData::LineLevel &l = levels.emplace_back(std::move(next));
        next = VectorData::LineLevel();
        l.error = error;
        // Room of huge pages not written is address space only; a copy would write it all anew.
        if (l.xy.capacity() * sizeof(double) < hugepages::kFrom)
            l.xy.shrink_to_fit();
        l.chunks.reserve(chunkCount(l.partStart));
        for (size_t p = 0; p + 1 < l.partStart.size(); ++p)
            appendChunks(l.xy.data() + 2 * size_t(l.partStart[p]), l.partStart[p], l.partStart[p + 1],
                         l.chunks);
        xy = &l.xy;
        parts = &l.partStart;
        count = kept;
        if (kept < 4 * lineCount + 1024)
            break;
    }
}

void appendChunks(const double *xy, quint32 first, quint32 end, std::vector<VectorData::Chunk> &chunks)
{
    const quint32 base = first;
    for (; first + 1 < end; first += VectorData::kChunk - 1) {
        VectorData::Chunk c;
        c.first = first;
        c.end = std::min(end, first + VectorData::kChunk);
        const double *v = xy + 2 * size_t(first - base);
        c.minX = c.maxX = v[0];
        c.minY = c.maxY = v[1];
        for (quint32 i = 1; i < c.end - first; ++i) {
            c.minX = std::min(c.minX, v[2 * i]);
            c.maxX = std::max(c.maxX, v[2 * i]);
            c.minY = std::min(c.minY, v[2 * i + 1]);
            c.maxY = std::max(c.maxY, v[2 * i + 1]);
        }
        chunks.push_back(c);
    }
}

void finishLines(VectorData &d, const Coords &xy)
{
    d.chunks.clear();
    d.chunks.reserve(chunkCount(d.partStart));
    for (size_t p = 0; p + 1 < d.partStart.size(); ++p)
        appendChunks(xy.data() + 2 * size_t(d.partStart[p]), d.partStart[p], d.partStart[p + 1], d.chunks);
    const double size = std::max(d.extent.width, d.extent.height);
    if (xy.size() / 2 >= kLevelsFrom && size > 0)
        addLevels(d.coarser, &xy, &d.partStart, 0.0, size * kFirstTolerance, size / 256.0);
}

const std::vector<VectorData::LineLevel> &VectorData::furtherLevels() const
{
    if (!m_makeMore)
        return m_more;
    std::call_once(m_moreOnce, [this] {
        if (!m_moreJob || !m_moreJob->wait())
            m_makeMore();
    });
    return m_more;
}

} // namespace mapcontrol
