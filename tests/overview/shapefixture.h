/*
 * Produces the bytes of a one-record shapefile triple whose single shape outlines the kXmin..kYmax
 * box, and writes them into a folder. The put helpers store values at fixed byte offsets in a
 * zero-filled buffer, and the matching readers let tests inspect such bytes. templateShx reuses
 * the first 100 bytes of templateShp and adjusts them, so the two always agree on header types and
 * box. writeWorkFiles may swap in a different mapextnt.shp, but it always writes the standard x
 * triple.
 */
#pragma once

// A small extent template triple written by hand: one PolyLine record of one part with five
// points, as the working folder holds it after start-up.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstring>

namespace fixture {

inline void putBe32(QByteArray &b, int at, qint32 v) { qToBigEndian(v, b.data() + at); }
inline void putLe32(QByteArray &b, int at, qint32 v) { qToLittleEndian(v, b.data() + at); }
inline void putLeDouble(QByteArray &b, int at, double v) { qToLittleEndian(v, b.data() + at); }
inline qint32 le32(const QByteArray &b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }
inline qint32 be32(const QByteArray &b, int at) { return qFromBigEndian<qint32>(b.constData() + at); }
inline double leDouble(const QByteArray &b, int at) { return qFromLittleEndian<double>(b.constData() + at); }

// Box of the template in map units.
constexpr double kXmin = 3500000.0, kYmin = 5900000.0, kXmax = 3530000.0, kYmax = 5940000.0;

// Both shape types can be overridden to build a template whose record or header type differs from
// the default.
inline QByteArray templateShp(qint32 recordType = 3, qint32 headerType = 3)
{
    // Worked size: a 100-byte header, an 8-byte record header and 128 bytes of content make 236
    // bytes. The length field at offset 24 is 236 / 2 = 118, and the content length at offset 104
    // is 128 / 2 = 64, both counted in 16-bit words.
    QByteArray b(236, '\0');
    putBe32(b, 0, 9994);
    putBe32(b, 24, 118);
    putLe32(b, 28, 1000);
    putLe32(b, 32, headerType);
    putLeDouble(b, 36, kXmin);
    putLeDouble(b, 44, kYmin);
    putLeDouble(b, 52, kXmax);
    putLeDouble(b, 60, kYmax);
    putBe32(b, 100, 1);
    putBe32(b, 104, 64);
    putLe32(b, 108, recordType);
    putLeDouble(b, 112, kXmin);
    putLeDouble(b, 120, kYmin);
    putLeDouble(b, 128, kXmax);
    putLeDouble(b, 136, kYmax);
    putLe32(b, 144, 1);
    putLe32(b, 148, 5);
    putLe32(b, 152, 0);
    // Five points walk the box corners and return to the first one, closing the outline. 156 + 10
    // × 8 = 236, so they fill the buffer exactly.
    const double pts[10] = {kXmin, kYmax, kXmin, kYmin, kXmax, kYmin, kXmax, kYmax, kXmin, kYmax};
    for (int i = 0; i < 10; ++i)
        putLeDouble(b, 156 + 8 * i, pts[i]);
    return b;
}

inline QByteArray templateShx()
{
    QByteArray b = templateShp().left(100);
    // The index is 100 + 8 = 108 bytes long, which is 54 words. Its one entry gives the record's
    // offset as 50 words (byte 100 of the .shp) and a length of 64, matching the .shp record.
    putBe32(b, 24, 54);
    b.append(QByteArray(8, '\0'));
    putBe32(b, 100, 50);
    putBe32(b, 104, 64);
    return b;
}

// dBASE III table with one numeric field "ID" and one record.
inline QByteArray templateDbf()
{
    // A 32-byte header, one 32-byte field descriptor and a terminator byte make 65, the header
    // size stored at offset 8. The record length of 1 + 4 = 5 is one deletion-flag byte plus the
    // field width of 4.
    QByteArray b(32 + 32 + 1, '\0');
    b[0] = 0x03;
    b[1] = 100;
    b[2] = 1;
    b[3] = 1;
    qToLittleEndian<qint32>(1, b.data() + 4);
    qToLittleEndian<qint16>(qint16(b.size()), b.data() + 8);
    qToLittleEndian<qint16>(1 + 4, b.data() + 10);
    std::memcpy(b.data() + 32, "ID", 2);
    b[32 + 11] = 'N';
    b[32 + 16] = 4;
    b[64] = 0x0D;
    // The record is a blank deletion flag followed by the value right-aligned in its 4 characters.
    b.append(" ");
    b.append("   1");
    b.append(char(0x1A));
    return b;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncates an existing file, and succeeds only if every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The working folder's extent files as start-up leaves them.
inline bool writeWorkFiles(const QString &dir, const QByteArray &templ = templateShp())
{
    const QDir d(dir);
    // templ replaces only mapextnt.shp, so a test can plant a changed extent file next to an
    // unchanged x triple.
    return writeFile(d.filePath("mapextnt.shp"), templ) && writeFile(d.filePath("x.shp"), templateShp())
        && writeFile(d.filePath("x.shx"), templateShx()) && writeFile(d.filePath("x.dbf"), templateDbf());
}

} // namespace fixture
