#include "../common/testsupport.h"

#include "imagelayer.h"
#include "mapcontrol.h"
#include "ownmap.h"
#include "pictview.h"
#include "rasterinfo.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest>

using mapcontrol::MapRect;

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

namespace {

// A point of the study region (Gauss-Krüger zone 3) whose place the tests check.
constexpr double kPx = 3485000, kPy = 5440000;

QPointF transformed(double x, double y, int fromEpsg, int toEpsg)
{
    OGRSpatialReference from, to;
    from.importFromEPSG(fromEpsg);
    to.importFromEPSG(toEpsg);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &to));
    t->Transform(1, &x, &y);
    return {x, y};
}

struct RasterFixture {
    int width = 40, height = 40;
    double left = 0, top = 0, cellWidth = 50, cellHeight = 50;
    int epsg = 31467; // 0: no coordinate system
    bool geotransform = true;
    GDALDataType type = GDT_Byte;
    std::vector<double> cells; // row by row; empty: all 1
    bool palette = false;
    std::vector<const char *> categories;
    std::optional<double> noData;
};

QString writeRaster(const QString &path, const RasterFixture &raster)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset *ds =
        driver->Create(path.toUtf8().constData(), raster.width, raster.height, 1, raster.type, nullptr);
    if (raster.geotransform) {
        double gt[6] = {raster.left, raster.cellWidth, 0, raster.top, 0, -raster.cellHeight};
        ds->SetGeoTransform(gt);
    }
    if (raster.epsg) {
        OGRSpatialReference srs;
        srs.importFromEPSG(raster.epsg);
        ds->SetSpatialRef(&srs);
    }
    GDALRasterBand *band = ds->GetRasterBand(1);
    std::vector<double> cells = raster.cells;
    if (cells.empty())
        cells.assign(size_t(raster.width) * size_t(raster.height), 1.0);
    if (band->RasterIO(GF_Write, 0, 0, raster.width, raster.height, cells.data(), raster.width, raster.height,
                       GDT_Float64, 0, 0) != CE_None)
        qWarning("fixture raster not written");
    if (raster.noData)
        band->SetNoDataValue(*raster.noData);
    if (raster.palette) {
        GDALColorTable table(GPI_RGB);
        const GDALColorEntry entries[4] = {
            {0, 0, 0, 255}, {0, 160, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
        for (int i = 0; i < 4; ++i)
            table.SetColorEntry(i, &entries[i]);
        band->SetColorTable(&table);
        band->SetColorInterpretation(GCI_PaletteIndex);
    }
    if (!raster.categories.empty()) {
        std::vector<const char *> names = raster.categories;
        names.push_back(nullptr);
        band->SetCategoryNames(const_cast<char **>(names.data()));
    }
    GDALClose(ds);
    return path;
}

// A paletted raster of 50 m cells (in the system epsg, cells of `cell` units) around the known
// point: green (1, "Wald") with a red square (2, "Acker") of three cells' side centred on it.
QString writeMarkedRaster(const QString &path, int epsg, double cell)
{
    const QPointF p = transformed(kPx, kPy, 31467, epsg);
    RasterFixture raster;
    raster.epsg = epsg;
    raster.cellWidth = raster.cellHeight = cell;
    raster.left = p.x() - 20.5 * cell;
    raster.top = p.y() + 20.5 * cell;
    raster.width = raster.height = 41;
    raster.cells.assign(41 * 41, 1.0);
    for (int r = 19; r <= 21; ++r)
        for (int c = 19; c <= 21; ++c)
            raster.cells[size_t(r * 41 + c)] = 2;
    raster.palette = true;
    raster.categories = {"", "Wald", "Acker", "Wasser"};
    return writeRaster(path, raster);
}

QRgb pixelAt(mapcontrol::MapControl *map, double x, double y)
{
    // A layer that took longer than a frame is drawn off the thread: its image is awaited.
    map->currentImage();
    QElapsedTimer waited;
    waited.start();
    while (map->drawingInBackground() && waited.elapsed() < 20000)
        QTest::qWait(5);
    const QImage image = map->currentImage();
    const QPointF p = map->toPixel(x, y) * image.devicePixelRatio();
    return image.pixel(int(p.x()), int(p.y())) & 0xffffff;
}

struct VectorSpec {
    const char *layer;
    OGRwkbGeometryType type;
    std::vector<std::pair<QPointF, const char *>> points; // one feature per point (lines: pairs)
    const char *labelField = "name";
};

// Points as points, or for lines each point with the point 400 m further east (in GK) as a line.
QString writeVectors(const QString &path, const char *driverName, int epsg,
                     const std::vector<VectorSpec> &layers)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(driverName);
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    if (epsg)
        srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    for (const VectorSpec &raster : layers) {
        OGRLayer *layer = ds->CreateLayer(raster.layer, epsg ? &srs : nullptr, raster.type, nullptr);
        OGRFieldDefn id("id", OFTInteger);
        layer->CreateField(&id);
        OGRFieldDefn field(raster.labelField, OFTString);
        layer->CreateField(&field);
        for (const auto &[p, label] : raster.points) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(1, label);
            const QPointF a = transformed(p.x(), p.y(), 31467, epsg ? epsg : 4326);
            if (raster.type == wkbPoint) {
                feature.SetGeometry(std::make_unique<OGRPoint>(a.x(), a.y()).get());
            } else {
                const QPointF b = transformed(p.x() + 400, p.y(), 31467, epsg ? epsg : 4326);
                OGRLineString line;
                line.addPoint(a.x(), a.y());
                line.addPoint(b.x(), b.y());
                feature.SetGeometry(&line);
            }
            if (layer->CreateFeature(&feature) != OGRERR_NONE)
                qWarning("fixture feature not written");
        }
    }
    GDALClose(ds);
    return path;
}

} // namespace

class TestOwnMap : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void categoriesMakeTheLegend();
    void continuousValuesAreStretchedInFiveClasses();
    void placedAfterReprojection_data();
    void placedAfterReprojection();
    void tooltipNamesValueAndClass();
    void badFilesGiveOneMessage_data();
    void badFilesGiveOneMessage();
    void openFilesOpensEachReadableOne();
    void pathsAndUrls_data();
    void pathsAndUrls();
    void vectorsDroppedOnAFigure();
    void vectorFileInAWindowOfItsOwn();
    void labelFieldChosenByName_data();
    void labelFieldChosenByName();
    void fileChangedUnderTheProgram();

private:
    TPictView *open(const QString &path);
    QTemporaryDir *m_work = nullptr;
    TWendmark *m_frame = nullptr;
    MessageRecorder *m_messages = nullptr;
};

void TestOwnMap::init()
{
    datafiles::setProgramDir(buildDir());
    m_messages = new MessageRecorder;
    m_work = new QTemporaryDir;
    m_frame = new TWendmark(m_work->path() + QStringLiteral("/work"));
    m_frame->resize(1200, 900);
    m_frame->show();
}

void TestOwnMap::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    delete m_work;
    delete m_messages;
}

TPictView *TestOwnMap::open(const QString &path)
{
    const QList<TPictView *> views = ownmap::openFiles(m_frame, {path});
    return views.size() == 1 ? views.front() : nullptr;
}

void TestOwnMap::categoriesMakeTheLegend()
{
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("klassen.tif")), 31467, 50));
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->caption(), QStringLiteral("klassen.tif"));
    // The values of the file, by their names, in their colours; the figure stays below the boundary.
    QCOMPARE(w->legendCount(), 2);
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" Wald"));
    QCOMPARE(w->legendItem(1).text, QStringLiteral(" Acker"));
    QCOMPARE(w->legendItem(0).colour, QColor(0, 160, 0));
    QCOMPARE(w->legendItem(1).colour, QColor(255, 0, 0));
    QVERIFY(w->legendItem(1).swatchShown && w->legendItem(1).textShown && !w->legendItem(2).swatchShown);
    QCOMPARE(w->titleText(), QStringLiteral("klassen.tif"));
    const mapcontrol::Layers &layers = w->map()->layers();
    QCOMPARE(layers.count(), 9);
    QCOMPARE(layers.at(layers.count() - 1)->type(), mapcontrol::Layer::Type::Image);
    QVERIFY(layers.item(QStringLiteral("gre"))->visible());
    // The Info page: driver, size, cell size, projection, value range, nodata.
    const QString info = w->descriptionText();
    for (const char *part : {"GTiff", "41 × 41 Zellen", "Zellgröße: 50 m", "EPSG:31467",
                             "Wertebereich: 1 bis 2", "NoData: keiner"})
        QVERIFY2(info.contains(QString::fromUtf8(part)), qPrintable(info));
    QVERIFY(w->infoText().startsWith(QStringLiteral("Format: GTiff")));
}

void TestOwnMap::continuousValuesAreStretchedInFiveClasses()
{
    RasterFixture raster;
    raster.type = GDT_Float32;
    raster.width = raster.height = 10;
    raster.left = kPx - 250;
    raster.top = kPy + 250;
    for (int i = 0; i < 100; ++i)
        raster.cells.push_back(i == 99 ? -9999.0 : i * 0.5);
    raster.noData = -9999;
    TPictView *w = open(writeRaster(m_work->filePath(QStringLiteral("hoehe.tif")), raster));
    QVERIFY(w);
    QCOMPARE(w->legendCount(), 5);
    QVERIFY(w->legendItem(0).text.startsWith(QStringLiteral(" bis ")));
    QVERIFY(w->legendItem(4).text.startsWith(QStringLiteral(" über ")));
    const QString info = w->descriptionText();
    for (const char *part : {"Float32", "NoData: -9999", "Wertebereich: 0 bis 49"})
        QVERIFY2(info.contains(QString::fromUtf8(part)), qPrintable(info));
    // Low values dark, high ones light; nodata shows the white map beneath.
    const QColor low = w->legendItem(0).colour;
    const QColor high = w->legendItem(4).colour;
    QVERIFY(low.lightness() < high.lightness());
    QCOMPARE(pixelAt(w->map(), kPx + 225, kPy - 225), 0xffffffu);
    QVERIFY(QColor(pixelAt(w->map(), kPx - 225, kPy + 225)).green() <= low.green());
    QVERIFY(QColor(pixelAt(w->map(), kPx + 175, kPy - 225)).green() >= high.green());
}

void TestOwnMap::placedAfterReprojection_data()
{
    QTest::addColumn<int>("epsg");
    QTest::addColumn<double>("cell");
    QTest::newRow("Gauß-Krüger, as it is") << 31467 << 50.0;
    QTest::newRow("ETRS89 / UTM 32N") << 25832 << 50.0;
    QTest::newRow("WGS 84") << 4326 << 0.0006;
}

void TestOwnMap::placedAfterReprojection()
{
    QFETCH(int, epsg);
    QFETCH(double, cell);
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("lage.tif")), epsg, cell));
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    mapcontrol::MapControl *map = w->map();
    // The red square lies on the known point, green around it, white beyond the raster.
    QCOMPARE(pixelAt(map, kPx, kPy), 0xff0000u);
    QCOMPARE(pixelAt(map, kPx + 20, kPy - 20), 0xff0000u);
    QCOMPARE(pixelAt(map, kPx + 300, kPy), 0x00a000u);
    QCOMPARE(pixelAt(map, kPx, kPy - 300), 0x00a000u);
    const bool warped = w->descriptionText().contains(QStringLiteral("umgerechnet"));
    QCOMPARE(warped, epsg != 31467);
}

void TestOwnMap::tooltipNamesValueAndClass()
{
    TPictView *w = open(writeMarkedRaster(m_work->filePath(QStringLiteral("tipp.tif")), 25832, 50));
    QVERIFY(w);
    const QString onRed = w->mapTipText(kPx, kPy);
    QVERIFY2(onRed.contains(QStringLiteral("Wert 2")) && onRed.contains(QStringLiteral("Acker")),
             qPrintable(onRed));
    QVERIFY(onRed.contains(QStringLiteral("#ff0000")));
    QCOMPARE(onRed.count(QStringLiteral("bgcolor")), 1); // the class once, not the figure's too
    QVERIFY(onRed.contains(QStringLiteral("R 3")));
    const QString outside = w->mapTipText(kPx + 5000, kPy);
    QVERIFY(!outside.contains(QStringLiteral("Wert")));
}

void TestOwnMap::badFilesGiveOneMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "missing"
                             << "ist nicht vorhanden";
    QTest::newRow("broken") << "broken"
                            << "kann nicht geöffnet werden: Das Format ist unbekannt";
    QTest::newRow("cut short") << "cut"
                               << "kann nicht geöffnet werden";
    QTest::newRow("no georeference") << "nogeo"
                                     << "keine Georeferenz";
    QTest::newRow("far away") << "far"
                              << "nicht in der Nähe";
}

void TestOwnMap::badFilesGiveOneMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString path = m_work->filePath(kind + QStringLiteral(".tif"));
    if (kind == QLatin1String("broken")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("II*\0 this is no image at all");
    } else if (kind == QLatin1String("cut")) {
        RasterFixture raster;
        raster.left = kPx;
        raster.top = kPy;
        raster.width = raster.height = 400;
        writeRaster(path, raster);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 3));
    } else if (kind == QLatin1String("nogeo")) {
        RasterFixture raster;
        raster.geotransform = false;
        raster.epsg = 0;
        writeRaster(path, raster);
    } else if (kind == QLatin1String("far")) {
        // Munich, in ETRS89 / UTM 32N.
        RasterFixture raster;
        raster.epsg = 25832;
        raster.left = 690000;
        raster.top = 5336000;
        writeRaster(path, raster);
    }
    const int before = m_frame->childForms().size();
    const quint16 maps = m_frame->mapCount();
    QVERIFY(ownmap::openFiles(m_frame, {path}).isEmpty());
    QCOMPARE(m_messages->seen.size(), 1);
    const QString text = m_messages->seen.front().text;
    QVERIFY2(text.contains(expected) && text.contains(kind + QStringLiteral(".tif")), qPrintable(text));
    QCOMPARE(m_frame->childForms().size(), before);
    QCOMPARE(m_frame->mapCount(), maps);
}

void TestOwnMap::openFilesOpensEachReadableOne()
{
    RasterFixture raster;
    raster.left = kPx;
    raster.top = kPy;
    raster.epsg = 0; // coordinates without their system: taken as the map's own
    const QString good = writeRaster(m_work->filePath(QStringLiteral("gut.tif")), raster);
    const QList<TPictView *> views =
        ownmap::openFiles(m_frame, {good, m_work->filePath(QStringLiteral("fehlt.tif")), good});
    QCOMPARE(views.size(), 2);
    QCOMPARE(m_messages->seen.size(), 1);
    QVERIFY(m_messages->seen.front().text.contains(QStringLiteral("„fehlt.tif“")));
    // The second window cascades like a figure's.
    QCOMPARE(views[1]->position() - views[0]->position(), QPoint(30, 30));
    QVERIFY(views[0]->descriptionText().contains(QStringLiteral("keine Angabe")));
}

void TestOwnMap::pathsAndUrls_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("gdal");
    QTest::addColumn<QString>("label");
    QTest::newRow("path") << "/daten/boden.tif"
                          << "/daten/boden.tif"
                          << "boden.tif";
    QTest::newRow("file URL") << "file:///daten/b%C3%B6den.gpkg"
                              << "/daten/böden.gpkg"
                              << "böden.gpkg";
    QTest::newRow("http") << "http://127.0.0.1:8080/cog/dgm.tif"
                          << "/vsicurl/http://127.0.0.1:8080/cog/dgm.tif"
                          << "dgm.tif";
    QTest::newRow("vsicurl") << "/vsicurl/https://example.org/a/b.tif"
                             << "/vsicurl/https://example.org/a/b.tif"
                             << "b.tif";
}

void TestOwnMap::pathsAndUrls()
{
    QFETCH(QString, given);
    QFETCH(QString, gdal);
    QFETCH(QString, label);
    QCOMPARE(ownmap::gdalPath(given), gdal);
    QCOMPARE(ownmap::labelOf(ownmap::gdalPath(given)), label);
}

void TestOwnMap::vectorsDroppedOnAFigure()
{
    const QString gpkg =
        writeVectors(m_work->filePath(QStringLiteral("gewaesser.gpkg")), "GPKG", 25832,
                     {{"pegel", wkbPoint, {{{kPx, kPy}, "Pegel Nord"}}},
                      {"baeche", wkbLineString, {{{kPx, kPy - 1000}, "Mühlbach"}}, "bezeichnung"}});
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("442"));
    const QString caption = w->caption();
    const int figureLegend = w->legendCount();
    m_messages->clear();
    const int before = w->map()->layers().count();
    w->dropFiles({gpkg});
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    const mapcontrol::Layers &layers = w->map()->layers();
    QCOMPARE(layers.count(), before + 2);
    // Above all others; the figure's own legend, caption and boundary stay.
    QCOMPARE(layers.at(0)->type(), mapcontrol::Layer::Type::Vector);
    QCOMPARE(w->caption(), caption);
    QCOMPARE(w->legendCount(), figureLegend);
    QCOMPARE(layers.item(QStringLiteral("gre"))->name(), QStringLiteral("gre"));
    QVERIFY(!layers.item(QStringLiteral("gewaesser")));
    // Listed on "Orientierung", checked.
    QListWidget *list = w->ownLayerList();
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("pegel"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("baeche"));
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QCOMPARE(layers.at(1)->labelField(), QStringLiteral("name"));
    QCOMPARE(layers.at(0)->labelField(), QStringLiteral("bezeichnung"));
    // Placed by their vertices after reprojection from UTM: the point's marker on the known point,
    // the line 1 km south of it, running east.
    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    const QRgb point = layers.at(1)->symbol().color.rgb() & 0xffffff;
    const QRgb line = layers.at(0)->symbol().color.rgb() & 0xffffff;
    QCOMPARE(pixelAt(w->map(), kPx, kPy), point);
    QCOMPARE(pixelAt(w->map(), kPx + 200, kPy - 1000), line);
    // Unchecked, the layer goes.
    list->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(!layers.at(1)->visible());
    QVERIFY(pixelAt(w->map(), kPx, kPy) != point);
}

void TestOwnMap::vectorFileInAWindowOfItsOwn()
{
    // GeoJSON without a "crs" member: WGS 84 longitude and latitude.
    const QString json =
        writeVectors(m_work->filePath(QStringLiteral("orte.geojson")), "GeoJSON", 0,
                     {{"orte", wkbPoint, {{{kPx, kPy}, "Hof"}, {{kPx + 800, kPy}, "Mühle"}}}});
    TPictView *w = open(json);
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(w->caption(), QStringLiteral("orte.geojson"));
    QCOMPARE(w->legendCount(), 1);
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" orte"));
    QCOMPARE(w->ownLayerList()->count(), 1);
    const mapcontrol::Layer *layer = w->map()->layers().at(0);
    QCOMPARE(layer->labelField(), QStringLiteral("name"));
    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    const QRgb point = layer->symbol().color.rgb() & 0xffffff;
    QCOMPARE(pixelAt(w->map(), kPx, kPy), point);
    QCOMPARE(pixelAt(w->map(), kPx + 800, kPy), point);
}

void TestOwnMap::labelFieldChosenByName_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("name") << "GPKG"
                          << "name"
                          << "name";
    QTest::newRow("NAME") << "GPKG"
                          << "NAME"
                          << "NAME";
    QTest::newRow("Name") << "GeoJSON"
                          << "Name"
                          << "Name";
    QTest::newRow("bezeichnung") << "GPKG"
                                 << "bezeichnung"
                                 << "bezeichnung";
    // Shapefiles cut field names to ten characters.
    QTest::newRow("bezeichnung in a shapefile") << "ESRI Shapefile"
                                                << "bezeichnung"
                                                << "bezeichnun";
    QTest::newRow("another") << "GPKG"
                             << "art"
                             << "";
}

void TestOwnMap::labelFieldChosenByName()
{
    QFETCH(QString, driver);
    QFETCH(QString, field);
    QFETCH(QString, label);
    const QByteArray name = field.toUtf8(), driverName = driver.toUtf8();
    const QString suffix = driver == QLatin1String("GPKG")      ? QStringLiteral(".gpkg")
                           : driver == QLatin1String("GeoJSON") ? QStringLiteral(".geojson")
                                                                : QStringLiteral(".shp");
    const QString shp = writeVectors(m_work->filePath(QStringLiteral("feld") + suffix),
                                     driverName.constData(), driver == QLatin1String("GeoJSON") ? 0 : 31467,
                                     {{"feld", wkbPoint, {{{kPx, kPy}, "A"}}, name.constData()}});
    QString error;
    const auto layers = mapcontrol::VectorLayer::openOwn(shp, ownmap::kMapEpsg, error);
    QCOMPARE(int(layers.size()), 1);
    QCOMPARE(layers[0]->labelField(), label);
    QCOMPARE(layers[0]->geometry(), mapcontrol::VectorLayer::Geometry::Point);
}

void TestOwnMap::fileChangedUnderTheProgram()
{
    // 100 km square of 10 m cells around the region, compressed tiles: the region's tiles are
    // read when the window opens, those far south only when the view goes there.
    const QString path = m_work->filePath(QStringLiteral("gross.tif"));
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", nullptr};
        GDALDataset *ds = driver->Create(path.toUtf8().constData(), 10000, 10000, 1, GDT_Byte,
                                         const_cast<char **>(options));
        double gt[6] = {kPx - 50000, 10, 0, kPy + 50000, 0, -10};
        ds->SetGeoTransform(gt);
        std::vector<GByte> row(10000);
        for (int y = 0; y < 10000; ++y) {
            for (int x = 0; x < 10000; ++x)
                row[size_t(x)] = GByte(1 + (x / 97 + y / 89) % 7);
            if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y, 10000, 1, row.data(), 10000, 1, GDT_Byte, 0,
                                               0) != CE_None)
                qWarning("fixture raster not written");
        }
        GDALClose(ds);
    }
    TPictView *w = open(path);
    QVERIFY(w);
    pixelAt(w->map(), kPx, kPy);
    QVERIFY(m_messages->seen.isEmpty());
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }
    // Far south, then further: one message naming the file and GDAL's reason, not one a frame.
    for (const double dy : {40000.0, 45000.0}) {
        w->map()->setExtent(MapRect{kPx - 2000, kPy - dy + 2000, 4000, 4000});
        pixelAt(w->map(), kPx, kPy - dy);
        QTest::qWait(20);
    }
    QTRY_COMPARE(m_messages->seen.size(), 1);
    const QString text = m_messages->seen.front().text;
    QVERIFY2(text.contains(QStringLiteral("„gross.tif“ ist beschädigt oder nicht lesbar")), qPrintable(text));
    QVERIFY2(text.section(QStringLiteral("\n\n"), 1).size() > 10, qPrintable(text)); // GDAL's own words
    // The layer is left out; the window and its orientation layers stay.
    const mapcontrol::Layers &layers = w->map()->layers();
    int valid = 0;
    for (int i = 0; i < layers.count(); ++i) {
        if (layers.at(i)->file() == path)
            QVERIFY(!layers.at(i)->isValid());
        else
            valid += layers.at(i)->isValid();
    }
    QVERIFY(valid > 0);
    QTest::qWait(100);
    QCOMPARE(m_messages->seen.size(), 1);
}

QTEST_MAIN(TestOwnMap)
#include "test_ownmap.moc"
