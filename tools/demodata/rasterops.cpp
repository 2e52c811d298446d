/*
 * Provides neighbourhood filters on the fixed W×H grid: a separable box mean applied twice, a
 * majority filter, GDAL's sieve run on an in-memory dataset, and a chamfer distance transform.
 * Each one reads a whole grid and returns or overwrites a whole grid. Edges are handled by
 * clamping or skipping out-of-range cells, so output sizes always equal input sizes.
 */
#include "rasterops.h"

#include <gdal_alg.h>
#include <gdal_priv.h>

#include <algorithm>
#include <array>

using namespace wgrid;

namespace rasterops {

// Horizontal then vertical mean over 2k+1 cells. Indices are clamped at the edges, so border
// values are counted repeatedly and n is always 2k+1.
static FGrid boxOnce(const FGrid &g, int k)
{
    FGrid tmp, out;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double s = 0;
            int n = 0;
            for (int d = -k; d <= k; ++d) {
                int cc = std::clamp(c + d, 0, W - 1);
                s += g(cc, r);
                ++n;
            }
            tmp(c, r) = float(s / n);
        }
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            double s = 0;
            int n = 0;
            for (int d = -k; d <= k; ++d) {
                int rr = std::clamp(r + d, 0, H - 1);
                s += tmp(c, rr);
                ++n;
            }
            out(c, r) = float(s / n);
        }
    return out;
}

FGrid blur(const FGrid &g, int radius)
{
    if (radius <= 0)
        return g;
    // Two box passes give a tent weighting; for radius 1, the weights across a row are 1,2,3,2,1
    // over 9.
    return boxOnce(boxOnce(g, radius), radius);
}

BGrid majority(const BGrid &g, int radius)
{
    BGrid out;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            // Counts each class in the window, skipping cells outside the grid. Starting from the
            // centre class keeps it on ties. Among other classes, only a strictly higher count
            // wins, so the lowest value wins ties.
            std::array<int, 256> n{};
            for (int dr = -radius; dr <= radius; ++dr)
                for (int dc = -radius; dc <= radius; ++dc) {
                    int cc = c + dc, rr = r + dr;
                    if (inside(cc, rr))
                        ++n[g(cc, rr)];
                }
            int best = g(c, r);
            for (int v = 0; v < 256; ++v)
                if (n[v] > n[best])
                    best = v;
            out(c, r) = uint8_t(best);
        }
    return out;
}

void sieve(BGrid &g, int minCells)
{
    GDALAllRegister();
    GDALDriver *mem = GetGDALDriverManager()->GetDriverByName("MEM");
    // Band 1 holds the input and band 2 receives the result. With 8-connectivity and no mask,
    // GDALSieveFilter merges patches smaller than minCells into a neighbouring value.
    GDALDataset *ds = mem->Create("", W, H, 2, GDT_Byte, nullptr);
    GDALRasterBand *b = ds->GetRasterBand(1);
    CPLErr e = b->RasterIO(GF_Write, 0, 0, W, H, g.v.data(), W, H, GDT_Byte, 0, 0);
    GDALSieveFilter(b, nullptr, ds->GetRasterBand(2), minCells, 8, nullptr, nullptr, nullptr);
    e = ds->GetRasterBand(2)->RasterIO(GF_Read, 0, 0, W, H, g.v.data(), W, H, GDT_Byte, 0, 0);
    (void)e;
    GDALClose(ds);
}

FGrid distance(const BGrid &mask)
{
    FGrid d;
    for (int i = 0; i < W * H; ++i)
        d[i] = mask[i] ? 0.f : 1e9f;
    // Orthogonal steps cost Cell metres, diagonal steps Cell·√2.
    const float a = float(Cell), b = float(Cell * 1.41421356);
    auto relax = [&](int c, int r, int nc, int nr, float w) {
        if (inside(nc, nr))
            d(c, r) = std::min(d(c, r), d(nc, nr) + w);
    };
    // The forward pass pulls from the left and upper neighbours, the backward pass from the right
    // and lower ones. Together they approximate Euclidean distance, and a grid with no marked cell
    // stays at 1e9.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            relax(c, r, c - 1, r, a);
            relax(c, r, c - 1, r - 1, b);
            relax(c, r, c, r - 1, a);
            relax(c, r, c + 1, r - 1, b);
        }
    for (int r = H - 1; r >= 0; --r)
        for (int c = W - 1; c >= 0; --c) {
            relax(c, r, c + 1, r, a);
            relax(c, r, c + 1, r + 1, b);
            relax(c, r, c, r + 1, a);
            relax(c, r, c - 1, r + 1, b);
        }
    return d;
}

} // namespace rasterops
