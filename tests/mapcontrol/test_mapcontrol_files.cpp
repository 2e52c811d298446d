/*
 * Checks how vector and image layers deal with missing, empty, damaged or differently encoded
 * files, and how loaded file data is shared through a cache. Each test writes a fresh fixture
 * shapefile or paletted TIFF, spoils or rewrites it, and loads it into a VectorLayer or
 * ImageLayer. It then checks setFile, isValid, errorString and extent, and whether a MapControl
 * holding the layer still renders. The cache test compares cacheStats() counters with a snapshot
 * taken at its start, so its load, rewrite, invalidate and release steps must stay in their order.
 */
#include "mapchecks.h"

#include "../common/unprivileged.h"

using namespace maptest;

// Layer files: bad and damaged ones reported, the shared cache, attribute text decoded.
class TestMapFiles : public MapFixtures {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before the other test functions, which use m_dir and m_tif as
    // set up by makeFixtures().
    void initTestCase() { makeFixtures(); }
    void badFilesAreReported_data();
    void badFilesAreReported();
    void cacheSharesAndReloads();
    void attributesAreDecoded_data();
    void attributesAreDecoded();
    void damagedShapefilesAreReported_data();
    void damagedShapefilesAreReported();
};

void TestMapFiles::badFilesAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("loads");
    // kind names how the file is spoiled, image picks the TIFF or the shapefile, and loads is the
    // result that setFile and isValid must both give.
    QTest::newRow("missing shapefile") << "missing" << false << false;
    QTest::newRow("empty shapefile") << "empty" << false << false;
    QTest::newRow("garbage shapefile") << "garbage" << false << false;
    QTest::newRow("missing .shx") << "noshx" << false << false;
    // The geometry still loads without the attribute table, so setFile succeeds here, yet
    // errorString must still be non-empty, as checked below.
    QTest::newRow("missing .dbf") << "nodbf" << false << true; // draws, with a warning
    QTest::newRow("missing image") << "missing" << true << false;
    QTest::newRow("empty image") << "empty" << true << false;
    QTest::newRow("garbage image") << "garbage" << true << false;
}

void TestMapFiles::badFilesAreReported()
{
    QFETCH(QString, kind);
    QFETCH(bool, image);
    QFETCH(bool, loads);
    // Each row gets its own directory, named by kind and image flag, so rows that share a kind
    // never touch each other's files.
    const QString dir = m_dir.filePath(QStringLiteral("bad-%1-%2").arg(kind).arg(image));
    QDir().mkpath(dir);
    // A working file is written first so that each kind of damage starts from valid data; for
    // shapefiles, path is the base name without an extension.
    QString path = image ? fixtures::writePalettedTiff(dir + QStringLiteral("/b.tif"))
                         : fixtures::writeShapefile(dir, QStringLiteral("b"), {{kSquareWithHole, "A"}});
    const QString file = image ? path : path + QStringLiteral(".shp");
    QFile f(file);
    if (kind == QLatin1String("missing")) {
        QVERIFY(f.remove());
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(f.resize(0));
    } else if (kind == QLatin1String("garbage")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        // WriteOnly truncates, so the file ends up holding only these 700 identical bytes.
        f.write(QByteArray(700, '\x5a'));
        f.close();
    } else if (kind == QLatin1String("noshx") || kind == QLatin1String("nodbf")) {
        // kind.mid(2) drops the leading "no", so "noshx" deletes base + ".shx" and "nodbf" deletes
        // base + ".dbf".
        QVERIFY(QFile::remove(path + QLatin1Char('.') + kind.mid(2)));
    }

    LayerPtr layer =
        image ? LayerPtr(std::make_shared<ImageLayer>()) : LayerPtr(std::make_shared<VectorLayer>());
    QCOMPARE(layer->setFile(path), loads);
    QCOMPARE(layer->isValid(), loads);
    // An error text is required in every row, including the one that loads.
    QVERIFY(!layer->errorString().isEmpty());
    QCOMPARE(layer->extent().isNull(), !loads);
    MapControl map;
    map.layers().add(layer);
    map.setExtent(kRasterExtent);
    // Even an invalid layer must let renderImage return a 40x40 image.
    QVERIFY(!map.renderImage(QSize(40, 40)).isNull()); // draws, or draws nothing, but never crashes
}

void TestMapFiles::cacheSharesAndReloads()
{
    const QString dir = m_dir.filePath(QStringLiteral("cache"));
    QDir().mkpath(dir);
    const QString base =
        fixtures::writeShapefile(dir, QStringLiteral("x"), {{"LINESTRING (0 0, 10 10)", "a"}});
    // Counters are compared against this snapshot because earlier tests in the same run may
    // already have loaded files through the cache.
    const CacheStats start = cacheStats();

    // The base name and the ".shp" name reach the same entry: one real load, and one hit for the
    // second call.
    auto a = load<VectorLayer>(base), b = load<VectorLayer>(base + QStringLiteral(".shp"));
    QCOMPARE(cacheStats().loads, start.loads + 1);
    QCOMPARE(cacheStats().hits, start.hits + 1);

    // Rewritten with the same size within the same second: the nanoseconds tell.
    const std::filesystem::path shp = (base + QStringLiteral(".shp")).toStdString();
    const auto stamp = std::filesystem::last_write_time(shp);
    fixtures::writeShapefile(dir, QStringLiteral("x"), {{"LINESTRING (0 0, 20 20)", "b"}});
    // The stamp is set to exactly 1 ms after the saved one, so the file's time changes by less
    // than a second no matter how the filesystem clock runs. Only a check finer than whole seconds
    // sees the change.
    std::filesystem::last_write_time(shp, stamp + std::chrono::milliseconds(1));
    auto c = load<VectorLayer>(base);
    QCOMPARE(cacheStats().loads, start.loads + 2);
    QCOMPARE(c->extent().width, 20.0);
    QCOMPARE(a->extent().width, 10.0); // layers loaded before keep what they read

    // Forgetting a file loads it again even when nothing about it changed.
    invalidateCachedFile(base);
    // The file has not changed since c was loaded, yet the load count rises, and d reads the
    // rewritten NAME value "b".
    auto d = load<VectorLayer>(base);
    QCOMPARE(cacheStats().loads, start.loads + 3);
    QCOMPARE(d->attribute(0, QStringLiteral("NAME")), QStringLiteral("b"));

    // Data nobody holds is freed, and loaded again when asked for.
    const int entries = cacheStats().entries;
    c.reset();
    d.reset();
    QCOMPARE(cacheStats().entries, entries - 1);
    auto e = load<VectorLayer>(base);
    QCOMPARE(cacheStats().loads, start.loads + 4);

    // Image files go through the cache as well: the second setFile on the same TIFF adds no load.
    ImageLayer i1, i2;
    i1.setFile(m_tif);
    const quint64 loads = cacheStats().loads;
    i2.setFile(m_tif);
    QCOMPARE(cacheStats().loads, loads);
}

void TestMapFiles::attributesAreDecoded_data()
{
    // cpg holds a fixtures::Cpg as an int, bytes are the raw bytes written into the NAME field,
    // and text is the string expected back from attribute().
    QTest::addColumn<int>("cpg");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const int none = int(fixtures::Cpg::None), utf8 = int(fixtures::Cpg::Utf8);
    QTest::newRow("ANSI 1252") << int(fixtures::Cpg::Ansi1252) << QByteArray("M\xfchle")
                               << QStringLiteral("Mühle");
    QTest::newRow("CP1252 euro") << int(fixtures::Cpg::Cp1252) << QByteArray("\x80 5")
                                 << QStringLiteral("€ 5");
    // The literal is split so that the trailing e is not read as part of the preceding hex escape.
    QTest::newRow("UTF-8") << utf8
                           << QByteArray("Gr\xc3\xb6\xc3\x9f"
                                         "e")
                           << QStringLiteral("Größe");
    // The two rows without a .cpg expect the same text from different bytes, so the decoding has
    // to be chosen from the bytes themselves.
    QTest::newRow("no cpg, 1252 bytes") << none
                                        << QByteArray("Stra\xdf"
                                                      "e")
                                        << QStringLiteral("Straße");
    QTest::newRow("no cpg, UTF-8 bytes") << none
                                         << QByteArray("Stra\xc3\x9f"
                                                       "e")
                                         << QStringLiteral("Straße");
}

void TestMapFiles::attributesAreDecoded()
{
    QFETCH(int, cpg);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString dir = m_dir.filePath(QStringLiteral("enc"));
    QDir().mkpath(dir);
    const QString base =
        fixtures::writeShapefile(dir, QStringLiteral("e"), {{"POINT (1 1)", bytes}}, fixtures::Cpg(cpg));
    invalidateCachedFile(base); // each row rewrites the same file at once
    VectorLayer layer;
    QVERIFY(layer.setFile(base));
    QCOMPARE(layer.geometry(), VectorLayer::Geometry::Point);
    QCOMPARE(layer.featureCount(), 1);
    QCOMPARE(layer.fieldNames(), QStringList{QStringLiteral("NAME")});
    // The lookup finds NAME from "name", so field names match regardless of case. An unknown field
    // gives a null QString.
    QCOMPARE(layer.attribute(0, QStringLiteral("name")), text);
    QCOMPARE(layer.attribute(0, QStringLiteral("missing")), QString());
}

void TestMapFiles::damagedShapefilesAreReported_data()
{
    QTest::addColumn<QString>("damage");
    // The phrases are German because they are matched against the error text and the log warning.
    QTest::addColumn<QString>("reason"); // in the error text, or empty: no report at all
    QTest::newRow("cut short") << "cut"
                               << "kürzer als ihr Kopf angibt";
    QTest::newRow("not a number") << "nan"
                                  << "Koordinaten, die keine Zahlen sind";
    QTest::newRow("record of another type") << "type"
                                            << "Datensatz vom Typ 1 in einer Datei vom Typ 5";
    QTest::newRow("unknown file type") << "filetype"
                                       << "unbekannter Geometrietyp 99";
    QTest::newRow("garbage records") << "garbage"
                                     << "Datensatz vom Typ";
    QTest::newRow("unreadable") << "unreadable"
                                << "Shapedatei nicht lesbar";
    QTest::newRow("missing") << "missing" << QString();
    QTest::newRow("missing .shx") << "noshx" << QString();
}

// A shapefile that is there but damaged or unreadable is left out (no part of it drawn, no
// extent), and reported: to the reporter once per file, to the log every time. A missing one
// is no fault and says nothing.
void TestMapFiles::damagedShapefilesAreReported()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    // Only this row is gated by UNPRIVILEGED_CASE(), since a process with elevated rights may
    // still read a file that has no permissions.
    if (damage == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    // A private temporary directory keeps the damaged file out of m_dir and removes it when the
    // test ends.
    QTemporaryDir dir;
    const QString path =
        fixtures::writeShapefile(dir.path(), QStringLiteral("gre"), {{kSquareWithHole, "A"}});
    const QString shp = path + QStringLiteral(".shp");
    QFile f(shp);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const auto put = [&f](qint64 at, const QByteArray &bytes) {
        QVERIFY(f.seek(at));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    };
    // Copies the four bytes of v in host byte order.
    const auto int32 = [](qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    // The one record: header at 100, its type at 108, its first vertex at 160 (two rings).
    if (damage == QLatin1String("cut")) {
        // 150 bytes ends inside the single record, before its first vertex at 160.
        QVERIFY(f.resize(150));
    } else if (damage == QLatin1String("nan")) {
        const double nan = std::nan("");
        // Overwrites the x coordinate of the first vertex.
        put(160, QByteArray(reinterpret_cast<const char *>(&nan), 8));
    } else if (damage == QLatin1String("type")) {
        // Gives the record type 1 while the file header keeps its own type.
        put(108, int32(1));
    } else if (damage == QLatin1String("filetype")) {
        // Offset 32 holds the shape type in the main file header, as the shapefile format lays it
        // out.
        put(32, int32(99));
    } else if (damage == QLatin1String("garbage")) {
        // Sixty bytes overwrite the record from its type field onward.
        put(108, QByteArray(60, '\x5a'));
    } else if (damage == QLatin1String("unreadable")) {
        QVERIFY(f.setPermissions({}));
    } else if (damage == QLatin1String("missing")) {
        QVERIFY(f.remove());
    } else {
        // The remaining row is "noshx".
        QVERIFY(QFile::remove(path + QStringLiteral(".shx")));
    }
    f.close();

    // Each report arrives as "file|why", so the check at the end can test both parts.
    QStringList heard;
    const auto problems = std::make_shared<Problems>(
        [&heard](const QString &file, const QString &why) { heard << file + QLatin1Char('|') + why; });
    // Both rounds invalidate the cache, so the file is really read and fails again each time. A
    // warning is therefore expected in each round, while the reporter, shared by both maps, must
    // hear of it once.
    for (int i = 0; i < 2; ++i) { // two map windows' worth
        invalidateCachedFile(path);
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gre.shp left out: .*") +
                                                                  QRegularExpression::escape(reason)));
        auto layer = std::make_shared<VectorLayer>();
        QVERIFY(!layer->setFile(path));
        QVERIFY(!layer->isValid());
        QVERIFY(layer->extent().isNull());
        if (!reason.isEmpty())
            QVERIFY2(layer->errorString().contains(reason), qPrintable(layer->errorString()));
        MapControl map;
        map.layers().setProblems(problems);
        map.layers().add(load<ImageLayer>(m_tif));
        map.layers().add(layer);
        // The image layer alone sets the full extent.
        QCOMPARE(map.fullExtent(), kRasterExtent); // the damaged layer's extent is never used
    }
    // A missing .shp or .shx produces no report at all.
    QCOMPARE(heard.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY(heard.front().startsWith(shp + QLatin1Char('|')));
}

QTEST_MAIN(TestMapFiles)
#include "test_mapcontrol_files.moc"
