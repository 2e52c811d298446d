#include "ownmapfixtures.h"

#include "ownlayermenu.h"
#include "ownmap.h"
#include "vectorlayer.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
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
    void layerListMenuAndKeys();
    void largeLayerLabelsOffAtFirst_data();
    void largeLayerLabelsOffAtFirst();
    void featureQueryListsAttributes();
};

namespace {

// The entry of `menu` (or of its submenus) whose text is `text`; null if none.
QAction *entry(QMenu &menu, const QString &text)
{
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

QStringList texts(const QMenu &menu)
{
    QStringList t;
    for (const QAction *a : menu.actions()) {
        if (!a->isSeparator())
            t << a->text();
    }
    return t;
}

} // namespace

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
    auto pegel = layers.shared(1), baeche = layers.shared(0);
    QCOMPARE(list->item(0)->text(), QStringLiteral("pegel"));

    // The menu comes with a right click on an entry.
    QStringList shown;
    QTimer::singleShot(0, list, [&shown] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shown = texts(*menu);
            menu->close();
        }
    });
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    QCOMPARE(shown, QStringList({"Auf Ebene zoomen", "Nach oben", "Nach unten", "Farbe", "Symbolgröße", "Deckkraft",
                                 "Beschriftung", "Beschriftungsfeld", "Entfernen"}));

    w->map()->setExtent(MapRect{kPx - 1500, kPy + 1500, 3000, 3000});
    const QRgb blue = qRgb(0, 90, 200) & 0xffffff;
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        entry(menu, QStringLiteral("Blau"))->trigger();
    }
    QCOMPARE(pixelAt(w->map(), kPx, kPy), blue);
    QCOMPARE(list->item(0)->icon().pixmap(12, 12).toImage().pixel(6, 6) & 0xffffff, blue);
    // 23 pixels across: 8 pixels beside the point the marker still shows (3000 m in about 416 pixels).
    const double tenPixels = 8 * 3000.0 / w->map()->width();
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
    QVERIFY(std::abs(qBlue(half) - (qBlue(blue) + qBlue(beneath)) / 2) <= 3);
    // Labels off and on again, with the field found when it came.
    {
        QMenu menu;
        w->ownLayerMenu()->fillMenu(menu, 0);
        QAction *labels = entry(menu, QStringLiteral("Beschriftung"));
        QVERIFY(labels->isChecked());
        labels->trigger();
    }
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
        QCOMPARE(texts(*entry(menu, QStringLiteral("Beschriftungsfeld"))->menu()), QStringList({"id", "name"}));
        entry(menu, QStringLiteral("id"))->trigger();
    }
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
        w->ownLayerMenu()->fillMenu(menu, 1);
        entry(menu, QStringLiteral("Auf Ebene zoomen"))->trigger();
    }
    const MapRect line = baeche->extent(), view = w->map()->extent();
    QVERIFY(view.left < line.left && view.right() > line.right() && view.top > line.top &&
            view.bottom() < line.bottom());
    QVERIFY(view.width < 2000);

    // Keys: Strg+Pfeil moves the entry, and the map's order with it; Entf removes the layer.
    list->setFocus();
    list->setCurrentRow(0);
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
    QTest::newRow("10 000") << 10000 << true;
    QTest::newRow("10 001") << 10001 << false;
}

void TestOwnMapVectors::largeLayerLabelsOffAtFirst()
{
    QFETCH(int, count);
    QFETCH(bool, labelled);
    std::vector<std::pair<QPointF, const char *>> points;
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
    const auto results = [&] {
        QStringList lines;
        QTreeWidget *tree = w->featureQuery()->results();
        if (!tree)
            return lines;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QTreeWidgetItem *item = *it;
            QString indent;
            for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
                indent += QLatin1String("  ");
            lines << indent + item->text(0) + QLatin1String(": ") + item->text(1);
        }
        return lines;
    };
    // Shift+click on the point, two pixels off: its fields; the line is not there.
    const QPointF point = map->toPixel(kPx, kPy) + QPointF(2, 1);
    QTest::mouseClick(map, Qt::LeftButton, Qt::ShiftModifier, point.toPoint());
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
    QTest::mouseClick(map, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QCOMPARE(results(), QStringList({"baeche: 1 Objekt", "  id: ", "  bezeichnung: Mühlbach"}));
    QVERIFY(m_messages->seen.isEmpty());
}

QTEST_MAIN(TestOwnMapVectors)
#include "test_ownmap_vectors.moc"
