#pragma once

#include "grid.h"

#include <string>
#include <vector>

struct Landscape;
struct Model;

struct LegendEntry {
    int r, g, b;
    std::string text; // UTF-8
};

// One figure: the classified raster, its legend and its info text (all text UTF-8 here,
// written as Windows-1252).
struct Figure {
    std::string ref;   // "442", "5210", "001"
    std::string title; // the title after the caption
    std::string quelle, einheit, stand;
    std::vector<std::string> summary;     // up to five lines
    std::vector<std::string> description; // paragraphs, one line each; see statements.h
    std::string shortTitle;               // the caption of a figure the book does not number
    std::vector<LegendEntry> legend;      // index 1.. in order
    wgrid::BGrid data;                    // 0 = nodata
};

namespace figure {

std::string caption(const std::string &ref); // "Abb. CD.5.2.10"
std::vector<std::string> wrap(const std::string &text, size_t width);
// No-break spaces where a line must not break: between a number and its unit ("8 %",
// "75 kg N/ha"), in "Abb. CD." and after an initial.
std::string keepTogether(const std::string &text);
std::string toCp1252(const std::string &utf8);
// Class of a value by ascending upper bounds: first class whose bound exceeds v, else the last.
uint8_t classify(double v, const std::vector<double> &bounds, uint8_t first = 1);
// Writes abbR.tif, abbR.leg and abbR.txt into dir; false with a message on failure.
bool write(const Figure &f, const std::string &dir, std::string &error);

} // namespace figure

// Every figure of the data set, computed from the landscape.
std::vector<Figure> baseFigures(const Landscape &L, const Model &M);     // chapters 3 and 4
std::vector<Figure> modelFigures(const Landscape &L, const Model &M);    // 5.2, the initial state
std::vector<Figure> scenarioFigures(const Landscape &L, const Model &M); // 5.3 and the scenario results
