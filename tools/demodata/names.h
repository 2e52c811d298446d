#pragma once

#include <string>
#include <vector>

class Rng;

// Invented, plausible German names (UTF-8).
namespace names {

const std::vector<std::string> &municipalities(); // 29 names
std::vector<std::string> villages(int count, const std::vector<std::string> &taken, Rng &rng);
const std::vector<std::string> &rivers(); // "Wend" first, then tributaries
// A key that sorts German names as a telephone book does (umlauts as their base letter).
std::string sortKey(const std::string &name);

} // namespace names
