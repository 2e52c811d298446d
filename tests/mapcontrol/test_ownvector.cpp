#include "mapcontrol.h"
#include "ownvector.h"
#include "problems.h"
#include "vectorlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

using namespace mapcontrol;

namespace {

// A large file is read whole only when a draw needs it, so that its reads by view can be seen.
const OwnVectorOptions kReadByDraw{false};

// Gauß-Krüger zone 3 around the demo region's corner.
constexpr double kX0 = 3480000, kY0 = 5440000;
constexpr int kSide = 150; // points and lines on a 150 x 150 grid of 20 m cells: 22 500 of each

QPointF toFile(OGRCoordinateTransformation *t, double x, double y)
{
    if (t)
        t->Transform(1, &x, &y);
    return {x, y};
}

// A GeoPackage in `epsg` with a layer of points ("orte") and one of lines ("wege"), each
// feature labelled, large enough to be read later (empty if it could not be written). With
// `generic`, one layer of unknown geometry ("gemischt") holding both instead.
QString writeGeoPackage(const QString &path, int epsg, bool generic = false)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference srs, gk;
    srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    gk.importFromEPSG(31467);
    gk.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(
        epsg == 31467 ? nullptr : OGRCreateCoordinateTransformation(&gk, &srs));
    const auto makeLayer = [&](const char *name, OGRwkbGeometryType type) {
        OGRLayer *layer = ds->CreateLayer(name, &srs, type, nullptr);
        OGRFieldDefn id("nummer", OFTInteger);
        layer->CreateField(&id);
        OGRFieldDefn label("name", OFTString);
        layer->CreateField(&label);
        return layer;
    };
    OGRLayer *points = makeLayer(generic ? "gemischt" : "orte", generic ? wkbUnknown : wkbPoint);
    OGRLayer *lines = generic ? points : makeLayer("wege", wkbLineString);
    ds->StartTransaction();
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            const double x = kX0 + c * 20.0, y = kY0 + r * 20.0;
            OGRFeature p(points->GetLayerDefn());
            p.SetField(0, r * kSide + c);
            p.SetField(1, QStringLiteral("O%1").arg(r * kSide + c).toUtf8().constData());
            const QPointF a = toFile(t.get(), x, y);
            OGRPoint point(a.x(), a.y());
            p.SetGeometry(&point);
            if (points->CreateFeature(&p) != OGRERR_NONE)
                return {};
            OGRFeature l(lines->GetLayerDefn());
            l.SetField(0, r * kSide + c);
            l.SetField(1, QStringLiteral("W%1").arg(r * kSide + c).toUtf8().constData());
            OGRLineString line;
            for (const QPointF &v : {QPointF(x + 3, y + 2), QPointF(x + 12, y + 9), QPointF(x + 17, y + 4)}) {
                const QPointF b = toFile(t.get(), v.x(), v.y());
                line.addPoint(b.x(), b.y());
            }
            l.SetGeometry(&line);
            if (lines->CreateFeature(&l) != OGRERR_NONE)
                return {};
        }
    }
    ds->CommitTransaction();
    return path;
}

// The lines of a GeoPackage from writeGeoPackage() as a shapefile of their own, without a
// spatial index (empty if it could not be written).
QString writeShapefile(const QString &path, const QString &gpkg)
{
    GDALDatasetUniquePtr src(GDALDataset::Open(gpkg.toUtf8().constData(), GDAL_OF_VECTOR));
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayer *from = src ? src->GetLayerByName("wege") : nullptr;
    OGRLayer *to =
        ds && from ? ds->CreateLayer("wege", from->GetSpatialRef(), wkbLineString, nullptr) : nullptr;
    if (!to)
        return {};
    for (int i = 0; i < from->GetLayerDefn()->GetFieldCount(); ++i)
        to->CreateField(from->GetLayerDefn()->GetFieldDefn(i));
    for (auto &f : *from) {
        OGRFeature copy(to->GetLayerDefn());
        copy.SetFrom(f.get());
        if (to->CreateFeature(&copy) != OGRERR_NONE)
            return {};
    }
    return path;
}

struct Render {
    QImage image;
    std::vector<PlacedLabel> labels;
};

Render render(MapControl &map, const MapRect &extent)
{
    map.setExtent(extent);
    Render r;
    r.image = map.renderImage(QSize(480, 360));
    r.labels = map.placedLabels();
    return r;
}

QStringList texts(const std::vector<PlacedLabel> &labels)
{
    QStringList out;
    for (const PlacedLabel &l : labels)
        out << QStringLiteral("%1 %2,%3").arg(l.text).arg(l.rect.x()).arg(l.rect.y());
    return out;
}

// A view of a few hundred metres inside the data.
MapRect zoomed(const MapRect &full)
{
    return MapRect{full.left + full.width * 0.4, full.top - full.height * 0.4, full.width * 0.08,
                   full.height * 0.06};
}

// A shapefile of one point whose field "name" holds `bytes` as they are, without a .cpg and
// with no code page in its .dbf, as older programs write them.
QString writeUndeclaredShapefile(const QString &path, const QByteArray &bytes)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDatasetUniquePtr ds(driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference gk;
    gk.importFromEPSG(31467);
    const char *const options[] = {"ENCODING=", nullptr};
    OGRLayer *layer = ds->CreateLayer(QFileInfo(path).baseName().toUtf8().constData(), &gk, wkbPoint,
                                      const_cast<char **>(options));
    OGRFieldDefn name("name", OFTString);
    layer->CreateField(&name);
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField(0, bytes.constData());
    OGRPoint point(kX0, kY0);
    feature.SetGeometry(&point);
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
        qWarning("fixture feature not written");
    ds.reset();
    QFile::remove(path.left(path.size() - 4) + QStringLiteral(".cpg"));
    return path;
}

} // namespace

class TestOwnVector : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void largeFileOpensAtOnceAndDrawsAsReadWhole_data();
    void largeFileOpensAtOnceAndDrawsAsReadWhole();
    void shapefileWithoutIndexIsReadByView();
    void readWholeInTheBackground();
    void mapOnScreenDrawsThemOffItsThread();
    void zoomDuringTheFirstDrawShowsTheZoomedView();
    void layerOfSeveralKindsIsReadWholeAtOnce();
    void fileCutShortAfterOpeningIsReportedOnce();
    void legacyTextEncodings_data();
    void legacyTextEncodings();

private:
    QTemporaryDir *m_dir = nullptr;
};

void TestOwnVector::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestOwnVector::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestOwnVector::largeFileOpensAtOnceAndDrawsAsReadWhole_data()
{
    QTest::addColumn<int>("epsg");
    QTest::newRow("in the map's system") << 31467;
    QTest::newRow("reprojected") << 25832;
}

void TestOwnVector::largeFileOpensAtOnceAndDrawsAsReadWhole()
{
    QFETCH(int, epsg);
    const QString path = writeGeoPackage(m_dir->filePath(QStringLiteral("gross.gpkg")), epsg);
    QVERIFY(!path.isEmpty());
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(layers.size(), size_t(2));
    QCOMPARE(layers[0]->title(), QStringLiteral("orte"));
    QCOMPARE(layers[0]->geometry(), VectorLayer::Geometry::Point);
    QCOMPARE(layers[1]->title(), QStringLiteral("wege"));
    QCOMPARE(layers[1]->geometry(), VectorLayer::Geometry::Line);
    MapControl map;
    for (const auto &layer : layers) {
        // Known from the layer's definition alone: nothing of the features is read yet.
        QVERIFY(ownVectorsReadLater(*layer));
        QVERIFY(!ownVectorsReadWhole(*layer));
        QCOMPARE(layer->featureCount(), kSide * kSide);
        QCOMPARE(layer->labelField(), QStringLiteral("name"));
        QCOMPARE(layer->drawing(), Layer::Drawing::Background);
        const MapRect e = layer->extent();
        QVERIFY(e.isValid());
        QVERIFY(std::abs(e.left - kX0) < 5 && std::abs(e.top - (kY0 + (kSide - 1) * 20 + 9)) < 15);
        Symbol symbol = layer->symbol();
        symbol.size = 2;
        layer->setSymbol(symbol);
        map.layers().add(layer);
    }
    const MapRect full = map.fullExtent();

    // A zoomed view reads its features by the file's spatial index...
    const Render byView = render(map, zoomed(full));
    QVERIFY(!ownVectorsReadWhole(*layers[0]));
    QVERIFY(byView.labels.size() > 10);
    // ...the full extent the whole file...
    const Render whole = render(map, full);
    QVERIFY(ownVectorsReadWhole(*layers[0]));
    QVERIFY(!whole.labels.empty());
    // ...and the zoomed view from it is the same, pixel for pixel and label for label.
    const Render again = render(map, zoomed(full));
    QCOMPARE(texts(byView.labels), texts(again.labels));
    QVERIFY(byView.image == again.image);
    // Drawn at all: line and marker colours where the data lies.
    int inked = 0;
    for (int y = 0; y < again.image.height(); y += 3) {
        for (int x = 0; x < again.image.width(); x += 3)
            inked += (again.image.pixel(x, y) & 0xffffff) != 0xffffff;
    }
    QVERIFY(inked > 1000);

    // A second opening of the file shares what was read.
    const auto second = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QCOMPARE(second.size(), size_t(2));
    QVERIFY(ownVectorsReadWhole(*second[1]));
}

void TestOwnVector::shapefileWithoutIndexIsReadByView()
{
    const QString gpkg = writeGeoPackage(m_dir->filePath(QStringLiteral("quelle.gpkg")), 31467);
    const QString path = writeShapefile(m_dir->filePath(QStringLiteral("wege.shp")), gpkg);
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("wege.qix"))));
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(layers.size(), size_t(1));
    QVERIFY(ownVectorsReadLater(*layers[0]));
    MapControl map;
    map.layers().add(layers[0]);
    const MapRect full = map.fullExtent();

    // Without an index to ask, a zoomed view still reads only its features...
    const Render byView = render(map, zoomed(full));
    QVERIFY(!ownVectorsReadWhole(*layers[0]));
    QVERIFY(byView.labels.size() > 10);
    // ...and draws as the view of the whole file does.
    render(map, full);
    QVERIFY(ownVectorsReadWhole(*layers[0]));
    const Render again = render(map, zoomed(full));
    QCOMPARE(texts(byView.labels), texts(again.labels));
    QVERIFY(byView.image == again.image);
}

void TestOwnVector::readWholeInTheBackground()
{
    const QString path = writeGeoPackage(m_dir->filePath(QStringLiteral("hintergrund.gpkg")), 31467);
    QVERIFY(!path.isEmpty());
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error);
    QCOMPARE(layers.size(), size_t(2));
    QTRY_VERIFY_WITH_TIMEOUT(ownVectorsReadWhole(*layers[0]) && ownVectorsReadWhole(*layers[1]), 60000);
    MapControl map;
    for (const auto &layer : layers)
        map.layers().add(layer);
    const Render r = render(map, zoomed(map.fullExtent()));
    QVERIFY(!r.labels.empty());
}

void TestOwnVector::mapOnScreenDrawsThemOffItsThread()
{
    const QString path = writeGeoPackage(m_dir->filePath(QStringLiteral("bildschirm.gpkg")), 31467);
    QVERIFY(!path.isEmpty());
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QCOMPARE(layers.size(), size_t(2));
    MapControl map;
    map.resize(240, 180);
    for (const auto &layer : layers) {
        Symbol symbol = layer->symbol();
        symbol.color = QColor(255, 0, 0);
        layer->setSymbol(symbol);
        map.layers().add(layer);
    }
    map.setExtent(zoomed(map.fullExtent()));
    const auto red = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == 0xff0000;
        }
        return n;
    };
    // The first image comes at once, without them; theirs follows when read and drawn.
    QCOMPARE(red(map.currentImage()), 0);
    QVERIFY(map.drawingInBackground());
    QTRY_VERIFY_WITH_TIMEOUT(!map.drawingInBackground(), 30000);
    QVERIFY(red(map.currentImage()) > 100);
    QVERIFY(!ownVectorsReadWhole(*layers[0])); // the view's features were enough
}

// The first view of the whole file waits for the file to be read whole and draws all its
// points; a zoom meanwhile draws the zoomed view from the features it shows, and the earlier
// draw, ending later, does not cover it.
void TestOwnVector::zoomDuringTheFirstDrawShowsTheZoomedView()
{
    const QString path = writeGeoPackage(m_dir->filePath(QStringLiteral("zoom.gpkg")), 31467);
    QVERIFY(!path.isEmpty());
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QCOMPARE(layers.size(), size_t(2));
    const auto points = layers[0];
    QCOMPARE(points->geometry(), VectorLayer::Geometry::Point);
    Symbol symbol = points->symbol();
    symbol.color = QColor(255, 0, 0);
    symbol.size = 5;
    points->setSymbol(symbol);
    MapControl map;
    map.resize(240, 180);
    map.layers().add(points);
    const MapRect full = map.fullExtent();
    map.setExtent(full);
    map.currentImage();
    QVERIFY(map.drawingInBackground());

    // A view of about 40 x 30 m around a point of the grid: its marker at the centre.
    const double cx = kX0 + 75 * 20.0, cy = kY0 + 75 * 20.0;
    const MapRect near{cx - 20, cy + 15, 40, 30};
    map.setExtent(near);
    const auto centre = [&] {
        const QImage image = map.currentImage();
        const QPointF p = map.toPixel(cx, cy) * image.devicePixelRatio();
        return image.pixel(int(p.x()), int(p.y())) & 0xffffff;
    };
    QTRY_COMPARE_WITH_TIMEOUT(centre(), 0xff0000u, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!map.drawingInBackground(), 30000);
    QCoreApplication::processEvents();
    QCOMPARE(centre(), 0xff0000u);
    // Its labels are those of the zoomed view: the point at the centre named.
    bool named = false;
    for (const PlacedLabel &l : map.placedLabels())
        named = named || l.text == QStringLiteral("O%1").arg(75 * kSide + 75);
    QVERIFY(named);
}

void TestOwnVector::layerOfSeveralKindsIsReadWholeAtOnce()
{
    // Which kinds such a layer holds shows only in its features.
    const QString path = writeGeoPackage(m_dir->filePath(QStringLiteral("gemischt.gpkg")), 31467, true);
    QVERIFY(!path.isEmpty());
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(layers.size(), size_t(2));
    QCOMPARE(layers[0]->title(), QStringLiteral("gemischt (Punkte)"));
    QCOMPARE(layers[0]->geometry(), VectorLayer::Geometry::Point);
    QCOMPARE(layers[1]->title(), QStringLiteral("gemischt (Linien)"));
    QCOMPARE(layers[1]->geometry(), VectorLayer::Geometry::Line);
    for (const auto &layer : layers) {
        QVERIFY(!ownVectorsReadLater(*layer));
        QCOMPARE(layer->featureCount(), kSide * kSide);
    }
}

void TestOwnVector::fileCutShortAfterOpeningIsReportedOnce()
{
    const QString path = writeGeoPackage(m_dir->filePath(QStringLiteral("gekuerzt.gpkg")), 31467);
    QVERIFY(!path.isEmpty());
    QString error;
    const auto layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QCOMPARE(layers.size(), size_t(2));
    QStringList heard;
    QFile file(path);
    QVERIFY(file.resize(file.size() / 2));

    MapControl map;
    map.layers().setProblems(std::make_shared<Problems>(
        [&heard](const QString &reported, const QString &reason) { heard << reported + QLatin1Char('|') + reason; }));
    for (const auto &layer : layers)
        map.layers().add(layer);
    const MapRect full = map.fullExtent();
    for (const MapRect &view : {zoomed(full), full, zoomed(full), full})
        render(map, view);
    QCOMPARE(heard.size(), 1);
    QVERIFY2(heard.front().startsWith(path + QLatin1Char('|')), qPrintable(heard.front()));
    QVERIFY(!heard.front().section(QLatin1Char('|'), 1).isEmpty());
    for (const auto &layer : layers)
        QVERIFY(!layer->isValid()); // left out from then on
}

void TestOwnVector::legacyTextEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Latin-1, undeclared") << QByteArray("Crucil\xe2ndia") << QString() << QStringLiteral("Crucilândia");
    QTest::newRow("Windows-1252, undeclared")
        << QByteArray("\x84M\xfchle\x93 5 \x80") << QString() << QStringLiteral("„Mühle“ 5 €");
    QTest::newRow("UTF-8, undeclared") << QByteArray("Crucil\xc3\xa2ndia") << QString() << QStringLiteral("Crucilândia");
    QTest::newRow("ISO-8859-1 chosen") << QByteArray("Crucil\xe2ndia") << QStringLiteral("ISO-8859-1") << QStringLiteral("Crucilândia");
    QTest::newRow("ISO-8859-15 chosen") << QByteArray("5 \xa4") << QStringLiteral("ISO-8859-15") << QStringLiteral("5 €");
    QTest::newRow("CP850 chosen") << QByteArray("Crucil\x83ndia") << QStringLiteral("CP850") << QStringLiteral("Crucilândia");
    QTest::newRow("CP437 chosen") << QByteArray("M\x81hle") << QStringLiteral("CP437") << QStringLiteral("Mühle");
    QTest::newRow("UTF-8 chosen") << QByteArray("Crucil\xc3\xa2ndia") << QStringLiteral("UTF-8") << QStringLiteral("Crucilândia");
}

void TestOwnVector::legacyTextEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    const QString path = writeUndeclaredShapefile(m_dir->filePath(QStringLiteral("orte.shp")), bytes);
    setOwnVectorEncoding(path, chosen);
    const auto reset = qScopeGuard([&] { setOwnVectorEncoding(path, QString()); });
    QString error;
    const std::vector<std::shared_ptr<VectorLayer>> layers = VectorLayer::openOwn(path, 31467, error, {}, kReadByDraw);
    QCOMPARE(int(layers.size()), 1);
    QCOMPARE(layers[0]->labelField(), QStringLiteral("name"));
    QCOMPARE(layers[0]->attribute(0, QStringLiteral("name")), expected);
    if (chosen.isEmpty()) // what it was read in, for the layer's menu
        QCOMPARE(ownVectorEncoding(path),
                 bytes.startsWith("Crucil\xc3") ? QStringLiteral("UTF-8") : QStringLiteral("CP1252"));
}

QTEST_MAIN(TestOwnVector)
#include "test_ownvector.moc"
