#pragma once

#include "vectordata.h"

#include <limits>

// The chunks of a line layer and its simplified, coarser copies for small scales.
namespace mapcontrol {

// Line layers with fewer vertices draw whole in well under a millisecond.
constexpr size_t kLevelsFrom = 50000;
// A dense shapefile's lines stay in memory when at least this share of them keeps compact;
// otherwise they are read again when a view needs them.
constexpr double kKeepCompactFrom = 0.9;
// The first simplified copy strays at most this share of the layer's larger side.
constexpr double kFirstTolerance = 1.0 / 8192;

// Appends to `out` part begin..end of `xy` with fewer vertices, none of the dropped ones farther
// than `tolerance` from the simplified part; the ends are kept.
void simplifyPart(const double *xy, quint32 begin, quint32 end, double tolerance, Coords &out);
// Each part with fewer vertices, none of the dropped ones farther than `tolerance` from the
// simplified part; the ends are kept. Linear time whatever the shape. Stops, returning false,
// once more than `limit` vertices are kept.
bool simplifyLines(const Coords &xy, const std::vector<quint32> &partStart, double tolerance, Coords &outXy,
                   std::vector<quint32> &outPartStart, size_t limit = std::numeric_limits<size_t>::max());
// The parts of `xy` kept compact, with their index built.
LineStore storeOf(const Coords &xy, const std::vector<quint32> &partStart);

// A level is worth keeping when it drops at least a fifth of the vertices.
bool worthKeeping(size_t kept, size_t from);

// Adds to `levels` copies of the lines, each made from the one before with twice the
// tolerance until little is left; the first from `xy` (parts `parts`), which strays `error`
// from the full lines. Each level adds its tolerance to the error of the one it was made from,
// so with tolerances doubling the error stays under twice the last tolerance.
void addLevels(std::vector<VectorData::LineLevel> &levels, const Coords &xy, const std::vector<quint32> &parts,
               double error, double tolerance, double largest);

// For tests: the coarser copies made on a thread of their own count as not made yet while held.
void holdFurtherLevels(bool held);

// For a line layer whose vertices are all read: them kept compact, and the coarser copies when
// it is dense.
void finishLines(VectorData &d, const Coords &xy);

} // namespace mapcontrol
