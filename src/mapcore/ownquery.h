#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace mapcontrol {

class VectorLayer;

// A feature of a file of the user's own as the file holds it: every field and its value.
struct QueriedFeature {
    std::vector<std::pair<QString, QString>> fields;
};

// The features of an own vector layer (VectorLayer::openOwn()) at map point (x, y) of a map in
// EPSG `mapEpsg`: points and lines within `tolerance` map units, areas containing the point or
// as near to their outline; at most `max`, read from the file with its spatial index. Empty with
// `error` set when the file cannot be read.
std::vector<QueriedFeature> queryOwnFeatures(const VectorLayer &layer, int mapEpsg, double x, double y,
                                             double tolerance, int max, QString &error);

// The fields of an own vector layer as the file has them; empty where it cannot be read.
QStringList ownFieldNames(const VectorLayer &layer);

} // namespace mapcontrol
