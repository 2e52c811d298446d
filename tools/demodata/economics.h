#pragma once

#include <string>

// The economics tables gamsAusg, gamsPerg, gamsFerg and gamsTerg as RTF.
namespace economics {
// withdrawnHa: the area the biotope scenario takes out of use, from its map (532).
bool writeAll(const std::string &dir, double withdrawnHa, std::string &error);
std::string table(const std::string &name, double withdrawnHa); // the RTF text of one table
} // namespace economics
