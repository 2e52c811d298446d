#pragma once

// The steps that build the landscape (landscape.cpp runs them in order), in four parts:
// terrain.cpp the relief, water and climate; settlement.cpp the outlines, places and
// municipalities; networks.cpp rivers and roads as lines; landcover.cpp soils, forest and fields.

#include "landscape.h"
#include "rng.h"

#include <vector>

namespace landscape {

constexpr int N = wgrid::W * wgrid::H;
constexpr double Pi = 3.14159265358979;
constexpr float StreamCells = 300; // 0.75 km² make a stream
constexpr float RiverCells = 6000; // 15 km² make a "large" river

// terrain.cpp
std::vector<double> rawRelief();
void hydrology(Landscape &L, std::vector<double> &h);
void slopes(Landscape &L);
void precipitation(Landscape &L);
// Distance to the nearest marked cell and that cell, by two-pass propagation.
void nearest(const std::vector<uint8_t> &mark, std::vector<int> &src, wgrid::FGrid &dist);

// settlement.cpp
void outlines(Landscape &L);
void placePlaces(Landscape &L, Rng &rng);
void settlements(Landscape &L);
void territories(Landscape &L);

// networks.cpp
void riverLines(Landscape &L);
void roadLines(Landscape &L);

// landcover.cpp
void soils(Landscape &L);
void forestCover(Landscape &L);
void landUse(Landscape &L, Rng &rng);

} // namespace landscape
