#pragma once

#include <string>

// The economics tables gamsAusg, gamsPerg, gamsFerg and gamsTerg as RTF.
namespace economics {
bool writeAll(const std::string &dir, std::string &error);
std::string table(const std::string &name); // the RTF text of one table
} // namespace economics
