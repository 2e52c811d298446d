#include "figure.h"
#include "landscape.h"
std::vector<Figure> scenarioFigures(const Landscape &) { return {}; }
