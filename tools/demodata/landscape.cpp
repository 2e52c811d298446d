/*
 * Builds the one landscape by running the steps in a fixed order on a single Landscape, each step
 * reading grids that earlier steps filled (soils needs streamDist, floorW and slope; forestCover
 * needs soil and settle; landUse needs forest and settle). The fixed seed makes every run give the
 * same landscape. When PELARIX_DEMODATA_STATS is set, elevation and slope quantiles and the forest
 * and settlement shares of the study area go to stderr.
 */
#include "landscape.h"

#include "landscapesteps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace wgrid;
using namespace landscape;

Landscape buildLandscape()
{
    Landscape L;
    // placePlaces and landUse share this generator, so reordering them changes every later draw.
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
        // Each cell is 50 m by 50 m, which is 0.0025 km², so n times 0.0025 gives the area.
        std::fprintf(stderr, "forest %.2f settle %.3f area %.0f km2\n", forest / n, settle / n, n * 0.0025);
    }
    return L;
}
