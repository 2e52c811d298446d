// What the map window offers beyond its tool bar: wheel and keyboard navigation, the
// coordinate and class tooltip, and the export as a picture.

#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "imagelayer.h"
#include "layers.h"
#include "legendfile.h"
#include "mapcontrol.h"
#include "pictview.h"
#include "wendmark.h"

#include <QDialog>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

using mapcontrol::MapRect;

namespace {

// Tolerance is relative to the larger magnitude, but never below an absolute 1e-6. For map
// coordinates near 3 485 000 a difference of about 3.5 still counts as equal; for values under 1
// the limit is 1e-6 itself.
bool near(double a, double b, double tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

// Each of the four fields is checked with the relative tolerance above, so large easting and
// northing values are allowed a few units of drift.
bool near(const MapRect &a, const MapRect &b)
{
    return near(a.left, b.left) && near(a.top, b.top) && near(a.width, b.width) && near(a.height, b.height);
}

// Builds a purely vertical wheel event with no buttons, modifiers or scroll phase, and no
// inversion. sendEvent delivers it synchronously, so the map has handled it before this returns.
void wheel(QWidget *w, QPoint at, int delta)
{
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Calls act with the widget that find returns, as soon as there is one (a menu or dialog
// opens inside the event loop of the call that shows it).
template <typename Find, typename Act>
void whenOpen(QObject *context, Find find, Act act, int tries = 1000)
{
    // Polls every 10 ms, up to tries more times: the default 1000 gives about 10 s. After that it
    // stops without calling act. The timer is tied to context, so pending polls are dropped if
    // context is destroyed.
    QTimer::singleShot(10, context, [=] {
        if (auto *widget = find())
            act(widget);
        else if (tries > 0)
            whenOpen(context, find, act, tries - 1);
    });
}

QString plain(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // The tip uses no-break spaces (U+00A0) between digit groups. Turning them into plain spaces
    // lets the expected strings be written with ordinary spaces.
    return doc.toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
}

} // namespace

class TestMapExtras : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wheelSteps_data();
    void wheelSteps();
    void wheelOutSnapsToBoundary();
    void keySteps_data();
    void keySteps();
    void tooltipNamesCoordinatesAndClass();
    void tooltipOutsideFigureHasCoordinatesOnly();
    void scaleTextAtAnyPixelRatio();
    void exportSizes_data();
    void exportSizes();
    void exportToBadPathReports();
    void contextMenuSavesThroughDialogs();

private:
    TPictView *openFigure();
    // init creates this and cleanup destroys it, so each test function and each data row gets a
    // fresh frame, message log and folder.
    std::unique_ptr<FrameFixture> m_fx;
};

void TestMapExtras::init()
{
    m_fx = std::make_unique<FrameFixture>();
}

void TestMapExtras::cleanup()
{
    m_fx.reset();
}

// Shows figure "442" in a new view on the fixture's frame. The tests do not delete the view
// themselves.
TPictView *TestMapExtras::openFigure()
{
    auto *w = new TPictView(m_fx->frame(), nullptr);
    w->ShowFigure(QStringLiteral("442"));
    return w;
}

// Deltas are in eighths of a degree, 120 per notch. The rows expect partial deltas to add up
// across events and only whole multiples of 120 to zoom. For example, 40+40+40 gives one step,
// while 40+40 gives none. In "back and forth", 90 and then -90 cancel, leaving -120 for one step
// out.
void TestMapExtras::wheelSteps_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("steps"); // > 0 in, < 0 out
    QTest::newRow("one notch in") << QList<int>{120} << 1;
    QTest::newRow("two notches at once") << QList<int>{240} << 2;
    QTest::newRow("touchpad gathers") << QList<int>{40, 40, 40} << 1;
    QTest::newRow("touchpad short of a step") << QList<int>{40, 40} << 0;
    QTest::newRow("one notch out") << QList<int>{-120} << -1;
    QTest::newRow("back and forth") << QList<int>{90, -90, -120} << -1;
}

// Zoom by 1.5 per step, keeping the point under the cursor fixed. From 8000 m, two steps in give
// 8000/2.25 ≈ 3556 m and one step out gives 12000 m. The sentinel placed in the frame's shared
// extent shows whether the view reported a change: it must be left alone when no whole step
// occurred.
void TestMapExtras::wheelSteps()
{
    QFETCH(QList<int>, deltas);
    QFETCH(int, steps);
    TPictView *w = openFigure();
    const MapRect gre = w->map()->layers().item("gre")->extent();
    // Moves 5000 m east and south into layer "gre" with an 8000 m square, so there is room both to
    // zoom in and to zoom out.
    w->map()->setExtent(MapRect{gre.left + 5000, gre.top - 5000, 8000, 8000});
    const MapRect before = w->map()->extent();
    const MapRect sentinel{1, 2, 3, 4};
    m_fx->frame()->syncExt(sentinel);

    const QPoint cursor(100, 300);
    const QPointF under = w->map()->toMapPoint(cursor.x(), cursor.y());
    for (int d : deltas)
        wheel(w->map(), cursor, d);

    const MapRect after = w->map()->extent();
    QVERIFY(near(after.width, before.width * std::pow(1.5, -steps)));
    QVERIFY(near(after.height, before.height * std::pow(1.5, -steps)));
    // The point under the cursor stays there.
    const QPointF still = w->map()->toMapPoint(cursor.x(), cursor.y());
    QVERIFY(near(still.x(), under.x()) && near(still.y(), under.y()));
    if (steps == 0)
        QCOMPARE(m_fx->frame()->sharedExtent(), sentinel);
    else
        QCOMPARE(m_fx->frame()->sharedExtent(), after);
}

// Zooming in at one corner and back out at another would give a rectangle of the full width but
// shifted off the boundary. The test expects exactly the full extent, and the frame told of it.
void TestMapExtras::wheelOutSnapsToBoundary()
{
    TPictView *w = openFigure();
    const MapRect full = w->map()->extent();
    // From a slightly smaller extent the enlarged one would be too large: the boundary's.
    wheel(w->map(), QPoint(20, 20), 120);
    QVERIFY(w->map()->extent().width < full.width);
    wheel(w->map(), QPoint(400, 400), -120);
    QVERIFY(near(w->map()->extent(), full));
    QCOMPARE(m_fx->frame()->sharedExtent(), w->map()->extent());
}

// Plus and Minus scale the width by 1/1.5 and 1.5. The arrow keys move the centre by a quarter of
// the width or height, with Up towards the north.
void TestMapExtras::keySteps_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("factor");  // width after / before
    QTest::addColumn<double>("shiftX");  // centre moved, in widths
    QTest::addColumn<double>("shiftY");  // in heights, north positive
    QTest::newRow("plus") << int(Qt::Key_Plus) << 1 / 1.5 << 0.0 << 0.0;
    QTest::newRow("minus") << int(Qt::Key_Minus) << 1.5 << 0.0 << 0.0;
    QTest::newRow("left") << int(Qt::Key_Left) << 1.0 << -0.25 << 0.0;
    QTest::newRow("right") << int(Qt::Key_Right) << 1.0 << 0.25 << 0.0;
    QTest::newRow("up") << int(Qt::Key_Up) << 1.0 << 0.0 << 0.25;
    QTest::newRow("down") << int(Qt::Key_Down) << 1.0 << 0.0 << -0.25;
}

// Click focus must be enabled, or a user could not give the map the keys. Resetting the shared
// extent to an empty rect makes the later comparison prove a fresh sync. For example, with an 8000
// m width, Left moves the centre 2000 m west.
void TestMapExtras::keySteps()
{
    QFETCH(int, key);
    QFETCH(double, factor);
    QFETCH(double, shiftX);
    QFETCH(double, shiftY);
    TPictView *w = openFigure();
    QVERIFY(w->map()->focusPolicy() & Qt::ClickFocus);
    const MapRect gre = w->map()->layers().item("gre")->extent();
    w->map()->setExtent(MapRect{gre.left + 5000, gre.top - 5000, 8000, 8000});
    const MapRect before = w->map()->extent();
    m_fx->frame()->syncExt(MapRect{});

    QTest::keyClick(w->map(), Qt::Key(key));
    const MapRect after = w->map()->extent();
    QVERIFY(near(after.width, before.width * factor));
    QVERIFY(near(after.centerX(), before.centerX() + shiftX * before.width));
    QVERIFY(near(after.centerY(), before.centerY() + shiftY * before.height));
    QCOMPARE(m_fx->frame()->sharedExtent(), after);

    // Home goes back to the whole layer. On the square map the width becomes the larger side of
    // "gre".
    QTest::keyClick(w->map(), Qt::Key_Home);
    QVERIFY(near(w->map()->extent().width, std::max(gre.width, gre.height)));
    QCOMPARE(m_fx->frame()->sharedExtent(), w->map()->extent());
}

// Index 8 must be the figure's image layer. Its value at the point is a 1-based class number, so
// the matching legend entry is entries[value - 1].
void TestMapExtras::tooltipNamesCoordinatesAndClass()
{
    TPictView *w = openFigure();
    const double x = 3485012.3, y = 5442037.6;
    const auto *image = dynamic_cast<const mapcontrol::ImageLayer *>(w->map()->layers().at(8));
    QVERIFY(image);
    const std::optional<int> value = image->valueAt(x, y);
    QVERIFY(value && *value >= 1 && *value <= w->legendCount());
    const LegendFile legend = LegendFile::read(demoDataDir() + "/tifs/abb442.leg");
    const LegendFile::Slot &slot = legend.entries[size_t(*value - 1)];

    const QString tip = w->mapTipText(x, y);
    // Coordinates are rounded to whole metres and grouped by threes: 3485012.3 gives "3 485 012"
    // and 5442037.6 gives "5 442 038". The class text follows them.
    QCOMPARE(plain(tip).simplified(), QStringLiteral("R 3 485 012 H 5 442 038 ") + slot.text.simplified());
    // The class colour's #rrggbb name must appear in the HTML, so a swatch is shown.
    QVERIFY2(tip.contains(slot.color.name()), qPrintable(tip));

    // Through the event: the tip at a pixel is the text for its map point.
    const QPoint pixel(200, 150);
    const QPointF p = w->map()->toMapPoint(pixel.x(), pixel.y());
    // The tip is driven through a real ToolTip help event. QTRY_VERIFY then waits, since the
    // tooltip may appear asynchronously.
    QHelpEvent help(QEvent::ToolTip, pixel, w->map()->mapToGlobal(pixel));
    QApplication::sendEvent(w->map(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), w->mapTipText(p.x(), p.y()));
    QToolTip::hideText();
}

void TestMapExtras::tooltipOutsideFigureHasCoordinatesOnly()
{
    TPictView *w = openFigure();
    // A point outside the figure gives only coordinates, with 3400000.4 rounding to "3 400 000".
    // trimmed, unlike simplified, keeps the two spaces before H. A view with no figure loaded
    // behaves the same.
    QCOMPARE(plain(w->mapTipText(3400000.4, 5300000)).trimmed(), QStringLiteral("R 3 400 000  H 5 300 000"));
    auto *empty = new TPictView(m_fx->frame(), nullptr); // no figure loaded
    QCOMPARE(plain(empty->mapTipText(3485000, 5442000)).trimmed(), QStringLiteral("R 3 485 000  H 5 442 000"));
}

void TestMapExtras::scaleTextAtAnyPixelRatio()
{
    // Run also with QT_SCALE_FACTOR=2: the map renders at twice the pixels, the scale text
    // (logical resolution, logical width) stays the same.
    TPictView *w = openFigure();
    QCOMPARE(w->map()->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
    // The rendered image has device pixels, which are the logical size times the pixel ratio.
    QCOMPARE(w->map()->currentImage().size(), w->map()->size() * w->map()->devicePixelRatioF());
    w->map()->setExtent(MapRect{3480000, 5440000, 20000, 20000});
    w->map()->refresh();
    QCOMPARE(w->logicalDpiX(), 96);
    // The expected figure matches 20000 m drawn over 416 logical pixels at 96 dpi. 416/96 in is
    // about 0.11007 m, and 20000/0.11007 is about 181 708, written with a dot between thousands.
    QCOMPARE(w->scaleText(), QStringLiteral("M = 1 : 181.708"));
}

// A width of 0 asks for the window's size: 416 logical pixels times the application's pixel ratio,
// rounded up. Any other width gives a square of that side, capped at 5000.
void TestMapExtras::exportSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("expected");
    const qreal dpr = qApp->devicePixelRatio();
    const int side = int(std::ceil(416 * dpr));
    QTest::newRow("window size") << 0 << QSize(side, side);
    QTest::newRow("wider") << 1000 << QSize(1000, 1000);
    QTest::newRow("odd width") << 999 << QSize(999, 999);
    QTest::newRow("smaller") << 100 << QSize(100, 100);
    QTest::newRow("capped") << 100000 << QSize(5000, 5000);
}

void TestMapExtras::exportSizes()
{
    QFETCH(int, width);
    QFETCH(QSize, expected);
    TPictView *w = openFigure();
    QCOMPARE(w->map()->size(), QSize(416, 416));
    const QString path = m_fx->folder().path() + "/karte.png";
    QVERIFY(w->saveMapImage(path, width));
    QVERIFY(m_fx->messages().seen.isEmpty());
    const QImage image(path);
    QCOMPARE(image.size(), expected);
    // A fresh render of the figure, not an empty picture.
    QSet<QRgb> colours;
    // Samples about a 40×40 grid of pixels. More than four distinct colours shows the figure was
    // drawn and not left blank.
    for (int y = 0; y < image.height(); y += image.height() / 40)
        for (int x = 0; x < image.width(); x += image.width() / 40)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 4);

    // Georeferenced: GDAL reads the world file and the .prj beside it as the map's extent in
    // Gauss-Krüger zone 3.
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_RASTER));
    QVERIFY(ds);
    double gt[6] = {};
    // GDAL's geotransform holds the top-left corner in gt[0] and gt[3] and the pixel sizes in
    // gt[1] and gt[5], with gt[5] negative for north-up. gt[2] and gt[4] are rotation terms and
    // must be zero.
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    const MapRect e = w->map()->extent();
    QVERIFY(near(gt[0], e.left) && near(gt[3], e.top));
    QVERIFY(near(gt[1] * image.width(), e.width) && near(-gt[5] * image.height(), e.height));
    QCOMPARE(gt[2], 0.0);
    QCOMPARE(gt[4], 0.0);
    const OGRSpatialReference *srs = ds->GetSpatialRef();
    QVERIFY(srs);
    OGRSpatialReference gk3;
    // EPSG 31467 is DHDN / 3-degree Gauss-Krüger zone 3. The options below make the comparison
    // ignore axis order.
    gk3.importFromEPSG(31467);
    const char *options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    QVERIFY(srs->IsSame(&gk3, options));
    // The .prj beside it says the same to programs that read that.
    QFile prj(m_fx->folder().path() + "/karte.prj");
    QVERIFY(prj.open(QIODevice::ReadOnly));
    OGRSpatialReference fromPrj;
    QCOMPARE(fromPrj.SetFromUserInput(prj.readAll().constData()), OGRERR_NONE);
    QVERIFY(fromPrj.IsProjected());
    // Zone 3 has central meridian 9° and a false easting of 3 500 000 m.
    QCOMPARE(fromPrj.GetProjParm(SRS_PP_CENTRAL_MERIDIAN), 9.0);
    QCOMPARE(fromPrj.GetProjParm(SRS_PP_FALSE_EASTING), 3500000.0);
    QVERIFY(QString::fromUtf8(fromPrj.GetAttrValue("GEOGCS")).contains(QStringLiteral("DHDN")));
}

void TestMapExtras::exportToBadPathReports()
{
    TPictView *w = openFigure();
    // The subfolder "fehlt" is never created, so the save must fail and report exactly one error
    // naming the file.
    const QString path = m_fx->folder().path() + "/fehlt/karte.png";
    QVERIFY(!w->saveMapImage(path));
    QCOMPARE(m_fx->messages().seen.size(), 1);
    QCOMPARE(m_fx->messages().seen.first().kind, messages::Kind::Error);
    QVERIFY(m_fx->messages().seen.first().text.contains("karte.png"));
}

void TestMapExtras::contextMenuSavesThroughDialogs()
{
    // The menu and the dialogs run their own event loops inside sendEvent below. So each callback
    // is queued before the event and schedules the next one. The references captured by the
    // lambdas stay valid because everything finishes before sendEvent returns.
    TPictView *w = openFigure();
    const QString path = m_fx->folder().path() + "/abb.png";
    QStringList seen;
    const auto popup = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    const auto modal = [] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); };
    const auto fileDialog = [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); };
    whenOpen(this, popup, [&](QMenu *menu) {
        seen << menu->actions().first()->text();
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
        whenOpen(this, modal, [&](QDialog *dialog) {
            seen << dialog->windowTitle();
            // Picks the second radio button and 300 in the spin box. The check after sendEvent
            // expects a 300×300 picture from that choice.
            dialog->findChildren<QRadioButton *>().at(1)->setChecked(true);
            dialog->findChild<QSpinBox *>()->setValue(300);
            dialog->accept();
            whenOpen(this, fileDialog, [&](QFileDialog *files) {
                seen << files->windowTitle();
                files->selectFile(path);
                // selectFile leaves the name alone while the name field has the focus, which it
                // may already have on a busy machine.
                if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                static_cast<QDialog *>(files)->accept(); // QFileDialog::accept checks the name
            });
        });
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), w->map()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(w->map(), &event);
    // The recorded titles prove the path: menu entry, then the options dialog, then the file
    // dialog, in that order.
    QCOMPARE(seen, (QStringList{"Als Bild speichern...", "Als Bild speichern", "Karte als Bild speichern"}));
    QCOMPARE(QImage(path).size(), QSize(300, 300));

    // Whatever tool is down, the right button is the menu's: it zooms nothing and the menu opens.
    w->setTool(TPictView::Tool::ZoomOut);
    const mapcontrol::MapRect before = w->map()->extent();
    // With the zoom-out tool active, a right press and release must not change the extent.
    QTest::mousePress(w->map(), Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseRelease(w->map(), Qt::RightButton, {}, QPoint(50, 50));
    QCOMPARE(w->map()->extent().width, before.width);
    bool menuShown = false;
    // The menu's exec blocks until it closes. This repeating timer closes the menu from inside
    // that loop and records that it appeared.
    QTimer closer; // the menu waits for a click
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QMenu *menu = popup()) {
            menuShown = true;
            menu->close();
        }
    });
    closer.start(10);
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(50, 50), w->map()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(w->map(), &again);
    QVERIFY(menuShown);
    QCOMPARE(w->map()->extent().width, before.width);
}

QTEST_MAIN(TestMapExtras)
#include "test_mapextras.moc"
