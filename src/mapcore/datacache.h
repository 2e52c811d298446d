#pragma once

#include <QString>

// Loaded files are shared between layers through one read-only cache, keyed by the file's
// path, size and modification time; data that no layer holds any longer is freed.
namespace mapcontrol {

// Forgets one file, so the next layer that loads it reads it again. A file rewritten twice
// within the file system's clock tick, with the same size, cannot be told apart by its time
// stamp; whoever rewrites a file like that calls this. Takes a shapefile path with or
// without ".shp", or an image path.
void invalidateCachedFile(const QString &path);

struct CacheStats {
    quint64 loads = 0; // files read from disk
    quint64 hits = 0;  // loads served from the cache
    int entries = 0;   // files whose data is still held by some layer
};
CacheStats cacheStats();

} // namespace mapcontrol
