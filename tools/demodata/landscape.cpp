#include "landscape.h"

#include "names.h"
#include "rasterops.h"
#include "rng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>

using namespace wgrid;

namespace {

constexpr int N = W * H;
constexpr double Pi = 3.14159265358979;
constexpr float StreamCells = 300; // 0.75 km² make a stream
constexpr float RiverCells = 6000; // 15 km² make a "large" river

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Raw relief: a tilted plain with a broad trough for the main river, an upland escarpment in the
// south, rolling hills.
std::vector<double> rawRelief()
{
    std::vector<double> h(N);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double x = c * 0.05, y = r * 0.05; // km from the top-left corner
            double yc = 19.5 + 3.0 * std::sin(x / 7.0 + 0.5) + 1.4 * std::sin(x / 3.1 + 1.0);
            double d = std::fabs(y - yc);
            double v = 300 + 75 * (x / 30.0);
            v -= 85 * std::exp(-(d / 3.2) * (d / 3.2)) + 35 * std::exp(-(d / 9) * (d / 9));
            v += 95 * smoothstep((y - 27.5 + 1.5 * std::sin(x / 4.0)) / 2.2); // the upland's edge
            v += 20 * smoothstep((9.0 - y) / 6.0);                            // northern hills
            v += 120 * fbm(x / 9.0, y / 9.0, 7, 11, 0.56);
            double ridge = 1 - std::fabs(fbm(x / 2.6 + 7, y / 2.6 + 3, 3, 23));
            v += 45 * ridge * ridge;
            h[idx(c, r)] = v;
        }
    return h;
}

// Priority flood from the raster edge: depressions filled with a tiny gradient, cells visited
// from low to high. Gives the steepest-descent receiver and the flow accumulation.
void route(const std::vector<double> &h, std::vector<double> &f, IGrid &recv, FGrid &acc)
{
    f = h;
    std::vector<uint8_t> done(N, 0);
    std::vector<int> order;
    order.reserve(N);
    using E = std::pair<double, int>;
    std::priority_queue<E, std::vector<E>, std::greater<E>> pq;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            if (r == 0 || c == 0 || r == H - 1 || c == W - 1) {
                done[idx(c, r)] = 1;
                pq.push({f[idx(c, r)], idx(c, r)});
            }
    while (!pq.empty()) {
        auto [v, i] = pq.top();
        pq.pop();
        order.push_back(i);
        int c = i % W, r = i / W;
        for (int k = 0; k < 8; ++k) {
            int nc = c + DC[k], nr = r + DR[k];
            if (!inside(nc, nr))
                continue;
            int n = idx(nc, nr);
            if (done[n])
                continue;
            done[n] = 1;
            f[n] = std::max(h[n], v + 1e-3 * DL[k]);
            pq.push({f[n], n});
        }
    }
    for (int i = 0; i < N; ++i) {
        int c = i % W, r = i / W, best = -1;
        double bs = 0;
        for (int k = 0; k < 8; ++k) {
            int nc = c + DC[k], nr = r + DR[k];
            if (!inside(nc, nr))
                continue;
            double s = (f[i] - f[idx(nc, nr)]) / DL[k];
            if (s > bs) {
                bs = s;
                best = idx(nc, nr);
            }
        }
        recv[i] = best;
        acc[i] = 1;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (recv[*it] >= 0)
            acc[recv[*it]] += acc[*it];
}

// Distance to the nearest marked cell and that cell, by two-pass propagation.
void nearest(const std::vector<uint8_t> &mark, std::vector<int> &src, FGrid &dist)
{
    src.assign(N, -1);
    for (int i = 0; i < N; ++i) {
        dist[i] = mark[i] ? 0.f : 1e9f;
        if (mark[i])
            src[i] = i;
    }
    auto relax = [&](int c, int r, int nc, int nr) {
        if (!inside(nc, nr))
            return;
        int s = src[idx(nc, nr)];
        if (s < 0)
            return;
        double dx = (s % W - c) * Cell, dy = (s / W - r) * Cell;
        float d = float(std::sqrt(dx * dx + dy * dy));
        if (d < dist(c, r)) {
            dist(c, r) = d;
            src[idx(c, r)] = s;
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                relax(c, r, c - 1, r);
                relax(c, r, c - 1, r - 1);
                relax(c, r, c, r - 1);
                relax(c, r, c + 1, r - 1);
            }
        for (int r = H - 1; r >= 0; --r)
            for (int c = W - 1; c >= 0; --c) {
                relax(c, r, c + 1, r);
                relax(c, r, c + 1, r + 1);
                relax(c, r, c, r + 1);
                relax(c, r, c - 1, r + 1);
            }
    }
}

double floorHalfWidth(float acc)
{
    return 25 + 9 * std::sqrt(acc / 100.0);
}

void hydrology(Landscape &L, std::vector<double> &h)
{
    std::vector<double> f;
    route(h, f, L.recv, L.acc);
    // Valleys: each cell sinks towards the level of its nearest stream, more so near big ones,
    // giving flat floors along the rivers and sloped valley sides.
    std::vector<uint8_t> mark(N);
    for (int i = 0; i < N; ++i)
        mark[i] = L.acc[i] >= StreamCells;
    std::vector<int> src;
    nearest(mark, src, L.streamDist);
    for (int i = 0; i < N; ++i) {
        int s = src[i];
        double w = floorHalfWidth(L.acc[s]), d = L.streamDist[i];
        double depth = 25 * std::sqrt(std::log2(L.acc[s] / StreamCells + 1));
        double hr = f[s] - depth;
        double t = smoothstep((d - w) / (2 * w + 220));
        h[i] = hr + 0.006 * std::min(d, w) + std::max(0.0, f[i] - hr) * t;
    }
    route(h, f, L.recv, L.acc);
    for (int i = 0; i < N; ++i) {
        mark[i] = L.acc[i] >= StreamCells;
        L.stream[i] = mark[i];
        L.elev[i] = float(f[i]);
    }
    nearest(mark, src, L.streamDist);
    for (int i = 0; i < N; ++i)
        L.floorW[i] = float(floorHalfWidth(L.acc[src[i]]));
}

void slopes(Landscape &L)
{
    auto z = [&](int c, int r) { return double(L.elev(std::clamp(c, 0, W - 1), std::clamp(r, 0, H - 1))); };
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double dzdx = ((z(c + 1, r - 1) + 2 * z(c + 1, r) + z(c + 1, r + 1)) -
                           (z(c - 1, r - 1) + 2 * z(c - 1, r) + z(c - 1, r + 1))) /
                          (8 * Cell);
            double dzdn = ((z(c - 1, r - 1) + 2 * z(c, r - 1) + z(c + 1, r - 1)) -
                           (z(c - 1, r + 1) + 2 * z(c, r + 1) + z(c + 1, r + 1))) /
                          (8 * Cell);
            L.slope(c, r) = float(std::atan(std::hypot(dzdx, dzdn)) * 180 / Pi);
            double a = std::atan2(-dzdx, -dzdn) * 180 / Pi;
            L.aspect(c, r) = float(a < 0 ? a + 360 : a);
        }
}

// Outline of the study area and of the wider region: star-shaped, irregular.
double rho(double t, bool wide)
{
    double v = 1 + 0.09 * std::sin(2 * t + 1.1) + 0.075 * std::sin(3 * t + 2.3) +
               0.035 * std::sin(5 * t + 0.4) + 0.02 * std::sin(8 * t + 1.9) + 0.01 * std::sin(13 * t + 0.7) +
               0.006 * std::sin(21 * t + 2.9) + 0.004 * std::sin(34 * t + 0.2) +
               0.003 * std::sin(55 * t + 1.3);
    if (wide)
        v += 0.085 + 0.03 * std::sin(4 * t + 0.5) + 0.004 * std::sin(27 * t + 1.7);
    return v;
}
constexpr double CxKm = 15.2, CyKm = 18.3, AxKm = 11.0, AyKm = 13.3;

void outlines(Landscape &L)
{
    const int n = 1440;
    for (int wide = 0; wide < 2; ++wide) {
        auto &ring = wide ? L.wdmRing : L.greRing;
        for (int k = 0; k <= n; ++k) {
            double t = 2 * Pi * (k % n) / n;
            double p = rho(t, wide);
            double xk = std::clamp(CxKm + AxKm * p * std::cos(t), 0.1, W * 0.05 - 0.1);
            double yk = std::clamp(CyKm - AyKm * p * std::sin(t), 0.1, H * 0.05 - 0.1);
            ring.push_back({X0 + xk * 1000, Y0 - yk * 1000});
        }
    }
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double dx = ((c + 0.5) * 0.05 - CxKm) / AxKm, dy = -((r + 0.5) * 0.05 - CyKm) / AyKm;
            double t = std::atan2(dy, dx), p = std::hypot(dx, dy);
            L.study(c, r) = p < rho(t, false);
            L.region(c, r) = p < rho(t, true);
        }
}

// How far inside the study area a cell lies, as a fraction of the radius.
double insideMargin(int c, int r)
{
    double dx = ((c + 0.5) * 0.05 - CxKm) / AxKm, dy = -((r + 0.5) * 0.05 - CyKm) / AyKm;
    return rho(std::atan2(dy, dx), false) - std::hypot(dx, dy);
}

void placePlaces(Landscape &L, Rng &rng)
{
    struct Cand {
        double score;
        int i;
    };
    std::vector<Cand> cand;
    for (int r = 2; r < H - 2; ++r)
        for (int c = 2; c < W - 2; ++c) {
            int i = idx(c, r);
            if (!L.region[i] || L.stream[i] || L.slope[i] > 6)
                continue;
            double flat = std::exp(-L.slope[i] / 2.5);
            double near = std::exp(-L.streamDist[i] / 500.0) * (0.5 + 0.1 * std::log(1 + L.acc[i]));
            cand.push_back({flat * (0.4 + near) * (0.55 + 0.45 * hashUnit(c, r, 77)), i});
        }
    std::sort(cand.begin(), cand.end(), [](const Cand &a, const Cand &b) {
        return a.score != b.score ? a.score > b.score : a.i < b.i;
    });
    auto farEnough = [&](int i, double minKm, bool seatsOnly) {
        for (auto &p : L.places) {
            if (seatsOnly && !p.seat)
                continue;
            double dx = (p.c - i % W) * 0.05, dy = (p.r - i / W) * 0.05;
            if (dx * dx + dy * dy < minKm * minKm)
                return false;
        }
        return true;
    };
    for (double minKm = 3.2; int(L.places.size()) < 29; minKm -= 0.2)
        for (auto &cd : cand) {
            if (int(L.places.size()) >= 29)
                break;
            int c = cd.i % W, r = cd.i / W;
            if (!L.study[cd.i] || insideMargin(c, r) < 0.05 || !farEnough(cd.i, minKm, true))
                continue;
            Place p;
            p.c = c;
            p.r = r;
            p.seat = true;
            L.places.push_back(p);
        }
    // Names: the "Wend" towns lie nearest the main river, the largest town is the first of them.
    auto mainDist = [&](const Place &p) {
        double best = 1e9;
        for (auto &rv : L.rivers)
            if (rv.order == 1)
                for (auto &q : rv.pts)
                    best = std::min(best, std::hypot(q.x - cx(p.c), q.y - cy(p.r)));
        return best;
    };
    std::vector<int> ord(29);
    for (int k = 0; k < 29; ++k)
        ord[k] = k;
    std::vector<double> md(29);
    for (int k = 0; k < 29; ++k)
        md[k] = mainDist(L.places[k]) - 40 * L.acc(L.places[k].c, L.places[k].r) / 1000.0;
    std::stable_sort(ord.begin(), ord.end(), [&](int a, int b) { return md[a] < md[b]; });
    const auto &mn = names::municipalities();
    for (int k = 0; k < 29; ++k) {
        Place &p = L.places[ord[k]];
        p.name = mn[k];
        p.pop = k == 0 ? 24800 : int(std::clamp(2600 * std::exp(0.55 * rng.normal()), 900.0, 11800.0));
        if (k > 0 && k < 3)
            p.pop += 4000;
    }
    for (auto &p : L.places)
        L.muniNames.push_back(p.name);
    // Villages and hamlets, also in the wider region.
    std::vector<int> vill;
    for (auto &cd : cand) {
        if (int(vill.size()) >= 121)
            break;
        if (!farEnough(cd.i, 1.25, false) || hashUnit(cd.i, 5, 91) < 0.35)
            continue;
        Place p;
        p.c = cd.i % W;
        p.r = cd.i / W;
        p.pop = int(std::clamp(420 * std::exp(0.6 * rng.normal()), 90.0, 1800.0));
        L.places.push_back(p);
        vill.push_back(cd.i);
    }
    auto vn = names::villages(int(L.places.size()) - 29, L.muniNames, rng);
    for (size_t k = 29; k < L.places.size(); ++k)
        L.places[k].name = vn[k - 29];
}

void settlements(Landscape &L)
{
    for (auto &p : L.places) {
        double area = p.pop * (p.seat ? 150.0 : 210.0); // m² per inhabitant
        double rad = std::sqrt(area / Pi) / Cell;       // cells
        int R = int(rad * 2.2) + 2;
        for (int r = p.r - R; r <= p.r + R; ++r)
            for (int c = p.c - R; c <= p.c + R; ++c) {
                if (!inside(c, r) || !L.region(c, r))
                    continue;
                double d = std::hypot(c - p.c, r - p.r);
                double n = fbm(c / 9.0, r / 9.0, 3, 301);
                double stretch = 1.25 - L.slope(c, r) / 12.0; // towns spread along the flat floor
                if (d < rad * (0.95 + 0.55 * n) * stretch && L.slope(c, r) < 11)
                    L.settle(c, r) = 1;
            }
    }
}

// Municipality territories: grown from their seats, crossing hills is dear, so borders follow
// ridges.
void territories(Landscape &L)
{
    std::vector<double> cost(N, 1e30);
    using E = std::pair<double, int>;
    std::priority_queue<E, std::vector<E>, std::greater<E>> pq;
    for (int i = 0; i < N; ++i)
        L.muni[i] = -1;
    for (int k = 0; k < 29; ++k) {
        int i = idx(L.places[k].c, L.places[k].r);
        cost[i] = 0;
        L.muni[i] = k;
        pq.push({0, i});
    }
    while (!pq.empty()) {
        auto [v, i] = pq.top();
        pq.pop();
        if (v > cost[i])
            continue;
        int c = i % W, r = i / W;
        for (int k = 0; k < 8; ++k) {
            int nc = c + DC[k], nr = r + DR[k];
            if (!inside(nc, nr) || !L.study(nc, nr))
                continue;
            int n = idx(nc, nr);
            double step = DL[k] * (1 + 0.6 * hashUnit(n, 3, 17) + std::fabs(L.elev[n] - L.elev[i]) * 0.35);
            if (v + step < cost[n]) {
                cost[n] = v + step;
                L.muni[n] = L.muni[i];
                pq.push({cost[n], n});
            }
        }
    }
    for (int i = 0; i < N; ++i)
        if (!L.study[i])
            L.muni[i] = -1;
}

std::vector<Pt> douglasPeucker(const std::vector<Pt> &p, double tol)
{
    if (p.size() < 3)
        return p;
    std::vector<uint8_t> keep(p.size(), 0);
    keep.front() = keep.back() = 1;
    std::function<void(size_t, size_t)> rec = [&](size_t a, size_t b) {
        double best = 0;
        size_t bi = a;
        double dx = p[b].x - p[a].x, dy = p[b].y - p[a].y, len = std::hypot(dx, dy);
        for (size_t k = a + 1; k < b; ++k) {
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

std::vector<Pt> cellsToLine(const std::vector<int> &cells, double tol)
{
    std::vector<Pt> p;
    for (int i : cells)
        p.push_back({cx(i % W), cy(i / W)});
    return chaikin(douglasPeucker(p, tol), 3);
}

// Large rivers: main stems traced upstream from each outlet along the largest tributary.
void riverLines(Landscape &L)
{
    std::vector<std::vector<int>> kids(N);
    for (int i = 0; i < N; ++i)
        if (L.acc[i] >= RiverCells && L.recv[i] >= 0)
            kids[L.recv[i]].push_back(i);
    std::vector<int> outlets;
    for (int i = 0; i < N; ++i)
        if (L.acc[i] >= RiverCells && L.recv[i] < 0)
            outlets.push_back(i);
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
        float size = L.acc[cur];
        for (;;) {
            cells.push_back(cur);
            auto &k = kids[cur];
            if (k.empty())
                break;
            int main =
                *std::max_element(k.begin(), k.end(), [&](int a, int b) { return L.acc[a] < L.acc[b]; });
            for (int o : k)
                if (o != main)
                    todo.push_back({cur, o});
            cur = main;
        }
        std::reverse(cells.begin(), cells.end()); // downstream
        if (cells.size() >= 16)
            stems.push_back({size, cells});
    }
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
    std::vector<double> base(N);
    for (int i = 0; i < N; ++i) {
        double s = L.slope[i] / 2.5;
        base[i] = 1 + s * s + (L.acc[i] >= StreamCells ? 6 + std::sqrt(L.acc[i]) / 40 : 0) +
                  (L.forest[i] ? 0.6 : 0);
    }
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
    auto build = [&](int a, int b, bool federal) {
        auto cells = path(a, b);
        // Keep only the stretches that are new; they begin and end on the road they join.
        std::vector<int> cur;
        auto flush = [&]() {
            if (cur.size() >= 4) {
                Polyline pl;
                pl.kind = federal ? "Bundesstraße" : "Landesstraße";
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
        for (int i : cells)
            L.roadCell[i] = 1;
    };
    for (auto [a, b] : legs)
        build(a, b, true);
    for (size_t k = 0; k < links.size(); ++k)
        build(pidx(links[k].first), pidx(links[k].second), k < 6);
}

// Soil associations at the generalised scale of a 1:200 000 soil map.
void soils(Landscape &L)
{
    FGrid sl = rasterops::blur(L.slope, 3), el = rasterops::blur(L.elev, 3);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int i = idx(c, r);
            double y = r * 0.05, n = fbm(c / 60.0, r / 60.0, 3, 501);
            double floorEdge = L.floorW[i] + 60;
            uint8_t s;
            bool upland = y > 27.2 + 1.5 * std::sin(c * 0.05 / 4.0) + 1.5 * n;
            if (L.streamDist[i] < floorEdge && sl[i] < 3.5)
                s = L.acc[i] > 3000 || L.floorW[i] > 120 ? Aue : Gley;
            else if (L.streamDist[i] < floorEdge + 150 && sl[i] < 5)
                s = Kolluvium;
            else if (upland)
                s = sl[i] > 6 ? Rendzina : (n > 0.15 ? Pseudogley : TerraFusca);
            else if (el[i] < 345 + 40 * n && sl[i] < 4.5)
                s = Loess;
            else if (el[i] < 350 + 30 * n && sl[i] >= 4.5)
                s = Pararendzina;
            else if ((sl[i] > 6.5 && el[i] > 365 + 20 * n) || el[i] > 405 + 30 * n)
                s = BraunerdeSst;
            else if (sl[i] < 2.5 && n < -0.1)
                s = Pseudogley;
            else
                s = n > -0.2 ? Pelosol : Pararendzina;
            L.soil[i] = s;
        }
    L.soil = rasterops::majority(L.soil, 2);
    rasterops::sieve(L.soil, 30);
}

void forestCover(Landscape &L)
{
    FGrid score;
    std::vector<float> vals;
    FGrid sl = rasterops::blur(L.slope, 3);
    for (int i = 0; i < N; ++i) {
        int c = i % W, r = i / W;
        double n = fbm(c / 70.0, r / 70.0, 4, 611);
        double s = sl[i] / 7.0 + 1.7 * n + (L.elev[i] - 380) / 160.0;
        uint8_t so = L.soil[i];
        if (so == BraunerdeSst || so == Rendzina)
            s += 0.7;
        if (so == Pseudogley)
            s += 0.4;
        if (so == Loess || so == Aue || so == Kolluvium)
            s -= 0.8;
        if (L.streamDist[i] < L.floorW[i])
            s -= 1.0;
        score[i] = float(s);
        if (L.region[i])
            vals.push_back(float(s));
    }
    std::sort(vals.begin(), vals.end());
    float thr = vals[size_t(vals.size() * 0.68)];
    for (int i = 0; i < N; ++i)
        L.forest[i] = L.region[i] && score[i] > thr && !L.settle[i];
    L.forest = rasterops::majority(L.forest, 1);
    rasterops::sieve(L.forest, 10);
    for (int i = 0; i < N; ++i)
        if (!L.region[i] || L.settle[i])
            L.forest[i] = 0;
}

// Fields: elongated Voronoi parcels; each gets one crop drawn by its site.
void landUse(Landscape &L, Rng &rng)
{
    const int S = 5; // seed spacing in cells
    const int gw = W / S + 2, gh = H / S + 2;
    std::vector<Pt> seed(gw * gh);
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i)
            seed[j * gw + i] = {(i + hashUnit(i, j, 801)) * S, (j + hashUnit(i, j, 802)) * S};
    // Fields run along the contours on slopes, in the local field pattern's direction on flat land.
    std::vector<double> ang(gw * gh);
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i) {
            int c = std::clamp(int(seed[j * gw + i].x), 0, W - 1),
                r = std::clamp(int(seed[j * gw + i].y), 0, H - 1);
            double flat = Pi * fbm(c / 140.0, r / 140.0, 2, 803) * 1.6;
            double contour = (L.aspect(c, r) + 90) * Pi / 180; // grid angle: x east, y south
            double a = L.slope(c, r) > 2.5 ? std::atan2(-std::cos(contour), std::sin(contour)) : flat;
            ang[j * gw + i] = a + 0.3 * (hashUnit(i, j, 805) - 0.5);
        }
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int gi = c / S, gj = r / S, best = 0;
            double bd = 1e30;
            for (int dj = -2; dj <= 2; ++dj)
                for (int di = -2; di <= 2; ++di) {
                    int i = gi + di, j = gj + dj;
                    if (i < 0 || j < 0 || i >= gw || j >= gh)
                        continue;
                    double ca = std::cos(ang[j * gw + i]), sa = std::sin(ang[j * gw + i]);
                    double dx = c + 0.5 - seed[j * gw + i].x, dy = r + 0.5 - seed[j * gw + i].y;
                    double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                    double d = 0.35 * u * u + 1.8 * v * v;
                    if (d < bd) {
                        bd = d;
                        best = j * gw + i;
                    }
                }
            L.parcel(c, r) = best;
        }
    // Livestock per municipality follows its grassland, which follows its relief.
    std::vector<double> steep(29, 0), cnt(29, 0);
    for (int i = 0; i < N; ++i)
        if (L.muni[i] >= 0) {
            steep[L.muni[i]] += (L.slope[i] > 5) + (L.precip[i] > 880);
            cnt[L.muni[i]] += 1;
        }
    L.livestock.resize(29);
    L.mulchShare.resize(29);
    for (int k = 0; k < 29; ++k) {
        double g = steep[k] / std::max(1.0, cnt[k]);
        L.livestock[k] = float(std::clamp(0.45 + 1.35 * g + 0.35 * rng.normal(), 0.35, 2.4));
        L.mulchShare[k] = float(std::clamp(0.22 + 0.12 * rng.normal(), 0.04, 0.5));
    }
    std::vector<uint8_t> crop(gw * gh);
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i) {
            int c = std::clamp(int(seed[j * gw + i].x), 0, W - 1),
                r = std::clamp(int(seed[j * gw + i].y), 0, H - 1);
            int k = idx(c, r);
            double live = L.muni[k] >= 0 ? L.livestock[L.muni[k]] : 1.0;
            double w[UseCount] = {};
            bool floor = L.streamDist[k] < L.floorW[k] + 40 && L.slope[k] < 3;
            if (floor) {
                w[Gruen] = 0.7;
                w[SMais] = 0.08 * live;
                w[Weizen] = 0.08;
                w[Futter] = 0.06;
                w[Brache] = 0.04;
            } else if (L.slope[k] > 8) {
                w[Gruen] = 0.6;
                w[Futter] = 0.1;
                w[Brache] = 0.08;
                w[Gerste] = 0.1;
                w[Weizen] = 0.08;
            } else {
                w[Weizen] = 0.27;
                w[Gerste] = 0.2;
                w[KMais] = 0.06;
                w[SMais] = 0.07 * live;
                w[Raps] = 0.08;
                w[Rueben] = L.soil[k] == Loess ? 0.12 : 0.025;
                w[Futter] = 0.04 * live;
                w[Brache] = 0.05;
                w[Gruen] =
                    0.06 + 0.25 * std::clamp((L.precip[k] - 820) / 200.0, 0.0, 1.0) + 0.02 * L.slope[k];
            }
            double sum = 0;
            for (double x : w)
                sum += x;
            double u = hashUnit(i, j, 804) * sum;
            uint8_t pick = Weizen;
            for (int t = 1; t < UseCount; ++t) {
                if (u < w[t]) {
                    pick = uint8_t(t);
                    break;
                }
                u -= w[t];
            }
            crop[j * gw + i] = pick;
        }
    for (int i = 0; i < N; ++i) {
        if (!L.region[i])
            L.use[i] = NoUse;
        else if (L.settle[i])
            L.use[i] = Siedl;
        else if (L.forest[i])
            L.use[i] = Wald;
        else {
            uint8_t u = crop[L.parcel[i]];
            // Field crops never reach into the wet floor or the steepest slopes.
            if (u != Gruen && ((L.slope[i] > 13) || (L.stream[i] && L.acc[i] > 2000)))
                u = Gruen;
            L.use[i] = u;
        }
    }
}

void precipitation(Landscape &L)
{
    FGrid el = rasterops::blur(L.elev, 6);
    for (int i = 0; i < N; ++i) {
        int c = i % W, r = i / W;
        double wind = std::cos((L.aspect[i] - 260) * Pi / 180) * std::min(1.0, L.slope[i] / 4.0);
        L.precip[i] = float(690 + 1.05 * (el[i] - 260) + 35 * fbm(c / 150.0, r / 150.0, 3, 901) + 18 * wind -
                            25.0 * (c / double(W)));
        L.noiseA[i] = float(fbm(c / 25.0, r / 25.0, 4, 902));
        L.noiseB[i] = float(hashUnit(c, r, 903));
    }
}

} // namespace

Landscape buildLandscape()
{
    Landscape L;
    Rng rng(19950630);
    std::vector<double> h = rawRelief();
    hydrology(L, h);
    slopes(L);
    outlines(L);
    precipitation(L);
    riverLines(L);
    placePlaces(L, rng);
    settlements(L);
    territories(L);
    soils(L);
    forestCover(L);
    roadLines(L);
    landUse(L, rng);
    if (std::getenv("PELARIX_DEMODATA_STATS")) {
        std::vector<float> e, sl;
        double forest = 0, settle = 0, n = 0;
        for (int i = 0; i < N; ++i)
            if (L.study[i]) {
                e.push_back(L.elev[i]);
                sl.push_back(L.slope[i]);
                forest += L.forest[i];
                settle += L.settle[i];
                n += 1;
            }
        std::sort(e.begin(), e.end());
        std::sort(sl.begin(), sl.end());
        auto q = [](const std::vector<float> &v, double p) { return v[size_t(p * (v.size() - 1))]; };
        std::fprintf(stderr, "elev %.0f %.0f %.0f %.0f %.0f\n", q(e, 0), q(e, .1), q(e, .5), q(e, .9),
                     q(e, 1));
        std::fprintf(stderr, "slope %.1f %.1f %.1f %.1f %.1f\n", q(sl, .1), q(sl, .5), q(sl, .9), q(sl, .99),
                     q(sl, 1));
        std::fprintf(stderr, "forest %.2f settle %.3f area %.0f km2\n", forest / n, settle / n, n * 0.0025);
    }
    return L;
}
