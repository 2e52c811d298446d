#include "ownvector.h"
#include "crs.h"
#include "filecache.h"
#include "gdalsupport.h"
#include "linelevels.h"
#include "vectordata.h"

#include <QFile>
#include <QFileInfo>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <array>
#include <cmath>
#include <limits>

namespace mapcontrol {

namespace {

// Label fields by name, in the order they are preferred; a shapefile cuts names to ten characters.
const char *const kLabelFields[] = {"name", "NAME", "Name", "bezeichnung", "bezeichnun"};

int labelFieldOf(const OGRFeatureDefn *defn)
{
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

} // namespace

// Turns OGR geometries into the flat arrays drawing uses: one builder per kind of geometry.
class OwnVectorReader {
public:
    explicit OwnVectorReader(VectorLayer::Geometry kind) : m_data(std::make_shared<VectorData>())
    {
        m_data->geometry = kind;
    }

    VectorData &data() { return *m_data; }
    bool empty() const { return m_data->features.empty(); }

    void beginFeature()
    {
        m_feature = VectorData::Feature();
        m_feature.firstPart = quint32(m_data->partStart.size());
        m_feature.minX = m_feature.minY = std::numeric_limits<double>::infinity();
        m_feature.maxX = m_feature.maxY = -std::numeric_limits<double>::infinity();
    }

    // One part from n points, transformed into the map's system; points that do not transform
    // (or are not finite) are left out.
    void addPart(const double *x, const double *y, int n, OGRCoordinateTransformation *transform)
    {
        if (n <= 0 || n > (1 << 28))
            return;
        m_x.assign(x, x + n);
        m_y.assign(y, y + n);
        m_ok.assign(size_t(n), TRUE);
        if (transform && !transform->Transform(n, m_x.data(), m_y.data(), nullptr, m_ok.data())) {
            // Transform() fails as a whole when any point fails; m_ok says which.
        }
        Coords &xy = m_data->m_xy;
        const size_t before = xy.size();
        for (int i = 0; i < n; ++i) {
            if (!m_ok[size_t(i)] || !std::isfinite(m_x[size_t(i)]) || !std::isfinite(m_y[size_t(i)]))
                continue;
            xy.push_back(m_x[size_t(i)]);
            xy.push_back(m_y[size_t(i)]);
            m_feature.minX = std::min(m_feature.minX, m_x[size_t(i)]);
            m_feature.maxX = std::max(m_feature.maxX, m_x[size_t(i)]);
            m_feature.minY = std::min(m_feature.minY, m_y[size_t(i)]);
            m_feature.maxY = std::max(m_feature.maxY, m_y[size_t(i)]);
        }
        const size_t added = (xy.size() - before) / 2;
        if (added == 0)
            return;
        m_data->partStart.push_back(quint32(before / 2));
    }

    void endFeature(const QString &label)
    {
        m_feature.partCount = quint32(m_data->partStart.size()) - m_feature.firstPart;
        if (m_feature.partCount == 0) {
            // Nothing of it could be placed: it is left out.
            return;
        }
        m_data->features.push_back(m_feature);
        if (m_hasLabel)
            m_data->values.push_back(label);
    }

    void setLabelField(const QString &name)
    {
        m_hasLabel = !name.isEmpty();
        if (m_hasLabel)
            m_data->fields << name;
    }

    std::shared_ptr<const VectorData> finish()
    {
        VectorData &d = *m_data;
        d.partStart.push_back(quint32(d.m_xy.size() / 2));
        double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
        for (const VectorData::Feature &f : d.features) {
            minX = std::min(minX, f.minX);
            minY = std::min(minY, f.minY);
            maxX = std::max(maxX, f.maxX);
            maxY = std::max(maxY, f.maxY);
        }
        if (minX <= maxX)
            d.extent = MapRect::fromCorners(minX, minY, maxX, maxY);
        d.m_xy.shrink_to_fit();
        if (d.geometry == VectorLayer::Geometry::Line)
            finishLines(d, d.m_xy);
        return m_data;
    }

private:
    std::shared_ptr<VectorData> m_data;
    VectorData::Feature m_feature;
    bool m_hasLabel = false;
    std::vector<double> m_x, m_y;
    std::vector<int> m_ok;
};

namespace {

using Readers = std::array<std::unique_ptr<OwnVectorReader>, 3>; // points, lines, areas

void addCurve(OwnVectorReader &r, const OGRSimpleCurve &line, OGRCoordinateTransformation *t,
              std::vector<double> &x, std::vector<double> &y)
{
    const int n = line.getNumPoints();
    x.resize(size_t(n));
    y.resize(size_t(n));
    line.getPoints(x.data(), sizeof(double), y.data(), sizeof(double));
    r.addPart(x.data(), y.data(), n, t);
}

// Adds the parts of `g` to the reader of its kind; curves are made linear first.
void addGeometry(Readers &readers, const OGRGeometry *g, OGRCoordinateTransformation *t,
                 std::vector<double> &x, std::vector<double> &y, std::array<bool, 3> &touched)
{
    if (!g || g->IsEmpty())
        return;
    const OGRwkbGeometryType type = wkbFlatten(g->getGeometryType());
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
        const double px = p->getX(), py = p->getY();
        reader(0).addPart(&px, &py, 1, t);
        return;
    }
    case wkbLineString:
        addCurve(reader(1), *g->toLineString(), t, x, y);
        return;
    case wkbPolygon:
        for (const OGRLinearRing *ring : *g->toPolygon())
            addCurve(reader(2), *ring, t, x, y);
        return;
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (const OGRGeometry *member : *g->toGeometryCollection())
            addGeometry(readers, member, t, x, y, touched);
        return;
    default:
        if (g->hasCurveGeometry()) {
            std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
            if (linear && !linear->hasCurveGeometry())
                addGeometry(readers, linear.get(), t, x, y, touched);
        }
        return; // surfaces of triangles and the like are not drawn
    }
}

} // namespace

OwnVectorLoad loadOwnVectors(const QString &path, int mapEpsg)
{
    ensureAllDrivers();
    GdalErrorTrap trap;
    OwnVectorLoad result;
    const auto withText = [&](const QString &why) {
        return trap.message().isEmpty() ? why
                                        : why + QStringLiteral(" (") + trap.message() + QLatin1Char(')');
    };
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    if (!remote && !QFileInfo::exists(path)) {
        result.error = QStringLiteral("Die Datei ist nicht vorhanden.");
        return result;
    }
    GDALDatasetUniquePtr ds(GDALDataset::FromHandle(GDALOpenEx(
        QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    if (!ds) {
        result.error = withText(QStringLiteral("Das Format ist unbekannt oder die Datei ist beschädigt."));
        return result;
    }
    OGRSpatialReference target;
    if (!crs::fromEpsg(target, mapEpsg)) {
        result.error = QStringLiteral("Das Koordinatensystem EPSG:%1 der Karte ist unbekannt.").arg(mapEpsg);
        return result;
    }
    auto set = std::make_shared<OwnVectorSet>();
    const int layerCount = ds->GetLayerCount();
    static const char *const kKinds[] = {"Punkte", "Linien", "Flächen"};
    static const VectorLayer::Geometry kGeometries[] = {
        VectorLayer::Geometry::Point, VectorLayer::Geometry::Line, VectorLayer::Geometry::Polygon};
    std::vector<double> x, y;
    for (int li = 0; li < layerCount; ++li) {
        OGRLayer *layer = ds->GetLayer(li);
        if (!layer)
            continue;
        std::unique_ptr<OGRCoordinateTransformation> transform;
        if (const OGRSpatialReference *own = layer->GetSpatialRef(); own && !crs::same(*own, target)) {
            OGRSpatialReference from(*own);
            from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            transform.reset(OGRCreateCoordinateTransformation(&from, &target));
            if (!transform) {
                result.error =
                    withText(QStringLiteral("Die Daten lassen sich nicht in das Koordinatensystem der "
                                            "Karte umrechnen."));
                return result;
            }
        }
        const OGRFeatureDefn *defn = layer->GetLayerDefn();
        const int labelField = labelFieldOf(defn);
        const QString labelName =
            labelField >= 0 ? QString::fromUtf8(defn->GetFieldDefn(labelField)->GetNameRef()) : QString();
        // Only the label field is read: the others would cost time and memory for nothing drawn.
        std::vector<const char *> ignored;
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (i != labelField)
                ignored.push_back(defn->GetFieldDefn(i)->GetNameRef());
        }
        ignored.push_back("OGR_STYLE");
        ignored.push_back(nullptr);
        layer->SetIgnoredFields(ignored.data());

        Readers readers;
        for (int k = 0; k < 3; ++k) {
            readers[size_t(k)] = std::make_unique<OwnVectorReader>(kGeometries[k]);
            readers[size_t(k)]->setLabelField(labelName);
        }
        layer->ResetReading();
        for (const OGRFeatureUniquePtr &feature : *layer) {
            std::array<bool, 3> touched{};
            addGeometry(readers, feature->GetGeometryRef(), transform.get(), x, y, touched);
            const QString label = labelField >= 0 && feature->IsFieldSetAndNotNull(labelField)
                                      ? QString::fromUtf8(feature->GetFieldAsString(labelField))
                                      : QString();
            for (int k = 0; k < 3; ++k) {
                if (touched[size_t(k)])
                    readers[size_t(k)]->endFeature(label);
            }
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
            part.data = readers[size_t(k)]->finish();
            set->parts.push_back(std::move(part));
        }
    }
    if (set->parts.empty()) {
        result.error =
            withText(QStringLiteral("Die Datei enthält keine Geometrien, die sich zeigen ließen."));
        return result;
    }
    result.set = std::move(set);
    return result;
}

std::vector<std::shared_ptr<VectorLayer>> VectorLayer::openOwn(const QString &path, int mapEpsg,
                                                               QString &error)
{
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    const QString key = QStringLiteral("ov%1:").arg(mapEpsg) + (remote ? path : filecache::keyPath(path));
    std::shared_ptr<const OwnVectorSet> set =
        filecache::load<const OwnVectorSet>(key, {remote ? QString() : path}, [&] {
            OwnVectorLoad load = loadOwnVectors(path, mapEpsg);
            error = load.error;
            return load.set;
        });
    std::vector<std::shared_ptr<VectorLayer>> layers;
    if (!set)
        return layers;
    for (const OwnVectorSet::Part &part : set->parts) {
        auto layer = std::make_shared<VectorLayer>();
        // Holds the whole set, so that the cache keeps it while any of its layers lives.
        layer->m_data = std::shared_ptr<const VectorData>(set, part.data.get());
        layer->m_title = part.title;
        layer->setFindable(false);
        layer->setLabelField(part.labelField);
        layer->setLoaded(path, true, QString());
        layers.push_back(std::move(layer));
    }
    return layers;
}

} // namespace mapcontrol
