/*
 * Answers a click on an own vector layer by reopening its file through GDAL/OGR. queryOwnFeatures
 * buffers the clicked point into a small polygon and transforms it into the file's coordinate
 * system when that differs. It then sets the polygon as the layer's spatial filter and keeps the
 * features of the layer's geometry kind that intersect it, with every field as text. ownFieldNames
 * reads only the layer definition. Each call opens the file itself and closes it when its dataset
 * pointer goes out of scope, while a GdalErrorTrap collects GDAL's messages.
 */
#include "ownquery.h"

#include "crs.h"
#include "gdalsupport.h"
#include "ownvectorread.h"
#include "vectorlayer.h"

#include <QFile>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>

namespace mapcontrol {

namespace {

GDALDatasetUniquePtr openLayerFile(const VectorLayer &layer)
{
    // A negative layer index or an empty path yields no dataset; callers then report that the file
    // cannot be read.
    if (layer.fileLayer() < 0 || layer.file().isEmpty())
        return nullptr;
    ensureAllDrivers();
    // In the text encoding the layer is drawn with (chosen, or found for an old table).
    return ownread::openVectorFile(layer.file());
}

// Whether a geometry is of the kind the layer shows (a file's layer of several kinds is split).
bool ofKind(const OGRGeometry *g, VectorLayer::Geometry kind)
{
    // wkbFlatten drops the Z and M flags, so 3D and measured variants are judged as their 2D type.
    // Curved types count with lines or areas, and any other type matches no kind.
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint:
    case wkbMultiPoint:
        return kind == VectorLayer::Geometry::Point;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        return kind == VectorLayer::Geometry::Line;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
        return kind == VectorLayer::Geometry::Polygon;
    default:
        return false;
    }
}

} // namespace

std::vector<QueriedFeature> queryOwnFeatures(const VectorLayer &layer, int mapEpsg, double x, double y,
                                             double tolerance, int max, QString &error)
{
    std::vector<QueriedFeature> out;
    // The trap is set up before opening so that it catches the open's own messages.
    GdalErrorTrap trap;
    GDALDatasetUniquePtr ds = openLayerFile(layer);
    OGRLayer *ogr = ds ? ds->GetLayer(layer.fileLayer()) : nullptr;
    if (!ogr) {
        error = trap.message().isEmpty() ? QStringLiteral("Die Datei lässt sich nicht lesen.") : trap.message();
        return out;
    }
    // The place clicked, widened by the tolerance, in the file's coordinate system.
    OGRSpatialReference map;
    // An unknown map EPSG returns nothing and leaves `error` untouched.
    if (!crs::fromEpsg(map, mapEpsg))
        return out;
    OGRPoint at(x, y);
    // A buffer of 8 segments per quarter circle stands in for the circle of radius `tolerance`
    // around the point.
    std::unique_ptr<OGRGeometry> near(at.Buffer(tolerance, 8));
    if (!near)
        return out;
    if (const OGRSpatialReference *own = ogr->GetSpatialRef(); own && !crs::same(*own, map)) {
        OGRSpatialReference to(*own);
        // Traditional GIS order keeps the target's axes as x/east then y/north, as the map's
        // coordinates are given.
        to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&map, &to));
        if (!t || near->transform(t.get()) != OGRERR_NONE) {
            error = QStringLiteral("Der Punkt lässt sich nicht in das Koordinatensystem der Datei umrechnen.");
            return out;
        }
    }
    // The spatial filter narrows the read to candidates near the polygon, so each feature is still
    // checked with Intersects below.
    ogr->SetSpatialFilter(near.get());
    ogr->ResetReading();
    const VectorLayer::Geometry kind = layer.geometry();
    // The loop stops once `max` features are kept; a `max` of zero or less keeps none. Each reset
    // frees the previous feature.
    for (OGRFeatureUniquePtr f(ogr->GetNextFeature()); f && int(out.size()) < max; f.reset(ogr->GetNextFeature())) {
        const OGRGeometry *g = f->GetGeometryRef();
        if (!g || !ofKind(g, kind) || !g->Intersects(near.get()))
            continue;
        QueriedFeature q;
        const OGRFeatureDefn *defn = f->GetDefnRef();
        // Fields come in definition order. An unset or null field gets a null QString, not an
        // empty text from GDAL.
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            q.fields.emplace_back(QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()),
                                  f->IsFieldSetAndNotNull(i) ? QString::fromUtf8(f->GetFieldAsString(i)) : QString());
        }
        out.push_back(std::move(q));
    }
    return out;
}

QStringList ownFieldNames(const VectorLayer &layer)
{
    GdalErrorTrap trap;
    GDALDatasetUniquePtr ds = openLayerFile(layer);
    OGRLayer *ogr = ds ? ds->GetLayer(layer.fileLayer()) : nullptr;
    QStringList names;
    if (!ogr)
        return names;
    // Only the schema is read; no feature is fetched.
    const OGRFeatureDefn *defn = ogr->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        names << QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef());
    return names;
}

} // namespace mapcontrol
