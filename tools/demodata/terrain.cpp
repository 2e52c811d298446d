// The landscape's relief, its streams and valley floors, slopes and rainfall.

#include "landscapesteps.h"

#include "rasterops.h"

#include <algorithm>
#include <cmath>
#include <queue>

using namespace wgrid;

namespace landscape {
namespace {

// Clamps t to [0, 1] and eases with zero slope at both ends: 0 gives 0, 0.5 gives 0.5, 1 gives 1.
double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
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
    // Border cells seed the queue at their own heights, so every filled path drains off the edge.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            if (r == 0 || c == 0 || r == H - 1 || c == W - 1) {
                done[idx(c, r)] = 1;
                pq.push({f[idx(c, r)], idx(c, r)});
            }
    while (!pq.empty()) {
        auto [v, i] = pq.top();
        pq.pop();
        // Pops come in non-decreasing f, since each push is at least the popped value; order
        // therefore runs low to high.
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
            // A neighbour is raised to just above the cell that reached it, so a pit fills to a
            // slight slope towards its outlet instead of a flat.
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
            // The receiver is the neighbour with the steepest strictly positive drop in f. A cell
            // with none keeps -1, which only border cells can, since every inner cell was reached
            // from a lower one.
            double s = (f[i] - f[idx(nc, nr)]) / DL[k];
            if (s > bs) {
                bs = s;
                best = idx(nc, nr);
            }
        }
        recv[i] = best;
        acc[i] = 1;
    }
    // Receivers lie strictly lower and so earlier in order, so reverse order finishes each cell's
    // total before passing it on.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (recv[*it] >= 0)
            acc[recv[*it]] += acc[*it];
}

double floorHalfWidth(float acc)
{
    // 100 cells give 34 and 10000 cells give 115.
    return 25 + 9 * std::sqrt(acc / 100.0);
}

} // namespace

// Raw relief: a tilted plain with a broad trough for the main river, an upland escarpment in the
// south, rolling hills.
std::vector<double> rawRelief()
{
    std::vector<double> h(N);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double x = c * 0.05, y = r * 0.05; // km from the top-left corner
            // Centre line of the main trough, meandering with x.
            double yc = 19.5 + 3.0 * std::sin(x / 7.0 + 0.5) + 1.4 * std::sin(x / 3.1 + 1.0);
            double d = std::fabs(y - yc);
            // The plain tilts from 300 at x = 0 to 375 at x = 30.
            double v = 300 + 75 * (x / 30.0);
            // On the centre line the trough cuts 85 + 35 = 120 below the tilt; the wide term keeps
            // broad flanks.
            v -= 85 * std::exp(-(d / 3.2) * (d / 3.2)) + 35 * std::exp(-(d / 9) * (d / 9));
            v += 95 * smoothstep((y - 27.5 + 1.5 * std::sin(x / 4.0)) / 2.2); // the upland's edge
            v += 20 * smoothstep((9.0 - y) / 6.0);                            // northern hills
            v += 120 * fbm(x / 9.0, y / 9.0, 7, 11, 0.56);
            // Squaring 1 - |fbm| keeps sharp crests where fbm crosses zero.
            double ridge = 1 - std::fabs(fbm(x / 2.6 + 7, y / 2.6 + 3, 3, 23));
            v += 45 * ridge * ridge;
            h[idx(c, r)] = v;
        }
    return h;
}

void nearest(const std::vector<uint8_t> &mark, std::vector<int> &src, FGrid &dist)
{
    // Marked cells are their own source at distance 0; the rest start at 1e9 with no source.
    src.assign(N, -1);
    for (int i = 0; i < N; ++i) {
        dist[i] = mark[i] ? 0.f : 1e9f;
        if (mark[i])
            src[i] = i;
    }
    // A cell takes its neighbour's source if that source is closer. The distance is measured to
    // the source cell itself, not added step by step.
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
    // Each pass sweeps from the top left, then from the bottom right, with the neighbours already
    // visited in that sweep; two passes let sources travel against both directions.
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

void hydrology(Landscape &L, std::vector<double> &h)
{
    std::vector<double> f;
    // The first routing finds streams on the raw relief; h is then reshaped in place.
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
        // w and depth come from the stream cell nearest to i, so cells along a big river share its
        // floor.
        double w = floorHalfWidth(L.acc[s]), d = L.streamDist[i];
        // A stream at exactly StreamCells cuts 25 deep; at three times that, log2(4) = 2 gives
        // about 35.4.
        double depth = 25 * std::sqrt(std::log2(L.acc[s] / StreamCells + 1));
        double hr = f[s] - depth;
        // t is 0 within the floor and reaches 1 at 3w + 220. For w = 34 the valley side rises
        // between 34 and 322 from the stream.
        double t = smoothstep((d - w) / (2 * w + 220));
        // Inside the floor the cell lies at most 0.006 × w above the stream's lowered level.
        // Beyond it, the original height above that level returns as t grows.
        h[i] = hr + 0.006 * std::min(d, w) + std::max(0.0, f[i] - hr) * t;
    }
    // Routing the carved surface again gives the final streams and filled elevations. The stream
    // distances and floor widths are then recomputed from those streams.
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
            // Sobel kernels with edge cells clamped. dzdn takes the row above minus the row below,
            // so it is the gradient towards row 0.
            double dzdx = ((z(c + 1, r - 1) + 2 * z(c + 1, r) + z(c + 1, r + 1)) -
                           (z(c - 1, r - 1) + 2 * z(c - 1, r) + z(c - 1, r + 1))) /
                          (8 * Cell);
            double dzdn = ((z(c - 1, r - 1) + 2 * z(c, r - 1) + z(c + 1, r - 1)) -
                           (z(c - 1, r + 1) + 2 * z(c, r + 1) + z(c + 1, r + 1))) /
                          (8 * Cell);
            // Slope in degrees from the gradient's length: a rise of 1 per 1 gives 45.
            L.slope(c, r) = float(std::atan(std::hypot(dzdx, dzdn)) * 180 / Pi);
            // Bearing of the downhill direction, clockwise from the row-0 side. Ground falling
            // towards higher columns gives atan2(positive, 0) = 90.
            double a = std::atan2(-dzdx, -dzdn) * 180 / Pi;
            L.aspect(c, r) = float(a < 0 ? a + 360 : a);
        }
}

void precipitation(Landscape &L)
{
    FGrid el = rasterops::blur(L.elev, 6);
    for (int i = 0; i < N; ++i) {
        int c = i % W, r = i / W;
        // Slopes facing 260 degrees gain most, those facing the opposite way lose most. The effect
        // grows with slope up to 4 degrees: aspect 260 at 2 degrees adds 18 × 0.5 = 9.
        double wind = std::cos((L.aspect[i] - 260) * Pi / 180) * std::min(1.0, L.slope[i] / 4.0);
        // 690 at a blurred elevation of 260, plus 1.05 per unit above it; the last term takes up
        // to 25 off towards the last column.
        L.precip[i] = float(690 + 1.05 * (el[i] - 260) + 35 * fbm(c / 150.0, r / 150.0, 3, 901) + 18 * wind -
                            25.0 * (c / double(W)));
        L.noiseA[i] = float(fbm(c / 25.0, r / 25.0, 4, 902));
        L.noiseB[i] = float(hashUnit(c, r, 903));
    }
}

} // namespace landscape
