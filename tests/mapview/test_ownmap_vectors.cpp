/*
 * Tests how the program handles the user's own vector files in map windows: files dropped onto a
 * figure window, files opened in a window of their own, and the layer list, menu and keys that go
 * with them. Each test writes its data into the work directory, either with the fixture's
 * writeVectors or directly through GDAL/OGR. It then opens or drops the file through TPictView and
 * checks the window's layers, list widget, menus, rendered pixel colours and the messages the
 * fixture collects. Coordinates are placed around the fixture's point kPx, kPy, and pixel checks
 * first set a 3000 m square extent centred on it.
 */
#include "ownmapfixtures.h"

#include "ownlayermenu.h"
#include "ownmap.h"
#include "ownvector.h"
#include "vectorlayer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

using mapcontrol::MapRect;
using namespace ownmaptest;

// Own vector files: dropped on a figure, in a window of their own, the label field.
class TestOwnMapVectors : public OwnMapFixture {
    Q_OBJECT
private slots:
    // QtTest runs init before each test function and cleanup after it, so each test works in a
    // frame of its own from the fixture.
    void init() { openFrame(); }
    void cleanup() { closeFrame(); }

    void vectorsDroppedOnAFigure();
    void vectorFileInAWindowOfItsOwn();
    // Each _data slot supplies rows to the test of the same name without the suffix; QtTest runs
    // that test once per row, and the test reads the columns with QFETCH.
    void labelFieldChosenByName_data();
    void labelFieldChosenByName();
    void wholeViewShowsAllOfTheData();
    void encodingChosenFromTheLayersEntry();
    void missingCoordinateSystemGuessedOrNamed_data();
    void missingCoordinateSystemGuessedOrNamed();
    void coordinateSystemAssigned();
    void layerListMenuAndKeys();
    void largeLayerLabelsOffAtFirst_data();
    void largeLayerLabelsOffAtFirst();
    void featureQueryListsAttributes();
};

namespace {

// The entry of `menu` (or of its submenus) whose text is `text`; null if none.
QAction *entry(QMenu &menu, const QString &text)
{
    // Searches depth-first in menu order: an action's own text is compared before its submenu is
    // searched, and the first exact match is returned.
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = entry(*a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Collects the texts of the menu's direct actions in order, skipping separators, so a comparison
// ignores how entries are grouped; submenus are not searched.
QStringList texts(const QMenu &menu)
{
    QStringList t;
    for (const QAction *a : menu.actions()) {
        if (!a->isSeparator())
            t << a->text();
    }
    return t;
}

// The lines of the window's "Objekt abfragen" list, nested entries indented.
QStringList queryLines(TPictView *w)
{
    // An empty list is returned when the panel has no result tree, so a comparison with expected
    // lines fails instead of crashing.
    QStringList lines;
    QTreeWidget *tree = w->featureQuery()->results();
    if (!tree)
        return lines;
    // The iterator walks all items in pre-order, so each layer line is followed by its attribute
    // lines; each ancestor adds two spaces, e.g. an attribute under a layer becomes "  name: Pegel
    // Nord".
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QTreeWidgetItem *item = *it;
        QString indent;
        for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            indent += QLatin1String("  ");
        // Label and value are always joined with ": ", even when the value is empty, which gives
        // lines such as "  id: ".
        lines << indent + item->text(0) + QLatin1String(": ") + item->text(1);
    }
    return lines;
}

} // namespace

void TestOwnMapVectors::vectorsDroppedOnAFigure()
{
    // One GeoPackage in EPSG 25832 with two layers: a point on the known point, labelled through
    // the default field, and a line starting 1 km south whose label field is "bezeichnung".
    const QString gpkg =
        writeVectors(m_work->filePath(QStringLiteral("gewaesser.gpkg")), "GPKG", 25832,
                     {{"pegel", wkbPoint, {{{kPx, kPy}, "Pegel Nord"}}},
                      {"baeche", wkbLineString, {{{kPx, kPy - 1000}, "Mühlbach"}}, "bezeichnung"}});
    // A figure is shown first so that the dropped layers must sit beside its own layers, legend
    // and caption; those are recorded before the drop.
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("442"));
    const QString caption = w->caption();
    const int figureLegend = w->legendCount();
    // Messages are cleared after the figure is shown, so the check below sees only what the drop
    // reports.
    m_messages->clear();
    const int before = w->map()->layers().count();
    w->dropFiles({gpkg});
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    const mapcontrol::Layers &layers = w->map()->layers();
    // Each layer of the file adds one map layer; the file name itself must not become a layer, as
    // the "gewaesser" check below shows.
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
    // The list shows the file's layers in file order, while the map holds them the other way
    // round: index 0 is "baeche" and index 1 is "pegel", as the label fields checked next show.
    QCOMPARE(list->item(0)->text(), QStringLiteral("pegel"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("baeche"));
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QCOMPARE(layers.at(1)->labelField(), QStringLiteral("name"));
    QCOMPARE(layers.at(0)->labelField(), QStringLiteral("bezeichnung"));
    // Their colours stand apart from the figure's legend and from each other.
    for (int l = 0; l < 2; ++l) {
        const QColor c = layers.at(l)->symbol().color;
        for (int i = 0; i < figureLegend; ++i) {
            const QColor f = w->legendItem(i).colour;
            const int dr = c.red() - f.red(), dg = c.green() - f.green(), db = c.blue() - f.blue();
            QVERIFY2(dr * dr + dg * dg + db * db >= 90 * 90, qPrintable(c.name() + QLatin1Char(' ') + f.name()));
        }
    }
    QVERIFY(layers.at(0)->symbol().color != layers.at(1)->symbol().color);
    // Placed by their vertices after reprojection from UTM: the point's marker on the known point,
    // the line 1 km south of it, running east.
    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    // Masking with 0xffffff drops the alpha byte, so the colour can be compared with the pixel
    // value whatever its alpha.
    const QRgb point = layers.at(1)->symbol().color.rgb() & 0xffffff;
    const QRgb line = layers.at(0)->symbol().color.rgb() & 0xffffff;
    QCOMPARE(pixelAt(w->map(), kPx, kPy), point);
    // The probe lies on the line's course 200 m east of its start, far enough from the point 1 km
    // north that only the line's colour can show there.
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
    // The legend text has a leading space before the layer name, and the comparison is exact.
    QCOMPARE(w->legendItem(0).text, QStringLiteral(" orte"));
    QCOMPARE(w->ownLayerList()->count(), 1);
    // The page "Info" names the file's coordinate system.
    QVERIFY2(w->descriptionText().contains(QStringLiteral("Koordinatensystem: WGS 84 (EPSG:4326)")),
             qPrintable(w->descriptionText()));
    // Vectors have no cells: no "Rastergröße" on "Legende".
    for (QLabel *label : w->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("Rastergröße")))
            QVERIFY(label->isHidden());
    }
    const mapcontrol::Layer *layer = w->map()->layers().at(0);
    QCOMPARE(layer->labelField(), QStringLiteral("name"));
    // Opened with a margin: the points at the data's edges show whole.
    const MapRect opened = w->map()->extent();
    // Eight pixels converted to map units: extent width divided by widget width, with max(1, …) so
    // a zero-width widget cannot divide by zero; e.g. 3000 m over 375 px gives 8 × 8 = 64 m.
    const double symbol = 8 * opened.width / std::max(1, w->map()->width());
    // Both outermost points, at kPx and kPx + 800, must lie more than that margin inside the left
    // and right edges.
    QVERIFY(opened.left < kPx - symbol && opened.right() > kPx + 800 + symbol);
    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    const QRgb point = layer->symbol().color.rgb() & 0xffffff;
    QCOMPARE(pixelAt(w->map(), kPx, kPy), point);
    QCOMPARE(pixelAt(w->map(), kPx + 800, kPy), point);
}

void TestOwnMapVectors::labelFieldChosenByName_data()
{
    // Each row names a GDAL driver, the field written as label field, and the field expected to be
    // chosen; an empty expected value means none is chosen.
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("name") << "GPKG"
                          << "name"
                          << "name";
    QTest::newRow("NAME") << "GPKG"
                          << "NAME"
                          << "NAME";
    // Together with the "name" and "NAME" rows, this row shows that these case variants of the
    // name are all accepted.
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
    // A field named "art" is not taken, so the layer must end with an empty label field.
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
    // The file suffix follows the driver: .gpkg for GeoPackage, .geojson for GeoJSON, and .shp for
    // anything else.
    const QString suffix = driver == QLatin1String("GPKG")      ? QStringLiteral(".gpkg")
                           : driver == QLatin1String("GeoJSON") ? QStringLiteral(".geojson")
                                                                : QStringLiteral(".shp");
    // GeoJSON is written with 0 as its EPSG code and the other formats in 31467; the file name
    // differs between rows only by suffix.
    const QString shp = writeVectors(m_work->filePath(QStringLiteral("feld") + suffix),
                                     driverName.constData(), driver == QLatin1String("GeoJSON") ? 0 : 31467,
                                     {{"feld", wkbPoint, {{{kPx, kPy}, "A"}}, name.constData()}});
    QString error;
    // The file is opened directly with openOwn, with no window, reprojected to ownmap::kMapEpsg;
    // this isolates the choice of label field made while reading.
    const auto layers = mapcontrol::VectorLayer::openOwn(shp, ownmap::kMapEpsg, error);
    QCOMPARE(int(layers.size()), 1);
    QCOMPARE(layers[0]->labelField(), label);
    QCOMPARE(layers[0]->geometry(), mapcontrol::VectorLayer::Geometry::Point);
}

void TestOwnMapVectors::wholeViewShowsAllOfTheData()
{
    // A file reaching far beyond the region (in longitude and latitude, as world-wide files are):
    // "Gesamtansicht" and zooming out show all of it, its outermost points whole.
    const QPointF north(kPx + 300000, kPy + 400000), south(kPx - 200000, kPy - 250000);
    const QString json = writeVectors(
        m_work->filePath(QStringLiteral("weit.geojson")), "GeoJSON", 0,
        {{"weit", wkbPoint, {{{kPx, kPy}, "Hof"}, {north, "Nord"}, {south, "Süd"}}}});
    TPictView *w = open(json);
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    mapcontrol::MapControl *map = w->map();
    // showsWhole applies the same eight-pixel margin on all four sides; top is the larger y, so a
    // point must lie below top minus the margin and above bottom plus the margin.
    const auto showsWhole = [&](const MapRect &e) {
        // Each point at least a symbol's width inside the map.
        const double margin = 8 * e.width / std::max(1, map->width());
        for (const QPointF &p : {north, south}) {
            if (!(p.x() > e.left + margin && p.x() < e.right() - margin && p.y() < e.top - margin &&
                  p.y() > e.bottom() + margin))
                return false;
        }
        return true;
    };
    // The check must fail on the opening view, so that passing after fExtClick shows the button
    // widened the view.
    QVERIFY(!showsWhole(map->extent()));
    w->fExtClick();
    const MapRect whole = map->extent();
    QVERIFY2(showsWhole(whole), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                              .arg(whole.left, 0, 'f', 0)
                                              .arg(whole.top, 0, 'f', 0)
                                              .arg(whole.width, 0, 'f', 0)
                                              .arg(whole.height, 0, 'f', 0)));
    // The whole view must stay under three times the 500 km east-west span, i.e. under 1500 km, so
    // it cannot pass merely by showing far too much.
    QVERIFY(whole.width < 3 * (north.x() - south.x()));

    // From a small view, "-" zooms out as far as that and no further.
    map->setExtent(MapRect{kPx - 1000, kPy + 1000, 2000, 2000});
    // Forty "-" presses go straight to the map; zooming out must stop at the whole view, so the
    // final width equals the fExtClick width to within one part in a million.
    for (int i = 0; i < 40; ++i) {
        QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
        QApplication::sendEvent(map, &minus);
    }
    QVERIFY(showsWhole(map->extent()));
    QVERIFY(std::abs(map->extent().width - whole.width) < 1e-6 * whole.width);
}

void TestOwnMapVectors::encodingChosenFromTheLayersEntry()
{
    // A shapefile from an older program: Latin-1 text, no .cpg, no code page in its .dbf.
    const QString shp = m_work->filePath(QStringLiteral("staedte.shp"));
    {
        GDALAllRegister();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        GDALDatasetUniquePtr ds(driver->Create(shp.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRSpatialReference gk;
        gk.importFromEPSG(31467);
        // Layer options are a null-terminated char* array; the const_cast is needed only because
        // CreateLayer takes char**.
        const char *const options[] = {"ENCODING=", nullptr};
        OGRLayer *layer = ds->CreateLayer("staedte", &gk, wkbPoint, const_cast<char **>(options));
        OGRFieldDefn name("name", OFTString);
        layer->CreateField(&name);
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField(0, "Crucil\xe2ndia");
        OGRPoint point(kPx, kPy);
        feature.SetGeometry(&point);
        // If this comparison fails and returns, GDALDatasetUniquePtr still closes the dataset as
        // the scope ends.
        QCOMPARE(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    // Any .cpg written alongside is removed, so the file gives no hint of its encoding.
    QFile::remove(m_work->filePath(QStringLiteral("staedte.cpg")));
    // The encoding choice is stored under the file's path; the guard clears it on every exit from
    // the test, so later runs start without it.
    const auto reset = qScopeGuard([&] { mapcontrol::setOwnVectorEncoding(shp, QString()); });
    TPictView *w = open(shp);
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // The layer is fetched again on each call because choosing an encoding reads the file anew; a
    // pointer held from before could point at the old layer.
    const auto layerShown = [&] { return dynamic_cast<mapcontrol::VectorLayer *>(w->map()->layers().at(0)); };
    QVERIFY(layerShown());
    // Opened without a hint, the byte must come out as "â", matching Windows-1252, which the menu
    // below must show as checked.
    QCOMPARE(layerShown()->attribute(0, QStringLiteral("name")), QStringLiteral("Crucilândia"));
    const QColor colour = layerShown()->symbol().color;
    // The attribute query reads the table in the same encoding.
    const auto queried = [&] {
        w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
        // The map is asked for its image before the shift+click lands on the point's pixel, as in
        // featureQueryListsAttributes.
        w->map()->currentImage();
        QTest::mouseClick(w->map(), Qt::LeftButton, Qt::ShiftModifier, w->map()->toPixel(kPx, kPy).toPoint());
        return queryLines(w);
    };
    QVERIFY2(queried().contains(QStringLiteral("  name: Crucilândia")), qPrintable(queryLines(w).join('\n')));

    // The entry's menu names the encoding it was read in and offers the others.
    const auto encodings = [&](QMenu &menu) -> QList<QAction *> {
        w->fillOwnLayerMenu(menu, 0);
        for (QAction *a : menu.actions()) {
            if (a->text() == QStringLiteral("Zeichenkodierung") && a->menu())
                return a->menu()->actions();
        }
        return {};
    };
    QMenu menu;
    const QList<QAction *> actions = encodings(menu);
    QStringList labels, checked;
    for (QAction *a : actions) {
        labels << a->text();
        if (a->isChecked())
            checked << a->text();
    }
    // Six encodings must be offered; names are matched with contains on the joined labels because
    // an entry may carry more text than the bare name, as the startsWith match for CP850 allows.
    QCOMPARE(labels.size(), 6);
    for (const char *name : {"UTF-8", "Windows-1252", "ISO-8859-1", "ISO-8859-15", "CP850", "CP437"})
        QVERIFY2(labels.join('|').contains(QLatin1String(name)), name);
    // Exactly one encoding is checked, Windows-1252, the one the text was read in.
    QCOMPARE(checked, QStringList{QStringLiteral("Windows-1252")});

    // Another one chosen: the layer is read again in it, in its place and colours.
    const int layers = w->map()->layers().count();
    // Triggering CP850 reads the file again; the layer count, the layer's place and colour, and
    // the single list entry must all stay.
    for (QAction *a : actions) {
        if (a->text().startsWith(QLatin1String("CP850")))
            a->trigger();
    }
    QCOMPARE(w->map()->layers().count(), layers);
    QVERIFY(layerShown());
    // Read as CP850, the same byte gives "Ô", both in the attribute and in the query list.
    QCOMPARE(layerShown()->attribute(0, QStringLiteral("name")), QStringLiteral("CrucilÔndia"));
    QVERIFY2(queried().contains(QStringLiteral("  name: CrucilÔndia")), qPrintable(queryLines(w).join('\n')));
    QCOMPARE(layerShown()->symbol().color, colour);
    QCOMPARE(w->ownLayerList()->count(), 1);
    // A fresh menu is filled so that the check mark reflects the layer as it is now, not the state
    // of the first menu.
    QMenu again;
    QStringList nowChecked;
    for (QAction *a : encodings(again)) {
        if (a->isChecked())
            nowChecked << a->text();
    }
    QCOMPARE(nowChecked.size(), 1);
    QVERIFY(nowChecked.front().startsWith(QLatin1String("CP850")));
    QCOMPARE(pixelAt(w->map(), kPx, kPy), colour.rgb() & 0xffffff);
}

void TestOwnMapVectors::missingCoordinateSystemGuessedOrNamed_data()
{
    QTest::addColumn<int>("epsg"); // the coordinates written, without a .prj
    QTest::addColumn<QString>("recognised");
    QTest::newRow("ETRS89 / UTM 32") << 25832 << "EPSG:25832";
    QTest::newRow("longitude and latitude") << 4326 << "EPSG:4326";
    QTest::newRow("Gauß-Krüger zone 3") << 31467 << "EPSG:31467";
    // An empty expected string marks the row as one that must fail to open.
    QTest::newRow("none of the usual (LAEA Europe)") << 3035 << "";
}

void TestOwnMapVectors::missingCoordinateSystemGuessedOrNamed()
{
    QFETCH(int, epsg);
    QFETCH(QString, recognised);
    // The shapefile is written in the row's system, and then its .prj is removed, so only the
    // coordinate values remain to go by.
    const QString shp = writeVectors(m_work->filePath(QStringLiteral("ohne_prj.shp")), "ESRI Shapefile", epsg,
                                     {{"ohne_prj", wkbPoint, {{{kPx, kPy}, "Hof"}, {{kPx + 800, kPy}, "Mühle"}}}});
    QVERIFY(QFile::remove(m_work->filePath(QStringLiteral("ohne_prj.prj"))));
    TPictView *w = open(shp);
    // For such rows open returns null, and the collected messages must mention both the missing
    // .prj and the coordinate system.
    if (recognised.isEmpty()) {
        // Refused, with the real reason: no coordinate system, none to be recognised.
        QVERIFY(!w);
        const QString text = m_messages->texts().join('\n');
        QVERIFY2(text.contains(QStringLiteral("keine .prj-Datei")) &&
                     text.contains(QStringLiteral("Koordinatensystem")),
                 qPrintable(text));
        return;
    }
    QVERIFY(w);
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // In place, and the page "Info" says it was recognised and how.
    const mapcontrol::Layer *layer = w->map()->layers().at(0);
    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    const QRgb point = layer->symbol().color.rgb() & 0xffffff;
    // Both points landing on their pixels shows that the recognised system reprojects the data
    // correctly.
    QCOMPARE(pixelAt(w->map(), kPx, kPy), point);
    QCOMPARE(pixelAt(w->map(), kPx + 800, kPy), point);
    const QString info = w->descriptionText();
    QVERIFY2(info.contains(QStringLiteral("keine .prj-Datei")) && info.contains(QStringLiteral("erkannt")) &&
                 info.contains(recognised),
             qPrintable(info));
}

void TestOwnMapVectors::coordinateSystemAssigned()
{
    // UTM 32 coordinates without a .prj, recognised; the user says they are Gauß-Krüger.
    const QString shp = writeVectors(m_work->filePath(QStringLiteral("zuweisen.shp")), "ESRI Shapefile", 25832,
                                     {{"zuweisen", wkbPoint, {{{kPx, kPy}, "Hof"}}}});
    QVERIFY(QFile::remove(m_work->filePath(QStringLiteral("zuweisen.prj"))));
    // The guard resets the stored assignment for this path with 0 on every exit from the test.
    const auto reset = qScopeGuard([&] { mapcontrol::setOwnVectorCrs(shp, 0); });
    TPictView *w = open(shp);
    QVERIFY(w);
    QMenu menu;
    // The "Koordinatensystem" submenu must be enabled and have exactly one checked entry, the
    // recognised 25832.
    w->fillOwnLayerMenu(menu, 0);
    QMenu *system = nullptr;
    for (QAction *a : menu.actions()) {
        if (a->text() == QStringLiteral("Koordinatensystem"))
            system = a->menu();
    }
    QVERIFY(system && system->isEnabled());
    QStringList checked;
    for (QAction *a : system->actions()) {
        if (a->isChecked())
            checked << a->text();
    }
    QCOMPARE(checked.size(), 1);
    QVERIFY(checked.front().contains(QStringLiteral("25832")));

    // utm holds the known point converted from 31467 to 25832, i.e. the numbers stored in the
    // file.
    const QPointF utm = transformed(kPx, kPy, 31467, 25832);
    for (QAction *a : system->actions()) {
        if (a->text().contains(QStringLiteral("31467")))
            a->trigger();
    }
    QVERIFY2(m_messages->seen.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    const mapcontrol::Layer *layer = w->map()->layers().at(0);
    // With a single point, the layer's extent collapses onto that point, so its left and top are
    // the point's coordinates.
    const MapRect e = layer->extent();
    QCOMPARE(e.left, utm.x()); // the numbers taken as Gauß-Krüger as they stand
    QCOMPARE(e.top, utm.y());
    QVERIFY2(w->descriptionText().contains(QStringLiteral("zugewiesen")) &&
                 w->descriptionText().contains(QStringLiteral("31467")),
             qPrintable(w->descriptionText()));
    w->fExtClick(); // the whole view reaches the data where it lies now
    // After fExtClick, the view must straddle the point's x where the data now lies.
    QVERIFY(w->map()->extent().left < e.left && w->map()->extent().right() > e.left);
}

void TestOwnMapVectors::layerListMenuAndKeys()
{
    const QString gpkg =
        writeVectors(m_work->filePath(QStringLiteral("gewaesser.gpkg")), "GPKG", 25832,
                     {{"pegel", wkbPoint, {{{kPx, kPy}, "Pegel Nord"}}},
                      {"baeche", wkbLineString, {{{kPx, kPy - 1000}, "Mühlbach"}}, "bezeichnung"}});
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("442"));
    const int before = w->map()->layers().count();
    w->dropFiles({gpkg});
    QListWidget *list = w->ownLayerList();
    QVERIFY(list && w->ownLayerMenu());
    mapcontrol::Layers &layers = w->map()->layers();
    // shared() gives shared pointers, so pegel and baeche stay usable across reordering and
    // removal and can be compared by identity.
    auto pegel = layers.shared(1), baeche = layers.shared(0);
    QCOMPARE(list->item(0)->text(), QStringLiteral("pegel"));

    // The menu comes with a right click on an entry.
    QStringList shown;
    // The context menu runs inside sendEvent; the zero-delay timer fires from within it, reads the
    // open popup's entries and closes the popup so that sendEvent returns.
    QTimer::singleShot(0, list, [&shown] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shown = texts(*menu);
            menu->close();
        }
    });
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // The event goes to the viewport, at the centre of the first item.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    QCOMPARE(shown, QStringList({"Auf Ebene zoomen", "Nach oben", "Nach unten", "Farbe", "Symbolgröße", "Deckkraft",
                                 "Beschriftung", "Beschriftungsfeld", "Zeichenkodierung", "Koordinatensystem",
                                 "Entfernen"}));

    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    // The expected colour of the "Blau" entry, masked to RGB like the pixels it is compared with.
    const QRgb blue = qRgb(0, 90, 200) & 0xffffff;
    {
        QMenu menu;
        // A new menu is filled for each step because triggering an entry can change check states
        // or replace the layer; index 0 targets list entry 0, "pegel".
        w->ownLayerMenu()->fillMenu(menu, 0);
        entry(menu, QStringLiteral("Blau"))->trigger();
    }
    QCOMPARE(pixelAt(w->map(), kPx, kPy), blue);
    // The entry's icon follows the colour: the centre pixel of its 12×12 pixmap must be blue.
    QCOMPARE(list->item(0)->icon().pixmap(12, 12).toImage().pixel(6, 6) & 0xffffff, blue);
    // 23 pixels across: 8 pixels beside the point the marker still shows (3000 m in about 416 pixels).
    const double tenPixels = 8 * 3000.0 / w->map()->width();
    // Before the marker is enlarged, the probe eight pixels east of the point must miss it.
    QVERIFY(pixelAt(w->map(), kPx + tenPixels, kPy) != blue);
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        entry(menu, QStringLiteral("23 Pixel"))->trigger();
    }
    QCOMPARE(pegel->symbol().size, 23);
    QCOMPARE(pixelAt(w->map(), kPx + tenPixels, kPy), blue);
    // Half see-through: neither the colour nor what lies beneath.
    const QRgb beneath = [&] {
        pegel->setVisible(false);
        w->map()->refresh();
        const QRgb c = pixelAt(w->map(), kPx, kPy);
        pegel->setVisible(true);
        w->map()->refresh();
        return c;
    }();
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        entry(menu, QStringLiteral("50 %"))->trigger();
    }
    const QRgb half = pixelAt(w->map(), kPx, kPy);
    QVERIFY(half != blue && half != beneath);
    // At 50 %, the blue channel must be the mean of marker and background within 3; e.g. blue 200
    // over a background with blue 100 must give 147 to 153.
    QVERIFY(std::abs(qBlue(half) - (qBlue(blue) + qBlue(beneath)) / 2) <= 3);
    // Labels off and on again, with the field found when it came.
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        QAction *labels = entry(menu, QStringLiteral("Beschriftung"));
        QVERIFY(labels->isChecked());
        labels->trigger();
    }
    // Switching labels off empties the label field; switching them on searches for the field again
    // and must find "name".
    QVERIFY(pegel->labelField().isEmpty());
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        QVERIFY(!entry(menu, QStringLiteral("Beschriftung"))->isChecked());
        entry(menu, QStringLiteral("Beschriftung"))->trigger();
    }
    QCOMPARE(pegel->labelField(), QStringLiteral("name"));
    // Another field: the file read again for it, the layer's style kept.
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        // The field submenu lists "id" and "name" in that order.
        QCOMPARE(texts(*entry(menu, QStringLiteral("Beschriftungsfeld"))->menu()), QStringList({"id", "name"}));
        entry(menu, QStringLiteral("id"))->trigger();
    }
    // Choosing another field reads the file into a new layer object at the same index; size 23,
    // opacity 0.5 and the blended pixel must carry over, and pegel is then rebound to the new
    // object.
    const auto relabelled = layers.shared(1);
    QVERIFY(relabelled != pegel);
    QCOMPARE(relabelled->labelField(), QStringLiteral("id"));
    QCOMPARE(relabelled->symbol().size, 23);
    QCOMPARE(relabelled->opacity(), 0.5);
    QCOMPARE(pixelAt(w->map(), kPx, kPy), half);
    pegel = relabelled;

    // Zoom to the line: it fills the view, with a margin.
    {
        QMenu menu;
        // Index 1 targets list entry 1, "baeche".
        w->ownLayerMenu()->fillMenu(menu, 1);
        entry(menu, QStringLiteral("Auf Ebene zoomen"))->trigger();
    }
    const MapRect line = baeche->extent(), view = w->map()->extent();
    QVERIFY(view.left < line.left && view.right() > line.right() && view.top > line.top &&
            view.bottom() < line.bottom());
    // The view must enclose the line's extent yet be under 2000 m wide, so it zoomed in from the
    // 3000 m view.
    QVERIFY(view.width < 2000);

    // Keys: Strg+Pfeil moves the entry, and the map's order with it; Entf removes the layer.
    list->setFocus();
    list->setCurrentRow(0);
    // Ctrl+Down swaps the current entry with the next one; the map's order, which runs opposite to
    // the list, swaps with it.
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(list->item(1)->text(), QStringLiteral("pegel"));
    QCOMPARE(layers.shared(0), pegel); // further down the list, drawn above
    QCOMPARE(layers.shared(1), baeche);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(list->item(0)->text(), QStringLiteral("pegel"));
    QCOMPARE(layers.shared(0), baeche);
    // The check box still switches the layer of its entry.
    list->item(1)->setCheckState(Qt::Unchecked);
    QVERIFY(!baeche->visible() && pegel->visible());
    list->item(1)->setCheckState(Qt::Checked);
    list->setCurrentRow(0);
    // Delete on row 0 removes pegel from both the list and the map; baeche remains, and the
    // point's pixel must no longer be blue.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("baeche"));
    QCOMPARE(layers.count(), before + 1);
    QCOMPARE(layers.indexOf(pegel.get()), -1);
    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    QVERIFY(pixelAt(w->map(), kPx, kPy) != blue);
    QVERIFY(m_messages->seen.isEmpty());
}

void TestOwnMapVectors::largeLayerLabelsOffAtFirst_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("labelled");
    // The two rows bracket the limit: a layer of 10 000 features keeps its labels, and one of 10
    // 001 starts without them.
    QTest::newRow("10 000") << 10000 << true;
    QTest::newRow("10 001") << 10001 << false;
}

void TestOwnMapVectors::largeLayerLabelsOffAtFirst()
{
    QFETCH(int, count);
    QFETCH(bool, labelled);
    std::vector<std::pair<QPointF, const char *>> points;
    // Points are laid on a grid 100 wide with 20 m spacing; e.g. feature 250 goes to column 50,
    // row 2, at kPx + 1000, kPy + 40.
    for (int i = 0; i < count; ++i)
        points.push_back({QPointF(kPx + (i % 100) * 20, kPy + (i / 100) * 20), "Ort"});
    const QString gpkg = writeVectors(m_work->filePath(QStringLiteral("orte.gpkg")), "GPKG", 31467,
                                      {{"orte", wkbPoint, points}});
    TPictView *w = open(gpkg);
    QVERIFY(w);
    mapcontrol::Layer *layer = w->map()->layers().at(0);
    QCOMPARE(layer->labelField().isEmpty(), !labelled);
    // "Beschriftung" switches them on with the field found.
    QMenu menu;
    w->ownLayerMenu()->fillMenu(menu, 0);
    QAction *labels = entry(menu, QStringLiteral("Beschriftung"));
    // For either size the labels entry must stay enabled and be checked only when labels are on;
    // triggering it turns them on with "name".
    QVERIFY(labels->isEnabled());
    QCOMPARE(labels->isChecked(), labelled);
    if (!labelled) {
        labels->trigger();
        QCOMPARE(layer->labelField(), QStringLiteral("name"));
    }
}

void TestOwnMapVectors::featureQueryListsAttributes()
{
    const QString gpkg =
        writeVectors(m_work->filePath(QStringLiteral("gewaesser.gpkg")), "GPKG", 25832,
                     {{"pegel", wkbPoint, {{{kPx, kPy}, "Pegel Nord"}, {{kPx + 1000, kPy}, "Pegel Süd"}}},
                      {"baeche", wkbLineString, {{{kPx, kPy - 1000}, "Mühlbach"}}, "bezeichnung"}});
    TPictView *w = open(gpkg);
    QVERIFY(w);
    mapcontrol::MapControl *map = w->map();
    map->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    map->currentImage();
    const auto results = [w] { return queryLines(w); };
    // Shift+click on the point, two pixels off: its fields; the line is not there.
    const QPointF point = map->toPixel(kPx, kPy) + QPointF(2, 1);
    QTest::mouseClick(map, Qt::LeftButton, Qt::ShiftModifier, point.toPoint());
    // The results list every own layer: one without a hit shows "kein Objekt hier", and each hit
    // has its fields indented below it, with "id" showing an empty value.
    QCOMPARE(results(), QStringList({"baeche: kein Objekt hier", "pegel: 1 Objekt", "  id: ", "  name: Pegel Nord"}));
    const MapRect unchanged = map->extent();

    // With the tool, a plain click; the line's field as the file has it.
    w->featureQuery()->action()->setChecked(true);
    const QPointF line = map->toPixel(kPx + 200, kPy - 1000);
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, line.toPoint());
    QCOMPARE(results(), QStringList({"baeche: 1 Objekt", "  id: ", "  bezeichnung: Mühlbach", "pegel: kein Objekt hier"}));
    QCOMPARE(map->extent(), unchanged); // no zoom tool acted
    // A layer switched off is not asked.
    w->ownLayerList()->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, line.toPoint());
    QCOMPARE(results(), QStringList({"baeche: 1 Objekt", "  id: ", "  bezeichnung: Mühlbach"}));
    // Without the tool a plain click does what the map's tool does, and asks nothing.
    w->featureQuery()->action()->setChecked(false);
    // With the tool off, a plain click on the point must leave the previous results unchanged.
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QCOMPARE(results(), QStringList({"baeche: 1 Objekt", "  id: ", "  bezeichnung: Mühlbach"}));
    QVERIFY(m_messages->seen.isEmpty());
}

// QTEST_MAIN supplies a main that creates a QApplication for the widgets; the .moc include is
// needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestOwnMapVectors)
#include "test_ownmap_vectors.moc"
