#pragma once

#include <string>

struct Figure;
struct Landscape;

// A quick look at a figure under the orientation layers, for whoever tunes the generator.
void writePreview(const Figure &f, const Landscape &L, const std::string &pngPath, bool hillshade = false);
