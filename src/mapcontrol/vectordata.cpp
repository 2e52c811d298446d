#include "vectordata.h"
#include "gdalsupport.h"
#include "textcodec.h"

#include <QFile>
#include <QFileInfo>

#include <gdal.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <limits>

namespace mapcontrol {

int VectorData::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

enum class Encoding { Auto, Utf8, Windows1252 };

Encoding encodingOf(const QString &shpPath)
{
    const QString base = shpPath.left(shpPath.size() - 4);
    for (const char *ext : {".cpg", ".CPG"}) {
        QFile f(base + QLatin1String(ext));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = f.read(64).trimmed().toUpper();
        if (name == "UTF-8" || name == "UTF8" || name == "65001")
            return Encoding::Utf8;
        if (name.contains("1252"))
            return Encoding::Windows1252;
        return Encoding::Auto;
    }
    return Encoding::Auto;
}

QString decode(const char *bytes, Encoding encoding)
{
    const QByteArray raw = QByteArray::fromRawData(bytes, qsizetype(std::strlen(bytes)));
    switch (encoding) {
    case Encoding::Utf8:
        return QString::fromUtf8(raw);
    case Encoding::Windows1252:
        return textcodec::fromWindows1252(raw);
    case Encoding::Auto:
        break;
    }
    return textcodec::decode(raw);
}

class Builder {
public:
    explicit Builder(VectorData &d) : m_d(d) {}

    void beginFeature()
    {
        m_feature = VectorData::Feature{};
        m_feature.firstPart = quint32(m_d.partStart.size());
        m_feature.minX = m_feature.minY = std::numeric_limits<double>::infinity();
        m_feature.maxX = m_feature.maxY = -std::numeric_limits<double>::infinity();
    }

    void endFeature()
    {
        m_feature.partCount = quint32(m_d.partStart.size()) - m_feature.firstPart;
        if (m_feature.partCount == 0)
            m_feature.minX = m_feature.minY = m_feature.maxX = m_feature.maxY = 0;
        m_d.features.push_back(m_feature);
    }

    void addGeometry(const OGRGeometry *g)
    {
        if (!g || g->IsEmpty())
            return;
        switch (wkbFlatten(g->getGeometryType())) {
        case wkbPoint: {
            const auto *p = g->toPoint();
            beginPart();
            addVertex(p->getX(), p->getY());
            endPart();
            break;
        }
        case wkbLineString:
        case wkbLinearRing:
            addCurve(g->toLineString());
            break;
        case wkbPolygon: {
            const auto *poly = g->toPolygon();
            for (const OGRLinearRing *ring : *poly)
                addCurve(ring);
            break;
        }
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection:
            for (const OGRGeometry *part : *g->toGeometryCollection())
                addGeometry(part);
            break;
        default:
            break; // curves and the like do not occur in shapefiles
        }
    }

private:
    void beginPart() { m_partFirst = m_d.xy.size() / 2; }

    void endPart()
    {
        if (m_d.xy.size() / 2 > m_partFirst)
            m_d.partStart.push_back(quint32(m_partFirst));
    }

    void addVertex(double x, double y)
    {
        if (!std::isfinite(x) || !std::isfinite(y))
            return; // a damaged record must not poison the extent
        m_d.xy.push_back(x);
        m_d.xy.push_back(y);
        m_feature.minX = std::min(m_feature.minX, x);
        m_feature.maxX = std::max(m_feature.maxX, x);
        m_feature.minY = std::min(m_feature.minY, y);
        m_feature.maxY = std::max(m_feature.maxY, y);
    }

    void addCurve(const OGRSimpleCurve *curve)
    {
        beginPart();
        const int n = curve->getNumPoints();
        for (int i = 0; i < n; ++i)
            addVertex(curve->getX(i), curve->getY(i));
        endPart();
    }

    VectorData &m_d;
    VectorData::Feature m_feature;
    size_t m_partFirst = 0;
};

VectorLayer::Geometry geometryOf(OGRwkbGeometryType type)
{
    switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
        return VectorLayer::Geometry::Point;
    case wkbLineString:
    case wkbMultiLineString:
        return VectorLayer::Geometry::Line;
    case wkbPolygon:
    case wkbMultiPolygon:
        return VectorLayer::Geometry::Polygon;
    default:
        return VectorLayer::Geometry::None;
    }
}

} // namespace

VectorLoad loadShapefile(const QString &shpPath)
{
    ensureGdal();
    GdalErrorTrap trap;
    VectorLoad result;

    if (!QFileInfo(shpPath).isFile()) {
        result.error = QStringLiteral("Datei nicht gefunden: %1").arg(shpPath);
        return result;
    }
    // Attribute bytes come undecoded, so the .cpg rule below decides alone.
    const char *const options[] = {"ENCODING=", nullptr};
    const char *const drivers[] = {"ESRI Shapefile", nullptr};
    GDALDatasetUniquePtr ds(GDALDataset::FromHandle(GDALOpenEx(QFile::encodeName(shpPath).constData(),
                                                               GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                               drivers, options, nullptr)));
    if (!ds || ds->GetLayerCount() < 1) {
        result.error = QStringLiteral("Shapedatei nicht lesbar: %1%2")
                           .arg(shpPath, trap.message().isEmpty() ? QString() : QStringLiteral(" (") + trap.message() + QLatin1Char(')'));
        return result;
    }

    OGRLayer *layer = ds->GetLayer(0);
    auto data = std::make_shared<VectorData>();
    data->geometry = geometryOf(layer->GetGeomType());
    const Encoding encoding = encodingOf(shpPath);
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    const int fieldCount = defn->GetFieldCount();
    for (int i = 0; i < fieldCount; ++i)
        data->fields << decode(defn->GetFieldDefn(i)->GetNameRef(), encoding);

    Builder builder(*data);
    layer->ResetReading();
    for (const OGRFeatureUniquePtr &feature : *layer) {
        builder.beginFeature();
        const OGRGeometry *geometry = feature->GetGeometryRef();
        if (geometry && data->geometry == VectorLayer::Geometry::None)
            data->geometry = geometryOf(geometry->getGeometryType());
        builder.addGeometry(geometry);
        builder.endFeature();
        for (int i = 0; i < fieldCount; ++i) {
            data->values.push_back(feature->IsFieldSetAndNotNull(i) ? decode(feature->GetFieldAsString(i), encoding)
                                                                    : QString());
        }
    }
    data->partStart.push_back(quint32(data->xy.size() / 2));
    const QString base = shpPath.left(shpPath.size() - 4);
    if (!QFileInfo::exists(base + QStringLiteral(".dbf")) && !QFileInfo::exists(base + QStringLiteral(".DBF")))
        data->warning = QStringLiteral("Attributtabelle (.dbf) fehlt: %1").arg(shpPath);

    if (data->geometry == VectorLayer::Geometry::Line) {
        for (size_t p = 0; p + 1 < data->partStart.size(); ++p) {
            const quint32 end = data->partStart[p + 1];
            for (quint32 first = data->partStart[p]; first + 1 < end; first += VectorData::kChunk - 1) {
                VectorData::Chunk c;
                c.first = first;
                c.end = std::min(end, first + VectorData::kChunk);
                c.minX = c.maxX = data->xy[2 * first];
                c.minY = c.maxY = data->xy[2 * first + 1];
                for (quint32 v = first + 1; v < c.end; ++v) {
                    c.minX = std::min(c.minX, data->xy[2 * v]);
                    c.maxX = std::max(c.maxX, data->xy[2 * v]);
                    c.minY = std::min(c.minY, data->xy[2 * v + 1]);
                    c.maxY = std::max(c.maxY, data->xy[2 * v + 1]);
                }
                data->chunks.push_back(c);
            }
        }
    }

    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const VectorData::Feature &f : data->features) {
        if (f.partCount == 0)
            continue;
        minX = std::min(minX, f.minX);
        minY = std::min(minY, f.minY);
        maxX = std::max(maxX, f.maxX);
        maxY = std::max(maxY, f.maxY);
    }
    if (minX <= maxX)
        data->extent = MapRect::fromCorners(minX, minY, maxX, maxY);
    result.data = std::move(data);
    return result;
}

} // namespace mapcontrol
