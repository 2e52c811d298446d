/*
 * Tests finding places by name in a map window: the place index's lookup, completion and
 * nearest-name suggestions, and the reader's findPlace, which centres the map on the place,
 * reports the new extent to the frame and shows a mark with the place's name. Tests that go
 * through the search dialog set up a whenOpen handler first, then press Ctrl+F or choose the
 * context-menu entry. The handler finds the modal dialog, types into its "ortsname" field and
 * accepts it, and the test checks the map afterwards.
 */
#include "mapreadingfixture.h"

#include "layers.h"
#include "mapreading.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QAbstractItemView>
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
    void misspeltNameOffersNearest();
    void markHidesNoName();
};

void TestMapReadingPlaces::placeSpellings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    // Each row pairs what the reader types with the name as the index holds it. The rows cover
    // capitals, ß written as ss, umlauts dropped or written with e, blanks around the name, and a
    // bare beginning.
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
    // find and complete are given the same text, so the dialog's completer offers the same name
    // that the search takes.
    const std::optional<PlaceIndex::Place> place = w->reading()->places().find(typed);
    QVERIFY(place);
    QCOMPARE(place->name, found);
    QVERIFY(w->reading()->places().complete(typed).contains(found));

    QVERIFY(w->reading()->findPlace(typed));
    const MapRect e = w->map()->extent();
    // The tolerance scales with the view: for an extent 2000 m wide the centre may be off by at
    // most 2 mm.
    QVERIFY(std::abs(e.centerX() - place->at.x()) < 1e-6 * e.width);
    QVERIFY(std::abs(e.centerY() - place->at.y()) < 1e-6 * e.height);
    QCOMPARE(m_frame->sharedExtent(), e); // reported like any other navigation
    // Close enough for the detailed place names of "ort2".
    const double g = w->map()->layers().item("gre")->extent().width;
    QVERIFY(e.width <= g * 0.5);
    // Place names are drawn only with this box checked. The refresh redraws the map so that
    // isShown reflects the box.
    w->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
    w->map()->refresh();
    QVERIFY(w->map()->isShown(w->map()->layers().item("ort2")));
    QVERIFY(w->reading()->placeMark()->isShown());
}

void TestMapReadingPlaces::exactSpellingWinsOverItsTwin_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    // Offsets are map units added to the raster's left and top. (-2000, 1000) lies 2000 west of
    // the figure's top left and 1000 north of it.
    QTest::addColumn<QPointF>("offset"); // of the place from the fixture figure's top left
    QTest::newRow("Bruck") << "Bruck"
                           << "Bruck" << QPointF(3000, -1500);
    QTest::newRow("Brück") << "Brück"
                           << "Brück" << QPointF(-2000, 1000);
    // All capitals still keep the umlaut, so the name folds to "Brück" and not to its twin
    // "Bruck".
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
    // Every ort1.* file goes, so the index sees only the two twins written below.
    for (const QString &name : QDir(shapes).entryList({QStringLiteral("ort1.*")}))
        QVERIFY(QFile::remove(shapes + QLatin1Char('/') + name));
    {
        GDALAllRegister();
        // A vector dataset: the raster size and data type passed to Create are zero and
        // GDT_Unknown.
        GDALDataset *ds = GetGDALDriverManager()
                              ->GetDriverByName("ESRI Shapefile")
                              ->Create(QFile::encodeName(shapes + QStringLiteral("/ort1.shp")).constData(), 0,
                                       0, 0, GDT_Unknown, nullptr);
        QVERIFY(ds);
        // With UTF-8 as the layer's encoding, "Brück" is stored with its ü.
        const char *options[] = {"ENCODING=UTF-8", nullptr};
        OGRLayer *layer = ds->CreateLayer("ort1", nullptr, wkbPoint, const_cast<char **>(options));
        OGRFieldDefn field("GEMEINDE", OFTString);
        field.SetWidth(40);
        QCOMPARE(layer->CreateField(&field), OGRERR_NONE);
        // "Brück" is written first. A lookup that took the first name folding alike would answer
        // "Bruck" with it, and the "Bruck" row would fail.
        for (const auto &[name, at] :
             {std::pair{"Brück", QPointF(-2000, 1000)}, std::pair{"Bruck", QPointF(3000, -1500)}}) {
            OGRFeature feature(layer->GetLayerDefn());
            feature.SetField(0, name);
            // Each point is placed at the raster's top left plus the row's offset, the same sum
            // the checks below use for the expected centre.
            OGRPoint point(m_raster.left + at.x(), m_raster.top + at.y());
            feature.SetGeometry(&point);
            QCOMPARE(layer->CreateFeature(&feature), OGRERR_NONE);
        }
        // Closing the dataset writes the shapefile out before openFixture reads it.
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
    // Choosing between two names that fold alike raises no message.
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
            // The list is read right after the keys, while the completer's model still holds the
            // suggestions for "grossb".
            offered = qobject_cast<QStringListModel *>(field->completer()->model())->stringList();
            field->setText(QStringLiteral("grossbuhl"));
            dialog->accept();
        });
    // The frame must be the active window and the map must have focus, or the Ctrl+F key does not
    // reach the map.
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    w->map()->setFocus();
    QTest::keyClick(w->map(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(title, QStringLiteral("Ort suchen"));
    QVERIFY2(offered.contains(QStringLiteral("Großbühl")), qPrintable(offered.join(',')));
    const std::optional<PlaceIndex::Place> place = w->reading()->places().find(QStringLiteral("Großbühl"));
    QVERIFY(place);
    QVERIFY(std::abs(w->map()->extent().centerX() - place->at.x()) < 1.0);
    QCOMPARE(m_frame->sharedExtent(), w->map()->extent());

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
    // The shared extent is set to a value no search would produce. It is still there afterwards,
    // which shows that the failed search reported nothing.
    m_frame->syncExt(MapRect{1, 2, 3, 4});
    QVERIFY(!w->reading()->findPlace(QStringLiteral("Atlantis")));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Der Ort „Atlantis“ ist nicht verzeichnet.")});
    // A name that is not found leaves the map exactly where it was.
    QCOMPARE(w->map()->extent(), before);
    QCOMPARE(m_frame->sharedExtent(), (MapRect{1, 2, 3, 4}));
}

// "Wendhiem": said, the field stays open with the text and the nearest names offered; Enter
// on an entry of the list searches it at once.
void TestMapReadingPlaces::misspeltNameOffersNearest()
{
    TPictView *w = openFixture();
    // With two letters swapped, "Wendheim" comes first among the nearest names. A name with
    // nothing near it gets an empty list.
    QCOMPARE(w->reading()->places().nearest(QStringLiteral("Wendhiem")).value(0), QStringLiteral("Wendheim"));
    QCOMPARE(w->reading()->places().nearest(QStringLiteral("Atlantis")), QStringList());
    QVERIFY(!w->reading()->places().find(QStringLiteral("Wendhiem"))); // offered, not taken

    bool stayedOpen = false;
    QString textAfter;
    QStringList offered;
    bool listShown = false;
    whenOpen(
        this, [] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); },
        [&](QDialog *dialog) {
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("ortsname"));
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("Wendhiem"));
            // Messages are cleared just before Enter, so the count checked later holds only the
            // not-found message.
            m_messages->clear();
            QTest::keyClick(field, Qt::Key_Return);
            // The message comes first, then the popup of suggestions. Both are waited for because
            // they may appear after the key returns.
            QTRY_VERIFY(!m_messages->seen.isEmpty());
            QTRY_VERIFY(field->completer()->popup()->isVisible());
            stayedOpen = dialog->isVisible();
            textAfter = field->text();
            QCompleter *completer = field->completer();
            offered = qobject_cast<QStringListModel *>(completer->model())->stringList();
            listShown = completer->popup()->isVisible();
            // The reader takes the first entry with the arrow key and Enter.
            QTest::keyClick(completer->popup(), Qt::Key_Down);
            // Down selects the first suggestion and Return searches it. The dialog then closes,
            // which is awaited at the end of the test.
            QTest::keyClick(completer->popup(), Qt::Key_Return);
        });
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    w->map()->setFocus();
    QTest::keyClick(w->map(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(stayedOpen);
    QCOMPARE(textAfter, QStringLiteral("Wendhiem"));
    QVERIFY2(offered.value(0) == QStringLiteral("Wendheim"), qPrintable(offered.join(',')));
    QVERIFY(listShown);
    // Exactly one message appears: the not-found sentence, followed by the suggestion "Wendheim".
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY2(m_messages->texts().first().startsWith(QStringLiteral("Der Ort „Wendhiem“ ist nicht verzeichnet.")),
             qPrintable(m_messages->texts().first()));
    QVERIFY(m_messages->texts().first().contains(QStringLiteral("Wendheim")));
    const std::optional<PlaceIndex::Place> place = w->reading()->places().find(QStringLiteral("Wendheim"));
    QVERIFY(place);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(std::abs(w->map()->extent().centerX() - place->at.x()) < 1.0);
    QVERIFY(std::abs(w->map()->extent().centerY() - place->at.y()) < 1.0);
    QVERIFY(w->reading()->placeMark()->isShown());
}

// Places found one after another with the place names shown: the name beside the ring
// covers none of the map's names but its own.
void TestMapReadingPlaces::markHidesNoName()
{
    TPictView *w = openFixture();
    w->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
    const PlaceIndex &index = w->reading()->places();
    // More than 20 places are needed, so that the final count of checked names can pass.
    QVERIFY(index.size() > 20);
    QStringList names;
    // Completions for twelve starting letters, with 4 passed to complete for each letter, give a
    // sample of places spread across the alphabet and the map.
    for (const char *letter : {"A", "B", "E", "G", "H", "K", "M", "N", "O", "S", "U", "W"})
        names += index.complete(QString::fromLatin1(letter), 4);
    int checked = 0, aside = 0;
    for (const QString &name : names) {
        QVERIFY(w->reading()->findPlace(name));
        // Rendering once makes placedLabels and the mark's nameBox come from the same drawing, so
        // their rectangles can be compared.
        w->map()->renderImage(w->map()->size()); // the labels and the mark of one drawing
        const QRectF box = w->reading()->placeMark()->nameBox();
        QVERIFY(!box.isEmpty());
        const QPointF ring = w->map()->toPixel(index.find(name)->at.x(), index.find(name)->at.y());
        // The bool adds one whenever the name box starts left of the ring, that is, whenever the
        // name was moved from its usual side.
        aside += box.left() < ring.x(); // not in its usual place, right of the ring
        for (const mapcontrol::PlacedLabel &l : w->map()->placedLabels()) {
            // The place's own label may lie under the mark's name. An overlap less than one pixel
            // wide or high counts as touching, not covering.
            if (l.text == name)
                continue;
            const QRectF both = box.intersected(l.rect);
            QVERIFY2(both.width() < 1 || both.height() < 1,
                     qPrintable(QStringLiteral("%1 covers %2").arg(name, l.text)));
        }
        ++checked;
    }
    QVERIFY(checked > 20);
    QVERIFY(aside > 0); // some had a name where it would have gone
}

QTEST_MAIN(TestMapReadingPlaces)
#include "test_mapreading_places.moc"
