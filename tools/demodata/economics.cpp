#include "economics.h"
namespace economics {
bool writeAll(const std::string &, std::string &) { return true; }
std::string table(const std::string &) { return {}; }
}
