#pragma once

#include "maprect.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Map services as layers: a WMS, a WMTS or an XYZ/TMS tile template is read for its layers,
// and a chosen layer becomes a small service description that GDAL opens like a raster file,
// with a tile cache on disk. The description's file name ends in kSuffix; the rest of the
// program treats it as a file read over the network.
namespace mapcontrol::services {

inline constexpr char kSuffix[] = ".kartendienst";

// Kinds of service: maps (WMS), tiles (WMTS, an XYZ/TMS template) and features (WFS, OGC API
// Features), the last two read as vector layers.
enum class Kind { Wms, Wmts, Xyz, Wfs, Oapif };
inline bool isVector(Kind kind) { return kind == Kind::Wfs || kind == Kind::Oapif; }

// Most features read of a vector service's layer, page by page (a service of everything).
constexpr int kMaxFeatures = 50000;
constexpr int kPageSize = 1000;

struct ServiceLayer {
    QString name;  // the service's identifier
    QString title; // what people read
    QStringList crs;           // the systems the service draws it in (WMS), or tile matrix sets' systems (WMTS)
    QStringList tileMatrixSets; // WMTS
    MapRect box;       // in boxCrs, if the service said
    QString boxCrs;    // "EPSG:31467", or empty
    bool queryable = false;
    QString legendUrl;
};

struct Service {
    Kind kind = Kind::Wms;
    QString url; // what the user gave, the base of every request
    QString title;
    std::vector<ServiceLayer> layers;
    QByteArray document; // a WMTS's capabilities, for GDAL to read the tiles' addresses from
    QStringList infoFormats; // a WMS's formats of GetFeatureInfo answers
};

// What a description records of its layer beyond what GDAL reads: for the legend graphic and
// the cursor tip.
struct Described {
    QString url;        // the service's address (a WMS's base of every request)
    QString layer;      // the layer's name
    QString legendUrl;  // empty: the service offers no legend graphic
    QString infoFormat; // a queryable WMS layer's GetFeatureInfo format; empty: not queryable
    int epsg = 0;       // the system a WMS is asked in
};
Described described(const QString &descriptionPath);

// The GetFeatureInfo request of a WMS layer for map point (x, y) in EPSG:mapEpsg, where a pixel
// is `pixel` map units.
QString featureInfoUrl(const Described &d, double x, double y, int mapEpsg, double pixel);
// An answer to it as a short text of a few lines "Feld: Wert": plain text, GML, GeoJSON or HTML.
QString featureInfoText(const QByteArray &body, const QString &format);
// Asks the service what lies at (x, y); waits for the network: never on the user-interface
// thread. Empty when nothing lies there; error: a German message when the service fails.
QString featureInfo(const Described &d, double x, double y, int mapEpsg, double pixel, QString *error);

// The legend graphic at url: from cacheDir when it was fetched before, else fetched and kept
// there. Waits for the network. Empty with a German error when there is none to show.
QByteArray legendGraphic(const QString &url, const QString &cacheDir, QString *error);

// Largest capabilities document read; larger ones are refused (a service of everything).
constexpr qint64 kMaxCapabilitiesBytes = qint64(16) << 20;

// Reads a capabilities document that the url's server returned. error: a German message when
// the document names no layer, is not a capabilities document, or is the service's own
// exception (its text quoted).
Service parseCapabilities(const QByteArray &xml, const QString &url, QString *error);

// Reads the collections of an OGC API Features service (its /collections document).
Service parseCollections(const QByteArray &json, const QString &url, QString *error);

// Asks the service at url for its layers (an XYZ template, with {z}, {x} and {y}, has one and
// asks nothing; an address with SERVICE=WFS is a WFS, one with /ogcapi or /collections, or
// answering in JSON, an OGC API Features service). Waits for the network: never on the
// user-interface thread.
Service read(const QString &url, QString *error);

// The GDAL description of one layer, drawn in EPSG:epsg when the service offers it, with its
// tiles cached in cacheDir up to cacheBytes.
QByteArray description(const Service &service, const ServiceLayer &layer, int epsg, const QString &cacheDir,
                       qint64 cacheBytes);

// Writes the description of one layer to path (ending in kSuffix), and for a WMTS its
// capabilities beside it, as GDAL reads them. error: a German message when it cannot.
bool writeDescription(const Service &service, const ServiceLayer &layer, int epsg, const QString &path,
                      const QString &cacheDir, qint64 cacheBytes, QString *error);

// A WMTS's capabilities with each tile matrix set's system named so that GDAL reads its
// corners in the order the server wrote them: servers write "EPSG:31467" with the northing
// first, as the standard asks, which GDAL takes as easting first unless told by the long form.
QByteArray capabilitiesForGdal(const QByteArray &document);

// Whether a path names a service description, by its name alone.
bool isDescription(const QString &path);
// Whether a description is of a vector service (WFS, OGC API Features): by its content.
bool isVectorDescription(const QString &path);
// The address a description asks (its capabilities or its server), to tell whether it answers.
QString serviceUrl(const QString &descriptionPath);

// Keeps a folder of cached tiles within maxBytes: the files used longest ago go first.
// Returns the bytes the folder holds afterwards.
qint64 trimCache(const QString &cacheDir, qint64 maxBytes);

} // namespace mapcontrol::services
