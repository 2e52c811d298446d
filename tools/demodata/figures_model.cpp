#include "figure.h"
#include "landscape.h"
std::vector<Figure> modelFigures(const Landscape &) { return {}; }
