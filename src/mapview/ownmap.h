#pragma once

#include "maprect.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QObject;
class TWendmark;
class TPictView;

namespace mapcontrol {
struct RasterInfo;
class ImageLayer;
class Layer;
class Layers;
class VectorLayer;
} // namespace mapcontrol

// Maps of the user's own beside the book's figures: any raster or vector file GDAL/OGR reads,
// in any coordinate system, shown in the map windows' system over the orientation layers.
namespace ownmap {

// The map windows' coordinate system: the book's Gauss-Krüger zone 3 (DHDN).
constexpr int kMapEpsg = 31467;

// The layers of one file, loaded and placed in the map windows' system.
struct OwnMap {
    QString path;  // what GDAL opens: a file path or a /vsicurl/ URL
    QString label; // the file name, for the caption and messages
    std::shared_ptr<mapcontrol::ImageLayer> raster;
    // A vector file: one layer per layer of the file and kind of geometry, with its title.
    std::vector<std::shared_ptr<mapcontrol::VectorLayer>> vectors;
    QStringList vectorTitles;
    mapcontrol::MapRect extent; // all of its layers, in map units
};

// A path, file:// URL or http(s) URL as GDAL opens it (URLs through /vsicurl/).
QString gdalPath(const QString &pathOrUrl);
// The file name of a path or URL.
QString labelOf(const QString &path);

// Loads a file for maps of `region` (map units). When it cannot be shown, returns null and
// `error` holds one German message naming the file and the reason.
std::unique_ptr<OwnMap> load(const QString &path, const mapcontrol::MapRect &region, QString &error);

constexpr qint64 kSlowOpenBytes = qint64(64) << 20;
// How files are opened; the defaults are the program's.
struct OpenOptions {
    qint64 slowOpenBytes = kSlowOpenBytes; // rasters on disk from this size open slowly
};

// Whether opening the file takes long: a URL (GDAL's /vsi… paths, /vsicurl/ above all), which
// waits for the network, or a raster on disk of at least options.slowOpenBytes, whose open reads
// its overviews, samples its values and sets up its reprojection. Such files are opened off the
// user-interface thread.
bool opensSlowly(const QString &path, const OpenOptions &options = {});

// load() with the waiting (the file's requests, reading its headers and a sample of its
// values) off the user-interface thread. `done` then runs on that thread with the map or,
// when it is null, the message; not at all when `context` has gone by then.
using Loaded = std::function<void(std::unique_ptr<OwnMap> own, const QString &error)>;
void loadInBackground(const QString &path, const mapcontrol::MapRect &region, QObject *context, Loaded done);

// Whether a layer is a map service's (read through a service description).
bool isServiceLayer(const mapcontrol::Layer &layer);
// The raster a window is about: its figure or the user's raster, not a service layer drawn over
// or under it; a service's layer only where the window shows nothing else. Null when none.
mapcontrol::ImageLayer *mainImage(const mapcontrol::Layers &layers);

// The boundary of the study region ("gre"), which every map window shows in full.
mapcontrol::MapRect studyRegion();

// The cell size as people read it: "50 m", "10 × 20 m", "0,0005°".
QString cellSizeText(const mapcontrol::RasterInfo &info);

// What the page "Info" says of a vector file's coordinate system: its own, or that it has none
// and which one was assigned or recognised from its coordinates, and how.
QString vectorCrsText(const QString &path);

// Default style of a vector layer by its geometry, and its label field chosen by name; its
// colour the index-th of those that stand apart from every colour in `avoid` (a figure's
// legend below it).
void styleVectorLayer(mapcontrol::VectorLayer &layer, int index, const QList<QColor> &avoid = {});

// Opens files from outside (command line, a drop on the frame, a second start), each in a
// map window of its own; one message for each file that cannot be shown, nothing else changes.
// Returns the windows opened. A file that opens slowly gets its window at once, with the
// orientation layers and a note that it is loading; its data follows when the open ends, or
// the window closes again with the message.
QList<TPictView *> openFiles(TWendmark *frame, const QStringList &paths, const OpenOptions &options = {});

// The local files and http(s) URLs of a drop.
QStringList droppedPaths(const QMimeData *mime);
// Lets files dropped on the frame's empty area open in map windows of their own.
void acceptDrops(TWendmark *frame);

} // namespace ownmap
