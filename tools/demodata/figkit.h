/*
 * Shared building blocks for the figure definitions. make assembles a Figure's texts and legend,
 * and fill writes a class index for each study-area cell. Each legend function is paired with a
 * class function whose return values are 1-based positions in that legend. The class functions
 * first test special cases such as settlement, forest, non-arable cells or streams and return the
 * trailing legend entries for them. Only then do they bin the value through figure::classify, so
 * reordering a legend means changing the matching class numbers.
 */
#pragma once

// Small helpers shared by the figure definitions.

#include "figure.h"
#include "landscape.h"
#include "model.h"

#include <utility>

namespace figkit {

// Only the given fields are set. shortTitle stays empty, so figure::write captions the result with
// its numbered ref.
inline Figure make(std::string ref, std::string title, std::string quelle, std::string einheit,
                   std::string stand, std::vector<std::string> summary, std::vector<std::string> description,
                   std::vector<LegendEntry> legend)
{
    Figure f;
    f.ref = std::move(ref);
    f.title = std::move(title);
    f.quelle = std::move(quelle);
    f.einheit = std::move(einheit);
    f.stand = std::move(stand);
    f.summary = std::move(summary);
    f.description = std::move(description);
    f.legend = std::move(legend);
    return f;
}

// Classes every cell of the study area; the rest stays nodata.
template <class Fn> void fill(Figure &f, const Landscape &L, Fn fn)
{
    // The lambda's result is truncated to a byte, and a study cell whose class comes out 0 cannot
    // be told apart from nodata.
    for (int i = 0; i < wgrid::W * wgrid::H; ++i)
        f.data[i] = L.study[i] ? uint8_t(fn(i)) : uint8_t(0);
}

// Shared entries appended after the value classes; their position in each legend fixes the number
// its class function returns for them.
inline const LegendEntry Grey{205, 205, 205, "Wald, Grünland"};
inline const LegendEntry Town{150, 150, 150, "Siedlung"};
inline const LegendEntry Forest{34, 110, 50, "Wald"};

// Soil loss in t/ha and year, then the classes without arable land.
inline std::vector<LegendEntry> erosionLegend()
{
    return {{255, 255, 204, "unter 1 t/ha"},
            {255, 237, 160, "1 bis 2 t/ha"},
            {254, 217, 118, "2 bis 5 t/ha"},
            {254, 178, 76, "5 bis 7,5 t/ha"},
            {253, 141, 60, "7,5 bis 10 t/ha"},
            {252, 78, 42, "10 bis 15 t/ha"},
            {215, 25, 28, "15 bis 25 t/ha"},
            {140, 0, 30, "über 25 t/ha"},
            Grey,
            Town};
}
// Settlement is tested before arability, so a town cell shows Town (10) even when it is not
// arable. Example: a = 6 fails the bounds 1, 2 and 5 and first passes 7.5, giving class 4, the
// fourth entry "5 bis 7,5 t/ha".
inline uint8_t erosionClass(const Landscape &L, const Model &M, int i, float a)
{
    if (L.use[i] == Siedl)
        return 10;
    if (!M.arable[i])
        return 9;
    return figure::classify(a, {1, 2, 5, 7.5, 10, 15, 25});
}

// Nitrate in the seepage water, mg/l; 50 mg/l is the limit for drinking water.
inline std::vector<LegendEntry> nitrateLegend()
{
    return {{40, 120, 200, "unter 10 mg/l"},
            {120, 190, 230, "10 bis 25 mg/l"},
            {200, 230, 200, "25 bis 40 mg/l"},
            {250, 230, 110, "40 bis 50 mg/l"},
            {245, 150, 60, "50 bis 90 mg/l"},
            {205, 30, 40, "über 90 mg/l"},
            Town};
}
// Only settlement is split off. Every other cell, forest included, is classed by its value, and 90
// mg/l or more gives 6.
inline uint8_t nitrateClass(const Landscape &L, int i, float c)
{
    return L.use[i] == Siedl ? 7 : figure::classify(c, {10, 25, 40, 50, 90});
}

// N balance, kg N/ha and year.
inline std::vector<LegendEntry> saldoLegend()
{
    return {{60, 130, 60, "unter 0 kg N/ha"},
            {160, 210, 120, "0 bis 25 kg N/ha"},
            {235, 240, 170, "25 bis 50 kg N/ha"},
            {250, 210, 120, "50 bis 75 kg N/ha"},
            {245, 150, 70, "75 bis 100 kg N/ha"},
            {220, 70, 50, "100 bis 150 kg N/ha"},
            {150, 20, 40, "über 150 kg N/ha"},
            Forest,
            Town};
}
// Negative balances fall below the first bound 0, so s = -10 gives class 1, "unter 0 kg N/ha".
inline uint8_t saldoClass(const Landscape &L, int i, float s)
{
    if (L.use[i] == Siedl)
        return 9;
    if (L.use[i] == Wald)
        return 8;
    return figure::classify(s, {0, 25, 50, 75, 100, 150});
}

// Sediment entry into the waters.
inline std::vector<LegendEntry> eutroLegend()
{
    return {{235, 235, 225, "keine"},       {200, 225, 150, "gering"},  {250, 220, 90, "mittel"},
            {240, 130, 40, "hoch"},         {190, 20, 30, "sehr hoch"}, {205, 205, 205, "kein Ackerland"},
            {60, 100, 200, "Fließgewässer"}};
}
// Streams win over arability, so a stream cell on arable land still shows 7. Values below 0.2 give
// class 1, "keine".
inline uint8_t eutroClass(const Landscape &L, const Model &M, int i, float e)
{
    if (L.stream[i])
        return 7;
    if (!M.arable[i])
        return 6;
    return figure::classify(e, {0.2, 1, 3, 8});
}

// Relative differences in percent, decreases only.
inline std::vector<LegendEntry> decreaseLegend()
{
    return {{240, 240, 220, "keine Änderung"}, {200, 230, 190, "bis -5 %"},
            {150, 210, 150, "-5 bis -15 %"},   {80, 175, 110, "-15 bis -25 %"},
            {30, 130, 90, "-25 bis -40 %"},    {10, 80, 60, "über -40 %"},
            {205, 205, 205, "kein Ackerland"}};
}
// Increases and drops smaller than half a percent both give 1, as does a base at or below 0.01,
// which avoids dividing by nearly zero. Example: before 20 and after 16 give d = -20; classify(20,
// {5, 15, 25, 40}, 2) first passes 25 at position 2, so the class is 4, "-15 bis -25 %".
inline uint8_t decreaseClass(double before, double after, bool farm)
{
    if (!farm)
        return 7;
    if (before <= 0.01)
        return 1;
    double d = (after - before) / before * 100;
    if (d > -0.5)
        return 1;
    return figure::classify(-d, {5, 15, 25, 40}, 2);
}

// Land use classes of the agricultural model (index = Use).
inline std::vector<LegendEntry> useLegend()
{
    return {{230, 190, 60, "Winterweizen"}, {245, 225, 140, "Gerste"}, {240, 150, 40, "Körnermais"},
            {200, 90, 30, "Silomais"},      {250, 250, 0, "Raps"},     {170, 60, 140, "Zuckerrüben"},
            {160, 200, 90, "Ackerfutter"},  {90, 170, 70, "Grünland"}, {205, 205, 170, "Stilllegung"},
            {20, 100, 40, "Wald"},          {200, 50, 50, "Siedlung"}};
}

// Phosphorus carried off with the eroded soil, kg/ha and year.
inline std::vector<LegendEntry> phosphorLegend()
{
    return {{250, 245, 215, "unter 0,5 kg P/ha"},
            {240, 220, 160, "0,5 bis 1 kg P/ha"},
            {220, 185, 110, "1 bis 2,5 kg P/ha"},
            {195, 140, 70, "2,5 bis 5 kg P/ha"},
            {160, 90, 40, "5 bis 10 kg P/ha"},
            {110, 50, 20, "über 10 kg P/ha"},
            Grey,
            Town};
}
// 8 and 7 mirror erosionClass; the five bounds give classes 1 to 6.
inline uint8_t phosphorClass(const Landscape &L, const Model &M, int i, float p)
{
    if (L.use[i] == Siedl)
        return 8;
    if (!M.arable[i])
        return 7;
    return figure::classify(p, {0.5, 1, 2.5, 5, 10});
}

} // namespace figkit
