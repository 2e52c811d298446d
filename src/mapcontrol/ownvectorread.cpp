/*
 * Loads a vector file of any format GDAL reads into the map's own coordinate system, split by
 * layer and by kind of geometry. readAll opens the file, and for each layer it picks a label
 * field, makes a transformation into the map's EPSG code, and tells OGR to skip every other field.
 * readFeatures then walks the features; addGeometry sorts their parts into three readers: points,
 * lines and areas. Each non-empty reader becomes one part of the set. A stop flag can end the read
 * early, and a strict mode turns any GDAL message into a failure.
 */
#include "ownvectorread.h"
#include "crs.h"
#include "gdalsupport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace mapcontrol::ownread {

namespace {

// Label fields by name, in the order they are preferred; a shapefile cuts names to ten characters.
const char *const kLabelFields[] = {"name", "NAME", "Name", "bezeichnung", "bezeichnun"};

// Indexed by kind as kindOf returns it: 0 points, 1 lines, 2 areas; the name is appended to a
// part's title.
const char *const kKinds[] = {"Punkte", "Linien", "Flächen"};

void addCurve(OwnVectorReader &r, const OGRSimpleCurve &line, OGRCoordinateTransformation *t)
{
    // Vertex counts outside 1 to 2^28 are dropped silently, which bounds what extend has to
    // provide.
    const int n = line.getNumPoints();
    if (n <= 0 || n > (1 << 28))
        return;
    // x and y interleaved, as the vertices are kept.
    line.getPoints(reinterpret_cast<OGRRawPoint *>(r.extend(n)), nullptr);
    // Hands the n vertices just written, together with the transformation, to the reader as one
    // part.
    r.keepPart(n, t);
}

// Adds the parts of `g` to the reader of its kind; curves are made linear first.
void addGeometry(Readers &readers, const OGRGeometry *g, OGRCoordinateTransformation *t,
                 std::array<bool, 3> &touched)
{
    if (!g || g->IsEmpty())
        return;
    const OGRwkbGeometryType type = wkbFlatten(g->getGeometryType());
    // Calls beginFeature on a reader only the first time a feature reaches it, even across the
    // recursion for multi-geometries, so readFeatures can end exactly those readers.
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
        // Outer and inner rings alike each become one part of the area reader.
        for (const OGRLinearRing *ring : *g->toPolygon())
            addCurve(reader(2), *ring, t);
        return;
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (const OGRGeometry *member : *g->toGeometryCollection())
            addGeometry(readers, member, t, touched);
        return;
    default:
        // A curved type such as a compound curve is made linear and sorted again, so it lands with
        // lines or areas. If the linear copy still has curves, it is dropped.
        if (g->hasCurveGeometry()) {
            std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
            if (linear && !linear->hasCurveGeometry())
                addGeometry(readers, linear.get(), t, touched);
        }
        return; // surfaces of triangles and the like are not drawn
    }
}

} // namespace

// Returns the index of the label field, or -1. It tries three passes: the requested name in any
// letter case, then the preferred names spelled exactly, then the preferred names in any case.
// With fields "NAME" and "name", the exact pass finds "name" first because it is listed first. A
// lone "Bezeichnung" is only found in the third pass.
int labelFieldOf(const OGRFeatureDefn *defn, const QString &wanted)
{
    if (!wanted.isEmpty()) {
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()).compare(wanted, Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    for (const char *wanted : kLabelFields) {
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()) == QLatin1String(wanted))
                return i;
        }
    }
    for (const char *wanted : kLabelFields) { // then in any letter case
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef())
                    .compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

// Maps a layer's declared geometry type to a kind. Generic or unknown types give -1, and then no
// room is reserved.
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

GDALDatasetUniquePtr openVectorFile(const QString &path)
{
    // QFile::encodeName turns the path into the local file-name encoding. The result is null when
    // GDAL cannot open the file as vector data.
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(GDALOpenEx(
        QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
}

// A labelField of -1 ignores every attribute. Only the geometry and, at most, the one label field
// are then read.
void ignoreAllBut(OGRLayer *layer, int labelField)
{
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    std::vector<const char *> ignored;
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        if (i != labelField)
            ignored.push_back(defn->GetFieldDefn(i)->GetNameRef());
    }
    ignored.push_back("OGR_STYLE");
    // SetIgnoredFields expects a list that ends with a null pointer.
    ignored.push_back(nullptr);
    layer->SetIgnoredFields(ignored.data());
}

std::unique_ptr<OGRCoordinateTransformation> transformOf(OGRLayer *layer, const OGRSpatialReference &target,
                                                         bool &failed)
{
    failed = false;
    // A null return means no transformation is needed: the layer has no coordinate system, or the
    // same one as the map. failed is what tells a failed creation apart from this case.
    const OGRSpatialReference *own = layer->GetSpatialRef();
    if (!own || crs::same(*own, target))
        return nullptr;
    OGRSpatialReference from(*own);
    // Traditional GIS order keeps x as easting or longitude, whatever axis order the definition
    // declares.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &target));
    failed = !t;
    return t;
}

// Transforms from the map into the layer's system. It dereferences the layer's reference, so it
// may only be called for layers that have one.
std::unique_ptr<OGRCoordinateTransformation> inverseOf(OGRLayer *layer, const OGRSpatialReference &target)
{
    OGRSpatialReference from(*layer->GetSpatialRef());
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return std::unique_ptr<OGRCoordinateTransformation>(OGRCreateCoordinateTransformation(&target, &from));
}

bool transformBounds(OGRCoordinateTransformation *t, double &x0, double &y0, double &x1, double &y1)
{
    if (!t)
        return true;
    double a = 0, b = 0, c = 0, d = 0;
    // The 21 densifies each edge, so curved edges of the transformed box are sampled rather than
    // just its corners.
    if (!t->TransformBounds(x0, y0, x1, y1, &a, &b, &c, &d, 21))
        return false;
    // Non-finite or inverted results count as failure, and the bounds are left unchanged.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || a > c || b > d)
        return false;
    x0 = a, y0 = b, x1 = c, y1 = d;
    return true;
}

Readers readersFor(const QString &labelName)
{
    Readers readers;
    for (int k = 0; k < 3; ++k) {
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
        // Checks the stop flag on every 256th feature (n = 256, 512, …) to keep the atomic load
        // out of the common path.
        if (stop && (++n & 255) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        std::array<bool, 3> touched{};
        addGeometry(readers, feature->GetGeometryRef(), transform, touched);
        // Features with nothing drawable are skipped before their label is read.
        if (!touched[0] && !touched[1] && !touched[2])
            continue;
        // An unset or null field gives an empty label.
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
    // Collects GDAL's error messages from here on; withText appends them in parentheses to the
    // German error.
    GdalErrorTrap trap;
    OwnVectorLoad result;
    const auto withText = [&](const QString &why) {
        return trap.message().isEmpty() ? why
                                        : why + QStringLiteral(" (") + trap.message() + QLatin1Char(')');
    };
    // /vsi paths name virtual or remote files, so the existence check and the file size are
    // skipped for them.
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
        const std::unique_ptr<OGRCoordinateTransformation> transform = transformOf(layer, target, failed);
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
        // Reserves only for a single layer of known kind, at the file size divided by 8, capped at
        // 2^27. An 80,000,000-byte file reserves 10,000,000; a 2 GB file reserves 134,217,728.
        if (kind >= 0 && layerCount == 1 && fileSize > 0)
            readers[size_t(kind)]->reserve(size_t(std::min<qint64>(fileSize / 8, qint64(1) << 27)));
        if (!readFeatures(layer, labelField, transform.get(), readers, stop))
            return {};
        // In strict mode, any GDAL message raised up to the end of this layer fails the whole
        // load.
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
            // The kind is appended only when a layer yields more than one kind, e.g. "roads
            // (Linien)".
            if (kinds > 1)
                part.title += QStringLiteral(" (%1)").arg(QString::fromUtf8(kKinds[k]));
            part.labelField = labelName;
            part.layer = li;
            part.data = readers[size_t(k)]->finish();
            set->parts.push_back(std::move(part));
        }
    }
    // A file that opened but gave no drawable geometry is reported as an error, not as an empty
    // set.
    if (set->parts.empty()) {
        result.error =
            withText(QStringLiteral("Die Datei enthält keine Geometrien, die sich zeigen ließen."));
        return result;
    }
    result.set = std::move(set);
    return result;
}

} // namespace mapcontrol::ownread
