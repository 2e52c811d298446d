#pragma once

#include <string>

struct Landscape;

// The base-map shapefiles of data/shapes, some under the disguised names the program copies
// from, and the extent template "mapextnt".
namespace shapes {
bool writeAll(const Landscape &L, const std::string &dir, std::string &error);
}
