/*
 * Reads shapefile geometry straight from the .shp bytes that the .shx index locates, and turns
 * each record into a feature of a VectorData. ShapeReader::open maps or copies both files, and
 * record() finds a record's content through its 8-byte .shx entry. VectorBuilder::addRecord hands
 * that content to addShape, which reads the shape type and point counts, and addPart copies the
 * finite vertices, widens the feature's extent and records where each part starts. Line parts also
 * feed the compact line store and, when streaming, a simplified level. Damage is noted but reading
 * goes on, and only the first reason is kept.
 */
#include "shaperecords.h"
#include "linelevels.h"

#include <cmath>
#include <limits>

namespace mapcontrol {

bool ShapeReader::open(const QString &shpPath, bool copy)
{
    // Drops the last four characters, taken as the extension: "a/roads.shp" gives "a/roads".
    const QString base = shpPath.left(shpPath.size() - 4);
    m_shp.setFileName(shpPath);
    m_shx.setFileName(base + QStringLiteral(".shx"));
    if (!m_shx.exists())
        m_shx.setFileName(base + QStringLiteral(".SHX"));
    if (!m_shp.open(QIODevice::ReadOnly) || !m_shx.open(QIODevice::ReadOnly))
        return false;
    // With a copy, the sizes are those of the bytes actually read, so a file shortened meanwhile
    // only yields smaller sizes.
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
    // Both files must hold the 100-byte header that fileShapeType, cutShort and headerSize read
    // without checking.
    if (m_shpSize < 100 || m_shxSize < 100)
        return false;
    m_shpData = m_shp.map(0, m_shpSize);
    m_shxData = m_shx.map(0, m_shxSize);
    return m_shpData && m_shxData;
}

const uchar *ShapeReader::record(qint64 index, qint64 &length) const
{
    if (index < 0 || index >= recordCount())
        return nullptr;
    // .shx entries follow its 100-byte header, 8 bytes each, holding an offset and a content
    // length as big-endian counts of 16-bit words. An entry of 50 and 10 puts the record header at
    // byte 100 and 20 content bytes at byte 108.
    const uchar *entry = m_shxData + 100 + 8 * index;
    const qint64 offset = 2 * qint64(qFromBigEndian<quint32>(entry));
    length = 2 * qint64(qFromBigEndian<quint32>(entry + 4));
    // Rejects an offset inside the file header, or one whose 8-byte record header would not fit in
    // the .shp.
    if (offset < 100 || offset + 8 > m_shpSize)
        return nullptr;
    // Clamps the length so that reads never pass the end of the .shp, which can leave it at 0.
    length = std::min(length, m_shpSize - offset - 8);
    return m_shpData + offset + 8;
}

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

void VectorBuilder::append(VectorBuilder &other, VectorData &otherData)
{
    // Shifts the other builder's indices past this one's. With 3 parts and 120 vertices here, its
    // firstPart 0 becomes 3 and its part start 10 becomes 130.
    const quint32 parts = quint32(m_d.partStart.size()), vertices = m_count;
    for (VectorData::Feature f : otherData.features) {
        f.firstPart += parts;
        m_d.features.push_back(f);
    }
    for (const quint32 start : otherData.partStart)
        m_d.partStart.push_back(start + vertices);
    // Lines stay kept only if both builders kept them; otherwise the store is dropped rather than
    // left holding part of the layer.
    m_keepLines = m_keepLines && other.m_keepLines;
    if (m_keepLines)
        m_d.m_lines.append(otherData.m_lines);
    else
        m_d.m_lines = LineStore();
    m_count += other.m_count;
    // The level's vertex count is taken before inserting, because it is the offset for the other
    // builder's level part starts.
    const quint32 levelVertices = quint32(m_level.xy.size() / 2);
    m_level.xy.insert(m_level.xy.end(), other.m_level.xy.begin(), other.m_level.xy.end());
    for (const quint32 start : other.m_level.partStart)
        m_level.partStart.push_back(start + levelVertices);
}

void VectorBuilder::addRecord(const uchar *rec, qint64 length)
{
    VectorData::Feature f;
    f.firstPart = quint32(m_d.partStart.size());
    // The extent starts inverted so that the first vertex sets it.
    f.minX = f.minY = std::numeric_limits<double>::infinity();
    f.maxX = f.maxY = -std::numeric_limits<double>::infinity();
    if (!rec)
        damaged(QStringLiteral("Datensatz außerhalb der Datei"));
    else if (length >= 4)
        addShape(rec, length, f);
    f.partCount = quint32(m_d.partStart.size()) - f.firstPart;
    // A feature without parts (null, damaged or null-shape record) gets a zero extent instead of
    // infinities.
    if (f.partCount == 0)
        f.minX = f.minY = f.maxX = f.maxY = 0;
    m_d.features.push_back(f);
}

void VectorBuilder::damaged(const QString &why)
{
    if (m_damage.isEmpty())
        m_damage = why;
}

void VectorBuilder::addShape(const uchar *rec, qint64 length, VectorData::Feature &f)
{
    const int type = int(count(rec));
    // A null shape (type 0) is never damage; any other type must be known and draw like the file's
    // type.
    if (type != 0 && (!knownShapeType(type) ||
                      (m_fileType != 0 && geometryOfShapeType(type) != geometryOfShapeType(m_fileType))))
        damaged(QStringLiteral("Datensatz vom Typ %1 in einer Datei vom Typ %2").arg(type).arg(m_fileType));
    switch (geometryOfShapeType(type)) {
    case VectorLayer::Geometry::Point:
        // Type, x and y take 20 bytes.
        if (type == 1 || type == 11 || type == 21) {
            if (length >= 20)
                addPart(rec + 4, 1, f);
            else
                damaged(QStringLiteral("Datensatz zu kurz"));
            return;
        }
        if (length >= 40) {
            // Multipoints hold their count at 36 and 16-byte points from 40. A length of 72 with a
            // count of 5 reads (72-40)/16 = 2 points and notes damage.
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
        // Part indices start at 44, so their count is bounded by what the length can hold.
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
            // Each part runs from its index to the next part's, the last one to the point count,
            // clamped to the points present. Indices 0 and 6 with 10 points give parts 0..6 and
            // 6..10.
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

void VectorBuilder::addPart(const uchar *p, qint64 n, VectorData::Feature &f)
{
    // Line parts pass through m_part, which each part overwrites from 0; other geometry appends to
    // m_d.m_xy.
    Coords &out = m_lines ? m_part : m_d.m_xy;
    const size_t before = m_lines ? 0 : out.size();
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
    // Shrinks to the vertices actually written, since non-finite ones are skipped.
    out.resize(before + added);
    // A part with no finite vertex adds no part start and leaves the extent unchanged.
    if (added == 0)
        return;
    const quint32 first = m_count, end = quint32(m_count + added / 2);
    m_count = end;
    m_d.partStart.push_back(first);
    f.minX = minX, f.minY = minY, f.maxX = maxX, f.maxY = maxY;
    // While the part is still in the cache.
    if (m_lines && m_keepLines) {
        m_d.m_lines.addPart(start, end - first);
        // Streamed lines that do not keep compact are read again when needed, not kept as doubles.
        if (streaming() && m_d.m_lines.vertexCount() >= kProbeVertices &&
            m_d.m_lines.compactShare() < kKeepCompactFrom) {
            m_keepLines = false;
            m_d.m_lines = LineStore();
        }
    }
    if (streaming()) {
        // Each simplified part records its start in the level; takeLevel closes the list with a
        // final start.
        m_level.partStart.push_back(quint32(m_level.xy.size() / 2));
        simplifyPart(start, 0, end - first, m_tolerance, m_level.xy);
    }
}

} // namespace mapcontrol
