/*
 * Tests the map window TPictView on a frame that a FrameFixture builds fresh for each test. Each
 * test makes windows on that frame and usually opens a figure by number with ShowFigure. It then
 * checks the legend, texts, layers, extent, tool behaviour, layout and printed output through the
 * window's accessors. It also checks state the frame shares between windows: the map count, the
 * cascade position, the shared extent and the stored layer flags. Messages raised by the windows
 * are collected by the fixture and compared as texts, captions and kinds.
 */
#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "layers.h"
#include "mapcontrol.h"
#include "pictview.h"
#include "wendmark.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

using mapcontrol::MapRect;

// No test deletes the windows it creates with new; they are left to the frame the fixture holds.
class TestPictView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsFigureWithLegendAndTexts();
    void newWindowShowsOnlyBoundary();
    void missingFiles_data();
    void missingFiles();
    void legendErrorsKeepInitialState_data();
    void legendErrorsKeepInitialState();
    void sameFigureTwiceCascades();
    void reportsFullExtentOnOpen();
    void takesSharedExtentWhenSynchronous();
    void placeNamesSwitchAtHalfWidth();
    void zoomOutSnapsToBoundary();
    void zoomInByRectangleAndPan();
    void recallBeforeStoreClearsAll();
    void storeAndRecallAcrossWindows();
    void keyboardToggleFollowsMap();
    void layoutNormalAndMaximised();
    void dragResizeStopsAtDesignSize();
    void scaleText();
    void printsToPdf();
    void closingRemovesLayersAndCounts();

private:
    // Built in init and reset in cleanup, so every test gets its own frame, work folder and
    // message collector.
    std::unique_ptr<FrameFixture> m_fx;
};

void TestPictView::init()
{
    m_fx = std::make_unique<FrameFixture>();
}

void TestPictView::cleanup()
{
    m_fx.reset();
}

void TestPictView::showsFigureWithLegendAndTexts()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure(QStringLiteral("442"));
    QVERIFY(m_fx->messages().seen.isEmpty());
    QVERIFY(w->caption().startsWith(QStringLiteral("Abb. CD.4.4.2")));
    QVERIFY(w->legendCount() > 0);
    // Twelve legend slots are checked: every slot below legendCount shows both swatch and text,
    // every slot from it up hides both, so the count and the visible items must agree.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(w->legendItem(i).swatchShown, i < w->legendCount());
        QCOMPARE(w->legendItem(i).textShown, i < w->legendCount());
    }
    QVERIFY(!w->legendItem(0).text.trimmed().isEmpty());
    // For figure 442 the title has five lines and the info text three.
    QCOMPARE(w->titleText().split('\n').size(), 5);
    QCOMPARE(w->infoText().split('\n').size(), 3);
    QVERIFY(w->descriptionText().size() > 20);

    // The figure lies beneath the eight orientation layers.
    QCOMPARE(w->map()->layers().count(), 9);
    QCOMPARE(w->map()->layers().at(8)->type(), mapcontrol::Layer::Type::Image);

    // Something is drawn: more than one colour in the map's image.
    const QImage img = w->map()->currentImage();
    QSet<QRgb> colours;
    // Sampling every seventh pixel each way keeps the loop short; more than four distinct colours
    // rules out a blank or single-fill map.
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            colours.insert(img.pixel(x, y));
    QVERIFY(colours.size() > 4);
}

void TestPictView::newWindowShowsOnlyBoundary()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    // A new window has only the eight orientation layers; each must have loaded, and only the
    // boundary "gre" is visible.
    const QStringList names = {"wld", "sfl", "gre", "str", "gew", "wdmbnd", "ort1", "ort2"};
    QCOMPARE(w->map()->layers().count(), 8);
    for (const QString &n : names) {
        QVERIFY2(w->map()->layers().item(n), qPrintable(n));
        QCOMPARE(w->map()->layers().item(n)->visible(), n == QLatin1String("gre"));
        QVERIFY2(w->map()->layers().item(n)->isValid(), qPrintable(n));
    }
    // "ort2" is read from the frame's work folder, "wld" from elsewhere, so the layer sources are
    // resolved from two places.
    QVERIFY(w->map()->layers().item("ort2")->file().startsWith(m_fx->frame()->workDir()));
    QVERIFY(!w->map()->layers().item("wld")->file().startsWith(m_fx->frame()->workDir()));
    QCOMPARE(w->caption(), QStringLiteral("Wendmark-Karte"));
    w->orientationBox(OrientationLayers::Forest)->setChecked(true);
    w->orientationBox(OrientationLayers::Roads)->setChecked(true);
    // Checking the forest and roads boxes leaves "wdmbnd" hidden.
    QVERIFY(!w->map()->layers().item("wdmbnd")->visible());
}

void TestPictView::missingFiles_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("legendShown");
    QTest::addColumn<bool>("captionSet");
    // Each row lists the files of figure 442 that exist; the missing one decides the message, only
    // the row with a legend file shows a legend, and no row changes the caption.
    QTest::newRow("no raster") << QStringList{"abb442.leg", "abb442.txt"} << "Abbildung noch nicht eingefügt!"
                               << false << false;
    QTest::newRow("no legend") << QStringList{"abb442.tif", "abb442.txt"} << "Legende noch nicht erstellt!"
                               << false << false;
    QTest::newRow("no text") << QStringList{"abb442.tif", "abb442.leg"}
                             << "Textinformation noch nicht erstellt!" << true << false;
}

void TestPictView::missingFiles()
{
    QFETCH(QStringList, present);
    QFETCH(QString, message);
    QFETCH(bool, legendShown);
    QFETCH(bool, captionSet);
    // The folder holds only the listed files, and setProgramDir points the data lookup at it
    // before the window opens, so ShowFigure meets the gap.
    ProgramFolder program(present);
    datafiles::setProgramDir(program.path());
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure(QStringLiteral("442"));
    // Exactly one message, captioned "Information", whichever file is missing.
    QCOMPARE(m_fx->messages().texts(), QStringList{message});
    QCOMPARE(m_fx->messages().seen.first().caption, QStringLiteral("Information"));
    QCOMPARE(w->legendCount() > 0, legendShown);
    QCOMPARE(w->caption() != QLatin1String("Wendmark-Karte"), captionSet);
    // With an incomplete set the title reads "1" to "5" and the description "memo1".
    QCOMPARE(w->titleText(), QStringLiteral("1\n2\n3\n4\n5"));
    QCOMPARE(w->descriptionText(), QStringLiteral("memo1"));
}

void TestPictView::legendErrorsKeepInitialState_data()
{
    QTest::addColumn<QByteArray>("legend");
    QTest::addColumn<QString>("message");
    // Each legend breaks once: a second entry numbered 13, or a letter where a number is read;
    // either gives exactly one error message.
    QTest::newRow("range") << QByteArray("1 0 0 0 a\r\n13 0 0 0 b\r\n") << "Bereichsüberschreitung";
    QTest::newRow("not a number") << QByteArray("1 0 x 0 a\r\n") << "I/O-Fehler 106";
}

void TestPictView::legendErrorsKeepInitialState()
{
    QFETCH(QByteArray, legend);
    QFETCH(QString, message);
    ProgramFolder program({"abb442.tif", "abb442.txt"});
    program.write(QStringLiteral("data/tifs/abb442.leg"), legend);
    datafiles::setProgramDir(program.path());
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure(QStringLiteral("442"));
    QCOMPARE(m_fx->messages().texts(), QStringList{message});
    QCOMPARE(m_fx->messages().seen.first().kind, messages::Kind::Error);
    // A bad legend keeps none of itself: no items, the caption back to the new-window one, yet the
    // figure's image layer stays.
    QCOMPARE(w->legendCount(), 0);
    QVERIFY(!w->legendItem(0).textShown);
    QCOMPARE(w->caption(), QStringLiteral("Wendmark-Karte"));
    QCOMPARE(w->map()->layers().count(), 9); // the figure stays shown
}

void TestPictView::sameFigureTwiceCascades()
{
    // Cascade start before either window opens; the first window takes it, the second sits 30
    // pixels right and down.
    const int left = m_fx->frame()->cascLeft(), top = m_fx->frame()->cascTop();
    auto *a = new TPictView(m_fx->frame(), nullptr);
    a->ShowFigure("001");
    auto *b = new TPictView(m_fx->frame(), nullptr);
    b->ShowFigure("001");
    QCOMPARE(a->position(), QPoint(left, top));
    QCOMPARE(b->position(), QPoint(left + 30, top + 30));
    QCOMPARE(m_fx->frame()->mapCount(), 2);
    QCOMPARE(a->caption(), b->caption());
    // The book does not number figure 001: its caption is its title, still a map window's "Abb".
    QCOMPARE(a->caption(), QStringLiteral("Abbildung: Nutzung nach Szenariorechnung"));
    // After closing a, the frame reads cascLeft as left + 30, and a third window opens at b's old
    // place, left + 30, top + 30.
    a->closeForm();
    QCOMPARE(m_fx->frame()->mapCount(), 1);
    QCOMPARE(m_fx->frame()->cascLeft(), left + 30);
    auto *c = new TPictView(m_fx->frame(), nullptr);
    QCOMPARE(c->position(), QPoint(left + 30, top + 30));
}

void TestPictView::reportsFullExtentOnOpen()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    // Opening a figure publishes the window's extent as the frame's shared one; it is centred on
    // the boundary "gre" and at least as wide, since the map's aspect may widen it.
    QCOMPARE(m_fx->frame()->sharedExtent(), w->map()->extent());
    const MapRect gre = w->map()->layers().item("gre")->extent();
    QVERIFY(qAbs(w->map()->extent().centerX() - gre.centerX()) < 1.0);
    QVERIFY(w->map()->extent().width >= gre.width - 1e-6);
}

// The frame announces a new shared extent; with "Ausschnitt synchron" on, every map window
// that is not minimised takes it at once, a minimised one when it is restored.
void TestPictView::takesSharedExtentWhenSynchronous()
{
    // A large frame so that windows a and b can both be visible when checked.
    m_fx->frame()->resize(1400, 1000);
    auto *a = new TPictView(m_fx->frame(), nullptr);
    a->ShowFigure("442");
    auto *b = new TPictView(m_fx->frame(), nullptr);
    b->ShowFigure("442");
    auto *c = new TPictView(m_fx->frame(), nullptr);
    c->ShowFigure("442");
    c->minimize();
    // Waiting for the frame to be exposed lets the minimise take effect before c is checked as
    // minimised.
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->frame()));
    QTRY_VERIFY(a->isVisible() && b->isVisible() && c->isMinimizedForm());
    const MapRect full = a->map()->extent();

    // Switching on changes nothing at once.
    m_fx->frame()->syncClick();
    QVERIFY(m_fx->frame()->syncChecked());
    QCOMPARE(b->map()->extent(), full);

    MapRect zoom = full;
    zoom.scale(0.25);
    // The zoom is set on a and then announced through syncExt; b follows, minimised c does not.
    a->map()->setExtent(zoom);
    m_fx->frame()->syncExt(a->map()->extent());
    QCOMPARE(b->map()->extent(), a->map()->extent());
    QCOMPARE(c->map()->extent(), full); // minimised: skipped

    // An extent of another aspect: each map widens it about its centre to its own.
    const MapRect ext{3512000, 5926000, 4000, 3000};
    auto centred = [&ext](const MapRect &shown) {
        return qAbs(shown.centerX() - ext.centerX()) < 1e-6 && qAbs(shown.centerY() - ext.centerY()) < 1e-6 &&
               shown.width >= ext.width - 1e-6 && shown.height >= ext.height - 1e-6;
    };
    m_fx->frame()->syncExt(ext);
    QVERIFY(centred(a->map()->extent()));
    QVERIFY(centred(b->map()->extent()));
    QCOMPARE(c->map()->extent(), full);

    // Restored, it catches up.
    c->subWindow()->showNormal();
    QTRY_VERIFY(centred(c->map()->extent()));
    // Once caught up, c shows exactly a's extent, so the widening is the same in both.
    QCOMPARE(c->map()->extent(), a->map()->extent());
}

void TestPictView::placeNamesSwitchAtHalfWidth()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    mapcontrol::Layer *ort1 = w->map()->layers().item("ort1");
    // ort2 carries the detailed names; which of ort1 and ort2 shows depends on the extent's width
    // against the boundary's.
    mapcontrol::Layer *ort2 = w->map()->layers().item("ort2");
    const MapRect gre = w->map()->layers().item("gre")->extent();
    w->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
    QVERIFY(w->map()->isShown(ort1));
    QVERIFY(!w->map()->isShown(ort2));

    // Exactly half of the boundary's width: detailed names.
    MapRect half = gre;
    half.width = gre.width * 0.5;
    // The height follows the map widget's aspect so setExtent has no need to widen the width,
    // which the next check proves stays exactly half.
    half.height = half.width * w->map()->height() / double(w->map()->width());
    w->map()->setExtent(half);
    QCOMPARE(w->map()->extent().width, gre.width * 0.5);
    // The name layer is chosen when the map draws, so isShown is read only after currentImage.
    w->map()->currentImage();
    QVERIFY(w->map()->isShown(ort2));
    QVERIFY(!w->map()->isShown(ort1));

    // One per cent wider than half brings ort1 back, so exactly half still counts as detailed.
    half.width *= 1.01;
    half.height *= 1.01;
    w->map()->setExtent(half);
    w->map()->currentImage();
    QVERIFY(w->map()->isShown(ort1));

    w->orientationBox(OrientationLayers::PlaceNames)->setChecked(false);
    // With the box off, neither name layer is shown after a redraw.
    w->map()->refresh();
    QVERIFY(!w->map()->isShown(ort1) && !w->map()->isShown(ort2));
}

void TestPictView::zoomOutSnapsToBoundary()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    const MapRect gre = w->map()->layers().item("gre")->extent();
    // ZoomOut enlarges the extent by 1.5 about the clicked point, and takes the boundary's extent
    // instead once the result would be larger.
    w->setTool(TPictView::Tool::ZoomOut);

    // Near the full extent the enlarged extent is too large: the boundary's extent.
    const QPoint corner(20, 20);
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, corner);
    MapRect fitted = w->map()->extent();
    QVERIFY(qAbs(fitted.centerX() - gre.centerX()) < 1.0);
    QVERIFY(qAbs(fitted.centerY() - gre.centerY()) < 1.0);
    // A zoom by clicking also updates the frame's shared extent.
    QCOMPARE(m_fx->frame()->sharedExtent(), w->map()->extent());

    // A small extent grows by 1.5 about the clicked point.
    MapRect small{gre.left + 1000, gre.top - 1000, 2000, 2000};
    w->map()->setExtent(small);
    const QPoint centre(w->map()->width() / 2, w->map()->height() / 2);
    const MapRect before = w->map()->extent();
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, centre);
    // The tolerance is relative: one millionth of the width.
    QVERIFY(qAbs(w->map()->extent().width - before.width * 1.5) < 1e-6 * before.width);

    // Grown to exactly the boundary's width (the map is square, the region higher than
    // wide): equal is not larger, the enlarged extent stays.
    const double side = gre.width / 1.5;
    // A side of gre.width / 1.5 grows back to exactly gre.width: a boundary 45 000 wide gives a
    // side of 30 000, enlarged to 45 000.
    w->map()->setExtent(MapRect{gre.centerX() - side / 2, gre.centerY() + side / 2, side, side});
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, centre);
    QVERIFY(qAbs(w->map()->extent().width - gre.width) < 1e-6 * gre.width);
    // The height stays below the boundary's, showing the boundary's extent was not substituted.
    QVERIFY(w->map()->extent().height < gre.height - 1.0);
}

void TestPictView::zoomInByRectangleAndPan()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    const MapRect full = w->map()->extent();
    w->setTool(TPictView::Tool::ZoomIn);
    // Dragging from 100,100 to 200,200 spans 100 pixels of a 416-pixel map, about 0.24 of it, so
    // the zoomed width falls below a third of the full one.
    QTest::mousePress(w->map(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(w->map(), QPoint(150, 130));
    QTest::mouseMove(w->map(), QPoint(200, 200));
    QTest::mouseRelease(w->map(), Qt::LeftButton, {}, QPoint(200, 200));
    const MapRect zoomed = w->map()->extent();
    QVERIFY(zoomed.width < full.width / 3.0);
    QCOMPARE(m_fx->frame()->sharedExtent(), zoomed);

    w->setTool(TPictView::Tool::Pan);
    // Dragging 50 pixels right and 40 down moves the view the other way: left falls, top rises,
    // and the width is unchanged.
    QTest::mousePress(w->map(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(w->map(), QPoint(220, 210));
    QTest::mouseMove(w->map(), QPoint(250, 240));
    QTest::mouseRelease(w->map(), Qt::LeftButton, {}, QPoint(250, 240));
    const MapRect panned = w->map()->extent();
    QVERIFY(panned.left < zoomed.left);
    QVERIFY(panned.top > zoomed.top);
    QCOMPARE(panned.width, zoomed.width);
    QCOMPARE(m_fx->frame()->sharedExtent(), panned);
}

void TestPictView::recallBeforeStoreClearsAll()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->orientationBox(OrientationLayers::Forest)->setChecked(true);
    // Recalling before anything was stored clears every box and hides every layer, including the
    // forest just switched on and the boundary.
    w->getBtnClick();
    for (QCheckBox *b :
         {w->orientationBox(OrientationLayers::PlaceNames), w->orientationBox(OrientationLayers::Roads),
          w->orientationBox(OrientationLayers::Forest), w->orientationBox(OrientationLayers::Settlement),
          w->orientationBox(OrientationLayers::Boundary), w->orientationBox(OrientationLayers::Rivers)})
        QVERIFY(!b->isChecked());
    for (int i = 0; i < w->map()->layers().count(); ++i)
        QVERIFY(!w->map()->layers().at(i)->visible());
}

void TestPictView::storeAndRecallAcrossWindows()
{
    auto *a = new TPictView(m_fx->frame(), nullptr);
    a->orientationBox(OrientationLayers::Forest)->setChecked(true);
    a->orientationBox(OrientationLayers::Rivers)->setChecked(true);
    a->orientationBox(OrientationLayers::Boundary)->setChecked(false);
    a->putBtnClick();
    // The frame holds six flags; only forest and rivers are set, at indices 2 and 5, and any
    // window can recall them.
    QCOMPARE(m_fx->frame()->putFlags(), (std::array<bool, 6>{false, false, true, false, false, true}));
    auto *b = new TPictView(m_fx->frame(), nullptr);
    b->getBtnClick();
    QVERIFY(b->orientationBox(OrientationLayers::Forest)->isChecked() &&
            b->orientationBox(OrientationLayers::Rivers)->isChecked() &&
            !b->orientationBox(OrientationLayers::Boundary)->isChecked());
    QVERIFY(b->map()->layers().item("wld")->visible());
    QVERIFY(b->map()->layers().item("gew")->visible());
    // The boundary stays off in b as stored, although a new window shows it.
    QVERIFY(!b->map()->layers().item("gre")->visible());
}

void TestPictView::keyboardToggleFollowsMap()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    // The page is shown first so the box can take focus and the space key reaches it.
    w->showPage(TPictView::Page::Orientation);
    w->orientationBox(OrientationLayers::Settlement)->setFocus();
    QTest::keyClick(w->orientationBox(OrientationLayers::Settlement), Qt::Key_Space);
    QVERIFY(w->orientationBox(OrientationLayers::Settlement)->isChecked());
    QVERIFY(w->map()->layers().item("sfl")->visible());
}

void TestPictView::layoutNormalAndMaximised()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    // Design size 633 by 452: a 416-pixel square map at y 34, title and pages from x 422, the
    // pages ending two pixels above the bottom (452 − 91 − 2 = 359 high).
    QCOMPARE(w->size(), QSize(633, 452));
    QCOMPARE(w->map()->geometry(), QRect(0, 34, 416, 416));
    QCOMPARE(w->arrangement().title.x(), 422);
    QCOMPARE(w->arrangement().pages, QRect(422, 91, 208, 452 - 91 - 2));
    QCOMPARE(w->arrangement().toolBarOrientation, Qt::Horizontal);

    // Maximised, the tool bar turns vertical at the left, the map fills the height less 6 beside
    // it, and title and pages start 5 pixels to its right: with h = 700 the map is 694 square at
    // 44,3 and the pages start at x 743.
    w->subWindow()->showMaximized();
    QTRY_VERIFY(w->isMaximizedForm());
    const int h = w->height();
    QCOMPARE(w->arrangement().toolBarOrientation, Qt::Vertical);
    QCOMPARE(w->arrangement().toolBar, QRect(10, 4, 24, 180));
    QCOMPARE(w->map()->geometry(), QRect(44, 3, h - 6, h - 6));
    QCOMPARE(w->arrangement().title.x(), 44 + h - 6 + 5);
    QCOMPARE(w->arrangement().pages, QRect(44 + h - 6 + 5, 91, 208, h - 91 - 3));

    w->subWindow()->showNormal();
    // Restoring the sub-window brings the design layout back.
    QTRY_COMPARE(w->map()->geometry(), QRect(0, 34, 416, 416));
}

// Dragged by its lower right corner, as a person resizes it: it grows, but shrinks no further
// than its design size, so the tool bar, the title and the scale text keep their places.
void TestPictView::dragResizeStopsAtDesignSize()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    QMdiSubWindow *sub = w->subWindow();
    QTRY_VERIFY(sub->isVisible());
    // The sub-window's size after opening is the design size, the lower limit for shrinking.
    const QSize design = sub->size();
    // Through the frame's window, so the events take the way a real pointer's do.
    QWindow *window = m_fx->frame()->window()->windowHandle();
    auto drag = [sub, window](QPoint by) {
        // Two pixels inside the lower right corner, mapped into the top-level window, so the press
        // lands on the sub-window's corner.
        const QPoint corner = sub->mapTo(sub->window(), QPoint(sub->width() - 2, sub->height() - 2));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, corner);
        QTest::mouseMove(window, corner + by / 2);
        QTest::mouseMove(window, corner + by);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, corner + by);
    };
    drag(QPoint(60, 40));
    QCOMPARE(sub->size(), design + QSize(60, 40));
    // Shrinking by 400 by 300 stops at the design size, and the form itself stays 633 by 452.
    drag(QPoint(-400, -300));
    QCOMPARE(sub->size(), design);
    QCOMPARE(w->size(), QSize(633, 452));
    const TPictView::Arrangement a = w->arrangement();
    w->showPage(TPictView::Page::Legend);
    // At design size the tool bar stays clear of the title, the pages lie inside the form, and the
    // scale label is visible and wholly inside it.
    QVERIFY(!a.toolBar.intersects(a.title));
    QVERIFY(w->rect().contains(a.pages));
    QVERIFY(w->scaleText().startsWith(QStringLiteral("M")));
    const QWidget *scale = w->findChild<QLabel *>(QStringLiteral("mstab"));
    QVERIFY(scale && scale->isVisible());
    QVERIFY(w->rect().contains(QRect(scale->mapTo(w, QPoint(0, 0)), scale->size())));
}

void TestPictView::scaleText()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    // A fixed 416 by 416 geometry makes the scale independent of the window's layout.
    w->map()->setGeometry(0, 36, 416, 416);
    w->map()->setExtent(MapRect{3480000, 5440000, 20000, 20000});
    w->map()->refresh();
    // 20 000 m over 416 px: at 96 dpi "M = 1 : 181.708".
    const double d = 20000.0 * w->logicalDpiX() * 100.0 / (416 * 2.54);
    // Metres across × dots per inch × 100 cm per metre ÷ (pixels × 2.54 cm per inch), shown in
    // thousands with three decimals: 20000 × 96 × 100 ÷ (416 × 2.54) ≈ 181 708.
    QCOMPARE(w->scaleText(), QStringLiteral("M = 1 : ") + QString::number(d / 1000.0, 'f', 3));
    if (w->logicalDpiX() == 96)
        QCOMPARE(w->scaleText(), QStringLiteral("M = 1 : 181.708"));
}

void TestPictView::printsToPdf()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    // A high-resolution PDF in the fixture's folder; more than 1000 bytes shows the page was
    // written.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_fx->folder().path() + "/karte.pdf";
    printer.setOutputFileName(pdf);
    w->printOn(printer);
    QVERIFY(QFileInfo(pdf).size() > 1000);
    // The text checks need pdftotext; without it the test is skipped after the size check.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess p;
    // With "-layout" and "-" the text goes to standard output, read once the process ends within
    // 30 seconds.
    p.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains("Abb. CD.4.4.2"), qPrintable(text));
    QVERIFY(text.contains("Dorvandel"));
    // The first lines of the title and info texts must appear in the printed text.
    QVERIFY(text.contains(w->titleText().split('\n').first()));
    QVERIFY(text.contains(w->infoText().split('\n').first()));
}

void TestPictView::closingRemovesLayersAndCounts()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure("442");
    // QPointer, as the map widget may be deleted along with the window; if it survives, it must
    // have no layers left.
    QPointer<mapcontrol::MapControl> map = w->map();
    const int count = m_fx->frame()->mapCount();
    w->closeForm();
    // Closing lowers the frame's map count by one at once, without waiting for events.
    QCOMPARE(m_fx->frame()->mapCount(), count - 1);
    QVERIFY(!map || map->layers().count() == 0);
}

QTEST_MAIN(TestPictView)
#include "test_pictview.moc"
