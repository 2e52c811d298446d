#pragma once

#include "publish.h"

namespace publish {

// A MapProxy configuration that caches the MapServer at wmsUrl and serves every figure and
// orientation layer as WMS, WMTS and TMS/XYZ tiles, in the region's Gauß-Krüger grid and in
// Web Mercator. cacheDir holds the tiles.
QString mapproxyConfig(const Catalogue &c, const QString &wmsUrl, const QString &cacheDir);

// MapProxy's seeding configuration: every cache over the region, down to levels.
QString seedConfig(const Catalogue &c, int levels);

} // namespace publish
