#pragma once

#include "grid.h"

// Neighbourhood operations on the common grid.
namespace rasterops {

wgrid::FGrid blur(const wgrid::FGrid &g, int radius);     // box mean, repeated twice
wgrid::BGrid majority(const wgrid::BGrid &g, int radius); // most frequent class in the window
void sieve(wgrid::BGrid &g, int minCells);                // patches smaller than minCells merge away
wgrid::FGrid distance(const wgrid::BGrid &mask);          // metres to the nearest marked cell

} // namespace rasterops
