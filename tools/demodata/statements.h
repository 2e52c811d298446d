#pragma once

// Quantitative statements of the info texts, computed from the figures' own cells when the
// texts are written, so that a text cannot say what its map does not show.
//
// A description may hold tokens:
//   {pct T|D}  the share of the cells meeting D that also meet T, as "32", "unter 1", "über 99";
//   {adv T|D}  the same share as an adverb: "fast überall" (90 % and more), "meist" (60 %),
//              "überwiegend" (over 50 %), "nur zum Teil" (10 %), "kaum" (below).
//   {was T|D}  the share of the state before, after a {pct} of the state now: "gegenüber 63 %
//              im Ausgangszustand", or ", wie im Ausgangszustand" when both read the same;
//   {ha T|D}   the area of the cells meeting T and D in whole hectares, as the page "Flächen"
//              writes it ("2.762").
// T and D are conditions joined by '&': REF=LIST (the cell's class in figure REF is in LIST,
// e.g. 1-4,7), REF<REF2, REF>REF2, REF!=REF2 (classes compared cell by cell). REF "." is the
// figure itself; an empty D means the whole study area.

#include "figure.h"

#include <string>
#include <vector>

namespace statements {

// One expanded token: figure, kind ("pct" or "adv"), T, D and the text put in its place.
struct Statement {
    std::string ref, kind, target, domain, text;
};

// Expands every token of every figure's description; false with a message on a malformed
// token, an unknown figure or an empty domain.
bool expand(std::vector<Figure> &figs, std::vector<Statement> &out, std::string &error);

// Percentage of D's cells that meet T, or a negative value with a message.
double share(const std::vector<Figure> &figs, const std::string &self, const std::string &target,
             const std::string &domain, std::string &error);

// Hectares of D's cells that meet T, or a negative value with a message.
double hectares(const std::vector<Figure> &figs, const std::string &self, const std::string &target,
                const std::string &domain, std::string &error);

std::string formatPercent(double p);
std::string formatHectares(double ha);
std::string adverb(double p);

} // namespace statements
