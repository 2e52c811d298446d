#pragma once

#include "filecache.h"
#include "vectordata.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

// Reading a shapefile's geometry straight from its .shp and .shx: the records and the
// features, parts and vertices they make.
namespace mapcontrol {

// Whether `type` is a shape type of the format (null, point, line, polygon, multipoint, their
// Z and M forms, multipatch).
bool knownShapeType(int type);
// What a shape type draws as.
VectorLayer::Geometry geometryOfShapeType(int type);

// The shape records of a .shp, found through the .shx index. OGR's own geometry reading makes
// an object per feature and, through the .prj, wakes up PROJ's database: several times
// slower than taking the coordinates straight from the mapped file.
class ShapeReader {
public:
    // Mapped, or with `copy` read into memory: a file cut short by another program while it is
    // being read then gives a short read, not a crash (worth it for a read long after opening).
    bool open(const QString &shpPath, bool copy = false);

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
    const uchar *record(qint64 index, qint64 &length) const;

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

// Turns shape records into a layer's features, parts and vertices.
class VectorBuilder {
public:
    // Line layers keep their vertices compact as they are read (each part passing through a
    // buffer); with a `streamTolerance` each also leaves its copy simplified with that tolerance.
    VectorBuilder(VectorData &d, bool lines, double streamTolerance)
        : m_d(d), m_lines(lines), m_tolerance(lines ? streamTolerance : 0.0)
    {
    }

    // Records of another kind than the file's are damage (0: the header names none).
    void setFileShapeType(int type) { m_fileType = type; }
    // Why the records read so far are damaged; empty while they are not.
    const QString &damage() const { return m_damage; }

    bool streaming() const { return m_tolerance > 0; }
    // Whether the lines read so far are all kept (compact enough).
    bool keepsLines() const { return m_keepLines; }
    double tolerance() const { return m_tolerance; }
    quint32 vertexCount() const { return m_count; }
    // The lines simplified with the stream tolerance, as doubles.
    struct Simplified {
        Coords xy;
        std::vector<quint32> partStart;
    };
    Simplified takeLevel()
    {
        m_level.partStart.push_back(quint32(m_level.xy.size() / 2));
        return std::move(m_level);
    }

    // Takes over what `other` built (into `otherData`) from the records after this one's.
    void append(VectorBuilder &other, VectorData &otherData);

    // Appends one feature with the geometry of a shape record (null: a feature without one).
    void addRecord(const uchar *rec, qint64 length);

private:
    static qint64 count(const uchar *p) { return qFromLittleEndian<qint32>(p); }

    void damaged(const QString &why);

    void addShape(const uchar *rec, qint64 length, VectorData::Feature &f);

    // n little-endian x, y pairs as one part; a vertex that is not finite (a damaged record)
    // is skipped so that it cannot poison the extent.
    void addPart(const uchar *p, qint64 n, VectorData::Feature &f);

    VectorData &m_d;
    bool m_lines;
    double m_tolerance;
    int m_fileType = 0;
    QString m_damage;
    quint32 m_count = 0;
    Coords m_part;
    Simplified m_level;
    bool m_keepLines = true;
    static constexpr size_t kProbeVertices = 65536;
};

} // namespace mapcontrol
