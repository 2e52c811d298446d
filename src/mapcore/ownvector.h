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
        int layer = 0;      // the layer's index in the file
        std::shared_ptr<const VectorData> data;
    };
    std::vector<Part> parts;
};

struct OwnVectorLoad {
    std::shared_ptr<const OwnVectorSet> set;
    QString error; // German, with OGR's own text where it gave one
};

// Reads the whole file now. Data without a coordinate system is taken to be in the map's own.
// `labelField`: the field labels are read from where a layer has it (else one named like a name).
OwnVectorLoad loadOwnVectors(const QString &path, int mapEpsg, const QString &labelField = {});

// A file with at least this many features whose layers each hold one kind of geometry, and
// whose driver knows their extents and counts without reading them, opens without reading its
// features: VectorLayer::openOwn() then gives layers that read what a view shows where the
// file has a spatial index, and the whole file once on a thread of its own (the first draw
// that needs it waits for it). Smaller files are read whole when they open.
constexpr qint64 kReadLaterFrom = 20000;

// For a layer of VectorLayer::openOwn(): whether its file is read later, and whether it has
// been read whole by now.
bool ownVectorsReadLater(const VectorLayer &layer);
bool ownVectorsReadWhole(const VectorLayer &layer);

// The text encoding a vector file of the user's own is read in, as GDAL names it ("UTF-8",
// "CP1252", "ISO-8859-1", "ISO-8859-15", "CP850", "CP437"); empty: as the file says, and a
// shapefile that says nothing and whose text is not UTF-8 as Windows-1252. Only shapefiles
// (their .dbf) carry text in other encodings. A choice holds for the files opened after it.
void setOwnVectorEncoding(const QString &path, const QString &encoding);
// The one chosen, else the one the file was last read in; empty before it was read.
QString ownVectorEncoding(const QString &path);
bool ownVectorEncodingChosen(const QString &path);

// The coordinate system of a vector file of the user's own as its last open found it: its own
// (`name`), or for a file without one (`missing`, a shapefile without .prj) the one the user
// assigned, else the one its coordinates point to without doubt (`guessed`, `how` says why).
// A file without any is taken to be in the map's own system.
struct OwnVectorCrs {
    QString name; // "ETRS89 / UTM zone 32N (EPSG:25832)"; empty for none
    bool missing = false;
    int assigned = 0;
    int guessed = 0;
    QString how;
};
OwnVectorCrs ownVectorCrs(const QString &path);
// For a file without a system of its own: the one to read it in (EPSG), 0 to guess again. A
// choice holds for the files opened after it.
void setOwnVectorCrs(const QString &path, int epsg);
int ownVectorAssignedCrs(const QString &path);
// Whether GDAL knows a coordinate system by that EPSG code.
bool knownEpsg(int epsg);
// Lon/lat, Gauß-Krüger zone 3 or UTM zone 32 by a file's coordinate ranges; 0 where they fit
// none of them without doubt.
int guessCrs(double x0, double y0, double x1, double y1, QString &how);

} // namespace mapcontrol
