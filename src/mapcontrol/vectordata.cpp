#include "vectordata.h"
#include "gdalsupport.h"
#include "logging.h"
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

// The shape records of a .shp, found through the .shx index. OGR's own geometry reading makes
// an object per feature and, through the .prj, wakes up PROJ's database: several times
// slower than taking the coordinates straight from the mapped file.
class ShapeReader {
public:
    // Mapped, or with `copy` read into memory: a file cut short by another program while it is
    // being read then gives a short read, not a crash (worth it for a read long after opening).
    bool open(const QString &shpPath, bool copy = false)
    {
        const QString base = shpPath.left(shpPath.size() - 4);
        m_shp.setFileName(shpPath);
        m_shx.setFileName(base + QStringLiteral(".shx"));
        if (!m_shx.exists())
            m_shx.setFileName(base + QStringLiteral(".SHX"));
        if (!m_shp.open(QIODevice::ReadOnly) || !m_shx.open(QIODevice::ReadOnly))
            return false;
        if (copy) {
            m_shpCopy = m_shp.readAll();
            m_shxCopy = m_shx.readAll();
            m_shpSize = m_shpCopy.size();
            m_shxSize = m_shxCopy.size();
            m_shpData = reinterpret_cast<const uchar *>(m_shpCopy.constData());
            m_shxData = reinterpret_cast<const uchar *>(m_shxCopy.constData());
            return m_shpSize >= 100 && m_shxSize >= 100;
        }
        m_shpSize = m_shp.size();
        m_shxSize = m_shx.size();
        if (m_shpSize < 100 || m_shxSize < 100)
            return false;
        m_shpData = m_shp.map(0, m_shpSize);
        m_shxData = m_shx.map(0, m_shxSize);
        return m_shpData && m_shxData;
    }

    // The files as opened, not as the paths name them now.
    filecache::FileStamp shpStamp() const { return filecache::stampOf(m_shp); }
    filecache::FileStamp shxStamp() const { return filecache::stampOf(m_shx); }

    int fileShapeType() const { return int(qFromLittleEndian<qint32>(m_shpData + 32)); }
    // Whether the .shp or .shx is shorter than its header says (its length counts 16-bit words):
    // a file cut short while copying, or by a full disk.
    bool cutShort() const
    {
        return declaredLength(m_shpData) > m_shpSize || declaredLength(m_shxData) > m_shxSize;
    }
    qint64 fileSize() const { return m_shpSize; }
    // The larger side of the bounding box the header claims, NaN when it is damaged.
    double headerSize() const
    {
        const double x0 = qFromLittleEndian<double>(m_shpData + 36),
                     y0 = qFromLittleEndian<double>(m_shpData + 44);
        const double x1 = qFromLittleEndian<double>(m_shpData + 52),
                     y1 = qFromLittleEndian<double>(m_shpData + 60);
        const double size = std::max(x1 - x0, y1 - y0);
        return std::isfinite(size) ? size : std::numeric_limits<double>::quiet_NaN();
    }
    qint64 recordCount() const { return (m_shxSize - 100) / 8; }

    qint64 recordLength(qint64 index) const
    {
        qint64 length = 0;
        return record(index, length) ? length : 0;
    }

    // The content of record `index` (after its 8-byte header), or null when it lies outside.
    const uchar *record(qint64 index, qint64 &length) const
    {
        if (index < 0 || index >= recordCount())
            return nullptr;
        const uchar *entry = m_shxData + 100 + 8 * index;
        const qint64 offset = 2 * qint64(qFromBigEndian<quint32>(entry));
        length = 2 * qint64(qFromBigEndian<quint32>(entry + 4));
        if (offset < 100 || offset + 8 > m_shpSize)
            return nullptr;
        length = std::min(length, m_shpSize - offset - 8);
        return m_shpData + offset + 8;
    }

private:
    static qint64 declaredLength(const uchar *header)
    {
        return 2 * qint64(qFromBigEndian<quint32>(header + 24));
    }

    QFile m_shp, m_shx;
    QByteArray m_shpCopy, m_shxCopy;
    qint64 m_shpSize = 0, m_shxSize = 0;
    const uchar *m_shpData = nullptr;
    const uchar *m_shxData = nullptr;
};

bool knownShapeType(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 8:
    case 11:
    case 13:
    case 15:
    case 18:
    case 21:
    case 23:
    case 25:
    case 28:
    case 31:
        return true;
    default:
        return false;
    }
}

VectorLayer::Geometry geometryOfShapeType(int type)
{
    switch (type) {
    case 1:
    case 11:
    case 21:
    case 8:
    case 18:
    case 28:
        return VectorLayer::Geometry::Point;
    case 3:
    case 13:
    case 23:
        return VectorLayer::Geometry::Line;
    case 5:
    case 15:
    case 25:
        return VectorLayer::Geometry::Polygon;
    default:
        return VectorLayer::Geometry::None; // null shapes; multipatches are not drawn
    }
}

void simplifyPart(const double *xy, quint32 begin, quint32 end, double tolerance, Coords &out);

} // namespace

// Turns shape records into a layer's features, parts and vertices.
class VectorBuilder {
public:
    // Line layers get their chunks as they are read. With a `streamTolerance` the vertices
    // themselves are not kept: each part passes through a buffer, leaving its chunks and its
    // copy simplified with that tolerance.
    VectorBuilder(VectorData &d, bool lines, double streamTolerance)
        : m_d(d), m_lines(lines), m_tolerance(lines ? streamTolerance : 0.0)
    {
    }

    // Records of another kind than the file's are damage (0: the header names none).
    void setFileShapeType(int type) { m_fileType = type; }
    // Why the records read so far are damaged; empty while they are not.
    const QString &damage() const { return m_damage; }

    bool streaming() const { return m_tolerance > 0; }
    double tolerance() const { return m_tolerance; }
    quint32 vertexCount() const { return m_count; }
    VectorData::LineLevel takeLevel()
    {
        m_level.partStart.push_back(quint32(m_level.xy.size() / 2));
        return std::move(m_level);
    }

    // Takes over what `other` built (into `otherData`) from the records after this one's.
    void append(VectorBuilder &other, VectorData &otherData)
    {
        const quint32 parts = quint32(m_d.partStart.size()), vertices = m_count;
        for (VectorData::Feature f : otherData.features) {
            f.firstPart += parts;
            m_d.features.push_back(f);
        }
        for (const quint32 start : otherData.partStart)
            m_d.partStart.push_back(start + vertices);
        for (VectorData::Chunk c : otherData.chunks) {
            c.first += vertices;
            c.end += vertices;
            m_d.chunks.push_back(c);
        }
        m_count += other.m_count;
        const quint32 levelVertices = quint32(m_level.xy.size() / 2);
        m_level.xy.insert(m_level.xy.end(), other.m_level.xy.begin(), other.m_level.xy.end());
        for (const quint32 start : other.m_level.partStart)
            m_level.partStart.push_back(start + levelVertices);
    }

    // Appends one feature with the geometry of a shape record (null: a feature without one).
    void addRecord(const uchar *rec, qint64 length)
    {
        VectorData::Feature f;
        f.firstPart = quint32(m_d.partStart.size());
        f.minX = f.minY = std::numeric_limits<double>::infinity();
        f.maxX = f.maxY = -std::numeric_limits<double>::infinity();
        if (!rec)
            damaged(QStringLiteral("Datensatz außerhalb der Datei"));
        else if (length >= 4)
            addShape(rec, length, f);
        f.partCount = quint32(m_d.partStart.size()) - f.firstPart;
        if (f.partCount == 0)
            f.minX = f.minY = f.maxX = f.maxY = 0;
        m_d.features.push_back(f);
    }

private:
    static qint64 count(const uchar *p) { return qFromLittleEndian<qint32>(p); }

    void damaged(const QString &why)
    {
        if (m_damage.isEmpty())
            m_damage = why;
    }

    void addShape(const uchar *rec, qint64 length, VectorData::Feature &f)
    {
        const int type = int(count(rec));
        if (type != 0 && (!knownShapeType(type) ||
                          (m_fileType != 0 && geometryOfShapeType(type) != geometryOfShapeType(m_fileType))))
            damaged(
                QStringLiteral("Datensatz vom Typ %1 in einer Datei vom Typ %2").arg(type).arg(m_fileType));
        switch (geometryOfShapeType(type)) {
        case VectorLayer::Geometry::Point:
            if (type == 1 || type == 11 || type == 21) {
                if (length >= 20)
                    addPart(rec + 4, 1, f);
                else
                    damaged(QStringLiteral("Datensatz zu kurz"));
                return;
            }
            if (length >= 40) {
                const qint64 n = std::min(count(rec + 36), (length - 40) / 16);
                if (n < count(rec + 36))
                    damaged(QStringLiteral("Datensatz zu kurz"));
                for (qint64 i = 0; i < n; ++i)
                    addPart(rec + 40 + 16 * i, 1, f);
            } else {
                damaged(QStringLiteral("Datensatz zu kurz"));
            }
            return;
        case VectorLayer::Geometry::Line:
        case VectorLayer::Geometry::Polygon: {
            if (length < 44) {
                damaged(QStringLiteral("Datensatz zu kurz"));
                return;
            }
            const qint64 parts = count(rec + 36), points = count(rec + 40);
            if (parts <= 0 || points <= 0 || parts > (length - 44) / 4) {
                damaged(QStringLiteral("Datensatz mit unmöglicher Zahl von Teilen oder Punkten"));
                return;
            }
            const uchar *xy = rec + 44 + 4 * parts;
            const qint64 available = std::min(points, (length - 44 - 4 * parts) / 16);
            if (available < points)
                damaged(QStringLiteral("Datensatz zu kurz"));
            for (qint64 p = 0; p < parts; ++p) {
                const qint64 first = count(rec + 44 + 4 * p);
                const qint64 end = p + 1 < parts ? count(rec + 48 + 4 * p) : points;
                const qint64 last = std::min(end, available);
                if (first >= 0 && first < last)
                    addPart(xy + 16 * first, last - first, f);
            }
            return;
        }
        case VectorLayer::Geometry::None:
            return;
        }
    }

    // n little-endian x, y pairs as one part; a vertex that is not finite (a damaged record)
    // is skipped so that it cannot poison the extent.
    void addPart(const uchar *p, qint64 n, VectorData::Feature &f)
    {
        Coords &out = streaming() ? m_part : m_d.m_xy;
        const size_t before = streaming() ? 0 : out.size();
        out.resize(before + 2 * size_t(n));
        double *const start = out.data() + before;
        double *o = start;
        double minX = f.minX, minY = f.minY, maxX = f.maxX, maxY = f.maxY;
        for (qint64 i = 0; i < n; ++i, p += 16) {
            // The file's doubles need not be aligned.
            const double x = qFromLittleEndian<double>(p), y = qFromLittleEndian<double>(p + 8);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                damaged(QStringLiteral("Koordinaten, die keine Zahlen sind"));
                continue;
            }
            o[0] = x;
            o[1] = y;
            o += 2;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        const size_t added = size_t(o - start);
        out.resize(before + added);
        if (added == 0)
            return;
        const quint32 first = m_count, end = quint32(m_count + added / 2);
        m_count = end;
        m_d.partStart.push_back(first);
        f.minX = minX, f.minY = minY, f.maxX = maxX, f.maxY = maxY;
        // While the part is still in the cache.
        if (m_lines)
            appendChunks(start, first, end, m_d.chunks);
        if (streaming()) {
            m_level.partStart.push_back(quint32(m_level.xy.size() / 2));
            simplifyPart(start, 0, end - first, m_tolerance, m_level.xy);
        }
    }

    VectorData &m_d;
    bool m_lines;
    double m_tolerance;
    int m_fileType = 0;
    QString m_damage;
    quint32 m_count = 0;
    Coords m_part;
    VectorData::LineLevel m_level;
};

namespace {

// The sleeve method, one pass: from the last kept vertex (the anchor) each further vertex
// narrows the fan of directions in which a segment passes within `tolerance` of it; a vertex
// ends the segment while its own direction lies in the fan and no vertex before it lies farther
// from the anchor (so all of them project onto the segment, not past its end). Since only such
// vertices narrow the fan, it never becomes empty.
void simplifyPart(const double *xy, quint32 begin, quint32 end, double tolerance, Coords &out)
{
    if (begin >= end)
        return;
    const double tol2 = tolerance * tolerance;
    const auto take = [&](quint32 v) {
        out.push_back(xy[2 * v]);
        out.push_back(xy[2 * v + 1]);
    };
    const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    take(begin);
    if (end - begin < 2)
        return;
    double ax = xy[2 * begin], ay = xy[2 * begin + 1];
    bool open = true; // the fan still holds every direction
    double lx = 0, ly = 0, ux = 0, uy = 0, reach2 = 0;
    for (quint32 k = begin + 1; k < end;) {
        const double vx = xy[2 * k] - ax, vy = xy[2 * k + 1] - ay;
        const double r2 = vx * vx + vy * vy;
        if (!open && (cross(lx, ly, vx, vy) < 0 || cross(vx, vy, ux, uy) < 0 || r2 < reach2)) {
            take(k - 1);
            ax = xy[2 * (k - 1)], ay = xy[2 * (k - 1) + 1];
            open = true;
            reach2 = 0;
            continue;
        }
        if (r2 > tol2) {
            // v turned either way by the angle at which a segment passes `tolerance` from the
            // vertex (scaled by |v|, which the sign tests do not mind).
            const double c = std::sqrt(r2 - tol2);
            const double lowX = vx * c + vy * tolerance, lowY = vy * c - vx * tolerance;
            const double upX = vx * c - vy * tolerance, upY = vy * c + vx * tolerance;
            if (open || cross(lx, ly, lowX, lowY) > 0)
                lx = lowX, ly = lowY;
            if (open || cross(upX, upY, ux, uy) > 0)
                ux = upX, uy = upY;
            open = false;
        }
        reach2 = std::max(reach2, r2);
        ++k;
    }
    take(end - 1);
}

// Line layers with fewer vertices draw whole in well under a millisecond.
constexpr size_t kLevelsFrom = 50000;
// The first simplified copy strays at most this share of the layer's larger side.
constexpr double kFirstTolerance = 1.0 / 8192;

// A level is worth keeping when it drops at least a fifth of the vertices.
bool worthKeeping(size_t kept, size_t from)
{
    return kept * 5 <= from * 4;
}

// Adds to `levels` copies of the lines, each made from the one before with twice the
// tolerance until little is left; the first from `xy` (parts `parts`), which strays `error`
// from the full lines. Each level adds its tolerance to the error of the one it was made from,
// so with tolerances doubling the error stays under twice the last tolerance.
void addLevels(std::vector<VectorData::LineLevel> &levels, const Coords *xy,
               const std::vector<quint32> *parts, double error, double tolerance, double largest)
{
    levels.reserve(24); // `xy` below may point into it
    const size_t lineCount = parts->size() - 1;
    size_t count = xy->size() / 2;
    for (int i = 0; i < 24 && tolerance <= largest && !xy->empty(); ++i, tolerance *= 2) {
        VectorData::LineLevel next;
        simplifyLines(*xy, *parts, tolerance, next.xy, next.partStart);
        const size_t kept = next.xy.size() / 2;
        // A level that saves little is not kept; the next tolerance starts again from the
        // level before.
        if (!worthKeeping(kept, count))
            continue;
        error += tolerance;
        VectorData::LineLevel &l = levels.emplace_back(std::move(next));
        l.error = error;
        l.xy.shrink_to_fit();
        for (size_t p = 0; p + 1 < l.partStart.size(); ++p)
            appendChunks(l.xy.data() + 2 * size_t(l.partStart[p]), l.partStart[p], l.partStart[p + 1],
                         l.chunks);
        xy = &l.xy;
        parts = &l.partStart;
        count = kept;
        if (kept < 4 * lineCount + 1024)
            break;
    }
}

} // namespace

void appendChunks(const double *xy, quint32 first, quint32 end, std::vector<VectorData::Chunk> &chunks)
{
    const quint32 base = first;
    for (; first + 1 < end; first += VectorData::kChunk - 1) {
        VectorData::Chunk c;
        c.first = first;
        c.end = std::min(end, first + VectorData::kChunk);
        const double *v = xy + 2 * size_t(first - base);
        c.minX = c.maxX = v[0];
        c.minY = c.maxY = v[1];
        for (quint32 i = 1; i < c.end - first; ++i) {
            c.minX = std::min(c.minX, v[2 * i]);
            c.maxX = std::max(c.maxX, v[2 * i]);
            c.minY = std::min(c.minY, v[2 * i + 1]);
            c.maxY = std::max(c.maxY, v[2 * i + 1]);
        }
        chunks.push_back(c);
    }
}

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
        VectorBuilder builder(fresh, false, 0.0);
        fresh.m_xy.reserve(2 * size_t(partStart.back()));
        for (const qint64 index : m_records) {
            qint64 length = 0;
            const uchar *record = shapes.record(index, length);
            builder.addRecord(record, length);
        }
        fresh.partStart.push_back(builder.vertexCount());
        // The same parts as before, or the file has changed: then none at all.
        if (fresh.partStart == partStart && builder.damage().isEmpty())
            m_xy = std::move(fresh.m_xy);
        else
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

const std::vector<VectorData::LineLevel> &VectorData::furtherLevels() const
{
    if (!m_makeMore)
        return m_more;
    std::call_once(m_moreOnce, [this] {
        if (!m_moreJob || !m_moreJob->wait())
            m_makeMore();
    });
    return m_more;
}

void simplifyLines(const Coords &xy, const std::vector<quint32> &partStart, double tolerance, Coords &outXy,
                   std::vector<quint32> &outPartStart)
{
    outXy.clear();
    outPartStart.clear();
    outXy.reserve(xy.size() / 2);
    for (size_t p = 0; p + 1 < partStart.size(); ++p) {
        outPartStart.push_back(quint32(outXy.size() / 2));
        simplifyPart(xy.data(), partStart[p], partStart[p + 1], tolerance, outXy);
    }
    outPartStart.push_back(quint32(outXy.size() / 2));
}

void finishLines(VectorData &d, const Coords &xy)
{
    d.chunks.clear();
    for (size_t p = 0; p + 1 < d.partStart.size(); ++p)
        appendChunks(xy.data() + 2 * size_t(d.partStart[p]), d.partStart[p], d.partStart[p + 1], d.chunks);
    const double size = std::max(d.extent.width, d.extent.height);
    if (xy.size() / 2 >= kLevelsFrom && size > 0)
        addLevels(d.coarser, &xy, &d.partStart, 0.0, size * kFirstTolerance, size / 256.0);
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
    if (!builder.streaming())
        data->m_xy.reserve(size_t(shapes.fileSize() / 8)); // about two doubles per 16 bytes
    layer->ResetReading();
    for (const OGRFeatureUniquePtr &feature : *layer) {
        qint64 length = 0;
        const uchar *record = shapes.record(feature->GetFID(), length);
        if (builder.streaming())
            data->m_records.push_back(feature->GetFID()); // geometry below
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
    if (builder.streaming()) {
        data->m_deferred = true;
        data->m_shpPath = shpPath;
        data->m_shpStamp = shapes.shpStamp();
        data->m_shxStamp = shapes.shxStamp();
        VectorData::LineLevel first = builder.takeLevel();
        const double size = std::max(data->extent.width, data->extent.height);
        // Kept unless the header's box was far off: too small, and it saves little; too large,
        // and it strays too far to be of use.
        if (worthKeeping(first.xy.size() / 2, builder.vertexCount()) &&
            builder.tolerance() <= 4 * size * kFirstTolerance) {
            VectorData::LineLevel &l = data->coarser.emplace_back(std::move(first));
            l.error = builder.tolerance();
            for (size_t p = 0; p + 1 < l.partStart.size(); ++p)
                appendChunks(l.xy.data() + 2 * size_t(l.partStart[p]), l.partStart[p], l.partStart[p + 1],
                             l.chunks);
            // The coarser ones are made on a thread of their own while the caller goes on
            // (opening further layers, drawing the ones below); a draw that needs them waits.
            const VectorData::LineLevel *from = &l;
            const double tolerance = builder.tolerance();
            VectorData *const target = data.get();
            data->m_makeMore = [from, tolerance, largest, target] {
                std::vector<VectorData::LineLevel> more;
                try {
                    addLevels(more, &from->xy, &from->partStart, from->error, 2 * tolerance, largest);
                } catch (const std::bad_alloc &) {
                    more.clear(); // drawn from the finer copy then
                }
                target->m_more = std::move(more);
            };
            data->m_moreJob = workers::start(data->m_makeMore);
        } else { // start again from the full vertices
            addLevels(data->coarser, &data->vertices(), &data->partStart, 0.0, size * kFirstTolerance,
                      largest);
        }
    } else if (data->geometry == VectorLayer::Geometry::Line) {
        if (!lines) { // the header named no geometry; the first record did
            for (size_t p = 0; p + 1 < data->partStart.size(); ++p)
                appendChunks(data->m_xy.data() + 2 * size_t(data->partStart[p]), data->partStart[p],
                             data->partStart[p + 1], data->chunks);
        }
        const double size = std::max(data->extent.width, data->extent.height);
        if (data->m_xy.size() / 2 >= kLevelsFrom && size > 0)
            addLevels(data->coarser, &data->m_xy, &data->partStart, 0.0, size * kFirstTolerance, largest);
    }
    result.damaged = false;
    result.data = std::move(data);
    return result;
}

} // namespace mapcontrol
