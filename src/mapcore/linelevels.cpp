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
    for (size_t p = 0; p + 1 < partStart.size(); ++p) {
        outPartStart.push_back(quint32(outXy.size() / 2));
        simplifyPart(xy.data(), partStart[p], partStart[p + 1], tolerance, outXy);
        if (outXy.size() / 2 > limit)
            return false;
    }
    outPartStart.push_back(quint32(outXy.size() / 2));
    return true;
}

LineStore storeOf(const Coords &xy, const std::vector<quint32> &partStart)
{
    LineStore store;
    for (size_t p = 0; p + 1 < partStart.size(); ++p)
        store.addPart(xy.data() + 2 * size_t(partStart[p]), partStart[p + 1] - partStart[p]);
    store.finish();
    return store;
}

bool worthKeeping(size_t kept, size_t from)
{
    return kept * 5 <= from * 4;
}

void addLevels(std::vector<VectorData::LineLevel> &levels, const Coords &xy, const std::vector<quint32> &parts,
               double error, double tolerance, double largest)
{
    const size_t lineCount = parts.size() - 1;
    size_t count = xy.size() / 2;
    // Each level is made as doubles from the one before, then kept compact; of the doubles
    // only the last level's stay, until the next is made from them.
    Coords fromXy, nextXy;
    std::vector<quint32> fromParts, nextParts;
    const Coords *source = &xy;
    const std::vector<quint32> *sourceParts = &parts;
    for (int i = 0; i < 24 && tolerance <= largest && !source->empty(); ++i, tolerance *= 2) {
        // A level that saves little is not kept (the try ends as soon as that is clear); the
        // next tolerance starts again from the level before.
        if (!simplifyLines(*source, *sourceParts, tolerance, nextXy, nextParts, count * 4 / 5))
            continue;
        const size_t kept = nextXy.size() / 2;
        if (!worthKeeping(kept, count))
            continue;
        error += tolerance;
        VectorData::LineLevel &l = levels.emplace_back();
        l.error = error;
        l.lines = storeOf(nextXy, nextParts);
        std::swap(fromXy, nextXy);
        std::swap(fromParts, nextParts);
        source = &fromXy;
        sourceParts = &fromParts;
        count = kept;
        if (kept < 4 * lineCount + 1024)
            break;
    }
}

void finishLines(VectorData &d, const Coords &xy)
{
    d.m_lines = storeOf(xy, d.partStart);
    const double size = std::max(d.extent.width, d.extent.height);
    if (xy.size() / 2 >= kLevelsFrom && size > 0)
        addLevels(d.coarser, xy, d.partStart, 0.0, size * kFirstTolerance, size / 256.0);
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

namespace mapcontrol {

namespace {
std::atomic<bool> g_held{false};
}

void holdFurtherLevels(bool held)
{
    g_held.store(held);
}

const std::vector<VectorData::LineLevel> *VectorData::readyLevels(bool orMake) const
{
    if (g_held.load() && m_makeMore)
        return nullptr;
    if (!m_makeMore || m_moreReady.load(std::memory_order_acquire))
        return &m_more;
    if (!m_moreJob && orMake) // no worker took them up: made here, once
        return &furtherLevels();
    return nullptr;
}

} // namespace mapcontrol
