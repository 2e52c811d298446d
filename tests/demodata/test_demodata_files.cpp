// Checks the generated demo data set with GDAL and OGR themselves.

#include "demodatachecks.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <ogrsf_frmts.h>

#include <cstring>

using namespace demodatatest;

namespace {

// Reads the four bytes at off as a big-endian signed integer, so off must leave four bytes in b;
// bytes 00 00 27 0A give 9994.
int32_t be32(const QByteArray &b, int off)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + off);
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
// Same as be32 with the byte order reversed, least significant byte first.
int32_t le32(const QByteArray &b, int off)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + off);
    return int32_t(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
// Copies eight bytes into a double in the host's byte order; memcpy avoids an unaligned read.
double led(const QByteArray &b, int off)
{
    double v;
    std::memcpy(&v, b.constData() + off, 8);
    return v;
}

} // namespace

// The shapefiles, their working copies, the extent template, the scenario faces, the
// economics tables and the local areas.
class TestDemodataFiles : public DemodataChecks {
    Q_OBJECT

    // Opens a layer and checks its geometry type and fields; returns its feature count.
    int checkLayer(const QString &file, OGRwkbGeometryType type, const QStringList &fields)
    {
        auto ds = open(file, GDAL_OF_VECTOR);
        if (!ds) {
            // QVERIFY returns void and cannot sit in a function returning int; qFail records the
            // failure and -1 makes the caller's count check fail too.
            QTest::qFail(qPrintable("cannot open " + file), __FILE__, __LINE__);
            return -1;
        }
        OGRLayer *l = ds->GetLayer(0);
        // Only layer 0 is looked at; wkbFlatten drops Z and M, so a 2.5D line still counts as
        // wkbLineString.
        if (!l || wkbFlatten(l->GetGeomType()) != type) {
            QTest::qFail(qPrintable("wrong geometry in " + file), __FILE__, __LINE__);
            return -1;
        }
        for (const QString &f : fields)
            if (l->GetLayerDefn()->GetFieldIndex(f.toUtf8().constData()) < 0) {
                QTest::qFail(qPrintable("field " + f + " missing in " + file), __FILE__, __LINE__);
                return -1;
            }
        return int(l->GetFeatureCount());
    }

private slots:
    void initTestCase() { findData(); }

    void shapes()
    {
        QVERIFY(checkLayer(path("shapes/gre.shp"), wkbLineString, {"NAME"}) == 1);
        QVERIFY(checkLayer(path("shapes/wdmbnd.shp"), wkbLineString, {"NAME"}) == 1);
        QVERIFY(checkLayer(path("shapes/wld.shp"), wkbPolygon, {"KLASSE"}) > 10);
        QVERIFY(checkLayer(path("shapes/sfl.shp"), wkbPolygon, {"KLASSE"}) > 10);
        QCOMPARE(checkLayer(path("shapes/ort1.shp"), wkbPoint, {"GEMEINDE"}), 29);
        for (const char *base : {"gre", "wdmbnd", "wld", "sfl", "ort1"}) {
            QVERIFY(QFile::exists(path(QString("shapes/") + base + ".prj")));
            QCOMPARE(readAll(path(QString("shapes/") + base + ".cpg")), QByteArray("1252"));
            // A fixed date in the dBASE header keeps the files the same from build to build.
            const QByteArray dbf = readAll(path(QString("shapes/") + base + ".dbf"));
            QCOMPARE(int(uint8_t(dbf[1])), 95);
        }
        // The study area lies inside the wider region.
        auto gre = open(path("shapes/gre.shp"), GDAL_OF_VECTOR),
             wdm = open(path("shapes/wdmbnd.shp"), GDAL_OF_VECTOR);
        OGREnvelope eg, ew;
        QCOMPARE(gre->GetLayer(0)->GetExtent(&eg), OGRERR_NONE);
        QCOMPARE(wdm->GetLayer(0)->GetExtent(&ew), OGRERR_NONE);
        // The comparisons are strict: the wider region's box must stick out on all four sides, so
        // a shared edge fails.
        QVERIFY(ew.MinX < eg.MinX && ew.MinY < eg.MinY && ew.MaxX > eg.MaxX && ew.MaxY > eg.MaxY);
        QVERIFY(eg.MaxX - eg.MinX > 20000 && eg.MaxY - eg.MinY > 25000);
    }

    void copiedShapes()
    {
        // The program copies these under their shapefile names; they must open there.
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const char *copies[][2] = {{"adf.xdh", "ort2.shp"}, {"dhp.krt", "ort2.shx"}, {"fgj.iza", "ort2.dbf"},
                                   {"okn.hjk", "str.shp"},  {"zza.gdh", "str.shx"},  {"trv.zgh", "str.dbf"},
                                   {"gra.iqw", "gew.shp"},  {"hgs.svr", "gew.shx"},  {"hut.jai", "gew.dbf"}};
        // The temporary folder starts empty, so QFile::copy, which does not overwrite, fails only
        // on a missing source.
        for (auto &c : copies)
            QVERIFY(QFile::copy(path(QString("shapes/") + c[0]), tmp.filePath(c[1])));
        const int places = checkLayer(tmp.filePath("ort2.shp"), wkbPoint, {"STADT_Name"});
        QVERIFY(places >= 120 && places <= 180);
        QVERIFY(checkLayer(tmp.filePath("str.shp"), wkbLineString, {"NAME"}) > 5);
        QVERIFY(checkLayer(tmp.filePath("gew.shp"), wkbLineString, {"NAME"}) > 5);
        // Names with umlauts come through code page 1252.
        auto ds = open(tmp.filePath("ort2.shp"), GDAL_OF_VECTOR);
        bool umlaut = false;
        for (auto &f : *ds->GetLayer(0)) {
            // fromUtf8 turns bytes that are not valid UTF-8 into the replacement character, which
            // the next check catches.
            QString n = QString::fromUtf8(f->GetFieldAsString("STADT_Name"));
            QVERIFY(!n.contains(QChar::ReplacementCharacter));
            umlaut = umlaut || n.contains(QRegularExpression("[äöüß]"));
        }
        QVERIFY(umlaut);
    }

    void extentTemplate()
    {
        const QByteArray shp = readAll(path("shapes/mapextnt.shp"));
        // 236 bytes are the 100-byte header, an 8-byte record header and 128 bytes of content; the
        // lengths at offsets 24 and 104 count 16-bit words, so they read 118 and 64.
        QCOMPARE(shp.size(), 236);
        // 9994 is the shapefile file code; the code and the lengths are big-endian, while version
        // and shape type are little-endian.
        QCOMPARE(be32(shp, 0), 9994);
        QCOMPARE(be32(shp, 24), 118);
        QCOMPARE(le32(shp, 28), 1000);
        // Shape type 3 is a polyline, in the file header and again in the record at offset 108.
        QCOMPARE(le32(shp, 32), 3);
        QCOMPARE(be32(shp, 100), 1);
        QCOMPARE(be32(shp, 104), 64);
        QCOMPARE(le32(shp, 108), 3);
        // One part of five points starting at point 0; the five 16-byte points fill offsets 156 to
        // 235.
        QCOMPARE(le32(shp, 144), 1);
        QCOMPARE(le32(shp, 148), 5);
        QCOMPARE(le32(shp, 152), 0);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(led(shp, 36 + 8 * k), led(shp, 112 + 8 * k));
        // The header box is the extent of the wider region.
        auto wdm = open(path("shapes/wdmbnd.shp"), GDAL_OF_VECTOR);
        OGREnvelope ew;
        QCOMPARE(wdm->GetLayer(0)->GetExtent(&ew), OGRERR_NONE);
        // QCOMPARE on doubles is a fuzzy compare, so the box must match the OGR extent to within
        // rounding.
        QCOMPARE(led(shp, 36), ew.MinX);
        QCOMPARE(led(shp, 44), ew.MinY);
        QCOMPARE(led(shp, 52), ew.MaxX);
        QCOMPARE(led(shp, 60), ew.MaxY);
        const QByteArray shx = readAll(path("shapes/mapextnt.shx"));
        // The index is the 100-byte header plus one 8-byte entry; an offset of 50 words points at
        // byte 100, where the record starts.
        QCOMPARE(shx.size(), 108);
        QCOMPARE(be32(shx, 100), 50);
        QCOMPARE(be32(shx, 104), 64);
        auto ds = open(path("shapes/mapextnt.shp"), GDAL_OF_VECTOR);
        QVERIFY(ds);
        OGRLayer *l = ds->GetLayer(0);
        QCOMPARE(l->GetFeatureCount(), GIntBig(1));
        OGRFeatureUniquePtr f(l->GetNextFeature());
        QVERIFY(f && f->GetGeometryRef());
        QCOMPARE(wkbFlatten(f->GetGeometryRef()->getGeometryType()), wkbLineString);
        QCOMPARE(f->GetGeometryRef()->toLineString()->getNumPoints(), 5);
    }

    void faces()
    {
        // colorCount is above zero only for palette images, so each face must load as an indexed
        // bitmap.
        for (const char *n : {"SzenGUI1.BMP", "SzenGUI2.BMP", "SzenGUIp.BMP", "SzenGUIpx.BMP", "SzenGUIf.BMP",
                              "SzenGUIfx.BMP", "SzenGUIt.BMP", "SzenGUItx.BMP"}) {
            QImage img(path(QString("SzenGui/") + n));
            QVERIFY2(!img.isNull(), n);
            QCOMPARE(img.size(), QSize(1024, 744));
            QVERIFY(img.colorCount() > 0 && img.colorCount() <= 256);
        }
        // Active and inactive faces differ in the title bar only.
        QImage a(path("SzenGui/SzenGUIt.BMP")), i(path("SzenGui/SzenGUItx.BMP"));
        QVERIFY(a.pixelColor(300, 5) != i.pixelColor(300, 5));
        // Both are converted to RGB32 first, so rows 40 to 69 are compared by colour and not by
        // palette index.
        QCOMPARE(a.convertToFormat(QImage::Format_RGB32).copy(0, 40, 1024, 30),
                 i.convertToFormat(QImage::Format_RGB32).copy(0, 40, 1024, 30));
    }

    void economics()
    {
        for (const char *n : {"gamsAusg", "gamsPerg", "gamsFerg", "gamsTerg"}) {
            const QByteArray rtf = readAll(path(QString("gams/") + n + ".rtf"));
            // The file must declare ANSI with code page 1252 right at its start.
            QVERIFY2(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"), n);
            QVERIFY(rtf.contains("\\trowd") && rtf.contains("\\cellx") && rtf.contains("\\clbrdr"));
            QCOMPARE(rtf.count('{'), rtf.count('}'));
            // Every byte must be 7-bit, so any other character has to be written as an RTF escape.
            for (char c : rtf)
                QVERIFY(uint8_t(c) < 0x80);
        }
    }

    void localAreas()
    {
        // SkipEmptyParts drops the piece after a final newline; a CR before it would stay in the
        // name.
        const QStringList list =
            QString::fromUtf8(readAll(path("nahbereiche.txt"))).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(list.size(), 29);
        auto ds = open(path("shapes/ort1.shp"), GDAL_OF_VECTOR);
        QStringList names;
        for (auto &f : *ds->GetLayer(0))
            names << QString::fromUtf8(f->GetFieldAsString("GEMEINDE"));
        names.sort();
        QStringList sorted = list;
        sorted.sort();
        // Sorting both sides compares the names as a collection, whatever order the file has.
        QCOMPARE(sorted, names);
        QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), 29);
        // Folds case and umlauts, and ß to ss, so 'Ärz' becomes 'arz' and must come before 'au'.
        auto fold = [](QString s) {
            return s.toLower().replace("ä", "a").replace("ö", "o").replace("ü", "u").replace("ß", "ss");
        };
        // Strict less-than also fails two names that fold to the same string.
        for (int k = 1; k < list.size(); ++k)
            QVERIFY2(fold(list[k - 1]) < fold(list[k]), qPrintable(list[k]));
    }
};

QTEST_GUILESS_MAIN(TestDemodataFiles)
#include "test_demodata_files.moc"
