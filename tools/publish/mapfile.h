#pragma once

#include "publish.h"

namespace publish {

// A MapServer mapfile that serves every figure as a WMS layer, one class per legend entry,
// and the orientation layers styled as in the map windows. Paths are relative to the
// mapfile: data/ for the files, fonts/ for the labels' font.
QString mapfile(const Catalogue &c);

// MapServer's configuration file: it serves only that mapfile, and no map named in a request.
QString mapserverConfig(const QString &mapfilePath);

// A string as a mapfile writes it, in double quotes.
QString quoted(const QString &s);

} // namespace publish
