/*
 * Checks the extent writer, which takes the shapefile template mapextnt.shp in a working folder
 * and a map rectangle and produces x.shp. The result is a 236-byte file: its first 108 bytes and
 * its record box come from the template, and its single record holds the rectangle's outline as
 * five points. Each test fills a temporary folder through the shape fixture and calls
 * writeExtentShapefile or buildExtentShp, which works on bytes alone. The result is then compared
 * byte for byte, read back through OGR, or checked to leave the folder as it was after a failure.
 * GDAL's drivers are registered once in initTestCase, before readByOgr opens a file.
 */
#include "common/unprivileged.h"
#include "extentwriter.h"
#include "overview/shapefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cerrno>
#include <unistd.h>

using mapcontrol::MapRect;
using namespace fixture;

namespace {

// Arguments follow MapRect's order: left, top, width, height. The bottom edge lies at top minus
// height, as the expected points in layout show.
MapRect rect(double left, double top, double width, double height)
{
    return MapRect{left, top, width, height};
}

// A folder's listing together with each entry's bytes. The defaulted == compares names and
// contents in order, so any added, removed or changed entry, hidden ones included, makes two
// snapshots differ.
struct Snapshot {
    QStringList names;
    QList<QByteArray> contents;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const QString &dir)
{
    Snapshot s;
    const QDir d(dir);
    // Sorted by name so two snapshots line up entry for entry. A folder that does not exist lists
    // nothing, so the nofolder row compares two empty snapshots and would catch the folder being
    // created.
    s.names = d.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &n : s.names)
        s.contents << readFile(d.filePath(n));
    return s;
}

} // namespace

class TestExtentWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GDALAllRegister(); }

    void layout_data();
    void layout();
    void wholeFileForExample();
    void readByOgr();
    void replacesRepeatedly();
    void createsMissingTarget();
    void failureKeepsOldFiles_data();
    void failureKeepsOldFiles();
};

void TestExtentWriter::layout_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<MapRect>("ext");

    // Each row gives the template to place as mapextnt.shp and the extent to write. Whatever the
    // template's length, the output is 236 bytes: 156 bytes of file header, record header and part
    // data, plus ten 8-byte doubles.
    QTest::newRow("example") << templateShp() << rect(100, 900, 50, 40);
    QTest::newRow("record type 5") << templateShp(5, 5) << rect(100, 900, 50, 40);
    QByteArray longer = templateShp();
    longer.append(QByteArray(300, '\x7f'));
    QTest::newRow("bytes past 143") << longer << rect(3510000.5, 5930000.25, 12345.6, 8000);
    QTest::newRow("zero width") << templateShp() << rect(100, 900, 0, 40);
    QTest::newRow("zero height") << templateShp() << rect(100, 900, 50, 0);
    // 144 bytes is the shortest template buildExtentShp accepts; wholeFileForExample shows that
    // 143 bytes give an empty result. The tiny width next to a huge height checks that the doubles
    // are written exactly as given.
    QTest::newRow("exactly 144 bytes") << templateShp().left(144) << rect(-5, -7, 1e-3, 1e9);
}

void TestExtentWriter::layout()
{
    QFETCH(QByteArray, templ);
    QFETCH(MapRect, ext);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeWorkFiles(dir.path(), templ));
    int code = -1;
    // code starts at -1, so the comparison below proves that the writer set it to 0 on success.
    QVERIFY(extentwriter::writeExtentShapefile(dir.path(), ext, &code));
    QCOMPARE(code, 0);

    const QByteArray out = readFile(dir.filePath("x.shp"));
    QCOMPARE(out.size(), 236);
    QCOMPARE(out.left(108), templ.left(108));       // headers, lengths and the file's box
    QCOMPARE(le32(out, 108), 3);                    // record type written, whatever the template had
    QCOMPARE(le32(out, 32), le32(templ, 32));       // the file's shape type copied
    QCOMPARE(out.mid(112, 32), templ.mid(112, 32)); // record box copied, not recomputed
    // The record's content is laid out as a shapefile polyline: one part with five points, the
    // part starting at point 0.
    QCOMPARE(le32(out, 144), 1);
    QCOMPARE(le32(out, 148), 5);
    QCOMPARE(le32(out, 152), 0);
    // y grows upwards, so bottom is top minus height. For the example row l=100, t=900, r=150 and
    // b=860, giving the closed ring top-left, bottom-left, bottom-right, top-right, top-left.
    const double l = ext.left, t = ext.top, r = ext.left + ext.width, b = ext.top - ext.height;
    const double expected[10] = {l, t, l, b, r, b, r, t, l, t};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(leDouble(out, 156 + 8 * i), expected[i]);
}

void TestExtentWriter::wholeFileForExample()
{
    // Byte for byte: the points (100, 900), (100, 860), (150, 860), (150, 900), (100, 900).
    QByteArray expected = templateShp();
    // Patching only the template's point area, offsets 156 to 235, yields the whole expected file:
    // nothing but the points may differ from the template.
    const double pts[10] = {100, 900, 100, 860, 150, 860, 150, 900, 100, 900};
    for (int i = 0; i < 10; ++i)
        putLeDouble(expected, 156 + 8 * i, pts[i]);
    QCOMPARE(extentwriter::buildExtentShp(templateShp(), rect(100, 900, 50, 40)), expected);
    // A template one byte short of 144 gives an empty array rather than a partial file.
    QVERIFY(extentwriter::buildExtentShp(templateShp().left(143), rect(100, 900, 50, 40)).isEmpty());
}

void TestExtentWriter::readByOgr()
{
    QTemporaryDir dir;
    QVERIFY(writeWorkFiles(dir.path()));
    const MapRect ext = rect(3512000, 5931000, 2500, 1800);
    QVERIFY(extentwriter::writeExtentShapefile(dir.path(), ext));

    // GDAL takes the path in the file system's encoding. The dataset is opened read-only and
    // closed when the unique_ptr goes.
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(QFile::encodeName(dir.filePath("x.shp")).constData(),
                                                      GDAL_OF_VECTOR | GDAL_OF_READONLY));
    QVERIFY(ds);
    QCOMPARE(ds->GetLayerCount(), 1);
    OGRLayer *layer = ds->GetLayer(0);
    // wkbFlatten drops any Z or M flag, so only the plain geometry kind is compared.
    QCOMPARE(wkbFlatten(layer->GetGeomType()), wkbLineString);
    QCOMPARE(layer->GetFeatureCount(), GIntBig(1));
    layer->ResetReading();
    OGRFeatureUniquePtr feature(layer->GetNextFeature());
    QVERIFY(feature);
    const OGRGeometry *geom = feature->GetGeometryRef();
    QVERIFY(geom);
    QCOMPARE(wkbFlatten(geom->getGeometryType()), wkbLineString);
    const auto *line = geom->toLineString();
    QCOMPARE(line->getNumPoints(), 5);
    // The same order as in layout: down the left edge, along the bottom, up the right edge and
    // back along the top.
    const double xs[5] = {ext.left, ext.left, ext.right(), ext.right(), ext.left};
    const double ys[5] = {ext.top, ext.bottom(), ext.bottom(), ext.top, ext.top};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(line->getX(i), xs[i]);
        QCOMPARE(line->getY(i), ys[i]);
    }
}

void TestExtentWriter::replacesRepeatedly()
{
    // Many rewrites in a row, well within one second: each leaves exactly its own points
    // and no temporary file beside them.
    QTemporaryDir dir;
    QVERIFY(writeWorkFiles(dir.path()));
    for (int i = 0; i < 50; ++i) {
        // Each pass moves and grows the extent by one unit; i=3, for example, gives left 1003, top
        // 1997, 13 by 23. Every file therefore differs from the one before, and a stale file would
        // fail the comparison.
        const MapRect ext = rect(1000 + i, 2000 - i, 10 + i, 20 + i);
        QVERIFY(extentwriter::writeExtentShapefile(dir.path(), ext));
        QCOMPARE(readFile(dir.filePath("x.shp")), extentwriter::buildExtentShp(templateShp(), ext));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"mapextnt.shp", "x.dbf", "x.shp", "x.shx"}));
}

void TestExtentWriter::createsMissingTarget()
{
    QTemporaryDir dir;
    QVERIFY(writeWorkFiles(dir.path()));
    // With x.shp gone, the writer has to create the file rather than replace it; 236 bytes is the
    // full file.
    QVERIFY(QFile::remove(dir.filePath("x.shp")));
    QVERIFY(extentwriter::writeExtentShapefile(dir.path(), rect(1, 2, 3, 4)));
    QCOMPARE(readFile(dir.filePath("x.shp")).size(), 236);
}

void TestExtentWriter::failureKeepsOldFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expectedCode");
    // missing and nofolder expect ENOENT, a read-only folder EACCES, and a directory at x.shp
    // EISDIR. A short template and an empty one both give the code 100.
    QTest::newRow("missing template") << "missing" << ENOENT;
    QTest::newRow("short template") << "short" << 100;
    QTest::newRow("empty template") << "empty" << 100;
    QTest::newRow("missing working folder") << "nofolder" << ENOENT;
    QTest::newRow("read-only folder") << "readonly" << EACCES;
    QTest::newRow("target cannot be replaced") << "targetdir" << EISDIR;
}

void TestExtentWriter::failureKeepsOldFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, expectedCode);
    if (kind == "readonly")
        UNPRIVILEGED_CASE(); // so that the read-only folder binds under root too

    QTemporaryDir tmp;
    QString work = tmp.path();
    QVERIFY(writeWorkFiles(work));
    // A valid x.shp for a different extent, (7, 8, 9, 10), so that any overwrite would show.
    const QByteArray oldX = extentwriter::buildExtentShp(templateShp(), rect(7, 8, 9, 10));
    QVERIFY(writeFile(QDir(work).filePath("x.shp"), oldX));

    if (kind == "missing") {
        QVERIFY(QFile::remove(QDir(work).filePath("mapextnt.shp")));
    } else if (kind == "short") {
        QVERIFY(writeFile(QDir(work).filePath("mapextnt.shp"), templateShp().left(143)));
    } else if (kind == "empty") {
        QVERIFY(writeFile(QDir(work).filePath("mapextnt.shp"), QByteArray()));
    } else if (kind == "nofolder") {
        // Points the writer at a folder that does not exist, while tmp itself stays untouched.
        work = tmp.filePath("absent");
    } else if (kind == "readonly") {
        // Owner read and execute only: the folder can still be listed and read, but nothing can be
        // created or renamed in it.
        QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::ExeOwner));
    } else if (kind == "targetdir") {
        // A directory named x.shp takes the target's place, so no file can replace it.
        QVERIFY(QFile::remove(QDir(work).filePath("x.shp")));
        QVERIFY(QDir(work).mkdir("x.shp"));
    }
    const Snapshot before = snapshot(work);

    int code = -1;
    // A failed write returns false and reports its reason through code.
    QVERIFY(!extentwriter::writeExtentShapefile(work, rect(100, 900, 50, 40), &code));
    QCOMPARE(code, expectedCode);
    const Snapshot after = snapshot(work);
    // Permissions are restored before the comparisons, because a failing QCOMPARE returns at once.
    // Without write permission, QTemporaryDir could not delete the folder's entries.
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(after, before); // old x.shp and companions untouched, nothing left behind
    // The nofolder row has no x.shp at all, and in targetdir x.shp is a directory, so only the
    // other rows still hold oldX.
    if (kind != "nofolder" && kind != "targetdir")
        QCOMPARE(readFile(QDir(work).filePath("x.shp")), oldX);
}

QTEST_GUILESS_MAIN(TestExtentWriter)
#include "test_extentwriter.moc"
