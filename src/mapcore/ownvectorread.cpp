/*
 * Opens a vector file of the user's own through GDAL/OGR, settles the text encoding and coordinate
 * system it is read in, and reads its features into three readers per layer, one each for points,
 * lines and areas. openVectorFile opens with the user's chosen encoding, or, for a shapefile that
 * declares none and holds text that is not UTF-8, opens again as CP1252, and records what it used.
 * readAll then goes layer by layer: layerCrs finds the source system (the layer's own, the one
 * assigned by the user, or one guessed from the extent), transformOf builds the transformation
 * into the map's system, labelFieldOf picks the label field, ignoreAllBut drops every other field,
 * and readFeatures feeds each feature through addGeometry before each non-empty reader becomes one
 * Part. Choices and findings per path sit in four maps behind one mutex, so a setter only affects
 * opens that come after it.
 */
#include "ownvectorread.h"
#include "crs.h"
#include "gdalsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace mapcontrol::ownread {

namespace {

// Label fields by name, in the order they are preferred; a shapefile cuts names to ten characters.
const char *const kLabelFields[] = {"name", "NAME", "Name", "bezeichnung", "bezeichnun"};

// Kind names indexed like the readers (0 points, 1 lines, 2 areas); added to a part's title only
// when one layer yields more than one kind.
const char *const kKinds[] = {"Punkte", "Linien", "Flächen"};

void addCurve(OwnVectorReader &r, const OGRSimpleCurve &line, OGRCoordinateTransformation *t)
{
    // A curve with no points, or with more than 2^28 (268,435,456), adds no part, although the
    // caller has already begun the feature in that reader.
    const int n = line.getNumPoints();
    if (n <= 0 || n > (1 << 28))
        return;
    // x and y interleaved, as the vertices are kept.
    line.getPoints(reinterpret_cast<OGRRawPoint *>(r.extend(n)), nullptr);
    r.keepPart(n, t);
}

// Adds the parts of `g` to the reader of its kind; curves are made linear first.
void addGeometry(Readers &readers, const OGRGeometry *g, OGRCoordinateTransformation *t,
                 std::array<bool, 3> &touched)
{
    // A null or empty geometry touches no reader, so readFeatures skips the feature before reading
    // its label.
    if (!g || g->IsEmpty())
        return;
    const OGRwkbGeometryType type = wkbFlatten(g->getGeometryType());
    // Begins a feature in a reader only for the first part of that kind, so a multi-geometry with
    // many parts forms one feature per kind; `touched` later tells readFeatures which readers need
    // endFeature.
    const auto reader = [&](int kind) -> OwnVectorReader & {
        if (!touched[size_t(kind)]) {
            touched[size_t(kind)] = true;
            readers[size_t(kind)]->beginFeature();
        }
        return *readers[size_t(kind)];
    };
    switch (type) {
    case wkbPoint: {
        const auto *p = g->toPoint();
        OwnVectorReader &r = reader(0);
        double *v = r.extend(1);
        v[0] = p->getX(), v[1] = p->getY();
        r.keepPart(1, t);
        return;
    }
    case wkbLineString:
        addCurve(reader(1), *g->toLineString(), t);
        return;
    case wkbPolygon:
        // Every ring of the polygon, the outer one and any holes, becomes its own part in the area
        // reader.
        for (const OGRLinearRing *ring : *g->toPolygon())
            addCurve(reader(2), *ring, t);
        return;
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        // Members recurse with the same `touched`, so a collection of points and lines begins one
        // feature in each of those two readers, and nested collections are taken apart in turn.
        for (const OGRGeometry *member : *g->toGeometryCollection())
            addGeometry(readers, member, t, touched);
        return;
    default:
        // Curved types (circular and compound strings, curve polygons, multi-curves and
        // multi-surfaces) are made linear and dispatched again; a result that is still curved is
        // dropped, which keeps the recursion from repeating.
        if (g->hasCurveGeometry()) {
            std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
            if (linear && !linear->hasCurveGeometry())
                addGeometry(readers, linear.get(), t, touched);
        }
        return; // surfaces of triangles and the like are not drawn
    }
}

} // namespace

// Three passes: the wanted name in any letter case; then each usual name matched exactly, in the
// order of preference; then each usual name in any letter case. With fields "Name" and "NAME",
// "NAME" wins in the second pass, since it comes before "Name"; a lone "BEZEICHNUN" is only found
// in the third. The result is -1 when nothing matches.
int labelFieldOf(const OGRFeatureDefn *defn, const QString &wanted)
{
    if (!wanted.isEmpty()) {
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()).compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    for (const char *usual : kLabelFields) {
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()) == QLatin1String(usual))
                return i;
        }
    }
    for (const char *usual : kLabelFields) { // then in any letter case
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef())
                    .compare(QLatin1String(usual), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

// Maps a layer's declared type to a reader index; unknown or mixed types and generic collections
// give -1, so readAll reserves nothing for them.
int kindOf(OGRwkbGeometryType type)
{
    switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
        return 0;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        return 1;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
        return 2;
    default:
        return -1;
    }
}

QString changedText()
{
    return QStringLiteral("Die Datei wurde nach dem Öffnen verändert.");
}

namespace {

// The one mutex guards all four maps, the coordinate system ones included.
std::mutex g_encodingMutex;
std::map<QString, QString> g_chosen; // by path: the encoding the user chose
std::map<QString, QString> g_inUse;  // by path: what the last open read the file's text as
std::map<QString, int> g_assignedCrs; // by path: the system the user gave a file without one
std::map<QString, OwnVectorCrs> g_crs; // by path: what the last open found

GDALDatasetUniquePtr openWith(const QString &path, const QString &encoding)
{
    // toLatin1 suffices for the plain ASCII names GDAL uses for encodings.
    const QByteArray option = "ENCODING=" + encoding.toLatin1();
    const char *const options[] = {option.constData(), nullptr};
    // An empty encoding passes no open options, so the driver decides the encoding on its own.
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(GDALOpenEx(QFile::encodeName(path).constData(),
                                                                   GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                                                   encoding.isEmpty() ? nullptr : options,
                                                                   nullptr)));
}

bool isShapefile(GDALDataset &ds)
{
    // EQUAL compares the driver's name without regard to letter case.
    return ds.GetDriver() && EQUAL(ds.GetDriver()->GetDescription(), "ESRI Shapefile");
}

// A shapefile whose .dbf names no code page (nor a .cpg beside it) comes undecoded: text that
// is not UTF-8 then is most likely Windows-1252, as such files usually are. A sample of the
// records decides.
bool undeclaredLegacyText(GDALDataset &ds)
{
    if (!isShapefile(ds))
        return false;
    for (int li = 0; li < ds.GetLayerCount(); ++li) {
        OGRLayer *layer = ds.GetLayer(li);
        if (!layer)
            continue;
        // Any declared encoding ends the check for the whole file with false, not only for this
        // layer.
        const char *source = layer->GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE");
        if (source && *source)
            return false; // declared: GDAL decodes it
        const OGRFeatureDefn *defn = layer->GetLayerDefn();
        std::vector<int> strings;
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (defn->GetFieldDefn(i)->GetType() == OFTString)
                strings.push_back(i);
        }
        // A layer without string fields has nothing to sample, so the next one decides.
        if (strings.empty())
            continue;
        // Clears the ignored fields so no string field reads empty while sampling.
        layer->SetIgnoredFields(nullptr);
        layer->ResetReading();
        int seen = 0;
        bool legacy = false;
        for (auto &feature : *layer) {
            for (const int i : strings) {
                const char *text = feature->GetFieldAsString(i);
                // A fresh decoder for each value, so the state left by one value does not carry
                // into the next.
                QStringDecoder utf8(QStringDecoder::Utf8);
                const QString decoded = utf8(QByteArray::fromRawData(text, qsizetype(std::strlen(text))));
                if (utf8.hasError()) {
                    legacy = true;
                    break;
                }
            }
            // At most 2000 features per layer are sampled; the first value that is not valid UTF-8
            // decides.
            if (legacy || ++seen >= 2000)
                break;
        }
        // Rewinds so that later reading starts at the first feature again.
        layer->ResetReading();
        if (legacy)
            return true;
    }
    return false;
}

} // namespace

GDALDatasetUniquePtr openVectorFile(const QString &path)
{
    // The choice is copied under the lock, and the lock is released before the slow open.
    QString chosen;
    {
        const std::lock_guard<std::mutex> lock(g_encodingMutex);
        const auto it = g_chosen.find(path);
        if (it != g_chosen.end())
            chosen = it->second;
    }
    GDALDatasetUniquePtr ds = openWith(path, chosen);
    QString inUse = chosen;
    // Only runs when the user chose nothing, so a choice is never overridden. E.g. a shapefile
    // with no .cpg whose "Straße" is stored with the single byte 0xDF fails UTF-8 and is reopened
    // as CP1252; if that reopen fails, the first dataset is kept.
    if (ds && chosen.isEmpty() && undeclaredLegacyText(*ds)) {
        if (GDALDatasetUniquePtr again = openWith(path, QStringLiteral("CP1252"))) {
            ds = std::move(again);
            inUse = QStringLiteral("CP1252");
        }
    }
    // With no encoding passed, the recorded one is what the first layer of a shapefile declares,
    // else UTF-8.
    if (ds && inUse.isEmpty()) {
        const char *source = ds->GetLayerCount() > 0 && isShapefile(*ds)
                                 ? ds->GetLayer(0)->GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE")
                                 : nullptr;
        inUse = source && *source ? QString::fromLatin1(source) : QStringLiteral("UTF-8");
    }
    // Recorded only when the open succeeds, so a failed open leaves the last value in place.
    if (ds) {
        const std::lock_guard<std::mutex> lock(g_encodingMutex);
        g_inUse[path] = inUse;
    }
    return ds;
}

} // namespace mapcontrol::ownread

namespace mapcontrol {

void setOwnVectorEncoding(const QString &path, const QString &encoding)
{
    const std::lock_guard<std::mutex> lock(ownread::g_encodingMutex);
    // An empty encoding removes the choice, returning the file to detection on its next open.
    if (encoding.isEmpty())
        ownread::g_chosen.erase(path);
    else
        ownread::g_chosen[path] = encoding;
}

QString ownVectorEncoding(const QString &path)
{
    // The choice is reported ahead of what was last used, even before the file is opened with it.
    const std::lock_guard<std::mutex> lock(ownread::g_encodingMutex);
    const auto chosen = ownread::g_chosen.find(path);
    if (chosen != ownread::g_chosen.end())
        return chosen->second;
    const auto used = ownread::g_inUse.find(path);
    return used != ownread::g_inUse.end() ? used->second : QString();
}

int guessCrs(double x0, double y0, double x1, double y1, QString &how)
{
    // The whole extent must lie inside one box. The boxes do not overlap, since lon/lat stays
    // within ±180 and ±90 while both projected boxes start at a northing of 5,000,000. E.g. x
    // 3,450,000–3,460,000 and y 5,400,000–5,410,000 gives 31467; x 480,000–490,000 with the same y
    // gives 25832; small local coordinates such as x 0–100, y 0–50 fall in the lon/lat box and
    // give 4326. An extent spanning both projected boxes gives 0 with `how` cleared.
    const auto within = [&](double ax, double ay, double bx, double by) {
        return x0 >= ax && x1 <= bx && y0 >= ay && y1 <= by;
    };
    if (within(-180, -90, 180, 90)) {
        how = QStringLiteral("Koordinaten zwischen −180 und 180 sowie −90 und 90: geographische Länge und Breite");
        return 4326;
    }
    // Northings of the country; eastings with the zone's figure in front (Gauß-Krüger) or
    // without (UTM), each of the zones around the region.
    if (within(3200000, 5000000, 3800000, 6200000)) {
        how = QStringLiteral("Rechtswerte 3,2 bis 3,8 Mio. m, Hochwerte 5 bis 6,2 Mio. m: Gauß-Krüger Zone 3");
        return 31467;
    }
    if (within(150000, 5000000, 850000, 6200000)) {
        how = QStringLiteral("Rechtswerte 150 000 bis 850 000 m, Hochwerte 5 bis 6,2 Mio. m: UTM Zone 32");
        return 25832;
    }
    how.clear();
    return 0;
}

void setOwnVectorCrs(const QString &path, int epsg)
{
    const std::lock_guard<std::mutex> lock(ownread::g_encodingMutex);
    // Zero removes the assignment, so the next open guesses again.
    if (epsg)
        ownread::g_assignedCrs[path] = epsg;
    else
        ownread::g_assignedCrs.erase(path);
}

bool knownEpsg(int epsg)
{
    OGRSpatialReference srs;
    // Only positive codes reach crs::fromEpsg; the filled reference is discarded.
    return epsg > 0 && crs::fromEpsg(srs, epsg);
}

int ownVectorAssignedCrs(const QString &path)
{
    const std::lock_guard<std::mutex> lock(ownread::g_encodingMutex);
    const auto it = ownread::g_assignedCrs.find(path);
    return it != ownread::g_assignedCrs.end() ? it->second : 0;
}

OwnVectorCrs ownVectorCrs(const QString &path)
{
    const std::lock_guard<std::mutex> lock(ownread::g_encodingMutex);
    const auto it = ownread::g_crs.find(path);
    // A default, empty record before the file's first open.
    return it != ownread::g_crs.end() ? it->second : OwnVectorCrs{};
}

bool ownVectorEncodingChosen(const QString &path)
{
    const std::lock_guard<std::mutex> lock(ownread::g_encodingMutex);
    return ownread::g_chosen.count(path) > 0;
}

} // namespace mapcontrol

namespace mapcontrol::ownread {

// Every field but the label field, and OGR_STYLE, is ignored, so features carry only geometry and
// label; with labelField -1 every field is ignored. The list ends with nullptr, and its names
// point into the layer definition for the duration of the call.
void ignoreAllBut(OGRLayer *layer, int labelField)
{
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    std::vector<const char *> ignored;
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        if (i != labelField)
            ignored.push_back(defn->GetFieldDefn(i)->GetNameRef());
    }
    ignored.push_back("OGR_STYLE");
    ignored.push_back(nullptr);
    layer->SetIgnoredFields(ignored.data());
}

namespace {

QString nameOf(const OGRSpatialReference &srs)
{
    // Name, then " (EPSG:25832)" style authority and code when both are known; trimming leaves an
    // empty name for a nameless system without an authority.
    QString name = QString::fromUtf8(srs.GetName() ? srs.GetName() : "");
    const char *authority = srs.GetAuthorityName(nullptr);
    const char *code = srs.GetAuthorityCode(nullptr);
    if (authority && code)
        name += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(authority), QString::fromUtf8(code));
    return name.trimmed();
}

} // namespace

// The system a layer's coordinates are in: its own, else the one the user gave the file, else
// the one its coordinates point to without doubt; false for none. What was found is kept for
// ownVectorCrs().
bool layerCrs(OGRLayer *layer, const QString &path, OGRSpatialReference &out)
{
    // Each call replaces what is kept for the path, so with several layers the last one read is
    // what ownVectorCrs() reports.
    OwnVectorCrs found;
    bool known = false;
    if (const OGRSpatialReference *own = layer->GetSpatialRef()) {
        out = *own;
        found.name = nameOf(*own);
        known = true;
    } else {
        found.missing = true;
        int assigned = 0;
        {
            const std::lock_guard<std::mutex> lock(g_encodingMutex);
            const auto it = g_assignedCrs.find(path);
            assigned = it != g_assignedCrs.end() ? it->second : 0;
        }
        OGREnvelope e;
        // An assignment takes precedence; the extent, forced and possibly read from all features,
        // is computed only when nothing was assigned.
        if (assigned) {
            found.assigned = assigned;
        } else if (layer->GetExtent(&e, TRUE) == OGRERR_NONE) {
            found.guessed = guessCrs(e.MinX, e.MinY, e.MaxX, e.MaxY, found.how);
        }
        const int epsg = assigned ? assigned : found.guessed;
        // A code that crs::fromEpsg does not know leaves `known` false and the name empty, though
        // `assigned` or `guessed` stays recorded.
        if (epsg && crs::fromEpsg(out, epsg)) {
            found.name = nameOf(out);
            known = true;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(g_encodingMutex);
        g_crs[path] = found;
    }
    return known;
}

// Returns nullptr without failing when the layer has no system (its data is taken to be in the
// map's own) or already has the map's. `failed` is set only when both are known and OGR cannot
// build the transformation.
std::unique_ptr<OGRCoordinateTransformation> transformOf(OGRLayer *layer, const OGRSpatialReference &target,
                                                         bool &failed, const QString &path)
{
    failed = false;
    OGRSpatialReference from;
    if (!layerCrs(layer, path, from) || crs::same(from, target))
        return nullptr;
    // Traditional GIS order keeps x as easting or longitude, as the file stores it.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &target));
    failed = !t;
    return t;
}

// The reverse direction, from the map's system into the layer's; nullptr when the layer has no
// system or when creation fails, with no flag telling these apart. Unlike transformOf, identical
// systems still get a transformation.
std::unique_ptr<OGRCoordinateTransformation> inverseOf(OGRLayer *layer, const OGRSpatialReference &target,
                                                       const QString &path)
{
    OGRSpatialReference from;
    if (!layerCrs(layer, path, from))
        return nullptr;
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return std::unique_ptr<OGRCoordinateTransformation>(OGRCreateCoordinateTransformation(&target, &from));
}

bool transformBounds(OGRCoordinateTransformation *t, double &x0, double &y0, double &x1, double &y1)
{
    // No transformation means the same system: bounds stay as given.
    if (!t)
        return true;
    double a = 0, b = 0, c = 0, d = 0;
    // 21 points are taken along each edge, so edges that bend under the projection are covered;
    // non-finite or inverted results count as failure and leave the bounds untouched.
    if (!t->TransformBounds(x0, y0, x1, y1, &a, &b, &c, &d, 21))
        return false;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || a > c || b > d)
        return false;
    x0 = a, y0 = b, x1 = c, y1 = d;
    return true;
}

Readers readersFor(const QString &labelName)
{
    Readers readers;
    for (int k = 0; k < 3; ++k) {
        // kGeometries[k] gives reader k its kind; all three share the layer's label field name.
        readers[size_t(k)] = std::make_unique<OwnVectorReader>(kGeometries[k]);
        readers[size_t(k)]->setLabelField(labelName);
    }
    return readers;
}

bool readFeatures(OGRLayer *layer, int labelField, OGRCoordinateTransformation *transform, Readers &readers,
                  const std::atomic<bool> *stop)
{
    layer->ResetReading();
    quint32 n = 0;
    for (const OGRFeatureUniquePtr &feature : *layer) {
        // The stop flag is looked at every 256 features; on stop the readers stay partly filled
        // and false is returned.
        if (stop && (++n & 255) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        std::array<bool, 3> touched{};
        addGeometry(readers, feature->GetGeometryRef(), transform, touched);
        if (!touched[0] && !touched[1] && !touched[2])
            continue;
        // The label is read once and handed, with the feature's FID, to every reader the feature
        // touched.
        const QString label = labelField >= 0 && feature->IsFieldSetAndNotNull(labelField)
                                  ? QString::fromUtf8(feature->GetFieldAsString(labelField))
                                  : QString();
        for (int k = 0; k < 3; ++k) {
            if (touched[size_t(k)])
                readers[size_t(k)]->endFeature(label, feature->GetFID());
        }
    }
    return true;
}

OwnVectorLoad readAll(const QString &path, int mapEpsg, bool strict, const std::atomic<bool> *stop,
                      const QString &wantedLabel)
{
    ensureAllDrivers();
    GdalErrorTrap trap;
    OwnVectorLoad result;
    // Appends the text GDAL reported, as caught by the trap, to the message.
    const auto withText = [&](const QString &why) {
        return trap.message().isEmpty() ? why
                                        : why + QStringLiteral(" (") + trap.message() + QLatin1Char(')');
    };
    // Paths of GDAL's virtual file systems skip the existence check and the file size.
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    if (!remote && !QFileInfo::exists(path)) {
        result.error = QStringLiteral("Die Datei ist nicht vorhanden.");
        return result;
    }
    GDALDatasetUniquePtr ds = openVectorFile(path);
    if (!ds) {
        result.error = withText(QStringLiteral("Das Format ist unbekannt oder die Datei ist beschädigt."));
        return result;
    }
    OGRSpatialReference target;
    if (!crs::fromEpsg(target, mapEpsg)) {
        result.error = QStringLiteral("Das Koordinatensystem EPSG:%1 der Karte ist unbekannt.").arg(mapEpsg);
        return result;
    }
    // Vertices are kept as they come; room for as many as the file could hold saves copies as
    // they grow (address space only until written).
    const qint64 fileSize = remote ? 0 : QFileInfo(path).size();
    auto set = std::make_shared<OwnVectorSet>();
    const int layerCount = ds->GetLayerCount();
    for (int li = 0; li < layerCount; ++li) {
        OGRLayer *layer = ds->GetLayer(li);
        if (!layer)
            continue;
        bool failed = false;
        const std::unique_ptr<OGRCoordinateTransformation> transform = transformOf(layer, target, failed, path);
        // A failure in any layer aborts the whole load, discarding parts already read.
        if (failed) {
            result.error = withText(
                QStringLiteral("Die Daten lassen sich nicht in das Koordinatensystem der Karte umrechnen."));
            return result;
        }
        const OGRFeatureDefn *defn = layer->GetLayerDefn();
        const int labelField = labelFieldOf(defn, wantedLabel);
        const QString labelName =
            labelField >= 0 ? QString::fromUtf8(defn->GetFieldDefn(labelField)->GetNameRef()) : QString();
        ignoreAllBut(layer, labelField);
        Readers readers = readersFor(labelName);
        const int kind = kindOf(layer->GetGeomType());
        // Reserves file size / 8 for a single layer of one known kind, capped at 2^27
        // (134,217,728); a 40,000,000 byte file gives 5,000,000.
        if (kind >= 0 && layerCount == 1 && fileSize > 0)
            readers[size_t(kind)]->reserve(size_t(std::min<qint64>(fileSize / 8, qint64(1) << 27)));
        if (kind >= 0 && layer->TestCapability(OLCFastFeatureCount)) {
            const GIntBig count = layer->GetFeatureCount(TRUE);
            // Only when the driver counts quickly; unknown counts (-1), zero, or more than 2^28
            // reserve nothing.
            if (count > 0 && count <= (GIntBig(1) << 28))
                readers[size_t(kind)]->reserveFeatures(size_t(count));
        }
        // A stop gives an empty load: no set and no error.
        if (!readFeatures(layer, labelField, transform.get(), readers, stop))
            return {};
        // When strict, any message the trap holds once a layer's features are read fails the load;
        // otherwise messages only decorate later errors.
        if (strict && !trap.message().isEmpty()) {
            result.error = QStringLiteral("Die Datei lässt sich nicht mehr lesen (%1).").arg(trap.message());
            return result;
        }
        int kinds = 0;
        for (const auto &r : readers)
            kinds += r->empty() ? 0 : 1;
        for (int k = 0; k < 3; ++k) {
            if (readers[size_t(k)]->empty())
                continue;
            OwnVectorSet::Part part;
            part.title = QString::fromUtf8(layer->GetName());
            if (kinds > 1)
                part.title += QStringLiteral(" (%1)").arg(QString::fromUtf8(kKinds[k]));
            part.labelField = labelName;
            part.layer = li;
            part.data = readers[size_t(k)]->finish();
            set->parts.push_back(std::move(part));
        }
    }
    // The file opened, but no layer yielded a point, line or area that can be drawn.
    if (set->parts.empty()) {
        result.error =
            withText(QStringLiteral("Die Datei enthält keine Geometrien, die sich zeigen ließen."));
        return result;
    }
    result.set = std::move(set);
    return result;
}

} // namespace mapcontrol::ownread
