#pragma once

#include <cstdint>
#include <vector>

// The common 50 m grid of every figure, Gauss-Krüger zone 3 (EPSG:31467).
namespace wgrid {

constexpr int W = 600;
constexpr int H = 720;
constexpr double Cell = 50.0;
constexpr double X0 = 3470000.0; // left edge
constexpr double Y0 = 5460000.0; // top edge
constexpr int Epsg = 31467;

inline int idx(int c, int r)
{
    return r * W + c;
}
inline bool inside(int c, int r)
{
    return c >= 0 && r >= 0 && c < W && r < H;
}
inline double cx(int c)
{
    return X0 + (c + 0.5) * Cell;
}
inline double cy(int r)
{
    return Y0 - (r + 0.5) * Cell;
}
// Map position of a fractional grid position (column, row).
inline double gx(double c)
{
    return X0 + c * Cell;
}
inline double gy(double r)
{
    return Y0 - r * Cell;
}

template <class T> struct Grid {
    std::vector<T> v = std::vector<T>(W * H, T{});
    T &operator()(int c, int r) { return v[idx(c, r)]; }
    const T &operator()(int c, int r) const { return v[idx(c, r)]; }
    T &operator[](int i) { return v[i]; }
    const T &operator[](int i) const { return v[i]; }
};

using FGrid = Grid<float>;
using BGrid = Grid<uint8_t>;
using IGrid = Grid<int32_t>;

// D8 neighbours, east first, clockwise.
constexpr int DC[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int DR[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr double DL[8] = {1, 1.41421356, 1, 1.41421356, 1, 1.41421356, 1, 1.41421356};

} // namespace wgrid
