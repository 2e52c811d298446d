/*
 * Turns a map service address into a list of layers, and a chosen layer into a small GDAL
 * description file: WMTS or WMS/TMS XML for rasters, an OGR VRT for vector features. read()
 * fetches the address through GDAL's HTTP client and tells XYZ templates, OGC API services and
 * WMS/WMTS/WFS capabilities apart. It hands the body to parseCapabilities() or parseCollections(),
 * which fill a Service with ServiceLayer entries. writeDescription() renders one layer with
 * description() and inserts XML comments holding the service address, layer name, legend address
 * and GetFeatureInfo format. serviceUrl(), described() and isVectorDescription() read those files
 * back, so the comment keys and the root element on the first line are a format both sides must
 * keep. featureInfo() and legendGraphic() use the read-back notes for point queries and legends,
 * and trimCache() bounds a cache directory by deleting the least recently used files.
 */
#include "services.h"

#include "gdalsupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <cpl_http.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mapcontrol::services {

namespace {

// A tile template counts as XYZ only when all three placeholders appear. For example,
// ".../{z}/{x}/{y}.png" matches, while a template lacking {y} falls through to the capabilities
// path in read().
bool isXyz(const QString &url)
{
    return url.contains(QLatin1String("{z}")) && url.contains(QLatin1String("{x}")) &&
           url.contains(QLatin1String("{y}"));
}

// The url with the capabilities request added, unless it already asks for something.
QString capabilitiesUrl(const QString &url)
{
    QUrl u(url.trimmed());
    QUrlQuery q(u);
    // Query keys are compared case-insensitively, so "service=wmts" counts as already present.
    const auto has = [&](const char *key) {
        for (const auto &item : q.queryItems())
            if (item.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // A path ending in .xml is taken as a static document, and any REQUEST item as the caller's
    // own request. Both come back untouched, so a WMTS capabilities address stays the same when
    // serviceUrl() passes it through again.
    if (u.path().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || has("REQUEST"))
        return u.toString();
    const QString service = q.queryItemValue(QStringLiteral("SERVICE"));
    const bool wmts = service.compare(QLatin1String("WMTS"), Qt::CaseInsensitive) == 0 ||
                      service.compare(QLatin1String("WFS"), Qt::CaseInsensitive) == 0;
    // Without a SERVICE item the address is assumed to be a WMS.
    if (!has("SERVICE"))
        q.addQueryItem(QStringLiteral("SERVICE"), QStringLiteral("WMS"));
    q.addQueryItem(QStringLiteral("REQUEST"), QStringLiteral("GetCapabilities"));
    // Version 1.1.1: every box east first, whatever the system.
    if (!has("VERSION") && !wmts)
        q.addQueryItem(QStringLiteral("VERSION"), QStringLiteral("1.1.1"));
    u.setQuery(q);
    return u.toString();
}

// A request's base: the url without the query items a client sets itself.
QString baseUrl(const QString &url)
{
    QUrl u(url.trimmed());
    QUrlQuery q(u);
    QUrlQuery kept;
    for (const auto &item : q.queryItems(QUrl::FullyDecoded)) {
        static const char *const own[] = {"SERVICE", "REQUEST", "VERSION", "LAYERS", "SRS", "CRS",
                                          "BBOX",    "WIDTH",   "HEIGHT",  "FORMAT", "STYLES"};
        if (std::none_of(std::begin(own), std::end(own), [&](const char *k) {
                return item.first.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
            }))
            kept.addQueryItem(item.first, item.second);
    }
    u.setQuery(kept);
    return u.toString();
}

QString elementText(QXmlStreamReader &xml)
{
    // Joins all text inside the element, descending into children, and collapses whitespace runs.
    // The reader is left on the element's end tag, which the callers' readNextStartElement loops
    // need.
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
}

// An OWS WGS84BoundingBox (WMTS and WFS write it alike): its lower and upper corner, east first.
MapRect wgs84Box(QXmlStreamReader &xml)
{
    // A corner that is missing or not made of exactly two numbers stays 0. Any child other than
    // LowerCorner is read as the upper corner. Example: LowerCorner "5.8 47.2" and UpperCorner
    // "15.1 55.1" give a box from 5.8,47.2 to 15.1,55.1 in degrees.
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    while (xml.readNextStartElement()) {
        const QStringList v = elementText(xml).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        double *to = xml.name() == QLatin1String("LowerCorner") ? lo : hi;
        if (v.size() == 2)
            to[0] = v[0].toDouble(), to[1] = v[1].toDouble();
    }
    return MapRect::fromCorners(lo[0], lo[1], hi[0], hi[1]);
}

// One WMS layer and what it takes over from the layers around it: systems add up, the
// others are replaced by the inner layer's own.
struct WmsContext {
    // Uppercased codes, gathered from this layer and all its ancestors, without duplicates.
    QStringList crs;
    // The chosen bounding box, in boxCrs; a descendant's own box replaces it rather than merging
    // with it.
    MapRect box;
    QString boxCrs;
    // Taken over from the parent unless the layer sets its own queryable attribute; only "1"
    // counts as true.
    bool queryable = false;
};

// Called with the reader on a <Layer> start tag. inherited is passed by value, so changes made
// here reach only this layer and its descendants. A layer without <Name> is a grouping node: it is
// not emitted, yet its children still are and still inherit from it.
void readWmsLayer(QXmlStreamReader &xml, WmsContext inherited, std::vector<ServiceLayer> &out)
{
    ServiceLayer layer;
    WmsContext here = inherited;
    if (xml.attributes().hasAttribute(QLatin1String("queryable")))
        here.queryable = xml.attributes().value(QLatin1String("queryable")) == QLatin1String("1");
    // boxSet is local, so the first own BoundingBox of this layer overrides the inherited box even
    // though here.box is already filled.
    bool boxSet = false;
    std::vector<ServiceLayer> inner;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("Name")) {
            layer.name = elementText(xml);
        } else if (name == QLatin1String("Title")) {
            layer.title = elementText(xml);
        } else if (name == QLatin1String("SRS") || name == QLatin1String("CRS")) {
            // One element may list several codes separated by spaces. For example, "EPSG:4326
            // epsg:3857" adds EPSG:4326 and EPSG:3857, and a code already present in any case is
            // not added again.
            for (const QString &c : elementText(xml).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (!here.crs.contains(c, Qt::CaseInsensitive))
                    here.crs << c.toUpper();
        } else if (name == QLatin1String("BoundingBox")) {
            const auto a = xml.attributes();
            const QString crs = a.value(QLatin1String("SRS")).toString().toUpper();
            // Capabilities 1.1.1 give every box east first; the one in the map windows' own
            // system, or in Web Mercator, serves best.
            if (!crs.isEmpty() && (!boxSet || crs == QLatin1String("EPSG:31467"))) {
                here.box = MapRect::fromCorners(a.value(QLatin1String("minx")).toDouble(),
                                                a.value(QLatin1String("miny")).toDouble(),
                                                a.value(QLatin1String("maxx")).toDouble(),
                                                a.value(QLatin1String("maxy")).toDouble());
                here.boxCrs = crs;
                boxSet = true;
            }
            xml.skipCurrentElement();
        } else if (name == QLatin1String("LatLonBoundingBox") && !boxSet) {
            const auto a = xml.attributes();
            here.box = MapRect::fromCorners(a.value(QLatin1String("minx")).toDouble(),
                                            a.value(QLatin1String("miny")).toDouble(),
                                            a.value(QLatin1String("maxx")).toDouble(),
                                            a.value(QLatin1String("maxy")).toDouble());
            here.boxCrs = QStringLiteral("EPSG:4326");
            xml.skipCurrentElement();
        } else if (name == QLatin1String("Style")) {
            while (xml.readNextStartElement()) {
                // Only the first LegendURL across all of the layer's styles is kept. Its address
                // is the xlink:href attribute of OnlineResource.
                if (xml.name() == QLatin1String("LegendURL") && layer.legendUrl.isEmpty()) {
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("OnlineResource"))
                            layer.legendUrl = xml.attributes().value(QLatin1String("http://www.w3.org/1999/xlink"),
                                                                     QLatin1String("href")).toString();
                        xml.skipCurrentElement();
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else if (name == QLatin1String("Layer")) {
            // Nested layers see this layer's context as it stands at this point. A CRS or box
            // listed after a child <Layer> element therefore does not reach that child.
            readWmsLayer(xml, here, inner);
        } else {
            xml.skipCurrentElement();
        }
    }
    // The context is copied in only after every child element was read, so the emitted layer
    // carries every CRS of its own and of its ancestors.
    if (!layer.name.isEmpty()) {
        layer.crs = here.crs;
        layer.box = here.box;
        layer.boxCrs = here.boxCrs;
        layer.queryable = here.queryable;
        if (layer.title.isEmpty())
            layer.title = layer.name;
        out.push_back(layer);
    }
    // Children follow their parent in out, giving a depth-first, parent-before-child list of the
    // layer tree.
    for (ServiceLayer &l : inner)
        out.push_back(std::move(l));
}

// The formats a WMS answers GetFeatureInfo in.
void readWmsRequests(QXmlStreamReader &xml, Service &s)
{
    // Expects the reader on <Request>. Only the Format children of GetFeatureInfo are collected,
    // in document order, for bestInfoFormat() to choose from later.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("GetFeatureInfo")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Format"))
                s.infoFormats << elementText(xml);
            else
                xml.skipCurrentElement();
        }
    }
}

// Walks the children of the WMTS root: the service title, the layers under Contents, and the tile
// matrix set definitions that sit beside them.
void readWmts(QXmlStreamReader &xml, Service &s)
{
    // Tile matrix sets by name with their systems, for choosing the one in the map's system.
    QMap<QString, QString> setCrs;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("ServiceIdentification")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Title"))
                    s.title = elementText(xml);
                else
                    xml.skipCurrentElement();
            }
        } else if (name == QLatin1String("Contents")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Layer")) {
                    ServiceLayer l;
                    while (xml.readNextStartElement()) {
                        const auto n = xml.name();
                        if (n == QLatin1String("Identifier")) {
                            l.name = elementText(xml);
                        } else if (n == QLatin1String("Title")) {
                            l.title = elementText(xml);
                        } else if (n == QLatin1String("TileMatrixSetLink")) {
                            // Each TileMatrixSet child adds one set name, so the layer's
                            // tileMatrixSets grows one entry per name in document order.
                            while (xml.readNextStartElement()) {
                                if (xml.name() == QLatin1String("TileMatrixSet"))
                                    l.tileMatrixSets << elementText(xml);
                                else
                                    xml.skipCurrentElement();
                            }
                        } else if (n == QLatin1String("Style")) {
                            while (xml.readNextStartElement()) {
                                if (xml.name() == QLatin1String("LegendURL") && l.legendUrl.isEmpty())
                                    l.legendUrl = xml.attributes()
                                                      .value(QLatin1String("http://www.w3.org/1999/xlink"),
                                                             QLatin1String("href"))
                                                      .toString();
                                xml.skipCurrentElement();
                            }
                        } else if (n == QLatin1String("WGS84BoundingBox")) {
                            // The WGS84 box is in degrees with longitude first, yet is labelled
                            // EPSG:4326. boxIn() reads both systems in traditional east-first
                            // order, which keeps this consistent.
                            l.box = wgs84Box(xml);
                            l.boxCrs = QStringLiteral("EPSG:4326");
                        } else {
                            xml.skipCurrentElement();
                        }
                    }
                    if (l.title.isEmpty())
                        l.title = l.name;
                    // A layer without Identifier is dropped; before that check, an empty title
                    // falls back to the identifier.
                    if (!l.name.isEmpty())
                        s.layers.push_back(l);
                } else if (xml.name() == QLatin1String("TileMatrixSet")) {
                    QString id, crs;
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("Identifier"))
                            id = elementText(xml);
                        else if (xml.name() == QLatin1String("SupportedCRS"))
                            crs = elementText(xml);
                        else
                            xml.skipCurrentElement();
                    }
                    // Sets are keyed by identifier; a second set with the same identifier replaces
                    // the first one's system.
                    setCrs[id] = crs;
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // This runs after the whole document is read, so sets defined after the layers are still
    // found. crs[i] is the system of tileMatrixSets[i]. An unknown set name yields an empty
    // string, which keeps the two lists aligned for description().
    for (ServiceLayer &l : s.layers)
        for (const QString &set : l.tileMatrixSets)
            l.crs << setCrs.value(set);
}

// Reads a WFS capabilities document below its root; both the OWS ServiceIdentification element and
// a Service element supply the title.
void readWfs(QXmlStreamReader &xml, Service &s)
{
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("ServiceIdentification") || name == QLatin1String("Service")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Title"))
                    s.title = elementText(xml);
                else
                    xml.skipCurrentElement();
            }
        } else if (name == QLatin1String("FeatureTypeList")) {
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("FeatureType")) {
                    xml.skipCurrentElement();
                    continue;
                }
                ServiceLayer l;
                while (xml.readNextStartElement()) {
                    const auto n = xml.name();
                    if (n == QLatin1String("Name")) {
                        l.name = elementText(xml);
                    } else if (n == QLatin1String("Title")) {
                        l.title = elementText(xml);
                    } else if (n == QLatin1String("DefaultCRS") || n == QLatin1String("DefaultSRS") ||
                               n == QLatin1String("OtherCRS") || n == QLatin1String("OtherSRS") ||
                               n == QLatin1String("SRS")) {
                        // Every CRS element name of the WFS versions is collected as written,
                        // without uppercasing or removing duplicates.
                        l.crs << elementText(xml);
                    } else if (n == QLatin1String("WGS84BoundingBox")) {
                        l.box = wgs84Box(xml);
                        l.boxCrs = QStringLiteral("EPSG:4326");
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                if (l.title.isEmpty())
                    l.title = l.name;
                if (!l.name.isEmpty())
                    s.layers.push_back(l);
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

// Whether an address is of an OGC API service, by its path.
bool isOgcApi(const QString &url)
{
    const QString path = QUrl(url).path();
    return path.contains(QLatin1String("/ogcapi")) || path.contains(QLatin1String("/collections"));
}

// The /collections document of an OGC API service at url (its landing page or a collection).
QString collectionsUrl(const QString &url)
{
    QUrl u(url.trimmed());
    QString path = u.path();
    const int at = path.indexOf(QLatin1String("/collections"));
    if (at >= 0)
        path.truncate(at);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    u.setPath(path + QStringLiteral("/collections"));
    u.setQuery(QStringLiteral("f=json"));
    return u.toString();
}

// "EPSG:31467" from the forms services write: "urn:ogc:def:crs:EPSG::31467", "EPSG:31467".
int epsgOf(const QString &crs)
{
    // Takes the number after the last colon and needs EPSG somewhere in the text. Anything else
    // gives 0, which callers treat as "no code": for example, "CRS:84" or "EPSG:abc". "epsg:3857"
    // gives 3857.
    const QString c = crs.trimmed();
    const int colon = c.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || !c.contains(QLatin1String("EPSG"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int code = c.mid(colon + 1).toInt(&ok);
    return ok ? code : 0;
}

// The box of a layer in EPSG:epsg: its own when it is in that system, else transformed.
MapRect boxIn(const ServiceLayer &l, int epsg)
{
    // An invalid box, or one without a system, gives an invalid MapRect; description() then falls
    // back to a world extent.
    if (!l.box.isValid() || l.boxCrs.isEmpty())
        return {};
    const int from = epsgOf(l.boxCrs);
    // An identical code returns the stored box unchanged, with no transformation.
    if (from == epsg)
        return l.box;
    OGRSpatialReference a, b;
    if (a.importFromEPSG(from) != OGRERR_NONE || b.importFromEPSG(epsg) != OGRERR_NONE)
        return {};
    // Both systems are used east first, the order in which boxes are stored here and MapRect
    // corners are given.
    a.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    b.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&a, &b));
    if (!t)
        return {};
    double minX, minY, maxX, maxY;
    // TransformBounds densifies each edge with 21 points, so a box that curves in the target
    // system is still enclosed. bottom() and top are passed as the lower and upper y bounds.
    if (!t->TransformBounds(l.box.left, l.box.bottom(), l.box.right(), l.box.top, &minX, &minY, &maxX, &maxY, 21))
        return {};
    return MapRect::fromCorners(minX, minY, maxX, maxY);
}

QString xmlEscaped(const QString &s)
{
    // Escapes <, >, & and the double quote. That is enough for element text and for the
    // double-quoted attributes written in description().
    return s.toHtmlEscaped();
}

QString cacheElement(const QString &cacheDir, qint64 cacheBytes)
{
    // The directory is XML-escaped and the byte count is written as a plain integer.
    return QStringLiteral("  <Cache>\n    <Path>%1</Path>\n    <MaxSize>%2</MaxSize>\n  </Cache>\n")
        .arg(xmlEscaped(cacheDir))
        .arg(cacheBytes);
}

// Text kept in an XML comment, which must not hold "--".
QByteArray commentText(const QString &s)
{
    // Example: "a--b" followed by a newline and "c" becomes "a-%2Db c". uncommented() turns -%2D
    // back into --, but the newline stays a space.
    return s.toUtf8().replace("--", "-%2D").replace('\n', ' ');
}

QString uncommented(QStringView s)
{
    // The inverse of commentText() for the dash pair, applied by described() to every note.
    return s.toString().replace(QLatin1String("-%2D"), QLatin1String("--"));
}

// The GetFeatureInfo format read best: plain text, then GML, GeoJSON, HTML.
QString bestInfoFormat(const QStringList &offered)
{
    // Preference follows the order of this list, not the server's, and the server's own spelling
    // is returned. Offered {"text/html", "text/plain"} gives "text/plain". With no match the
    // result is empty, and writeDescription() then writes no Abfrage note.
    for (const char *want : {"text/plain", "application/vnd.ogc.gml", "application/vnd.ogc.gml/3.1.1",
                             "text/xml", "application/json", "application/geo+json", "text/html"})
        for (const QString &f : offered)
            if (f.compare(QLatin1String(want), Qt::CaseInsensitive) == 0)
                return f;
    return {};
}

// One GET; error: a German message. At most maxBytes of answer.
QByteArray fetch(const QString &url, qint64 maxBytes, QString *error, QString *contentType = nullptr)
{
    GdalErrorTrap trap;
    const QByteArray maxSize = "MAX_FILE_SIZE=" + QByteArray::number(maxBytes);
    // The request gives up after 30 s, with 10 s to connect and one retry. MAX_FILE_SIZE has GDAL
    // stop reading past maxBytes.
    const char *options[] = {"TIMEOUT=30", "CONNECTTIMEOUT=10", "MAX_RETRY=1", maxSize.constData(), nullptr};
    CPLHTTPResult *result = CPLHTTPFetch(url.toUtf8().constData(), options);
    // A missing result, a non-zero status and missing data are one case. The result is freed, and
    // error gets the message with GDAL's error text appended when there is any. error is written
    // only on failure, so callers that test error->isEmpty() afterwards must pass an empty string
    // in.
    if (!result || result->nStatus != 0 || !result->pabyData) {
        const QString why = result && result->pszErrBuf ? QString::fromUtf8(result->pszErrBuf).trimmed() : QString();
        CPLHTTPDestroyResult(result);
        *error = QStringLiteral("Der Dienst antwortet nicht%1").arg(why.isEmpty() ? QString() : QStringLiteral(" – ") + why);
        return {};
    }
    // The body is copied before the result is destroyed. contentType, when asked for, is empty if
    // the server sent none.
    QByteArray body(reinterpret_cast<const char *>(result->pabyData), result->nDataLen);
    if (contentType)
        *contentType = QString::fromLatin1(result->pszContentType ? result->pszContentType : "");
    CPLHTTPDestroyResult(result);
    return body;
}

} // namespace

// The root element decides the kind: a WMS 1.1.1 or 1.3.0 root, a WMTS Capabilities root, a WFS
// root, or an exception report whose text becomes the error. On any error s is still returned with
// error set. error is never cleared on success, so it must come in empty.
Service parseCapabilities(const QByteArray &xml, const QString &url, QString *error)
{
    Service s;
    s.url = url;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement()) {
        *error = QStringLiteral("Die Antwort ist kein Dienstdokument (%1).")
                     .arg(r.hasError() ? r.errorString() : QStringLiteral("leer"));
        return s;
    }
    const auto root = r.name();
    if (root == QLatin1String("ServiceExceptionReport") || root == QLatin1String("ExceptionReport")) {
        QString text;
        // The whole report is read and all its character data joined, then whitespace-collapsed
        // and cut to 300 characters.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isCharacters())
                text += r.text();
        }
        *error = QStringLiteral("Der Dienst meldet einen Fehler: %1").arg(text.simplified().left(300));
        return s;
    }
    if (root == QLatin1String("WMT_MS_Capabilities") || root == QLatin1String("WMS_Capabilities")) {
        s.kind = Kind::Wms;
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("Service")) {
                while (r.readNextStartElement()) {
                    if (r.name() == QLatin1String("Title"))
                        s.title = elementText(r);
                    else
                        r.skipCurrentElement();
                }
            } else if (r.name() == QLatin1String("Capability")) {
                while (r.readNextStartElement()) {
                    // Each top-level Layer starts from an empty context, and readWmsLayer()
                    // appends it and all its named descendants to s.layers.
                    if (r.name() == QLatin1String("Layer"))
                        readWmsLayer(r, {}, s.layers);
                    else if (r.name() == QLatin1String("Request"))
                        readWmsRequests(r, s);
                    else
                        r.skipCurrentElement();
                }
            } else {
                r.skipCurrentElement();
            }
        }
    } else if (root == QLatin1String("Capabilities")) {
        s.kind = Kind::Wmts;
        readWmts(r, s);
    } else if (root == QLatin1String("WFS_Capabilities")) {
        s.kind = Kind::Wfs;
        readWfs(r, s);
    } else {
        *error = QStringLiteral("Die Antwort ist kein WMS- oder WMTS-Dienstdokument (<%1>).").arg(root.toString());
        return s;
    }
    // A reader error anywhere, including inside the sub-readers, discards every layer read so far,
    // so a truncated document offers none. The message names the reader's line number.
    if (r.hasError()) {
        *error = QStringLiteral("Das Dienstdokument ist beschädigt (Zeile %1: %2).")
                     .arg(r.lineNumber())
                     .arg(r.errorString());
        s.layers.clear();
        return s;
    }
    // An empty layer list is reported as an error, but the service is still returned.
    if (s.layers.empty())
        *error = QStringLiteral("Der Dienst bietet keine Ebene an.");
    return s;
}

// Reads an OGC API /collections JSON. Each collection's id becomes the layer name, and the first
// entry of extent.spatial.bbox becomes its box in degrees. Missing members read as empty values,
// so a collection without an id is skipped and one without a four-number bbox gets no box.
Service parseCollections(const QByteArray &json, const QString &url, QString *error)
{
    Service s;
    s.kind = Kind::Oapif;
    s.url = url;
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("Die Antwort ist kein Dienstdokument (%1).").arg(e.errorString());
        return s;
    }
    s.title = doc.object().value(QLatin1String("title")).toString();
    for (const QJsonValue &v : doc.object().value(QLatin1String("collections")).toArray()) {
        const QJsonObject c = v.toObject();
        ServiceLayer l;
        l.name = c.value(QLatin1String("id")).toString();
        l.title = c.value(QLatin1String("title")).toString();
        if (l.title.isEmpty())
            l.title = l.name;
        const QJsonArray box = c.value(QLatin1String("extent"))
                                   .toObject()
                                   .value(QLatin1String("spatial"))
                                   .toObject()
                                   .value(QLatin1String("bbox"))
                                   .toArray()
                                   .at(0)
                                   .toArray();
        if (box.size() >= 4) {
            l.box = MapRect::fromCorners(box.at(0).toDouble(), box.at(1).toDouble(), box.at(2).toDouble(),
                                         box.at(3).toDouble());
            l.boxCrs = QStringLiteral("EPSG:4326");
        }
        if (!l.name.isEmpty())
            s.layers.push_back(l);
    }
    if (s.layers.empty())
        *error = QStringLiteral("Der Dienst bietet keine Ebene an.");
    return s;
}

// XYZ templates are recognised before any URL check and need no network: one layer named by the
// template itself, in EPSG:3857. Anything else must be http or https. OGC API paths go to
// readOgcApi. Other addresses get a GetCapabilities request, whose body is either JSON (also OGC
// API) or XML for parseCapabilities(). error must come in empty.
Service read(const QString &url, QString *error)
{
    const QString given = url.trimmed();
    if (isXyz(given)) {
        Service s;
        s.kind = Kind::Xyz;
        s.url = given;
        s.title = QUrl(given).host();
        ServiceLayer l;
        l.name = given;
        l.title = QStringLiteral("Kacheln von %1").arg(QUrl(given).host());
        l.crs << QStringLiteral("EPSG:3857");
        s.layers.push_back(l);
        return s;
    }
    const QUrl u(given);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))) {
        *error = QStringLiteral("„%1“ ist keine http- oder https-Adresse.").arg(given.left(200));
        return {};
    }
    // Called before any GDAL HTTP request or spatial reference use in this function.
    ensureAllDrivers();
    const auto readOgcApi = [&](const QString &address) {
        const QByteArray json = fetch(collectionsUrl(address), kMaxCapabilitiesBytes, error);
        if (!error->isEmpty())
            return Service{};
        Service s = parseCollections(json, address, error);
        s.url = collectionsUrl(address).section(QLatin1Char('?'), 0, 0).chopped(int(qstrlen("/collections")));
        return s;
    };
    if (isOgcApi(given))
        return readOgcApi(given);
    // The capabilities request repeats fetch() inline so that a size overrun can be told apart
    // from other failures by GDAL's error text.
    GdalErrorTrap trap;
    const QByteArray maxSize = "MAX_FILE_SIZE=" + QByteArray::number(kMaxCapabilitiesBytes);
    const char *options[] = {"TIMEOUT=30", "CONNECTTIMEOUT=10", "MAX_RETRY=1", maxSize.constData(), nullptr};
    CPLHTTPResult *result = CPLHTTPFetch(capabilitiesUrl(given).toUtf8().constData(), options);
    if (!result || result->nStatus != 0 || !result->pabyData) {
        const QString why =
            result && result->pszErrBuf ? QString::fromUtf8(result->pszErrBuf).trimmed() : QString();
        CPLHTTPDestroyResult(result);
        // GDAL says "Maximum file size exceeded" (older ones other words) when it stops reading.
        if (why.contains(QLatin1String("exceed"), Qt::CaseInsensitive) ||
            why.contains(QLatin1String("MAX_FILE_SIZE"), Qt::CaseInsensitive))
            *error = QStringLiteral("Das Dienstdokument ist größer als %1 MB.").arg(kMaxCapabilitiesBytes >> 20);
        else
            *error = QStringLiteral("Der Dienst antwortet nicht%1").arg(why.isEmpty() ? QString() : QStringLiteral(" – ") + why);
        return {};
    }
    // A body longer than the limit is refused even when GDAL returned it without an error.
    if (result->nDataLen > kMaxCapabilitiesBytes) {
        CPLHTTPDestroyResult(result);
        *error = QStringLiteral("Das Dienstdokument ist größer als %1 MB.").arg(kMaxCapabilitiesBytes >> 20);
        return {};
    }
    const QByteArray body(reinterpret_cast<const char *>(result->pabyData), result->nDataLen);
    CPLHTTPDestroyResult(result);
    // An OGC API service's landing page answers in JSON.
    if (body.trimmed().startsWith('{'))
        return readOgcApi(given);
    Service s = parseCapabilities(body, given, error);
    // WMS and WFS requests start from the server's address; GDAL reads a WMTS's capabilities itself.
    s.url = s.kind == Kind::Wms || s.kind == Kind::Wfs ? baseUrl(given) : capabilitiesUrl(given);
    // The raw body is kept only for WMTS, where capabilitiesForGdal() rewrites it before GDAL sees
    // it.
    if (s.kind == Kind::Wmts)
        s.document = body;
    return s;
}

// Each kind's output begins with its root element alone on the first line; writeDescription()
// needs that to insert its notes. epsg is the map's system and matters only for the WMTS tile
// matrix set and the WMS SRS choice.
QByteArray description(const Service &service, const ServiceLayer &layer, int epsg, const QString &cacheDir,
                       qint64 cacheBytes)
{
    QString x;
    switch (service.kind) {
    case Kind::Wmts: {
        // The tile matrix set in the map's system if the layer has one: tiles then need no
        // reprojection and stay crisp.
        QString set;
        // There is no break: when several sets are in the map's system, the last one wins. With
        // none, no TileMatrixSet element is written.
        for (int i = 0; i < layer.tileMatrixSets.size(); ++i)
            if (i < layer.crs.size() && epsgOf(layer.crs[i]) == epsg)
                set = layer.tileMatrixSets[i];
        x = QStringLiteral("<GDAL_WMTS>\n  <GetCapabilitiesUrl>%1</GetCapabilitiesUrl>\n  <Layer>%2</Layer>\n")
                .arg(xmlEscaped(service.url), xmlEscaped(layer.name));
        if (!set.isEmpty())
            x += QStringLiteral("  <TileMatrixSet>%1</TileMatrixSet>\n").arg(xmlEscaped(set));
        x += cacheElement(cacheDir, cacheBytes);
        // ZeroBlockHttpCodes lists HTTP codes that GDAL takes as empty tiles rather than errors.
        x += QStringLiteral("  <ZeroBlockHttpCodes>204,404</ZeroBlockHttpCodes>\n</GDAL_WMTS>\n");
        break;
    }
    case Kind::Xyz: {
        QString tmpl = service.url;
        tmpl.replace(QLatin1String("{z}"), QLatin1String("${z}"))
            .replace(QLatin1String("{x}"), QLatin1String("${x}"))
            .replace(QLatin1String("{y}"), QLatin1String("${y}"));
        // The data window is the Web Mercator square of ±20037508.34 m with tiles counted from the
        // top. Level 0 is a single 256-pixel tile, levels run down to 19, and the image has four
        // bands.
        x = QStringLiteral("<GDAL_WMS>\n  <Service name=\"TMS\">\n    <ServerUrl>%1</ServerUrl>\n  </Service>\n"
                           "  <DataWindow>\n    <UpperLeftX>-20037508.34</UpperLeftX>\n"
                           "    <UpperLeftY>20037508.34</UpperLeftY>\n    <LowerRightX>20037508.34</LowerRightX>\n"
                           "    <LowerRightY>-20037508.34</LowerRightY>\n    <TileLevel>19</TileLevel>\n"
                           "    <TileCountX>1</TileCountX>\n    <TileCountY>1</TileCountY>\n"
                           "    <YOrigin>top</YOrigin>\n  </DataWindow>\n  <Projection>EPSG:3857</Projection>\n"
                           "  <BlockSizeX>256</BlockSizeX>\n  <BlockSizeY>256</BlockSizeY>\n  <BandsCount>4</BandsCount>\n")
                .arg(xmlEscaped(tmpl));
        x += cacheElement(cacheDir, cacheBytes);
        x += QStringLiteral("  <ZeroBlockHttpCodes>204,404</ZeroBlockHttpCodes>\n</GDAL_WMS>\n");
        break;
    }
    case Kind::Wfs:
    case Kind::Oapif: {
        // GDAL's driver through a virtual layer: read page by page, and no more than the
        // first kMaxFeatures features.
        QString source;
        // WFS uses the base url plus SERVICE=WFS and TYPENAME, prefixed "WFS:". OGC API uses
        // "OAPIF:" and the landing page.
        if (service.kind == Kind::Wfs) {
            QUrl u(service.url);
            QUrlQuery q(u);
            q.addQueryItem(QStringLiteral("SERVICE"), QStringLiteral("WFS"));
            q.addQueryItem(QStringLiteral("TYPENAME"), layer.name);
            u.setQuery(q);
            source = QStringLiteral("WFS:") + u.toString();
        } else {
            source = QStringLiteral("OAPIF:") + service.url;
        }
        // Double quotes in the name are doubled for the SQLite identifier, and the result is then
        // XML-escaped. For example, a"b becomes "a""b" in SQL and a&quot;&quot;b in the file.
        QString quoted = layer.name;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        x = QStringLiteral("<OGRVRTDataSource>\n  <OGRVRTLayer name=\"%1\">\n    <SrcDataSource>%2</SrcDataSource>\n"
                           "    <OpenOptions><OOI key=\"PAGE_SIZE\">%3</OOI></OpenOptions>\n"
                           "    <SrcSQL dialect=\"SQLite\">SELECT * FROM \"%4\" LIMIT %5</SrcSQL>\n"
                           "  </OGRVRTLayer>\n</OGRVRTDataSource>\n")
                .arg(xmlEscaped(layer.title), xmlEscaped(source))
                .arg(kPageSize)
                .arg(xmlEscaped(quoted))
                .arg(kMaxFeatures);
        break;
    }
    case Kind::Wms: {
        // The map windows' own system when offered, else Web Mercator or geographic.
        int use = 0;
        // Tries the map's own system, then 25832, 3857 and 4326 in that order, each only if the
        // layer lists it. A map in 3857 and a layer offering EPSG:25832 and EPSG:3857 gives 3857.
        for (int want : {epsg, 25832, 3857, 4326})
            if (std::any_of(layer.crs.begin(), layer.crs.end(), [&](const QString &c) { return epsgOf(c) == want; })) {
                use = want;
                break;
            }
        // If nothing matched, the first listed code is used, or 4326 when the layer lists none.
        if (use == 0)
            use = layer.crs.isEmpty() ? 4326 : epsgOf(layer.crs.first());
        MapRect box = boxIn(layer, use);
        // Without a usable box, 4326 gets the world in degrees and every other system gets the Web
        // Mercator square.
        if (!box.isValid())
            box = use == 4326 ? MapRect::fromCorners(-180, -90, 180, 90)
                              : MapRect::fromCorners(-20037508.34, -20037508.34, 20037508.34, 20037508.34);
        // Fine enough for any zoom of a map window: about 0,25 m a pixel (or its angle).
        const double finest = use == 4326 ? 0.25 / 111000.0 : 0.25;
        // size is the pixel count along the longer side, capped at 1e9, and the shorter side is
        // scaled in proportion. A box 100 km wide and 50 km high in metres gives 400000 by 200000
        // pixels. The world in degrees gives 159840000 by 79920000.
        const double size = std::min(std::max(box.width, box.height) / finest, 1.0e9);
        const qint64 sizeX = qint64(std::ceil(size * box.width / std::max(box.width, box.height)));
        const qint64 sizeY = qint64(std::ceil(size * box.height / std::max(box.width, box.height)));
        // %2 occurs twice, so the single .arg(use) fills both SRS and Projection. The layer name
        // is percent-encoded, then XML-escaped, and the corners are written with nine decimals.
        x = QStringLiteral("<GDAL_WMS>\n  <Service name=\"WMS\">\n    <Version>1.1.1</Version>\n"
                           "    <ServerUrl>%1</ServerUrl>\n    <SRS>EPSG:%2</SRS>\n"
                           "    <ImageFormat>image/png</ImageFormat>\n    <Transparent>TRUE</Transparent>\n"
                           "    <Layers>%3</Layers>\n  </Service>\n"
                           "  <DataWindow>\n    <UpperLeftX>%4</UpperLeftX>\n    <UpperLeftY>%5</UpperLeftY>\n"
                           "    <LowerRightX>%6</LowerRightX>\n    <LowerRightY>%7</LowerRightY>\n"
                           "    <SizeX>%8</SizeX>\n    <SizeY>%9</SizeY>\n  </DataWindow>\n"
                           "  <Projection>EPSG:%2</Projection>\n"
                           "  <BlockSizeX>512</BlockSizeX>\n  <BlockSizeY>512</BlockSizeY>\n  <BandsCount>4</BandsCount>\n")
                .arg(xmlEscaped(service.url))
                .arg(use)
                .arg(xmlEscaped(QString::fromUtf8(QUrl::toPercentEncoding(layer.name))))
                .arg(box.left, 0, 'f', 9)
                .arg(box.top, 0, 'f', 9)
                .arg(box.right(), 0, 'f', 9)
                .arg(box.bottom(), 0, 'f', 9)
                .arg(sizeX)
                .arg(sizeY);
        x += cacheElement(cacheDir, cacheBytes);
        x += QStringLiteral("  <ZeroBlockHttpCodes>204,404</ZeroBlockHttpCodes>\n</GDAL_WMS>\n");
        break;
    }
    }
    return x.toUtf8();
}

// One pass collects the first LowerCorner as a longitude/latitude pair and, for each SupportedCRS,
// the first TopLeftCorner after it. Each EPSG system defined northing or latitude first gets that
// pair projected east first. If the corner's first number lies nearer the projected northing,
// "EPSG:n" is replaced by its URN form. Anything unreadable leaves the document as it was.
QByteArray capabilitiesForGdal(const QByteArray &document)
{
    // Where the corner of a set whose system has its northing first lies nearer the layers'
    // northing than their easting, the server wrote the standard's order.
    QXmlStreamReader r(document);
    double east = 0, north = 0;
    bool haveBox = false;
    QMap<QString, QString> corners; // system -> first corner seen
    QString crs;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // Only the first LowerCorner in the document is used; without any, no system is changed.
        if (r.name() == QLatin1String("LowerCorner") && !haveBox) {
            const QStringList v = r.readElementText().simplified().split(QLatin1Char(' '));
            if (v.size() == 2)
                east = v[0].toDouble(), north = v[1].toDouble(), haveBox = true;
        } else if (r.name() == QLatin1String("SupportedCRS")) {
            crs = r.readElementText().trimmed();
        } else if (r.name() == QLatin1String("TopLeftCorner") && !crs.isEmpty() && !corners.contains(crs)) {
            corners[crs] = r.readElementText().simplified();
        }
    }
    QByteArray out = document;
    for (auto it = corners.cbegin(); it != corners.cend(); ++it) {
        const QString &name = it.key();
        // Names already in URN or any other form are skipped; only "EPSG:" names are checked and
        // rewritten.
        if (!name.startsWith(QLatin1String("EPSG:"), Qt::CaseInsensitive) || !haveBox)
            continue;
        const int code = epsgOf(name);
        OGRSpatialReference srs, wgs;
        if (srs.importFromEPSG(code) != OGRERR_NONE || !(srs.EPSGTreatsAsNorthingEasting() || srs.EPSGTreatsAsLatLong()))
            continue;
        wgs.importFromEPSG(4326);
        wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&wgs, &srs));
        double x = east, y = north;
        if (!t || !t->Transform(1, &x, &y))
            continue;
        // Example for EPSG:4326 and LowerCorner "7 50": the projection gives x=7, y=50. A
        // TopLeftCorner "90 -180" has 90 nearer 50 than 7 and is rewritten; "-180 90" is not.
        const QStringList v = it.value().split(QLatin1Char(' '));
        if (v.size() != 2)
            continue;
        const double first = v[0].toDouble();
        if (std::abs(first - y) < std::abs(first - x)) {
            // The replacement matches only this exact text, with the ows prefix and no surrounding
            // space, and changes every set that uses the name.
            const QByteArray from = "<ows:SupportedCRS>" + name.toUtf8() + "</ows:SupportedCRS>";
            const QByteArray to = "<ows:SupportedCRS>urn:ogc:def:crs:EPSG::" + QByteArray::number(code) +
                                  "</ows:SupportedCRS>";
            out.replace(from, to);
        }
    }
    return out;
}

// Writes the layer's description to path. For WMTS with a kept document, the adjusted capabilities
// are first saved as path + "-capabilities.xml", and the description points at that file instead
// of the server. The notes then go in as comments right after the root line. Returns false with
// error set when either file can't be written.
bool writeDescription(const Service &service, const ServiceLayer &layer, int epsg, const QString &path,
                      const QString &cacheDir, qint64 cacheBytes, QString *error)
{
    Service s = service;
    if (s.kind == Kind::Wmts && !s.document.isEmpty()) {
        const QString copy = path + QStringLiteral("-capabilities.xml");
        QSaveFile f(copy);
        const QByteArray doc = capabilitiesForGdal(s.document);
        // QSaveFile writes to a temporary file, and commit() replaces the target only when every
        // byte was written. error then reads "file: reason".
        if (!f.open(QIODevice::WriteOnly) || f.write(doc) != doc.size() || !f.commit()) {
            *error = QStringLiteral("%1: %2").arg(copy, f.errorString());
            return false;
        }
        s.url = copy;
    }
    QByteArray text = description(s, layer, epsg, cacheDir, cacheBytes);
    // The service's own address, for asking whether it answers, and what the legend and the
    // cursor tip ask; GDAL wants its element first and reads past comments.
    QByteArray notes = "  <!-- Dienst: " + commentText(service.url) + " -->\n";
    notes += "  <!-- Ebene: " + commentText(layer.name) + " -->\n";
    if (!layer.legendUrl.isEmpty())
        notes += "  <!-- Legende: " + commentText(layer.legendUrl) + " -->\n";
    // The Abfrage note is written only for queryable WMS layers with a recognised format; without
    // it, featureInfoUrl() returns nothing.
    if (service.kind == Kind::Wms && layer.queryable && !bestInfoFormat(service.infoFormats).isEmpty())
        notes += "  <!-- Abfrage: " + commentText(bestInfoFormat(service.infoFormats)) + " -->\n";
    // Every description() output begins with the root element and a newline, so the notes land
    // directly inside the root, for example after "<GDAL_WMS>" and its newline.
    const int afterRoot = text.indexOf('\n') + 1;
    text.insert(afterRoot, notes);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool isDescription(const QString &path)
{
    // A case-sensitive suffix test on the path only; the file is not opened.
    return path.endsWith(QLatin1String(kSuffix));
}

bool isVectorDescription(const QString &path)
{
    QFile f(path);
    // Reads only the first 64 bytes. The file counts as vector when its very first bytes are the
    // VRT root tag, as description() writes it for WFS and OGC API layers.
    return isDescription(path) && f.open(QIODevice::ReadOnly) && f.read(64).startsWith("<OGRVRTDataSource>");
}

// Gives an address to ask whether the service answers, from the first 64 KiB. The notes precede
// <Service>, so at the Dienst note only a VRT root has set the kind. A vector description returns
// the note as is. An XYZ template gets tile 0/0/0. Anything else goes through capabilitiesUrl(),
// which leaves a WMTS request unchanged. Files without notes fall back to ServerUrl or
// GetCapabilitiesUrl.
QString serviceUrl(const QString &descriptionPath)
{
    QFile f(descriptionPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(f.read(1 << 16));
    QString service;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isComment() && xml.text().trimmed().startsWith(QLatin1String("Dienst: "))) {
            // mid(8) drops "Dienst: ", and the dash escape of commentText() is undone by hand.
            const QString url = xml.text().trimmed().mid(8).toString().replace(QLatin1String("-%2D"), QLatin1String("--"));
            if (service == QLatin1String("OAPIF")) // its landing page
                return url;
            return url.contains(QLatin1String("{z}")) ? QString(url).replace(QLatin1String("{z}"), QLatin1String("0"))
                                                           .replace(QLatin1String("{x}"), QLatin1String("0"))
                                                           .replace(QLatin1String("{y}"), QLatin1String("0"))
                                                     : capabilitiesUrl(url);
        }
        if (xml.isStartElement() && xml.name() == QLatin1String("Service"))
            service = xml.attributes().value(QLatin1String("name")).toString();
        if (xml.isStartElement() && xml.name() == QLatin1String("OGRVRTDataSource"))
            service = QStringLiteral("OAPIF");
        if (xml.isStartElement() &&
            (xml.name() == QLatin1String("ServerUrl") || xml.name() == QLatin1String("GetCapabilitiesUrl"))) {
            QString url = xml.readElementText();
            if (service == QLatin1String("WMS")) // its address alone may well answer with an error
                return capabilitiesUrl(url);
            // A TMS ServerUrl gets tile 0/0/0; a WMTS GetCapabilitiesUrl has no placeholders and
            // is returned unchanged.
            url.replace(QLatin1String("${z}"), QLatin1String("0"))
                .replace(QLatin1String("${x}"), QLatin1String("0"))
                .replace(QLatin1String("${y}"), QLatin1String("0"));
            return url;
        }
    }
    return {};
}

// Collects the four notes and the SRS from the first 64 KiB of a description. epsg is set only
// from an SRS element, which description() writes only for WMS. A file that can't be opened
// returns a default Described.
Described described(const QString &descriptionPath)
{
    Described d;
    QFile f(descriptionPath);
    if (!f.open(QIODevice::ReadOnly))
        return d;
    QXmlStreamReader xml(f.read(1 << 16));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isComment()) {
            const QStringView c = xml.text().trimmed();
            // Each comment is tried against all four keys. Keys are case-sensitive, and a later
            // note with the same key overwrites an earlier one.
            const auto note = [&](QLatin1String key, QString &to) {
                if (c.startsWith(key))
                    to = uncommented(c.mid(key.size()).trimmed());
            };
            note(QLatin1String("Dienst: "), d.url);
            note(QLatin1String("Ebene: "), d.layer);
            note(QLatin1String("Legende: "), d.legendUrl);
            note(QLatin1String("Abfrage: "), d.infoFormat);
        } else if (xml.isStartElement() && xml.name() == QLatin1String("SRS")) {
            d.epsg = epsgOf(xml.readElementText());
        }
    }
    return d;
}

// Builds a WMS 1.1.1 GetFeatureInfo request for the map point x,y. The result is empty when the
// description lacks a format, a layer or an SRS, or when the point can't be transformed.
QString featureInfoUrl(const Described &d, double x, double y, int mapEpsg, double pixel)
{
    if (d.infoFormat.isEmpty() || d.layer.isEmpty() || d.epsg == 0)
        return {};
    // A small view centred on the point, in the system the layer is asked in.
    double px = x, py = y, qx = x + pixel, qy = y;
    if (d.epsg != mapEpsg) {
        OGRSpatialReference a, b;
        if (a.importFromEPSG(mapEpsg) != OGRERR_NONE || b.importFromEPSG(d.epsg) != OGRERR_NONE)
            return {};
        a.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        b.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&a, &b));
        if (!t || !t->Transform(1, &px, &py) || !t->Transform(1, &qx, &qy))
            return {};
    }
    // The 1e-9 floor keeps the BBOX from collapsing to a point. In the same system with pixel 0.5,
    // res is 0.5, the BBOX runs from 25 below to 25 above the point on each axis, and the image is
    // 101 by 101.
    const double res = std::max(std::hypot(qx - px, qy - py), 1e-9);
    constexpr int kHalf = 50;
    QUrl u(d.url);
    QUrlQuery q(u);
    const auto add = [&](const char *key, const QString &value) { q.addQueryItem(QLatin1String(key), value); };
    add("SERVICE", QStringLiteral("WMS"));
    add("VERSION", QStringLiteral("1.1.1"));
    add("REQUEST", QStringLiteral("GetFeatureInfo"));
    add("LAYERS", d.layer);
    add("QUERY_LAYERS", d.layer);
    add("STYLES", QString());
    add("SRS", QStringLiteral("EPSG:%1").arg(d.epsg));
    add("BBOX", QStringLiteral("%1,%2,%3,%4")
                    .arg(px - kHalf * res, 0, 'f', 9)
                    .arg(py - kHalf * res, 0, 'f', 9)
                    .arg(px + kHalf * res, 0, 'f', 9)
                    .arg(py + kHalf * res, 0, 'f', 9));
    add("WIDTH", QString::number(2 * kHalf + 1));
    add("HEIGHT", QString::number(2 * kHalf + 1));
    // Pixel 50 of 0 to 100 is the middle column and row, which is where the point asked for lies.
    add("X", QString::number(kHalf));
    add("Y", QString::number(kHalf));
    add("INFO_FORMAT", d.infoFormat);
    // At most three features are asked for.
    add("FEATURE_COUNT", QStringLiteral("3"));
    add("FORMAT", QStringLiteral("image/png"));
    u.setQuery(q);
    return u.toString(QUrl::FullyEncoded);
}

// Turns an answer into at most eight short lines for display. The parser is picked by substring:
// json first, then xml or gml, then html, else plain text. So "application/vnd.ogc.gml" takes the
// XML path and "text/html; charset=UTF-8" the HTML one.
QString featureInfoText(const QByteArray &body, const QString &format)
{
    constexpr int kLines = 8;
    QStringList lines;
    const auto addLine = [&](QString key, QString value) {
        key = key.simplified();
        value = value.simplified();
        // Keys and values are whitespace-collapsed, empty values are dropped, nothing is added
        // past kLines, and each line is cut to 120 characters.
        if (value.isEmpty() || lines.size() >= kLines)
            return;
        // Of a raster's cell: its class and value, not where it lies or its colour.
        static const char *const skipped[] = {"x", "y", "value_list", "red", "green", "blue", "fid", "gml_id"};
        if (std::any_of(std::begin(skipped), std::end(skipped),
                        [&](const char *k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; }))
            return;
        // Key "value_0" with value "12.5" gives "Wert: 12.5"; a line with no key is the value
        // alone.
        if (key == QLatin1String("class"))
            key = QStringLiteral("Klasse");
        else if (key == QLatin1String("value_0"))
            key = QStringLiteral("Wert");
        lines << (key.isEmpty() ? value : key + QStringLiteral(": ") + value).left(120);
    };
    const QString f = format.toLower();
    const QString text = QString::fromUtf8(body);
    if (f.contains(QLatin1String("json"))) {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &e);
        // Only features[].properties are read; a parse error leaves an empty document and yields
        // no lines.
        for (const QJsonValue &feature : doc.object().value(QLatin1String("features")).toArray()) {
            const QJsonObject props = feature.toObject().value(QLatin1String("properties")).toObject();
            for (auto it = props.begin(); it != props.end(); ++it)
                addLine(it.key(), it.value().toVariant().toString());
        }
    } else if (f.contains(QLatin1String("xml")) || f.contains(QLatin1String("gml"))) {
        // Leaf elements with text, apart from geometry and boxes.
        QXmlStreamReader xml(body);
        QString name;
        // skip counts open elements inside GML-namespace elements or boundedBy. Once it is set,
        // every nested start raises it, so the whole subtree is passed over until its end tag
        // brings it back to 0.
        int skip = 0;
        while (!xml.atEnd() && !xml.hasError()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (skip || xml.namespaceUri().contains(QLatin1String("opengis.net/gml")) ||
                    xml.name() == QLatin1String("boundedBy"))
                    ++skip;
                name = xml.name().toString();
            } else if (xml.isEndElement()) {
                if (skip)
                    --skip;
                // Clearing the name at each end tag means only text directly inside an element is
                // credited to it, not text that follows a closed child.
                name.clear();
            } else if (xml.isCharacters() && !xml.isWhitespace() && !skip && !name.isEmpty()) {
                addLine(name, xml.text().toString());
            }
        }
    } else if (f.contains(QLatin1String("html"))) {
        QString t = text;
        static const QRegularExpression breaks(QStringLiteral("<\\s*(br|/tr|/p|/div|/li|/h\\d)[^>]*>"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression cells(QStringLiteral("<\\s*/t[dh]\\s*>"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression hidden(QStringLiteral("<(script|style|head)[^>]*>.*?</\\1>"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
        // Order matters. Hidden blocks go first so their text never shows, then line breaks become
        // newlines and cell ends spaces, before all remaining tags are stripped.
        t.replace(hidden, QString()).replace(breaks, QStringLiteral("\n")).replace(cells, QStringLiteral(" "));
        t.replace(tags, QString());
        // Only these four entities are decoded.
        t.replace(QLatin1String("&nbsp;"), QLatin1String(" ")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        t.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
        for (const QString &line : t.split(QLatin1Char('\n')))
            addLine(QString(), line);
    } else {
        // Plain text; MapServer's "  key = 'value'" lines, its headings left out.
        static const QRegularExpression pair(QStringLiteral("^\\s*([^=]+?)\\s*=\\s*'?(.*?)'?\\s*$"));
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QString l = line.trimmed();
            // Drops the result headings, the Layer and Feature lines, and the no-result notice.
            if (l.isEmpty() || l.startsWith(QLatin1String("GetFeatureInfo results")) ||
                l.contains(QLatin1String("returned no results")) ||
                l.startsWith(QLatin1String("Layer '")) || l.startsWith(QLatin1String("Feature ")))
                continue;
            const QRegularExpressionMatch m = pair.match(l);
            if (m.hasMatch())
                addLine(m.captured(1), m.captured(2));
            else
                addLine(QString(), l);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Builds the request, fetches at most 1 MiB, and returns the readable lines. An empty URL gives
// empty text and no error. error must come in empty, since fetch() writes it only on failure.
QString featureInfo(const Described &d, double x, double y, int mapEpsg, double pixel, QString *error)
{
    const QString url = featureInfoUrl(d, x, y, mapEpsg, pixel);
    if (url.isEmpty())
        return {};
    QString type;
    const QByteArray body = fetch(url, qint64(1) << 20, error, &type);
    if (!error->isEmpty())
        return {};
    const QByteArray head = body.left(512);
    // An exception report in the first 512 bytes is parsed with parseCapabilities() only for the
    // message it sets as error.
    if (head.contains("ServiceExceptionReport") || head.contains("ExceptionReport")) {
        QString e;
        parseCapabilities(body, d.url, &e);
        *error = e;
        return {};
    }
    // The server's content type, when sent, is preferred over the format in the note.
    return featureInfoText(body, type.isEmpty() ? d.infoFormat : type);
}

// The cache name is the SHA-1 hex of the address plus ".legende" under cacheDir. A cached file is
// returned as is, whatever its age. Otherwise at most 4 MiB are fetched and accepted only if the
// content type starts with image/ or the first bytes match one of three image signatures.
QByteArray legendGraphic(const QString &url, const QString &cacheDir, QString *error)
{
    const QString cached = cacheDir + QLatin1Char('/') +
                           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()) +
                           QStringLiteral(".legende");
    QFile f(cached);
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    QString type;
    const QByteArray body = fetch(url, qint64(4) << 20, error, &type);
    if (!error->isEmpty())
        return {};
    if (!type.startsWith(QLatin1String("image/")) && !body.startsWith("\x89PNG") && !body.startsWith("GIF8") &&
        !body.startsWith("\xff\xd8")) {
        *error = QStringLiteral("Der Dienst liefert statt der Legende keine Grafik.");
        return {};
    }
    // Creating the directory and writing the cache are best effort. On failure nothing is cached,
    // but the image is still returned, and QSaveFile discards a write that is never committed.
    QDir().mkpath(cacheDir);
    QSaveFile out(cached);
    if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size())
        out.commit();
    return body;
}

// Deletes the least recently used files under cacheDir until their total size is at most maxBytes.
// Subdirectories and hidden files are included, symbolic links are not. Returns the total left.
qint64 trimCache(const QString &cacheDir, qint64 maxBytes)
{
    struct Entry {
        QString path;
        qint64 size;
        QDateTime used;
    };
    std::vector<Entry> files;
    qint64 total = 0;
    QDirIterator it(cacheDir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        QDateTime used = fi.lastRead();
        // Last use is the later of the read and modification times, or the modification time when
        // the read time is invalid.
        if (!used.isValid() || fi.lastModified() > used)
            used = fi.lastModified();
        files.push_back({fi.filePath(), fi.size(), used});
        total += fi.size();
    }
    if (total <= maxBytes)
        return total;
    // Oldest first. Example: files of 40, 30 and 50 MB used in that order with a 100 MB limit give
    // a total of 120. Removing the 40 MB file leaves 80, and the loop stops.
    std::sort(files.begin(), files.end(), [](const Entry &a, const Entry &b) { return a.used < b.used; });
    for (const Entry &e : files) {
        if (total <= maxBytes)
            break;
        // A file that can't be removed is not subtracted, so the returned total can stay above
        // maxBytes.
        if (QFile::remove(e.path))
            total -= e.size;
    }
    return total;
}

} // namespace mapcontrol::services
