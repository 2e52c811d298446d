// Soils, forest and the fields with their crops.

#include "landscapesteps.h"

#include "rasterops.h"

#include <algorithm>
#include <cmath>

using namespace wgrid;

namespace landscape {

// Soil associations at the generalised scale of a 1:200 000 soil map.
void soils(Landscape &L)
{
    // Classes are chosen from smoothed slope and elevation, so boundaries follow the relief rather
    // than single-cell noise.
    FGrid sl = rasterops::blur(L.slope, 3), el = rasterops::blur(L.elev, 3);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int i = idx(c, r);
            // y is the row distance from the top edge in km (50 m per row); n shifts every
            // threshold below so boundaries wander.
            double y = r * 0.05, n = fbm(c / 60.0, r / 60.0, 3, 501);
            double floorEdge = L.floorW[i] + 60;
            uint8_t s;
            // The upland is the lower part of the grid: with c = 0 and n = 0 it starts beyond y =
            // 27.2 km, row 544, with a sine and noise wobble of 1.5 km each.
            bool upland = y > 27.2 + 1.5 * std::sin(c * 0.05 / 4.0) + 1.5 * n;
            // The first matching test wins, so the valley floor outranks footslope colluvium,
            // which outranks upland and lowland classes. Floor cells become Aue with more than
            // 3000 upstream cells or a floor half width above 120 m, otherwise Gley.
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
    // Majority filtering and sieving turn the per-cell classes into map-scale associations.
    L.soil = rasterops::majority(L.soil, 2);
    rasterops::sieve(L.soil, 30);
}

void forestCover(Landscape &L)
{
    FGrid score;
    std::vector<float> vals;
    FGrid sl = rasterops::blur(L.slope, 3);
    // The forest score rises with slope, noise and elevation and with poor soils; loess,
    // floodplain and colluvium, and the valley floor itself, push it down.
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
    // Only region cells set the threshold: at the 68th percentile, with 10000 region cells it is
    // vals[6800], so about 32 % of the region scores above it.
    float thr = vals[size_t(vals.size() * 0.68)];
    for (int i = 0; i < N; ++i)
        L.forest[i] = L.region[i] && score[i] > thr && !L.settle[i];
    L.forest = rasterops::majority(L.forest, 1);
    rasterops::sieve(L.forest, 10);
    // The filters can grow forest outside the region or into settlements, so those cells are
    // cleared again.
    for (int i = 0; i < N; ++i)
        if (!L.region[i] || L.settle[i])
            L.forest[i] = 0;
}

// Fields: elongated Voronoi parcels; each gets one crop drawn by its site.
void landUse(Landscape &L, Rng &rng)
{
    const int S = 5; // seed spacing in cells
    // Seeds sit on a 5-cell lattice, two rows and columns wider than the grid so border cells
    // still find seeds, each jittered by a hash.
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
            // Compass aspect plus 90° points along the contour; atan2(-cos, sin) turns that
            // bearing into a grid angle with y pointing south. Slopes of 2.5° or less take the
            // noise angle instead.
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
                    // Distance along the field direction weighs 0.35, across it 1.8, so equal
                    // distance is reached about 2.3 times farther along than across and parcels
                    // come out elongated.
                    double d = 0.35 * u * u + 1.8 * v * v;
                    if (d < bd) {
                        bd = d;
                        best = j * gw + i;
                    }
                }
            // The parcel id is the seed index, which also indexes crop below.
            L.parcel(c, r) = best;
        }
    // Livestock per municipality follows its grassland, which follows its relief.
    std::vector<double> steep(29, 0), cnt(29, 0);
    for (int i = 0; i < N; ++i)
        if (L.muni[i] >= 0) {
            // A cell counts once for slope above 5° and once for precipitation above 880 mm, so g
            // lies between 0 and 2; g = 0.5 gives 1.125 before noise.
            steep[L.muni[i]] += (L.slope[i] > 5) + (L.precip[i] > 880);
            cnt[L.muni[i]] += 1;
        }
    L.livestock.resize(29);
    L.mulchShare.resize(29);
    for (int k = 0; k < 29; ++k) {
        double g = steep[k] / std::max(1.0, cnt[k]);
        // Livestock and mulch draws alternate per municipality, fixing the generator sequence.
        L.livestock[k] = float(std::clamp(0.45 + 1.35 * g + 0.35 * rng.normal(), 0.35, 2.4));
        L.mulchShare[k] = float(std::clamp(0.22 + 0.12 * rng.normal(), 0.04, 0.5));
    }
    std::vector<uint8_t> crop(gw * gh);
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i) {
            int c = std::clamp(int(seed[j * gw + i].x), 0, W - 1),
                r = std::clamp(int(seed[j * gw + i].y), 0, H - 1);
            int k = idx(c, r);
            // Seeds outside every municipality use a livestock factor of 1.0.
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
                // Sugar beet is favoured on loess.
                w[Rueben] = L.soil[k] == Loess ? 0.12 : 0.025;
                w[Futter] = 0.04 * live;
                w[Brache] = 0.05;
                w[Gruen] =
                    0.06 + 0.25 * std::clamp((L.precip[k] - 820) / 200.0, 0.0, 1.0) + 0.02 * L.slope[k];
            }
            double sum = 0;
            for (double x : w)
                sum += x;
            // A weighted pick: u is scaled to the weight sum and the classes are walked from 1,
            // NoUse having no weight; if rounding leaves u past every class, Weizen stays.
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
        // Region, settlement and forest take precedence over the parcel crop in this order.
        if (!L.region[i])
            L.use[i] = NoUse;
        else if (L.settle[i])
            L.use[i] = Siedl;
        else if (L.forest[i])
            L.use[i] = Wald;
        else {
            // Every cell takes its parcel's crop, so each parcel carries one crop.
            uint8_t u = crop[L.parcel[i]];
            // Field crops never reach into the wet floor or the steepest slopes.
            if (u != Gruen && ((L.slope[i] > 13) || (L.stream[i] && L.acc[i] > 2000)))
                u = Gruen;
            L.use[i] = u;
        }
    }
}

} // namespace landscape
