#include "mapreadingfixture.h"

#include "layers.h"
#include "mapreading.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QStringListModel>
#include <QtTest>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

using namespace mapreadingtest;

// Places found by name, however spelt, by key, dialog and context menu.
class TestMapReadingPlaces : public MapReadingFixture {
    Q_OBJECT
private slots:
    void init() { openFolder(); }
    void cleanup() { closeFolder(); }

    void placeSpellings_data();
    void placeSpellings();
    void exactSpellingWinsOverItsTwin_data();
    void exactSpellingWinsOverItsTwin();
    void placeByKeyAndDialog();
    void unknownPlaceIsSaid();
};

void TestMapReadingPlaces::placeSpellings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::newRow("as written") << "Großbühl"
                                << "Großbühl";
    QTest::newRow("plain letters") << "grossbuhl"
                                   << "Großbühl";
    QTest::newRow("capitals") << "GROSSBÜHL"
                              << "Großbühl";
    QTest::newRow("ue for ü") << "Grossbuehl"
                              << "Großbühl";
    QTest::newRow("blanks around") << "  großbühl "
                                   << "Großbühl";
    QTest::newRow("ö") << "schonebach"
                       << "Schönebach";
    QTest::newRow("ae for ä") << "Maerkhausen"
                              << "Märkhausen";
    QTest::newRow("beginning only") << "muhlst"
                                    << "Mühlstetten";
}

void TestMapReadingPlaces::placeSpellings()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    TPictView *w = openFixture();
    const std::optional<PlaceIndex::Place> place = w->reading()->places().find(typed);
    QVERIFY(place);
    QCOMPARE(place->name, found);
    QVERIFY(w->reading()->places().complete(typed).contains(found));

    QVERIFY(w->reading()->findPlace(typed));
    const MapRect e = w->map()->extent();
    QVERIFY(std::abs(e.centerX() - place->at.x()) < 1e-6 * e.width);
    QVERIFY(std::abs(e.centerY() - place->at.y()) < 1e-6 * e.height);
    QCOMPARE(m_frame->sharedExt, e); // reported like any other navigation
    // Close enough for the detailed place names of "ort2".
    const double g = w->map()->layers().item("gre")->extent().width;
    QVERIFY(e.width <= g * 0.5);
    w->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
    w->map()->refresh();
    QVERIFY(w->map()->layers().item("ort2")->visible());
    QVERIFY(w->reading()->placeMark()->isShown());
}

void TestMapReadingPlaces::exactSpellingWinsOverItsTwin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QPointF>("offset"); // of the place from the fixture figure's top left
    QTest::newRow("Bruck") << "Bruck"
                           << "Bruck" << QPointF(3000, -1500);
    QTest::newRow("Brück") << "Brück"
                           << "Brück" << QPointF(-2000, 1000);
    QTest::newRow("BRÜCK") << "BRÜCK"
                           << "Brück" << QPointF(-2000, 1000);
}

void TestMapReadingPlaces::exactSpellingWinsOverItsTwin()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QPointF, offset);
    // Municipalities whose names fold alike, the one with the umlaut listed first.
    const QString shapes = m_folder->path() + QStringLiteral("/data/shapes");
    for (const QString &name : QDir(shapes).entryList({QStringLiteral("ort1.*")}))
        QVERIFY(QFile::remove(shapes + QLatin1Char('/') + name));
    {
        GDALAllRegister();
        GDALDataset *ds = GetGDALDriverManager()
                              ->GetDriverByName("ESRI Shapefile")
                              ->Create(QFile::encodeName(shapes + QStringLiteral("/ort1.shp")).constData(), 0,
                                       0, 0, GDT_Unknown, nullptr);
        QVERIFY(ds);
        const char *options[] = {"ENCODING=UTF-8", nullptr};
        OGRLayer *layer = ds->CreateLayer("ort1", nullptr, wkbPoint, const_cast<char **>(options));
        OGRFieldDefn field("GEMEINDE", OFTString);
        field.SetWidth(40);
        QCOMPARE(layer->CreateField(&field), OGRERR_NONE);
        for (const auto &[name, at] :
             {std::pair{"Brück", QPointF(-2000, 1000)}, std::pair{"Bruck", QPointF(3000, -1500)}}) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(0, name);
            OGRPoint point(m_raster.left + at.x(), m_raster.top + at.y());
            feature.SetGeometry(&point);
            QCOMPARE(layer->CreateFeature(&feature), OGRERR_NONE);
        }
        GDALClose(ds);
    }
    TPictView *w = openFixture();
    QVERIFY(w->reading()->findPlace(typed));
    const std::optional<PlaceIndex::Place> place = w->reading()->places().find(typed);
    QVERIFY(place);
    QCOMPARE(place->name, found);
    const MapRect e = w->map()->extent();
    QVERIFY(std::abs(e.centerX() - (m_raster.left + offset.x())) < 1e-6 * e.width);
    QVERIFY(std::abs(e.centerY() - (m_raster.top + offset.y())) < 1e-6 * e.height);
    QVERIFY(m_messages->seen.isEmpty());
}

void TestMapReadingPlaces::placeByKeyAndDialog()
{
    TPictView *w = openFixture();
    QString title;
    QStringList offered;
    whenOpen(
        this, [] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); },
        [&](QDialog *dialog) {
            title = dialog->windowTitle();
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("ortsname"));
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("grossb"));
            offered = qobject_cast<QStringListModel *>(field->completer()->model())->stringList();
            field->setText(QStringLiteral("grossbuhl"));
            dialog->accept();
        });
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    w->map()->setFocus();
    QTest::keyClick(w->map(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(title, QStringLiteral("Ort suchen"));
    QVERIFY2(offered.contains(QStringLiteral("Großbühl")), qPrintable(offered.join(',')));
    const std::optional<PlaceIndex::Place> place = w->reading()->places().find(QStringLiteral("Großbühl"));
    QVERIFY(place);
    QVERIFY(std::abs(w->map()->extent().centerX() - place->at.x()) < 1.0);
    QCOMPARE(m_frame->sharedExt, w->map()->extent());

    // And from the context menu.
    w->map()->setExtent(w->map()->layers().item("gre")->extent());
    bool asked = false;
    whenOpen(
        this, [] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); },
        [&](QDialog *dialog) {
            asked = true;
            dialog->findChild<QLineEdit *>(QStringLiteral("ortsname"))->setText(QStringLiteral("schönebach"));
            dialog->accept();
        });
    contextMenu(w, QStringLiteral("Ort suchen..."), this);
    QVERIFY(asked);
    const std::optional<PlaceIndex::Place> other = w->reading()->places().find(QStringLiteral("Schönebach"));
    QVERIFY(std::abs(w->map()->extent().centerX() - other->at.x()) < 1.0);
}

void TestMapReadingPlaces::unknownPlaceIsSaid()
{
    TPictView *w = openFixture();
    const MapRect before = w->map()->extent();
    m_frame->sharedExt = MapRect{1, 2, 3, 4};
    QVERIFY(!w->reading()->findPlace(QStringLiteral("Atlantis")));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Der Ort „Atlantis“ ist nicht verzeichnet.")});
    QCOMPARE(w->map()->extent(), before);
    QCOMPARE(m_frame->sharedExt, (MapRect{1, 2, 3, 4}));
}

QTEST_MAIN(TestMapReadingPlaces)
#include "test_mapreading_places.moc"
