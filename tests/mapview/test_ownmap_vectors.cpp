#include "ownmapfixtures.h"

#include "ownmap.h"
#include "vectorlayer.h"

#include <QListWidget>
#include <QtTest>

using mapcontrol::MapRect;
using namespace ownmaptest;

// Own vector files: dropped on a figure, in a window of their own, the label field.
class TestOwnMapVectors : public OwnMapFixture {
    Q_OBJECT
private slots:
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void vectorsDroppedOnAFigure();
    void vectorFileInAWindowOfItsOwn();
    void labelFieldChosenByName_data();
    void labelFieldChosenByName();
};

void TestOwnMapVectors::vectorsDroppedOnAFigure()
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

void TestOwnMapVectors::vectorFileInAWindowOfItsOwn()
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

void TestOwnMapVectors::labelFieldChosenByName_data()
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

void TestOwnMapVectors::labelFieldChosenByName()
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

QTEST_MAIN(TestOwnMapVectors)
#include "test_ownmap_vectors.moc"
