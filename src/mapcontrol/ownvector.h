#pragma once

#include "vectorlayer.h"

#include <QString>

#include <memory>
#include <vector>

namespace mapcontrol {

struct VectorData;

// The layers of a vector file of the user's own, anything OGR reads: one per layer of the file
// and kind of geometry (points, lines, areas), every vertex transformed once into the map's
// coordinate system and kept in the shared cache with the file.
struct OwnVectorSet {
    struct Part {
        QString title;      // the file's layer name, with the kind where a layer holds several
        QString labelField; // "name", "NAME", "Name" or "bezeichnung" where the layer has one
        std::shared_ptr<const VectorData> data;
    };
    std::vector<Part> parts;
};

struct OwnVectorLoad {
    std::shared_ptr<const OwnVectorSet> set;
    QString error; // German, with OGR's own text where it gave one
};

// Data without a coordinate system is taken to be in the map's own.
OwnVectorLoad loadOwnVectors(const QString &path, int mapEpsg);

} // namespace mapcontrol
