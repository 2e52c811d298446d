/*
 * Drives the overview window Tx_View inside its frame TWendmark. Each test gets a fresh work
 * folder, frame and overview, and announces map extents through the frame's syncExt. syncExt
 * passes an extent on to the overview when "Übersicht anzeigen" or "Ausschnitt synchron" lets it.
 * The checks read back the map's layer stack (place names at index 0, the extent outline x at 1,
 * then four base layers), the size text, the drawn image, the x.shp in the work folder, the redraw
 * counter and the messages. Messages normally go to a sink that only collects their texts, so no
 * box blocks a test; errorBoxDoesNotRepeatItself lets the real box open.
 */
#include "xview.h"

#include "datafiles.h"
#include "fonts.h"
#include "mapcontrol.h"
#include "messages.h"
#include "common/testsupport.h"
#include "overview/datafixture.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using mapcontrol::MapRect;

class TestOverview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowLayout();
    void baseLayers_data();
    void baseLayers();
    void sixLayersAfterManyRedraws();
    void sizeText_data();
    void sizeText();
    void redFrameIsDrawn();
    void namesAboveOutline();
    void failedWriteKeepsBaseLayers();
    void errorBoxDoesNotRepeatItself();
    void closeClearsCheck();
    void menuSwitchReopens();
    void mouseChangesNothing();
    void followsSharedExtent();
    void minimisedOverviewSkipped();
    void paintAloneDrawsNothing();

private:
    // A map window reports an extent: the frame passes it to the overview ("Übersicht
    // anzeigen" is on, "Ausschnitt synchron" off), which draws it and is repainted.
    void announce(const MapRect &ext) { m_frame->syncExt(ext); }
    // The same extent reported again.
    void announce() { announce(m_frame->sharedExtent()); }
    // Runs pending events first, then hands back the collected texts and empties the list, so each
    // check sees only the messages since the previous one.
    QStringList takeMessages()
    {
        QCoreApplication::processEvents(); // a report found during a paint is shown after it
        return std::exchange(m_messages, {});
    }

    // Program data for the whole run, written once in initTestCase. m_work is renewed in init, so
    // every test starts with its own work files.
    QTemporaryDir m_program;
    std::unique_ptr<QTemporaryDir> m_work;
    // Created in init and deleted in cleanup.
    TWendmark *m_frame = nullptr;
    // Turns null once the overview is deleted, which closeClearsCheck and menuSwitchReopens check.
    QPointer<Tx_View> m_view;
    QStringList m_messages;
};

void TestOverview::initTestCase()
{
    installFontSubstitutions();
    QVERIFY(m_program.isValid());
    QVERIFY(fixture::writeProgramData(m_program.path()));
    datafiles::setProgramDir(m_program.path());
    // Every message's text goes to m_messages instead of a box; errorBoxDoesNotRepeatItself swaps
    // this sink out for a while.
    messages::setSink([this](const messages::Message &m) { m_messages << m.text; });
}

void TestOverview::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    // The frame's work folder lies inside this test's temporary folder, so resetting m_work
    // removes it with everything written there.
    m_frame = new TWendmark(m_work->filePath("_mbnvqunq$"));
    // The factory makes the new overview when the menu action is checked again, as in
    // menuSwitchReopens; the first overview is created by hand below.
    m_frame->setOverviewFactory([](TWendmark *f) { return new Tx_View(f); });
    m_frame->resize(1000, 800);
    m_frame->show();
    m_view = new Tx_View(m_frame);
    // Waiting for exposure and handling pending events lets the first paint, and any messages it
    // causes, happen before the test starts. Those messages are then dropped.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    QCoreApplication::processEvents();
    m_messages.clear();
}

void TestOverview::cleanup()
{
    // Torn down in reverse order to init: the frame first, then the temporary folder that holds
    // its work files.
    delete m_frame;
    m_frame = nullptr;
    m_work.reset();
}

void TestOverview::windowLayout()
{
    QCOMPARE(m_view->objectName(), QString("x_View"));
    QCOMPARE(m_view->caption(), QString("Übersicht"));
    // 280 by 301: the 280-pixel square map plus the text row below it, which starts at y 284 and
    // is 17 high (284 + 17 = 301).
    QCOMPARE(m_view->clientSize(), QSize(280, 301));
    QCOMPARE(m_view->position(), QPoint(5, 5));
    QCOMPARE(m_frame->overview(), m_view.data());
    QCOMPARE(named<mapcontrol::MapControl>(m_view, "Map1")->geometry(), QRect(0, 0, 280, 280));
    QCOMPARE(named<QLabel>(m_view, "StaticText1")->text(), QString("Ausschnitt:"));
    QCOMPARE(named<QLabel>(m_view, "StaticText1")->geometry(), QRect(16, 284, 56, 17));
    QCOMPARE(named<QLineEdit>(m_view, "MaskEdit1")->geometry(), QRect(72, 284, 121, 14));
    QVERIFY(named<QLineEdit>(m_view, "MaskEdit1")->isReadOnly());
    QVERIFY(!named<QLineEdit>(m_view, "MaskEdit1")->hasFrame());
    // The read-only field takes the window's button colour as its base, so it blends into the
    // window.
    QCOMPARE(named<QLineEdit>(m_view, "MaskEdit1")->palette().color(QPalette::Base),
             m_view->palette().color(QPalette::Button));
    // No resizing frame.
    QCOMPARE(m_view->subWindow()->minimumSize(), m_view->subWindow()->maximumSize());
}

void TestOverview::baseLayers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inWorkFolder");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("labelField");

    // Index 0 lies on top: the names, above the extent's outline at index 1.
    QTest::newRow("ort1") << 0 << "ort1" << false << QColor(255, 255, 208) << 5 << "GEMEINDE";
    // Only ort1 has a label field. gew and str are read from the work folder, the others from the
    // program's data/shapes.
    QTest::newRow("gre") << 1 << "gre" << false << QColor(192, 220, 192) << 3 << "";
    QTest::newRow("wdmbnd") << 2 << "wdmbnd" << false << QColor(0, 0, 0) << 2 << "";
    QTest::newRow("gew") << 3 << "gew" << true << QColor(0, 0, 255) << 1 << "";
    QTest::newRow("str") << 4 << "str" << true << QColor(128, 0, 0) << 1 << "";
}

void TestOverview::baseLayers()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(bool, inWorkFolder);
    QFETCH(QColor, color);
    QFETCH(int, size);
    QFETCH(QString, labelField);

    // A fresh overview holds the five base layers, under the extent it outlines at once.
    auto *fresh = new Tx_View(m_frame);
    const mapcontrol::Layers &layers = fresh->map()->layers();
    QCOMPARE(layers.count(), 6);
    QCOMPARE(layers.at(1)->name(), QString("x"));
    // Mapping from table index to layer index: x takes slot 1, so index 0 stays 0 and every other
    // index moves up one. For example, gre (1) sits at 2 and str (4) at 5.
    const mapcontrol::Layer *layer = layers.at(index == 0 ? 0 : index + 1);
    QVERIFY(layer);
    QCOMPARE(layer->name(), name);
    QVERIFY2(layer->isValid(), qPrintable(layer->errorString()));
    const QString expectedFile = inWorkFolder ? m_frame->workFile(name)
                                              : datafiles::path("data/shapes/" + name + ".shp").chopped(4);
    // Only folder and base name are compared. The expected data path has its .shp chopped off, and
    // any extension on the layer's file is ignored.
    QCOMPARE(QFileInfo(layer->file()).absolutePath() + "/" + QFileInfo(layer->file()).baseName(),
             QFileInfo(expectedFile).absolutePath() + "/" + name);
    QVERIFY(layer->visible());
    QCOMPARE(layer->symbol().color, color);
    QCOMPARE(layer->symbol().size, size);
    QCOMPARE(layer->symbol().fill, mapcontrol::FillStyle::Solid);
    QCOMPARE(layer->symbol().line, mapcontrol::LineStyle::Solid);
    QCOMPARE(layer->symbol().marker, mapcontrol::MarkerStyle::Circle);
    QCOMPARE(layer->labelField(), labelField);
    QCOMPARE(layer->labelAlignment(), mapcontrol::LabelAlignment::Right);
    fresh->closeForm();
}

void TestOverview::sixLayersAfterManyRedraws()
{
    const int before = m_view->redrawCount();
    // Starts at (3505000, 5935000), 4000 by 3000; after 25 steps of 100 the last left edge is
    // 3507500.
    MapRect ext{3505000, 5935000, 4000, 3000};
    for (int i = 0; i < 25; ++i) {
        // Same size, new place, well within one second: every rewrite must be seen.
        ext.left += 100;
        announce(ext);
        const mapcontrol::Layers &layers = m_view->map()->layers();
        QCOMPARE(layers.count(), 6);
        // The outline lies under the place names, above the other base layers.
        const mapcontrol::Layer *x = layers.at(1);
        QCOMPARE(x->name(), QString("x"));
        // The outline comes from the work folder's x, the file each announcement rewrites.
        QCOMPARE(x->file(), m_frame->workFile("x"));
        QVERIFY(x->visible());
        QCOMPARE(x->symbol().color, QColor(255, 0, 0));
        QCOMPARE(x->symbol().size, 2);
        // The layer's extent must equal this pass's extent exactly, so a layer still built from an
        // earlier x.shp would fail here.
        QCOMPARE(x->extent(), ext);
        QCOMPARE(layers.at(0)->name(), QString("ort1"));
        QCOMPARE(layers.at(5)->name(), QString("str"));
    }
    // At least one redraw per announcement, 25 in all.
    QVERIFY(m_view->redrawCount() >= before + 25);
    QVERIFY(takeMessages().isEmpty());
    // A redraw does not call up another one by itself.
    QCoreApplication::processEvents();
    const int settled = m_view->redrawCount();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_view->redrawCount(), settled);
}

void TestOverview::sizeText_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("text");
    QTest::newRow("2500 m") << 2500.0 << 2500.0 << "2.50 km * 2.50 km";
    // Two decimals, rounded: 12345.6 m is 12.3456 km, shown as 12.35.
    QTest::newRow("12345.6 m") << 12345.6 << 12345.6 << "12.35 km * 12.35 km";
    QTest::newRow("width twice, not height") << 3000.0 << 1000.0 << "3.00 km * 3.00 km";
    QTest::newRow("below one km") << 40.0 << 40.0 << "0.04 km * 0.04 km";
    QTest::newRow("zero") << 0.0 << 0.0 << "0.00 km * 0.00 km";
}

void TestOverview::sizeText()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QString, text);
    // The place stays fixed; only width and height vary between rows, and the text is read
    // straight after the announcement.
    announce(MapRect{3510000, 5930000, width, height});
    QCOMPARE(m_view->sizeText(), text);
}

void TestOverview::redFrameIsDrawn()
{

    const MapRect ext{3506000, 5932000, 12000, 16000};
    announce(ext);
    m_view->grab(); // the map drawn now, with the new frame

    // The map's image as 32-bit RGB, so pixelColor yields plain red, green and blue.
    const QImage map = m_view->map()->currentImage().convertToFormat(QImage::Format_RGB32);
    auto isRed = [&map](QPointF p) {
        // The outline is two pixels wide: look at the pixel and its neighbours.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor c = map.pixelColor(qRound(p.x()) + dx, qRound(p.y()) + dy);
                // Strong red with little green and blue. The outline's (255, 0, 0) passes. None of
                // the base layers' colours from baseLayers_data does, not even the dark red (128,
                // 0, 0).
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    auto *m = m_view->map();
    // A point in the middle of each edge must be red and the centre must not, so the outline is
    // drawn as a line and not filled.
    QVERIFY(isRed(m->toPixel(ext.left, ext.centerY())));
    QVERIFY(isRed(m->toPixel(ext.right(), ext.centerY())));
    QVERIFY(isRed(m->toPixel(ext.centerX(), ext.top)));
    QVERIFY(isRed(m->toPixel(ext.centerX(), ext.bottom())));
    QVERIFY(!isRed(m->toPixel(ext.centerX(), ext.centerY())));
    // The overview shows the region, not the outlined extent.
    const MapRect shown = m->extent();
    // kXmin to kXmax is the fixture's region; the view is at least that wide.
    QVERIFY(shown.width >= fixture::kXmax - fixture::kXmin);
}

// An outline through a place's name: the name's letters stay as they were, drawn over it.
void TestOverview::namesAboveOutline()
{
    auto *m = m_view->map();
    // A 10 by 10 outline at the region's lower left gives the first image, the one the name's
    // letters are taken from.
    announce(MapRect{fixture::kXmin, fixture::kYmin + 10, 10, 10});
    m_view->grab();
    const QImage before = m->currentImage().convertToFormat(QImage::Format_RGB32);
    const std::vector<mapcontrol::PlacedLabel> labels = m->placedLabels();
    QVERIFY(!labels.empty());
    const QRectF name = labels.front().rect;
    // The new outline's left edge runs vertically through the middle of the first placed name,
    // from 15 pixels above it to 15 below, and the outline reaches 40 pixels to the right.
    const QPointF topLeft = m->toMapPoint(name.center().x(), name.top() - 15);
    const QPointF bottomRight = m->toMapPoint(name.center().x() + 40, name.bottom() + 15);
    // Map y grows upwards, so the height is top minus bottom.
    announce(MapRect{topLeft.x(), topLeft.y(), bottomRight.x() - topLeft.x(), topLeft.y() - bottomRight.y()});
    m_view->grab();
    const QImage after = m->currentImage().convertToFormat(QImage::Format_RGB32);
    // The name must sit where it did before, or the pixel comparison would look at different
    // letters.
    QCOMPARE(m->placedLabels().front().rect, name);
    const qreal dpr = after.devicePixelRatio();
    int letters = 0, red = 0;
    // toPixel and the label rectangle work in logical pixels. Multiplied by the device pixel ratio
    // (2 on a double-density screen, for instance), they index the image.
    const int x0 = int(m->toPixel(topLeft.x(), topLeft.y()).x() * dpr);
    // Five columns around the outline's two-pixel edge, over the name's full height.
    for (int x = x0 - 2; x <= x0 + 2; ++x) {
        for (int y = int(name.top() * dpr); y < int(name.bottom() * dpr); ++y) {
            const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
            if (a.lightness() > 100)
                continue; // not a letter
            ++letters;
            // A letter pixel that turned red in the second image would mean the outline was
            // painted over the name.
            red += b.red() > 200 && b.green() < 60 && b.blue() < 60;
        }
    }
    QVERIFY(letters > 0);
    QCOMPARE(red, 0);
}

void TestOverview::failedWriteKeepsBaseLayers()
{
    // A first good write; its x.shp and size text must survive the failure below.
    announce(MapRect{3510000, 5930000, 2500, 2500});
    QCOMPARE(m_view->map()->layers().count(), 6);
    QCOMPARE(m_view->sizeText(), QString("2.50 km * 2.50 km"));
    const QByteArray xBefore = fixture::readFile(m_frame->workFile("x.shp"));
    // The template is kept to be written back later; removing it makes the next write fail.
    const QByteArray templ = fixture::readFile(m_frame->workFile("mapextnt.shp"));
    QVERIFY(QFile::remove(m_frame->workFile("mapextnt.shp")));

    announce(MapRect{3511000, 5931000, 7000, 5000});
    QCOMPARE(m_view->map()->layers().count(), 5); // the previous extent layer is gone
    QCOMPARE(m_view->map()->layers().at(0)->name(), QString("ort1"));
    // The size text still shows the last extent drawn, not the one that failed.
    QCOMPARE(m_view->sizeText(), QString("2.50 km * 2.50 km"));
    QCOMPARE(fixture::readFile(m_frame->workFile("x.shp")), xBefore);
    QCOMPARE(takeMessages(), QStringList{"I/O-Fehler 2"});

    // Later announcements try again; the same failure at the same extent is not shown again.
    const int tries = m_view->redrawCount();
    announce();
    announce();
    // Each announcement counts as a redraw even though its write fails again.
    QCOMPARE(m_view->redrawCount(), tries + 2);
    QCOMPARE(m_view->map()->layers().count(), 5);
    QVERIFY(takeMessages().isEmpty());

    // A new extent is reported again; asked for directly, at once.
    const MapRect small{3512000, 5932000, 1000, 1000};
    // xDraw reports without any event being handled in between, so m_messages is read directly
    // rather than through takeMessages.
    m_view->xDraw(small);
    QCOMPARE(m_messages, QStringList{"I/O-Fehler 2"});
    m_messages.clear();

    // Once the template is back, the next announcement draws the frame.
    QVERIFY(fixture::writeFile(m_frame->workFile("mapextnt.shp"), templ));
    announce(small);
    QCOMPARE(m_view->map()->layers().count(), 6);
    QCOMPARE(m_view->map()->layers().item("x")->extent(), small);
    QCOMPARE(m_view->sizeText(), QString("1.00 km * 1.00 km"));
    QVERIFY(takeMessages().isEmpty());
}

void TestOverview::errorBoxDoesNotRepeatItself()
{
    // The real box this time: while it is open, and after it has closed, the extent is
    // announced again, and the box covers and uncovers the overview.
    const messages::Sink recorder = messages::setSink({});
    int boxes = 0;
    QTimer closer;
    // Interval 0: the timer fires from inside the box's own event loop as soon as the box runs.
    // Without an open modal box the slot does nothing.
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++boxes;
        QCOMPARE(box->text(), QString("I/O-Fehler 2"));
        // Repainting and announcing while the box is open must not open a second box; accept then
        // closes it.
        m_view->repaint();
        announce();
        box->accept();
    });
    closer.start();

    QVERIFY(QFile::remove(m_frame->workFile("mapextnt.shp")));
    m_frame->oViewAction()->setChecked(false); // the extent reported, not yet passed on
    m_frame->syncExt(MapRect{3511000, 5931000, 7000, 5000});
    m_frame->oViewAction()->setChecked(true);
    const int before = m_view->redrawCount();
    announce();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        announce();
    }
    closer.stop();
    messages::setSink(recorder);
    // Exactly one box for the same failure at the same extent, however often it was retried.
    QCOMPARE(boxes, 1);
    // One announcement before the loop, one from inside the box and twenty in the loop make 22.
    QVERIFY(m_view->redrawCount() >= before + 22); // every announcement tried again
}

void TestOverview::closeClearsCheck()
{
    QVERIFY(m_frame->oViewAction()->isChecked());
    mapcontrol::MapControl *map = m_view->map();
    // closeForm returns true when the window closes. The map is held beforehand because the
    // overview itself goes only later, through a deferred delete.
    QVERIFY(m_view->closeForm());
    QVERIFY(!m_frame->oViewAction()->isChecked());
    // Closing empties the map's layer list.
    QCOMPARE(map->layers().count(), 0);
    // Deferred deletions are run by hand; only then does m_view turn null and the frame forget its
    // overview.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_view.isNull());
    QVERIFY(!m_frame->overview());
}

void TestOverview::menuSwitchReopens()
{
    m_frame->oViewAction()->trigger(); // unchecked: the overview closes
    QVERIFY(!m_frame->oViewAction()->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_view.isNull());
    const MapRect shared{3508000, 5925000, 5000, 5000};
    m_frame->syncExt(shared); // reported while no overview is open

    m_frame->oViewAction()->trigger(); // checked: a new one opens
    QVERIFY(m_frame->oViewAction()->isChecked());
    // The new overview comes from the factory set in init and is fetched through the frame, since
    // m_view is null by now.
    auto *view = qobject_cast<Tx_View *>(m_frame->overview());
    QVERIFY(view);
    QCOMPARE(view->position(), QPoint(5, 5));
    view->repaint();
    // It shows the extent the frame received while no overview was open.
    QCOMPARE(view->map()->layers().count(), 6);
    QCOMPARE(view->map()->layers().item("x")->extent(), shared);
    QCOMPARE(view->sizeText(), QString("5.00 km * 5.00 km"));
}

void TestOverview::mouseChangesNothing()
{
    announce();
    auto *map = m_view->map();
    const MapRect before = map->extent();
    // A click, a left drag and a right click: none of them may change the shown extent or leave a
    // drag in progress.
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(140, 140));
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(map, QPoint(200, 220));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(200, 220));
    QTest::mouseClick(map, Qt::RightButton, {}, QPoint(100, 100));
    QCoreApplication::processEvents();
    QVERIFY(!map->isDragging());
    QCOMPARE(map->extent(), before);
}

// Which of the frame's passes redraw which window is the frame's (test_frame); here: the
// overview shows the new extent when a pass reaches it, before syncExt returns, and keeps its
// outline when none does.
void TestOverview::followsSharedExtent()
{
    const MapRect first{3509000, 5929000, 3000, 2000};
    announce(first);
    // The extent of the outline layer x, that is, what the overview drew last.
    auto outline = [this] { return m_view->map()->layers().item("x")->extent(); };
    // With both actions off, the frame stores the extent, but no pass reaches the overview.
    m_frame->syncAction()->setChecked(false);
    m_frame->oViewAction()->setChecked(false);
    int before = m_view->redrawCount();
    const MapRect ext{3515000, 5920000, 6000, 4000};
    m_frame->syncExt(ext);
    QCOMPARE(m_frame->sharedExtent(), ext);
    QCOMPARE(m_view->redrawCount(), before);
    QCOMPARE(outline(), first);
    QCOMPARE(m_view->sizeText(), QString("3.00 km * 3.00 km"));

    // With "Übersicht anzeigen" on, one syncExt gives exactly one redraw, done before syncExt
    // returns.
    m_frame->oViewAction()->setChecked(true);
    m_frame->syncExt(ext);
    QCOMPARE(m_view->redrawCount() - before, 1);
    QCOMPARE(outline(), ext);
    QCOMPARE(m_view->sizeText(), QString("6.00 km * 6.00 km"));

    // With only "Ausschnitt synchron" on, the overview is still redrawn exactly once.
    m_frame->oViewAction()->setChecked(false);
    m_frame->syncAction()->setChecked(true);
    before = m_view->redrawCount();
    const MapRect other{3511000, 5931000, 2000, 2000};
    m_frame->syncExt(other);
    QCOMPARE(m_view->redrawCount() - before, 1);
    QCOMPARE(outline(), other);
    QCOMPARE(m_view->sizeText(), QString("2.00 km * 2.00 km"));
}

void TestOverview::minimisedOverviewSkipped()
{
    m_frame->syncAction()->setChecked(true);
    m_frame->oViewAction()->setChecked(true);
    // Once minimised, the overview is passed over even with both actions on.
    m_view->minimize();
    QCoreApplication::processEvents();
    const int before = m_view->redrawCount();
    const MapRect ext{3515000, 5920000, 6000, 4000};
    m_frame->syncExt(ext);
    QCOMPARE(m_view->redrawCount(), before);

    // Restored, it catches up.
    m_view->subWindow()->showNormal();
    // showNormal alone, with no events handled, brings exactly one redraw, showing the extent
    // missed while minimised.
    QCOMPARE(m_view->redrawCount(), before + 1);
    QCOMPARE(m_view->map()->layers().item("x")->extent(), ext);
    QCOMPARE(m_view->sizeText(), QString("6.00 km * 6.00 km"));
}

// A paint shows the frame drawn last: it neither draws anew nor writes the extent file.
void TestOverview::paintAloneDrawsNothing()
{
    const MapRect shown{3509000, 5929000, 3000, 2000};
    // This outline and its x.shp are what must survive the paints below.
    announce(shown);
    const QByteArray written = fixture::readFile(m_frame->workFile("x.shp"));
    QVERIFY(!written.isEmpty());
    const int before = m_view->redrawCount();
    // Reported while "Übersicht anzeigen" is off: the frame holds it, the overview is not told.
    m_frame->oViewAction()->setChecked(false);
    m_frame->syncExt(MapRect{3515000, 5920000, 6000, 4000});
    m_frame->oViewAction()->setChecked(true);
    // A repaint, a grab and pending events: none of these may draw anew, even though the frame now
    // holds a different extent.
    m_view->repaint();
    m_view->grab();
    QCoreApplication::processEvents();
    QCOMPARE(m_view->redrawCount(), before);
    QCOMPARE(fixture::readFile(m_frame->workFile("x.shp")), written);
    QCOMPARE(m_view->map()->layers().item("x")->extent(), shown);
    QCOMPARE(m_view->sizeText(), QString("3.00 km * 3.00 km"));
}

QTEST_MAIN(TestOverview)
#include "test_xview.moc"
