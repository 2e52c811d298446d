// The study area's outline, its places and settlements and the municipalities' territories.

#include "landscapesteps.h"

#include "names.h"

#include <algorithm>
#include <cmath>
#include <queue>

using namespace wgrid;

namespace landscape {
namespace {

// Outline of the study area and of the wider region: star-shaped, irregular.
double rho(double t, bool wide)
{
    // A sum of sines gives an irregular radius factor around 1. The wide term adds at least 0.085
    // − 0.03 − 0.004 = 0.051, so the region ring always lies outside the study ring.
    double v = 1 + 0.09 * std::sin(2 * t + 1.1) + 0.075 * std::sin(3 * t + 2.3) +
               0.035 * std::sin(5 * t + 0.4) + 0.02 * std::sin(8 * t + 1.9) + 0.01 * std::sin(13 * t + 0.7) +
               0.006 * std::sin(21 * t + 2.9) + 0.004 * std::sin(34 * t + 0.2) +
               0.003 * std::sin(55 * t + 1.3);
    if (wide)
        v += 0.085 + 0.03 * std::sin(4 * t + 0.5) + 0.004 * std::sin(27 * t + 1.7);
    return v;
}
// Centre and semi-axes in km; cells are taken as 0.05 km below.
constexpr double CxKm = 15.2, CyKm = 18.3, AxKm = 11.0, AyKm = 13.3;

// How far inside the study area a cell lies, as a fraction of the radius.
double insideMargin(int c, int r)
{
    // Rows run south, so dy is negated. The result is positive inside the outline and 0 on it.
    double dx = ((c + 0.5) * 0.05 - CxKm) / AxKm, dy = -((r + 0.5) * 0.05 - CyKm) / AyKm;
    return rho(std::atan2(dy, dx), false) - std::hypot(dx, dy);
}

} // namespace

// Each ring has 1441 points, the last repeating the first so it closes. Points are clamped 0.1 km
// inside the raster and stored as X0 + km·1000, Y0 − km·1000. The masks below use the same formula
// without clamping.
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

void placePlaces(Landscape &L, Rng &rng)
{
    struct Cand {
        double score;
        int i;
    };
    std::vector<Cand> cand;
    // Candidates lie in the region, off streams, at slope up to 6 and 2 cells from the edge. The
    // score favours flat cells near larger streams. The per-cell hashed factor (0.55–1.0, seed 77)
    // adds jitter without using rng.
    for (int r = 2; r < H - 2; ++r)
        for (int c = 2; c < W - 2; ++c) {
            int i = idx(c, r);
            if (!L.region[i] || L.stream[i] || L.slope[i] > 6)
                continue;
            double flat = std::exp(-L.slope[i] / 2.5);
            double near = std::exp(-L.streamDist[i] / 500.0) * (0.5 + 0.1 * std::log(1 + L.acc[i]));
            cand.push_back({flat * (0.4 + near) * (0.55 + 0.45 * hashUnit(c, r, 77)), i});
        }
    // Index breaks score ties, so the order is the same on every run.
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
    // Seats must lie in the study area with margin at least 0.05 and at least minKm from other
    // seats. If a full pass leaves fewer than 29, the next pass relaxes the spacing by 0.2 km.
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
    // Distance to the main river minus 40 m per 1000 units of acc, so larger flow counts as
    // nearer. The closest places take the first names, the "wend" ones.
    for (int k = 0; k < 29; ++k)
        md[k] = mainDist(L.places[k]) - 40 * L.acc(L.places[k].c, L.places[k].r) / 1000.0;
    std::stable_sort(ord.begin(), ord.end(), [&](int a, int b) { return md[a] < md[b]; });
    const auto &mn = names::municipalities();
    for (int k = 0; k < 29; ++k) {
        Place &p = L.places[ord[k]];
        p.name = mn[k];
        // The largest town is fixed at 24800 and the next two get +4000. The rest are log-normal,
        // clamped to 900–11800, drawing rng in rank order.
        p.pop = k == 0 ? 24800 : int(std::clamp(2600 * std::exp(0.55 * rng.normal()), 900.0, 11800.0));
        if (k > 0 && k < 3)
            p.pop += 4000;
    }
    for (auto &p : L.places)
        L.muniNames.push_back(p.name);
    // Villages and hamlets, also in the wider region.
    std::vector<int> vill;
    // Up to 121 villages: candidates at least 1.25 km from every place so far, with about 35%
    // skipped by hash. Fewer result if candidates run out.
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
    // Village names avoid the municipality names.
    auto vn = names::villages(int(L.places.size()) - 29, L.muniNames, rng);
    for (size_t k = 29; k < L.places.size(); ++k)
        L.places[k].name = vn[k - 29];
}

void settlements(Landscape &L)
{
    for (auto &p : L.places) {
        // Example: 24800 inhabitants × 150 m² gives 3.72 km², a radius of about 1088 m before
        // dividing by Cell.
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
                // Noise varies the radius between 0.4 and 1.5 times rad, slope shrinks it further,
                // and cells steeper than 11 are never settled.
                if (d < rad * (0.95 + 0.55 * n) * stretch && L.slope(c, r) < 11)
                    L.settle(c, r) = 1;
            }
    }
}

// Municipality territories: grown from their seats, crossing hills is dear, so borders follow
// ridges.
void territories(Landscape &L)
{
    // Multi-source Dijkstra from the 29 seats, limited to the study area; each cell takes the seat
    // with the cheapest path. A step costs its length times 1, plus up to 0.6 of hashed jitter,
    // plus 0.35 per unit of elevation difference.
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
    // Cells outside the study area always end as -1.
    for (int i = 0; i < N; ++i)
        if (!L.study[i])
            L.muni[i] = -1;
}

} // namespace landscape
