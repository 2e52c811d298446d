// Large rivers and trunk roads as lines, traced over the relief and between the places.

#include "landscapesteps.h"

#include "names.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

using namespace wgrid;

namespace landscape {
namespace {

// Keeps both endpoints, then recursively keeps the point farthest from the chord between the
// current ends while its distance exceeds tol. All other points are dropped. Inputs of fewer than
// three points are returned unchanged.
std::vector<Pt> douglasPeucker(const std::vector<Pt> &p, double tol)
{
    if (p.size() < 3)
        return p;
    std::vector<uint8_t> keep(p.size(), 0);
    keep.front() = keep.back() = 1;
    // std::function lets the lambda call itself; the recursion depth grows with the number of
    // splits.
    std::function<void(size_t, size_t)> rec = [&](size_t a, size_t b) {
        double best = 0;
        size_t bi = a;
        double dx = p[b].x - p[a].x, dy = p[b].y - p[a].y, len = std::hypot(dx, dy);
        for (size_t k = a + 1; k < b; ++k) {
            // The cross product divided by the chord length gives the perpendicular distance. When
            // a and b coincide (zero length), the plain distance to a is used instead, so there is
            // no division by zero.
            double d = len > 0 ? std::fabs(dx * (p[a].y - p[k].y) - dy * (p[a].x - p[k].x)) / len
                               : std::hypot(p[k].x - p[a].x, p[k].y - p[a].y);
            if (d > best) {
                best = d;
                bi = k;
            }
        }
        if (best > tol) {
            keep[bi] = 1;
            rec(a, bi);
            rec(bi, b);
        }
    };
    rec(0, p.size() - 1);
    std::vector<Pt> out;
    for (size_t k = 0; k < p.size(); ++k)
        if (keep[k])
            out.push_back(p[k]);
    return out;
}

// Corner cutting: each round replaces every segment by its points at 1/4 and 3/4 and keeps both
// ends, so n points become 2n. Three points grow to 6, 12 and then 24 over three rounds.
std::vector<Pt> chaikin(std::vector<Pt> p, int rounds)
{
    for (int k = 0; k < rounds && p.size() > 2; ++k) {
        std::vector<Pt> q{p.front()};
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            q.push_back({0.75 * p[i].x + 0.25 * p[i + 1].x, 0.75 * p[i].y + 0.25 * p[i + 1].y});
            q.push_back({0.25 * p[i].x + 0.75 * p[i + 1].x, 0.25 * p[i].y + 0.75 * p[i + 1].y});
        }
        q.push_back(p.back());
        p = std::move(q);
    }
    return p;
}

// Cells are row-major indices (i = r*W + c). They become cell-centre coordinates, are simplified
// with tol in those units, and are then smoothed three times.
std::vector<Pt> cellsToLine(const std::vector<int> &cells, double tol)
{
    std::vector<Pt> p;
    for (int i : cells)
        p.push_back({cx(i % W), cy(i / W)});
    return chaikin(douglasPeucker(p, tol), 3);
}

} // namespace

// Large rivers: main stems traced upstream from each outlet along the largest tributary.
void riverLines(Landscape &L)
{
    // kids lists, for each river cell, the river cells whose receiver it is, in ascending index
    // order.
    std::vector<std::vector<int>> kids(N);
    for (int i = 0; i < N; ++i)
        if (L.acc[i] >= RiverCells && L.recv[i] >= 0)
            kids[L.recv[i]].push_back(i);
    std::vector<int> outlets;
    for (int i = 0; i < N; ++i)
        if (L.acc[i] >= RiverCells && L.recv[i] < 0)
            outlets.push_back(i);
    // Largest outlet first, so the biggest system is traced first.
    std::sort(outlets.begin(), outlets.end(), [&](int a, int b) { return L.acc[a] > L.acc[b]; });
    struct Start {
        int junction, cell;
    };
    std::vector<Start> todo;
    for (int o : outlets)
        todo.push_back({-1, o});
    std::vector<std::pair<float, std::vector<int>>> stems;
    for (size_t t = 0; t < todo.size(); ++t) {
        std::vector<int> cells;
        if (todo[t].junction >= 0)
            cells.push_back(todo[t].junction);
        int cur = todo[t].cell;
        // Size is the flow at the stem's lowest own cell, not at the junction.
        float size = L.acc[cur];
        for (;;) {
            cells.push_back(cur);
            auto &k = kids[cur];
            if (k.empty())
                break;
            // Climbs along the largest upstream child; on a tie, max_element returns the first,
            // which is the lowest index.
            int main =
                *std::max_element(k.begin(), k.end(), [&](int a, int b) { return L.acc[a] < L.acc[b]; });
            for (int o : k)
                if (o != main)
                    todo.push_back({cur, o});
            cur = main;
        }
        std::reverse(cells.begin(), cells.end()); // downstream
        // Stems of fewer than 16 cells are dropped, but their side branches are already queued and
        // are still traced.
        if (cells.size() >= 16)
            stems.push_back({size, cells});
    }
    // Stable sort keeps discovery order among equal sizes. The largest stem gets order 1 and the
    // first name, stems with size above 40000 get order 2, and the rest get order 3. Stems beyond
    // the name list stay unnamed.
    std::stable_sort(stems.begin(), stems.end(), [](auto &a, auto &b) { return a.first > b.first; });
    const auto &rn = names::rivers();
    for (size_t k = 0; k < stems.size(); ++k) {
        Polyline pl;
        pl.name = k < rn.size() ? rn[k] : "";
        pl.order = k == 0 ? 1 : (stems[k].first > 40000 ? 2 : 3);
        pl.kind = pl.order == 1 ? "Fluss" : "Bach";
        pl.pts = cellsToLine(stems[k].second, 30);
        L.rivers.push_back(pl);
    }
}

// Trunk roads: least-cost paths between the larger towns and out of the region, avoiding slopes
// and river crossings and reusing roads already built.
void roadLines(Landscape &L)
{
    // The cost is 1 + (slope/2.5)², plus a crossing penalty on stream cells, plus 0.6 in forest.
    // Example: slope 5 gives 5. A stream cell with acc 160000 adds 6 + 400/40 = 16.
    std::vector<double> base(N);
    for (int i = 0; i < N; ++i) {
        double s = L.slope[i] / 2.5;
        base[i] = 1 + s * s + (L.acc[i] >= StreamCells ? 6 + std::sqrt(L.acc[i]) / 40 : 0) +
                  (L.forest[i] ? 0.6 : 0);
    }
    // Dijkstra over 8 neighbours. A step costs its length DL[k] times the mean of both cells'
    // costs, and an existing road cell costs 0.35, so paths join roads. The search stops once b is
    // popped, and the cells are returned from a to b.
    auto path = [&](int a, int b) {
        std::vector<double> cost(N, 1e30);
        std::vector<int> from(N, -1);
        using E = std::pair<double, int>;
        std::priority_queue<E, std::vector<E>, std::greater<E>> pq;
        cost[a] = 0;
        pq.push({0, a});
        while (!pq.empty()) {
            auto [v, i] = pq.top();
            pq.pop();
            if (i == b)
                break;
            // Skips stale queue entries whose cost was lowered after they were pushed.
            if (v > cost[i])
                continue;
            int c = i % W, r = i / W;
            for (int k = 0; k < 8; ++k) {
                int nc = c + DC[k], nr = r + DR[k];
                if (!inside(nc, nr))
                    continue;
                int n = idx(nc, nr);
                double cn = L.roadCell[n] ? 0.35 : base[n];
                double step = DL[k] * 0.5 * (cn + (L.roadCell[i] ? 0.35 : base[i]));
                if (v + step < cost[n]) {
                    cost[n] = v + step;
                    from[n] = i;
                    pq.push({cost[n], n});
                }
            }
        }
        std::vector<int> cells;
        for (int i = b; i >= 0; i = from[i])
            cells.push_back(i);
        std::reverse(cells.begin(), cells.end());
        return cells;
    };
    // The twelve largest towns, joined by a minimum spanning tree and a few cross links.
    std::vector<int> big;
    // Only the first 29 places are ranked; placePlaces stores the municipality seats there.
    for (int k = 0; k < 29; ++k)
        big.push_back(k);
    std::stable_sort(big.begin(), big.end(), [&](int a, int b) { return L.places[a].pop > L.places[b].pop; });
    big.resize(12);
    auto pidx = [&](int k) { return idx(L.places[k].c, L.places[k].r); };
    auto pd = [&](int a, int b) {
        return std::hypot(L.places[a].c - L.places[b].c, L.places[a].r - L.places[b].r);
    };
    std::vector<std::pair<int, int>> links;
    std::vector<uint8_t> in(big.size(), 0);
    in[0] = 1;
    // Prim's tree on straight distance, starting from the largest town; each round adds the
    // nearest town not yet joined, giving 11 links. Two fixed cross links by rank follow.
    for (size_t n = 1; n < big.size(); ++n) {
        double best = 1e30;
        std::pair<int, int> e{0, 0};
        for (size_t a = 0; a < big.size(); ++a)
            for (size_t b = 0; b < big.size(); ++b)
                if (in[a] && !in[b] && pd(big[a], big[b]) < best) {
                    best = pd(big[a], big[b]);
                    e = {int(a), int(b)};
                }
        in[e.second] = 1;
        links.push_back({big[e.first], big[e.second]});
    }
    links.push_back({big[0], big[5]});
    links.push_back({big[2], big[9]});
    // Exits at the raster edge: along the main valley and over the hills.
    struct Exit {
        int c, r;
    };
    // Edge cells as column, row; each exit leads to the nearest of the twelve towns.
    const Exit exits[] = {{0, 470}, {W - 1, 300}, {250, 0}, {420, H - 1}, {W - 1, 610}, {0, 120}};
    std::vector<std::pair<int, int>> legs;
    for (auto e : exits) {
        int best = big[0];
        double bd = 1e30;
        for (int k : big) {
            double d = std::hypot(L.places[k].c - e.c, L.places[k].r - e.r);
            if (d < bd) {
                bd = d;
                best = k;
            }
        }
        legs.push_back({idx(e.c, e.r), pidx(best)});
    }
    const char *bnames[] = {"B 296", "B 465", "B 312", "B 27", "B 463", "B 10", "B 19", "B 290"};
    int nb = 0, nl = 0;
    // Splits the path into new stretches. A stretch begins at the cell before it, or at the path
    // start, and ends on the first old road cell after it. Example: old, new, new, new, old yields
    // one 5-cell stretch. Stretches under 4 cells are dropped, yet their cells still become road.
    auto build = [&](int a, int b, bool federal) {
        auto cells = path(a, b);
        // Keep only the stretches that are new; they begin and end on the road they join.
        std::vector<int> cur;
        auto flush = [&]() {
            if (cur.size() >= 4) {
                Polyline pl;
                pl.kind = federal ? "Bundesstraße" : "Landesstraße";
                // Federal names cycle through eight. State roads are numbered L 1100, L 1117, L
                // 1134 and so on, counting only kept stretches.
                pl.name = federal ? bnames[nb++ % 8] : "L " + std::to_string(1100 + 17 * nl++);
                pl.order = federal ? 1 : 2;
                pl.pts = cellsToLine(cur, 35);
                L.roads.push_back(pl);
            }
            cur.clear();
        };
        for (size_t k = 0; k < cells.size(); ++k) {
            bool old = L.roadCell[cells[k]];
            if (old) {
                if (!cur.empty()) {
                    cur.push_back(cells[k]);
                    flush();
                }
            } else {
                if (cur.empty() && k > 0)
                    cur.push_back(cells[k - 1]);
                cur.push_back(cells[k]);
            }
        }
        flush();
        // The whole path is marked only after splitting, so later paths reuse it at the road cost.
        for (int i : cells)
            L.roadCell[i] = 1;
    };
    // Order matters for reuse and naming: exits first, all federal, then links, of which the six
    // earliest are federal. One build can yield several lines, and each takes a name.
    for (auto [a, b] : legs)
        build(a, b, true);
    for (size_t k = 0; k < links.size(); ++k)
        build(pidx(links[k].first), pidx(links[k].second), k < 6);
}

} // namespace landscape
