#pragma once

#include "options.h"

// Timed renders: the benchmark's cases, or one render into a PNG.
namespace render {

struct Timing {
    double median = 0, min = 0;
    double first = -1; // the first warm-up render: what the case costs when it is new (-1: none)
};

// With --case: opens the layers once, renders the first load and then every case, timed, and
// prints the result lines of the peer harness.
int runCases(const Options &o);
// Without --case: opens the layers, renders at --size (--repeat times), writes the last image
// to --out and prints the times.
int runSingle(const Options &o);

} // namespace render
