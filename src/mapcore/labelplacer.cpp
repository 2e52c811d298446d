/*
 * Places map labels so they never overlap, using a spatial hash of 64-pixel cells over rectangles
 * kept in pixels from the map's origin. Markers and placed labels become entries in m_entries;
 * m_cells maps each grid cell to the indices of the entries that touch it, and hits() tests only
 * those. For each request, placeLayer() builds candidate positions with candidates(), picks one
 * with choose() and records it with insert(). Per layer, the caller sets the layer with
 * beginLayer(), adds its markers with addMarker(), then calls placeLayer(); entries from earlier
 * layers stay as obstacles.
 */
#include "labelplacer.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mapcontrol {

namespace {

constexpr double kCell = 64.0; // pixels; a label covers a few cells
// Beyond this many pixels from the map's origin doubles no longer hold a pixel's fraction.
constexpr double kFar = 1e14;

bool overlaps(const QRectF &a, const QRectF &b)
{
    // Touching is not overlapping: halos may meet.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

qint64 cellOf(double v)
{
    // floor keeps negative coordinates in their own cells: -10 / 64 = -0.16 gives cell -1, not 0.
    return qint64(std::floor(v / kCell));
}

quint64 keyOf(qint64 x, qint64 y)
{
    // Two cells on one key only cost an extra exact test.
    return quint64(x) * 0x9E3779B97F4A7C15ull ^ quint64(y);
}

bool usable(const QRectF &r)
{
    // Anything failing this is never hashed: hits() treats it as blocked, and addMarker() drops
    // it.
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom()) && std::abs(r.left()) < kFar && std::abs(r.right()) < kFar &&
           std::abs(r.top()) < kFar && std::abs(r.bottom()) < kFar;
}

} // namespace

// A zero, negative or non-finite scale is stored as 0, which makes placeLayer() place nothing. The
// view's top is negated because map y grows upwards while pixel y grows downwards.
LabelPlacer::LabelPlacer(const MapRect &extent, double scale, const QSizeF &size)
    : m_scale(scale > 0 && std::isfinite(scale) ? scale : 0.0),
      m_view(QPointF(extent.left * m_scale, -extent.top * m_scale), size)
{
}

void LabelPlacer::addMarker(const QPointF &point, double size, int owner)
{
    const QPointF c = toWorld(point);
    // Markers smaller than a pixel still count as a 1-pixel square; a size of 8 gives an 8 by 8
    // square centred on the point.
    const double r = std::max(size, 1.0) * 0.5;
    const QRectF rect(c.x() - r, c.y() - r, 2 * r, 2 * r);
    if (usable(rect))
        insert(rect, Kind::Marker, m_layer, owner);
}

int LabelPlacer::candidates(const QPointF &a, const QSizeF &s, Preferred preferred, double gap,
                            QRectF *out) const
{
    // `out` must hold eight rectangles; Centre fills three. The diagonal offset d = 0.7 * gap puts
    // a corner about gap from the anchor: gap 10 gives d 7, and 7 * sqrt(2) is about 9.9.
    const double w = s.width(), h = s.height(), d = gap * 0.7;
    const QRectF right(a.x() + gap, a.y() - h * 0.5, w, h), left(a.x() - gap - w, a.y() - h * 0.5, w, h);
    const QRectF aboveRight(a.x() + d, a.y() - d - h, w, h), belowRight(a.x() + d, a.y() + d, w, h);
    const QRectF aboveLeft(a.x() - d - w, a.y() - d - h, w, h), belowLeft(a.x() - d - w, a.y() + d, w, h);
    const QRectF above(a.x() - w * 0.5, a.y() - gap - h, w, h), below(a.x() - w * 0.5, a.y() + gap, w, h);
    int n = 0;
    const auto add = [&](std::initializer_list<QRectF> rects) {
        for (const QRectF &r : rects)
            out[n++] = r;
    };
    switch (preferred) {
    case Preferred::Right:
        add({right, left, aboveRight, belowRight, aboveLeft, belowLeft, above, below});
        break;
    case Preferred::Left:
        add({left, right, aboveLeft, belowLeft, aboveRight, belowRight, above, below});
        break;
    case Preferred::Below:
        add({below, above, right, left, belowRight, belowLeft, aboveRight, aboveLeft});
        break;
    case Preferred::Centre: {
        const QRectF centre(a.x() - w * 0.5, a.y() - h * 0.5, w, h);
        add({centre, centre.translated(0, -h), centre.translated(0, h)});
        break;
    }
    }
    return n;
}

bool LabelPlacer::inside(const QRectF &r) const
{
    // Slack for the rounding of a view moved by whole pixels.
    const double eps = 1e-6 + 1e-9 * std::max(std::abs(m_view.left()), std::abs(m_view.top()));
    // The slack grows with the view's distance from the origin: a view left of 1e8 pixels allows
    // about 0.1 pixel.
    return r.left() >= m_view.left() - eps && r.top() >= m_view.top() - eps &&
           r.right() <= m_view.right() + eps && r.bottom() <= m_view.bottom() + eps;
}

template <class Accept> bool LabelPlacer::hits(const QRectF &r, Accept counts) const
{
    if (!usable(r))
        return true;
    // An entry spanning several cells can be tested more than once; hits() only needs to know
    // whether any overlapping entry blocks.
    for (qint64 y = cellOf(r.top()), y1 = cellOf(r.bottom()); y <= y1; ++y) {
        for (qint64 x = cellOf(r.left()), x1 = cellOf(r.right()); x <= x1; ++x) {
            const auto cell = m_cells.find(keyOf(x, y));
            if (cell == m_cells.end())
                continue;
            for (const int i : cell->second) {
                const Entry &e = m_entries[size_t(i)];
                if (overlaps(e.rect, r) && counts(i, e))
                    return true;
            }
        }
    }
    return false;
}

int LabelPlacer::insert(const QRectF &r, Kind kind, int layer, int owner)
{
    // Entries are only ever appended, so an index stays valid for the placer's life and can be
    // stored in cells and in `first`.
    const int index = int(m_entries.size());
    m_entries.push_back({r, kind, layer, owner});
    for (qint64 y = cellOf(r.top()), y1 = cellOf(r.bottom()); y <= y1; ++y)
        for (qint64 x = cellOf(r.left()), x1 = cellOf(r.right()); x <= x1; ++x)
            m_cells[keyOf(x, y)].push_back(index);
    return index;
}

template <class Labelled>
int LabelPlacer::choose(const QRectF *cand, int n, bool insideOnly, int id, int ownFirst,
                        Labelled labelled) const
{
    const int layer = m_layer;
    int best = -1, fewest = std::numeric_limits<int>::max();
    // The loop stops at the first candidate covering no markers; otherwise it keeps the earliest
    // candidate with the fewest covered markers.
    for (int c = 0; c < n && fewest > 0; ++c) {
        if (!usable(cand[c]) || (insideOnly && !inside(cand[c])))
            continue;
        // Other labels, other layers' markers and the markers of labelled points are never
        // covered; the other markers of this layer as few as can be.
        int covered = 0;
        const bool blocked = hits(cand[c], [&](int i, const Entry &e) {
            // The label's own first-round rectangle is no obstacle to its retry. Second-round
            // labels are ignored in the first round so that round depends only on the scale, not
            // on the view.
            if (i == ownFirst || (e.kind == Kind::Second && !insideOnly))
                return false;
            if (e.kind != Kind::Marker || e.layer != layer || labelled(e.owner))
                return true;
            // The label's own marker is not counted as covered.
            covered += e.owner != id;
            return false;
        });
        if (!blocked && covered < fewest) {
            best = c;
            fewest = covered;
        }
    }
    return best;
}

template <class Each> void LabelPlacer::forCoveredMarkers(const QRectF &r, int id, Each each) const
{
    hits(r, [&](int, const Entry &e) {
        if (e.kind == Kind::Marker && e.layer == m_layer && e.owner != id)
            each(e);
        return false;
    });
}

std::vector<LabelPlacer::Placement> LabelPlacer::placeLayer(const std::vector<Request> &requests,
                                                            Preferred preferred, double gap)
{
    std::vector<Placement> out;
    m_covered.clear();
    // coveredMarkers() is cleared before this check, so an unusable scale leaves no markers from a
    // previous layer.
    if (!(m_scale > 0))
        return out;
    const int layer = m_layer;

    // A point whose marker a label covers gets no label of its own: it would be read as the
    // other's. So each request is pending, labelled, or bare.
    enum class State : char { Pending, Labelled, Bare };
    std::vector<State> state(requests.size(), State::Pending);
    std::unordered_map<int, size_t> byId;
    // emplace keeps the first request of a duplicated id.
    for (size_t k = 0; k < requests.size(); ++k)
        byId.emplace(requests[k].id, k);
    const auto labelled = [&](int id) {
        const auto it = byId.find(id);
        return it != byId.end() && state[it->second] == State::Labelled;
    };
    const auto take = [&](size_t k, const QRectF &world) {
        state[k] = State::Labelled;
        // Points whose markers this label covers lose their chance of a label; points already
        // labelled or bare keep their state.
        forCoveredMarkers(world, requests[k].id, [&](const Entry &e) {
            if (const auto it = byId.find(e.owner); it != byId.end() && state[it->second] == State::Pending)
                state[it->second] = State::Bare;
        });
    };
    const auto draw = [&](size_t k, const QRectF &world) {
        const Request &r = requests[k];
        const QRectF rect = world.translated(-m_view.topLeft());
        out.push_back({r.id, rect});
        m_placed.push_back({layer, r.text, rect});
        forCoveredMarkers(world, r.id,
                          [&](const Entry &e) { m_covered.push_back(e.rect.center() - m_view.topLeft()); });
    };

    // First round: the whole layer, edges ignored.
    QRectF cand[8];
    std::vector<int> first(requests.size(), -1);
    for (size_t k = 0; k < requests.size(); ++k) {
        // cancelled() checks the flag only on every 256th request.
        if (cancelled(k))
            return out;
        if (state[k] != State::Pending)
            continue;
        const Request &r = requests[k];
        const int n = candidates(toWorld(r.anchor), r.size, preferred, gap, cand);
        if (const int c = choose(cand, n, false, r.id, -1, labelled); c >= 0) {
            // The first-round rectangle becomes an obstacle even if it is not drawn, so later
            // labels of this layer avoid it in both rounds.
            first[k] = insert(cand[c], Kind::First, layer, r.id);
            take(k, cand[c]);
        } else {
            state[k] = State::Bare;
        }
    }

    // Drawn where wholly inside and clear of the labels an earlier layer moved in from an edge.
    std::vector<size_t> retry;
    for (size_t k = 0; k < requests.size(); ++k) {
        if (first[k] < 0)
            continue;
        const QRectF rect = m_entries[size_t(first[k])].rect;
        // Any Second entries here come from earlier layers, because this layer adds its own only
        // in the round below.
        if (inside(rect) && !hits(rect, [](int, const Entry &e) { return e.kind == Kind::Second; })) {
            draw(k, rect);
        } else {
            // Points that this label's first position marked bare stay bare.
            state[k] = State::Pending;
            retry.push_back(k);
        }
    }

    // Second round: labels across an edge try their other positions inside the image.
    for (const size_t k : retry) {
        const Request &r = requests[k];
        const QPointF anchor = toWorld(r.anchor);
        // A state other than Pending here means a retry taken earlier in this loop covered this
        // point's marker. A label whose anchor lies outside the image is dropped.
        if (state[k] != State::Pending || !m_view.contains(anchor)) {
            state[k] = State::Bare;
            continue;
        }
        const int n = candidates(anchor, r.size, preferred, gap, cand);
        if (const int c = choose(cand, n, true, r.id, first[k], labelled); c >= 0) {
            insert(cand[c], Kind::Second, layer, r.id);
            take(k, cand[c]);
            draw(k, cand[c]);
        } else {
            state[k] = State::Bare;
        }
    }
    return out;
}

} // namespace mapcontrol
