#include "vectordata.h"
#include "gdalsupport.h"
#include "linelevels.h"
#include "logging.h"
#include "shaperecords.h"
#include "textcodec.h"
#include "workers.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtEndian>

#include <gdal.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstring>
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

} // namespace

void VectorData::readDeferred() const
{
    // Read into memory rather than mapped: the file may have been cut short since.
    ShapeReader shapes;
    VectorData fresh;
    const bool opened = shapes.open(m_shpPath, true);
    if (opened && (shapes.shpStamp() != m_shpStamp || shapes.shxStamp() != m_shxStamp)) {
        qCInfo(lcMapControl,
               "%s changed since it was loaded: drawn from its coarser copies until loaded again",
               qPrintable(m_shpPath));
        m_changed.store(true);
    } else if (opened) {
        VectorBuilder builder(fresh, true, 0.0);
        for (const qint64 index : m_records) {
            qint64 length = 0;
            const uchar *record = shapes.record(index, length);
            builder.addRecord(record, length);
        }
        fresh.partStart.push_back(builder.vertexCount());
        // The same parts as before, or the file has changed: then none at all.
        if (fresh.partStart == partStart && builder.damage().isEmpty()) {
            fresh.m_lines.finish();
            m_lines = std::move(fresh.m_lines);
        } else
            m_changed.store(true);
    }
    m_read.store(true, std::memory_order_release);
}

bool VectorData::fileChanged() const
{
    if (!m_deferred)
        return false;
    if (m_changed.load())
        return true;
    if (m_read.load(std::memory_order_acquire))
        return false; // what was read fits what was loaded
    const QString shx = m_shpPath.left(m_shpPath.size() - 4) + QStringLiteral(".shx");
    filecache::FileStamp shxNow = filecache::stampOf(shx);
    if (!shxNow.exists)
        shxNow = filecache::stampOf(m_shpPath.left(m_shpPath.size() - 4) + QStringLiteral(".SHX"));
    return filecache::stampOf(m_shpPath) != m_shpStamp || shxNow != m_shxStamp;
}

VectorData::~VectorData()
{
    if (m_moreJob)
        m_moreJob->cancel(); // it reads the first copy
}

VectorLoad loadShapefile(const QString &shpPath)
{
    ensureGdal();
    GdalErrorTrap trap;
    VectorLoad result;

    if (!QFileInfo(shpPath).isFile()) {
        result.error = QStringLiteral("Datei nicht gefunden: %1").arg(shpPath);
        return result;
    }
    const QString base = shpPath.left(shpPath.size() - 4);
    if (!QFileInfo::exists(base + QStringLiteral(".shx")) &&
        !QFileInfo::exists(base + QStringLiteral(".SHX"))) {
        result.error = QStringLiteral("Indexdatei (.shx) fehlt: %1").arg(shpPath);
        return result;
    }
    // From here on the file is there: whatever fails is damage.
    result.damaged = true;
    const auto damaged = [&](const QString &why) {
        result.error = QStringLiteral("Shapedatei beschädigt (%1): %2").arg(why, shpPath);
        return result;
    };
    // Attribute bytes come undecoded, so the .cpg rule below decides alone.
    const char *const options[] = {"ENCODING=", nullptr};
    const char *const drivers[] = {"ESRI Shapefile", nullptr};
    GDALDatasetUniquePtr ds(
        GDALDataset::FromHandle(GDALOpenEx(QFile::encodeName(shpPath).constData(),
                                           GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options, nullptr)));
    if (!ds || ds->GetLayerCount() < 1) {
        result.error = QStringLiteral("Shapedatei nicht lesbar: %1%2")
                           .arg(shpPath, trap.message().isEmpty()
                                             ? QString()
                                             : QStringLiteral(" (") + trap.message() + QLatin1Char(')'));
        return result;
    }

    ShapeReader shapes;
    if (!shapes.open(shpPath)) {
        result.error = QStringLiteral("Shapedatei nicht lesbar: %1").arg(shpPath);
        return result;
    }
    if (shapes.cutShort())
        return damaged(QStringLiteral("kürzer als ihr Kopf angibt"));
    if (!knownShapeType(shapes.fileShapeType()))
        return damaged(QStringLiteral("unbekannter Geometrietyp %1").arg(shapes.fileShapeType()));
    OGRLayer *layer = ds->GetLayer(0);
    auto data = std::make_shared<VectorData>();
    data->geometry = geometryOfShapeType(shapes.fileShapeType());
    const Encoding encoding = encodingOf(shpPath);
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    const int fieldCount = defn->GetFieldCount();
    for (int i = 0; i < fieldCount; ++i)
        data->fields << decode(defn->GetFieldDefn(i)->GetNameRef(), encoding);

    // OGR reads the attributes and says which records are features (not deleted ones).
    const char *ignored[] = {"OGR_GEOMETRY", nullptr};
    layer->SetIgnoredFields(ignored);
    data->features.reserve(size_t(std::min<qint64>(shapes.recordCount(), 1 << 24)));
    const bool lines = data->geometry == VectorLayer::Geometry::Line;
    // A dense line layer keeps at first only its coarser copies, the first made from the
    // vertices as they stream past, with a tolerance from the header's box (any tolerance
    // gives a correct copy; this one a useful one).
    double streamTolerance = 0;
    if (lines && size_t(shapes.fileSize() / 16) >= kLevelsFrom && shapes.headerSize() > 0)
        streamTolerance = shapes.headerSize() * kFirstTolerance;
    VectorBuilder builder(*data, lines, streamTolerance);
    builder.setFileShapeType(shapes.fileShapeType());
    if (!lines)
        data->m_xy.reserve(size_t(shapes.fileSize() / 8)); // about two doubles per 16 bytes
    layer->ResetReading();
    for (const OGRFeatureUniquePtr &feature : *layer) {
        qint64 length = 0;
        const uchar *record = shapes.record(feature->GetFID(), length);
        if (builder.streaming())
            data->m_records.push_back(feature->GetFID()); // geometry below, on two threads
        else
            builder.addRecord(record, length);
        if (data->geometry == VectorLayer::Geometry::None && record && length >= 4)
            data->geometry = geometryOfShapeType(int(qFromLittleEndian<qint32>(record)));
        for (int i = 0; i < fieldCount; ++i) {
            data->values.push_back(feature->IsFieldSetAndNotNull(i)
                                       ? decode(feature->GetFieldAsString(i), encoding)
                                       : QString());
        }
    }
    if (builder.streaming()) {
        // Simplifying is most of the work: the records' second half goes to a thread of its
        // own, split where the bytes are halved.
        const std::vector<qint64> &records = data->m_records;
        qint64 total = 0, half = 0;
        for (const qint64 index : records)
            total += shapes.recordLength(index);
        size_t split = 0;
        while (split < records.size() && 2 * half < total)
            half += shapes.recordLength(records[split++]);
        const auto addRange = [&shapes, &records](VectorBuilder &b, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                qint64 length = 0;
                const uchar *record = shapes.record(records[i], length);
                b.addRecord(record, length);
            }
        };
        std::unique_ptr<VectorData> second;
        std::unique_ptr<VectorBuilder> secondBuilder;
        const auto buildSecond = [&] {
            second = std::make_unique<VectorData>();
            secondBuilder = std::make_unique<VectorBuilder>(*second, true, streamTolerance);
            secondBuilder->setFileShapeType(shapes.fileShapeType());
            addRange(*secondBuilder, split, records.size());
        };
        const std::shared_ptr<workers::Job> secondHalf = workers::start(buildSecond);
        try {
            addRange(builder, 0, split);
        } catch (...) {
            if (secondHalf)
                secondHalf->cancel();
            throw;
        }
        // Without a worker, or after it failed, this thread reads the second half as well.
        if (!secondHalf || !secondHalf->wait())
            buildSecond();
        if (builder.damage().isEmpty() && !secondBuilder->damage().isEmpty())
            return damaged(secondBuilder->damage());
        builder.append(*secondBuilder, *second);
    }
    if (!builder.damage().isEmpty())
        return damaged(builder.damage());
    data->partStart.push_back(builder.vertexCount());
    if (!QFileInfo::exists(base + QStringLiteral(".dbf")) &&
        !QFileInfo::exists(base + QStringLiteral(".DBF")))
        data->warning = QStringLiteral("Attributtabelle (.dbf) fehlt: %1").arg(shpPath);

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
    const double largest = std::max(data->extent.width, data->extent.height) / 256.0;
    const double size = std::max(data->extent.width, data->extent.height);
    if (builder.streaming()) {
        // Vertices that kept compact stay; others are read again when a view needs them.
        data->m_lines.finish();
        if (!builder.keepsLines() || data->m_lines.compactShare() < kKeepCompactFrom ||
            data->m_lines.partCount() + 1 != data->partStart.size()) {
            data->m_lines = LineStore();
            data->m_deferred = true;
            data->m_shpPath = shpPath;
            data->m_shpStamp = shapes.shpStamp();
            data->m_shxStamp = shapes.shxStamp();
        } else {
            data->m_records = std::vector<qint64>();
        }
        VectorBuilder::Simplified first = builder.takeLevel();
        // Kept unless the header's box was far off: too small, and it saves little; too large,
        // and it strays too far to be of use.
        if (worthKeeping(first.xy.size() / 2, builder.vertexCount()) &&
            builder.tolerance() <= 4 * size * kFirstTolerance) {
            VectorData::LineLevel &l = data->coarser.emplace_back();
            l.error = builder.tolerance();
            l.lines = storeOf(first.xy, first.partStart);
            first = VectorBuilder::Simplified();
            // The coarser ones are made on a thread of their own while the caller goes on
            // (opening further layers, drawing the ones below); a draw that needs a level not
            // made yet draws the finer one meanwhile.
            const VectorData::LineLevel *from = &l;
            const double tolerance = builder.tolerance();
            VectorData *const target = data.get();
            data->m_makeMore = [from, tolerance, largest, target] {
                std::vector<VectorData::LineLevel> more;
                try {
                    Coords xy;
                    std::vector<quint32> parts;
                    from->lines.decodeAll(xy, parts);
                    addLevels(more, xy, parts, from->error, 2 * tolerance, largest);
                } catch (const std::bad_alloc &) {
                    more.clear(); // drawn from the finer copy then
                }
                target->m_more = std::move(more);
                target->m_moreReady.store(true, std::memory_order_release);
            };
            data->m_moreJob = workers::start(data->m_makeMore);
        } else { // start again from the full vertices
            Coords xy;
            std::vector<quint32> parts;
            data->lineVertices().decodeAll(xy, parts);
            addLevels(data->coarser, xy, parts, 0.0, size * kFirstTolerance, largest);
        }
    } else if (data->geometry == VectorLayer::Geometry::Line) {
        if (!lines) { // the header named no geometry; the first record did
            data->m_lines = storeOf(data->m_xy, data->partStart);
            if (data->m_xy.size() / 2 >= kLevelsFrom && size > 0)
                addLevels(data->coarser, data->m_xy, data->partStart, 0.0, size * kFirstTolerance, largest);
            data->m_xy = Coords();
        } else {
            data->m_lines.finish();
            if (data->m_lines.vertexCount() >= kLevelsFrom && size > 0) {
                Coords xy;
                std::vector<quint32> parts;
                data->m_lines.decodeAll(xy, parts);
                addLevels(data->coarser, xy, parts, 0.0, size * kFirstTolerance, largest);
            }
        }
    }
    result.damaged = false;
    result.data = std::move(data);
    return result;
}

} // namespace mapcontrol
