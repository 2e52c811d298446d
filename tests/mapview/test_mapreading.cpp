// Reading a figure quantitatively in its map window: the page "Flächen", classes picked out,
// distances and areas measured, places found. Each is driven the way a user does it.

#include "../common/classraster.h"
#include "../common/testsupport.h"

#include "imagelayer.h"
#include "layers.h"
#include "mapcontrol.h"
#include "mapreading.h"
#include "pictview.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <QCheckBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QScrollArea>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <gdal_priv.h>

using mapcontrol::MapRect;

namespace {

// The fixture figure "901": 10 x 8 cells of 50 m (0.25 ha). Columns 0-2 hold class 1,
// 3-5 class 2, 6-8 class 3 and column 9 the value 9, which the legend does not name, in rows
// 0-6; row 7 is nodata. So 21 cells (5.25 ha) of each class, 7 cells (1.75 ha) outside the
// legend and 10 (2.5 ha) without data.
using classraster::kCell;
using classraster::kCols;
using classraster::kRows;
const QRgb kGreen = qRgb(0, 200, 0), kBlue = qRgb(0, 0, 255), kRed = qRgb(255, 0, 0),
           kGrey = qRgb(230, 230, 230);

void writeFigure(const QString &tif, double left, double top)
{
    classraster::write(tif, left, top);
}

struct Click {
    enum Target { Legend, Page, Esc } target;
    int value = 0;
    bool ctrl = false;
};

template <typename Find, typename Act> void whenOpen(QObject *context, Find find, Act act, int tries = 1000)
{
    QTimer::singleShot(10, context, [=] {
        if (auto *widget = find())
            act(widget);
        else if (tries > 0)
            whenOpen(context, find, act, tries - 1);
    });
}

QTabWidget *pages(TPictView *w)
{
    return w->findChild<QTabWidget *>();
}

QLabel *legendText(TPictView *w, int value)
{
    return w->findChild<QLabel *>(QStringLiteral("legtxt%1").arg(value));
}

// Picks the menu entry with that text from the map's context menu.
void contextMenu(TPictView *w, const QString &entry, QObject *context)
{
    whenOpen(
        context, [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
        [entry](QMenu *menu) {
            for (QAction *a : menu->actions()) {
                if (a->text() == entry) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
        });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), w->map()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(w->map(), &event);
}

} // namespace

Q_DECLARE_METATYPE(QList<Click>)

class TestMapReading : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pageIsTheFourth();
    void areasOfFigureAndExtent_data();
    void areasOfFigureAndExtent();
    void pickingByClicks_data();
    void pickingByClicks();
    void exportAndPrintShowThePick();
    void measureRightTriangle_data();
    void measureRightTriangle();
    void measureByMouseAndKeys();
    void measureSurvivesZoomAndGoesWithNewOne();
    void measureRunningWhenWindowCloses();
    void placeSpellings_data();
    void placeSpellings();
    void placeByKeyAndDialog();
    void unknownPlaceIsSaid();

private:
    TPictView *openFixture();
    QRgb cellColour(TPictView *w, int col, int row);

    ProgramFolder *m_folder = nullptr;
    QTemporaryDir *m_work = nullptr;
    TWendmark *m_frame = nullptr;
    MessageRecorder *m_messages = nullptr;
    MapRect m_raster;
};

void TestMapReading::init()
{
    m_folder = new ProgramFolder;
    mapcontrol::VectorLayer gre;
    QVERIFY(gre.setFile(m_folder->path() + "/data/shapes/gre"));
    m_raster = MapRect{std::round(gre.extent().centerX()), std::round(gre.extent().centerY()), kCols * kCell,
                       kRows * kCell};
    writeFigure(m_folder->path() + "/data/tifs/abb901.tif", m_raster.left, m_raster.top);
    m_folder->write("data/tifs/abb901.leg", "1 0 200 0 Klasse eins\r\n2 0 0 255 Klasse zwei\r\n"
                                            "3 255 0 0 \xfc"
                                            "ber 25 t/ha\r\n");
    m_folder->write("data/tifs/abb901.txt", "Abb. CD.9.0.1 Prüfabbildung\r\nTitel\r\n");
    datafiles::setProgramDir(m_folder->path());
    m_messages = new MessageRecorder;
    m_work = new QTemporaryDir;
    m_frame = new TWendmark(m_work->path() + QStringLiteral("/work"));
    m_frame->resize(1200, 900);
    m_frame->show();
}

void TestMapReading::cleanup()
{
    delete m_frame;
    delete m_work;
    delete m_messages;
    delete m_folder;
}

TPictView *TestMapReading::openFixture()
{
    auto *w = new TPictView(m_frame, nullptr);
    w->ShowFigure(QStringLiteral("901"));
    return w;
}

QRgb TestMapReading::cellColour(TPictView *w, int col, int row)
{
    const QPointF p =
        w->map()->toPixel(m_raster.left + (col + 0.5) * kCell, m_raster.top - (row + 0.5) * kCell);
    const qreal dpr = w->map()->devicePixelRatioF();
    return w->map()->currentImage().pixel(int(p.x() * dpr), int(p.y() * dpr)) | 0xff000000u;
}

void TestMapReading::pageIsTheFourth()
{
    TPictView *w = openFixture();
    QCOMPARE(pages(w)->count(), 4);
    QCOMPARE(pages(w)->tabText(0), QStringLiteral("Legende"));
    QCOMPARE(pages(w)->tabText(3), QStringLiteral("Flächen"));
    QCOMPARE(pages(w)->tabText(pages(w)->currentIndex()), QStringLiteral("Info")); // still shown first
    QCOMPARE(w->caption(), QStringLiteral("Abb. CD.9.0.1 Prüfabbildung"));
}

void TestMapReading::areasOfFigureAndExtent_data()
{
    QTest::addColumn<MapRect>("extent");   // relative to the raster's top left
    QTest::addColumn<QStringList>("rows"); // per class: figure ha, %, extent ha, %
    QTest::addColumn<QString>("leftOut");
    QTest::newRow("full extent")
        << MapRect{} << QStringList{"5,25 ha", "33,3 %", "5,25 ha", "33,3 %", "5,25 ha", "33,3 %",
                                    "5,25 ha", "33,3 %", "5,25 ha", "33,3 %", "5,25 ha", "33,3 %"}
        << "Nicht gezählt: Abbildung 2,50 ha ohne Daten, 1,75 ha ohne Legendenklasse; "
           "Ausschnitt 2,50 ha ohne Daten, 1,75 ha ohne Legendenklasse.";
    // Half of it west of the raster: columns 0-4 of every row.
    QTest::newRow("half off the raster")
        << MapRect{-250, 0, 500, 400}
        << QStringList{"5,25 ha", "33,3 %", "5,25 ha", "60,0 %", "5,25 ha", "33,3 %",
                       "3,50 ha", "40,0 %", "5,25 ha", "33,3 %", "0 ha",    "0 %"}
        << "Nicht gezählt: Abbildung 2,50 ha ohne Daten, 1,75 ha ohne Legendenklasse; Ausschnitt 1,25 ha "
           "ohne Daten.";
    QTest::newRow("no cells") << MapRect{5000, 0, 500, 400}
                              << QStringList{"5,25 ha", "33,3 %", "0 ha",    "0 %",    "5,25 ha", "33,3 %",
                                             "0 ha",    "0 %",    "5,25 ha", "33,3 %", "0 ha",    "0 %"}
                              << "Nicht gezählt: Abbildung 2,50 ha ohne Daten, 1,75 ha ohne Legendenklasse.";
}

void TestMapReading::areasOfFigureAndExtent()
{
    QFETCH(MapRect, extent);
    QFETCH(QStringList, rows);
    QFETCH(QString, leftOut);
    TPictView *w = openFixture();
    // The user clicks the tab "Flächen".
    QTabBar *bar = pages(w)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    QCOMPARE(pages(w)->currentWidget(), w->reading()->page());
    ClassAreaView *view = w->reading()->areaView();
    QCOMPARE(int(view->legend().size()), 3);
    QCOMPARE(view->legend()[2].text, QStringLiteral(" über 25 t/ha"));
    if (extent.width > 0) {
        // Its height fits the map's square, so the rows are all inside whatever it is widened to.
        const MapRect e{m_raster.left + extent.left, m_raster.top + extent.top + 50, extent.width,
                        extent.height + 100};
        w->map()->setExtent(e);
        w->map()->refresh(); // the page follows the map's drawing
    }
    QStringList shown;
    for (int r = 0; r < 3; ++r)
        shown += view->rowTexts(r);
    QCOMPARE(shown, rows);
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("flaechenHinweis"))->text(), leftOut);
    QVERIFY(!view->areas().whole.approximate);
}

void TestMapReading::pickingByClicks_data()
{
    QTest::addColumn<QList<Click>>("clicks");
    QTest::addColumn<QList<int>>("picked");
    QTest::addColumn<QList<QRgb>>("colours"); // of classes 1, 2, 3 and the unnamed value 9
    const QRgb yellow = qRgb(255, 255, 0);
    QTest::newRow("nothing") << QList<Click>{} << QList<int>{} << QList<QRgb>{kGreen, kBlue, kRed, yellow};
    QTest::newRow("one on the legend")
        << QList<Click>{{Click::Legend, 3}} << QList<int>{3} << QList<QRgb>{kGrey, kGrey, kRed, kGrey};
    QTest::newRow("one on the page") << QList<Click>{{Click::Page, 2}} << QList<int>{2}
                                     << QList<QRgb>{kGrey, kBlue, kGrey, kGrey};
    QTest::newRow("another replaces it") << QList<Click>{{Click::Legend, 3}, {Click::Page, 1}}
                                         << QList<int>{1} << QList<QRgb>{kGreen, kGrey, kGrey, kGrey};
    QTest::newRow("second click shows all") << QList<Click>{{Click::Legend, 3}, {Click::Legend, 3}}
                                            << QList<int>{} << QList<QRgb>{kGreen, kBlue, kRed, yellow};
    QTest::newRow("two with Ctrl") << QList<Click>{{Click::Legend, 1}, {Click::Page, 3, true}}
                                   << QList<int>{1, 3} << QList<QRgb>{kGreen, kGrey, kRed, kGrey};
    QTest::newRow("Ctrl takes one away")
        << QList<Click>{{Click::Legend, 1}, {Click::Legend, 3, true}, {Click::Page, 1, true}} << QList<int>{3}
        << QList<QRgb>{kGrey, kGrey, kRed, kGrey};
    QTest::newRow("Esc shows all") << QList<Click>{{Click::Legend, 1}, {Click::Legend, 2, true}, {Click::Esc}}
                                   << QList<int>{} << QList<QRgb>{kGreen, kBlue, kRed, yellow};
}

void TestMapReading::pickingByClicks()
{
    QFETCH(QList<Click>, clicks);
    QFETCH(QList<int>, picked);
    QFETCH(QList<QRgb>, colours);
    TPictView *w = openFixture();
    w->map()->setExtent(m_raster);
    w->map()->refresh();
    ClassAreaView *view = w->reading()->areaView();
    for (const Click &c : clicks) {
        const Qt::KeyboardModifiers mods = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        switch (c.target) {
        case Click::Legend:
            pages(w)->setCurrentIndex(0);
            QTest::mouseClick(legendText(w, c.value), Qt::LeftButton, mods, QPoint(3, 3));
            break;
        case Click::Page:
            pages(w)->setCurrentWidget(w->reading()->page());
            QTest::mouseClick(view, Qt::LeftButton, mods, view->rowRect(c.value - 1).center());
            break;
        case Click::Esc:
            w->map()->setFocus();
            QTest::keyClick(w->map(), Qt::Key_Escape);
            break;
        }
    }
    QCOMPARE(w->reading()->picked(), picked);
    const QList<QRgb> shown{cellColour(w, 0, 0), cellColour(w, 3, 0), cellColour(w, 6, 0),
                            cellColour(w, 9, 0)};
    QCOMPARE(shown, colours);
    QCOMPARE(cellColour(w, 0, 7), qRgb(255, 255, 255)); // nodata stays clear
    // Picked classes are bold on "Legende".
    for (int v = 1; v <= 3; ++v)
        QCOMPARE(legendText(w, v)->font().bold(), picked.contains(v));
}

void TestMapReading::exportAndPrintShowThePick()
{
    TPictView *w = openFixture();
    w->map()->setExtent(m_raster);
    w->map()->refresh();
    w->reading()->pickClass(2);
    const QString png = m_work->path() + "/karte.png";
    QVERIFY(w->saveMapImage(png));
    const QImage image(png);
    const QPointF p = w->map()->toPixel(m_raster.left + 25, m_raster.top - 25);
    const double f = double(image.width()) / w->map()->width();
    QCOMPARE(image.pixel(int(p.x() * f), int(p.y() * f)) | 0xff000000u, kGrey);
    const QPointF q = w->map()->toPixel(m_raster.left + 175, m_raster.top - 25);
    QCOMPARE(image.pixel(int(q.x() * f), int(q.y() * f)) | 0xff000000u, kBlue);

    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        QSKIP("pdftoppm is not installed");
    // The window's page of the print-out: grey where the other classes lie, blue kept.
    const auto printed = [&](const QString &name) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_work->path() + "/" + name + ".pdf");
        w->printOn(printer);
        QProcess::execute("pdftoppm", {"-r", "40", "-f", "2", "-l", "2", "-png", "-singlefile",
                                       m_work->path() + "/" + name + ".pdf", m_work->path() + "/" + name});
        const QImage page(m_work->path() + "/" + name + ".png");
        int grey = 0, green = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                grey += std::abs(c.red() - 230) < 6 && std::abs(c.green() - 230) < 6 &&
                        std::abs(c.blue() - 230) < 6;
                green += c.red() < 30 && std::abs(c.green() - 200) < 20 && c.blue() < 30;
            }
        }
        return std::pair{grey, green};
    };
    const auto [greyPicked, greenPicked] = printed("picked");
    w->reading()->clearPick();
    const auto [greyAll, greenAll] = printed("all");
    QVERIFY2(greenAll > 100 && greenPicked < greenAll / 10,
             qPrintable(QString("%1 %2").arg(greenAll).arg(greenPicked)));
    QVERIFY(greyPicked > greyAll + 100);
}

void TestMapReading::measureRightTriangle_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("area");
    QTest::addColumn<QString>("text");
    QTest::newRow("distance") << int(MeasureTool::Mode::Distance) << 3500.0 << 0.0 << "Strecke 3,50 km";
    QTest::newRow("area") << int(MeasureTool::Mode::Area) << 6000.0 << 1.5e6
                          << "Fläche 1,50 km² (150 ha)\nUmfang 6,00 km";
}

void TestMapReading::measureRightTriangle()
{
    QFETCH(int, mode);
    QFETCH(double, length);
    QFETCH(double, area);
    QFETCH(QString, text);
    // Legs of 1500 m and 2000 m, a hypotenuse of 2500 m, in Gauss-Krüger coordinates.
    mapcontrol::MapControl map;
    MeasureTool tool(&map);
    tool.start(MeasureTool::Mode(mode));
    const QPointF a(3485000, 5442000);
    for (const QPointF &p : {a, a + QPointF(1500, 0), a + QPointF(1500, 2000)})
        tool.addPoint(p);
    tool.finish();
    QVERIFY(!tool.isRunning());
    QCOMPARE(tool.length(), length);
    QCOMPARE(tool.area(), area);
    QCOMPARE(tool.text(), text);
    QCOMPARE(MeasureTool::formatLength(523.4), QStringLiteral("523 m"));
    QCOMPARE(MeasureTool::formatArea(452500), QStringLiteral("45,25 ha"));
}

void TestMapReading::measureByMouseAndKeys()
{
    TPictView *w = openFixture();
    // 10 m to a pixel.
    const MapRect e{3480000, 5450000, 4160, 4160};
    w->map()->setExtent(e);
    w->map()->refresh();
    QCOMPARE(w->map()->extent(), e);
    m_frame->sharedExt = MapRect{1, 2, 3, 4};
    contextMenu(w, QStringLiteral("Fläche messen"), this);
    MeasureTool *tool = w->reading()->measureTool();
    QVERIFY(tool->isRunning());
    QCOMPARE(tool->mode(), MeasureTool::Mode::Area);
    w->setTool(TPictView::Tool::ZoomOut); // it gets no click while measuring
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(250, 300));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(390, 20)); // a wrong point
    QTest::keyClick(w->map(), Qt::Key_Backspace);                     // taken back
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(250, 100));
    QTest::mouseDClick(w->map(), Qt::LeftButton, {}, QPoint(250, 100)); // ends it
    QVERIFY(!tool->isRunning());
    QCOMPARE(tool->points().size(), 3);
    QCOMPARE(tool->area(), 1.5e6);
    QCOMPARE(tool->length(), 6000.0);
    // No click reached the zoom-out tool: the map and the shared extent are as they were.
    QCOMPARE(w->map()->extent(), e);
    QCOMPARE(m_frame->sharedExt, (MapRect{1, 2, 3, 4}));
    // The line is drawn over the map.
    const QImage shown = w->map()->grab().toImage();
    const qreal dpr = shown.devicePixelRatio();
    const QColor edge = shown.pixelColor(int(175 * dpr), int(300 * dpr));
    QVERIFY2(edge.red() > 150 && edge.green() < 80, qPrintable(edge.name()));

    // Distance, ended with Enter; Esc cancels a running one.
    w->setTool(TPictView::Tool::None);
    contextMenu(w, QStringLiteral("Strecke messen"), this);
    QVERIFY(tool->isRunning());
    QCOMPARE(tool->points().size(), 0); // the area went
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(250, 300));
    QTest::keyClick(w->map(), Qt::Key_Return);
    QCOMPARE(tool->text(), QStringLiteral("Strecke 1,50 km"));
    contextMenu(w, QStringLiteral("Strecke messen"), this);
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::keyClick(w->map(), Qt::Key_Escape);
    QVERIFY(!tool->hasMeasurement());
    QCOMPARE(w->map()->extent(), e);
}

void TestMapReading::measureSurvivesZoomAndGoesWithNewOne()
{
    TPictView *w = openFixture();
    MeasureTool *tool = w->reading()->measureTool();
    tool->start(MeasureTool::Mode::Distance);
    tool->addPoint(QPointF(m_raster.left, m_raster.top));
    tool->addPoint(QPointF(m_raster.right(), m_raster.top));
    tool->finish();
    w->map()->setFocus();
    QTest::keyClick(w->map(), Qt::Key_Plus); // zoom in
    QTest::keyClick(w->map(), Qt::Key_Left); // pan
    QCOMPARE(tool->points().size(), 2);
    QCOMPARE(tool->length(), 500.0);
    // Esc with nothing running keeps it.
    QTest::keyClick(w->map(), Qt::Key_Escape);
    QVERIFY(tool->hasMeasurement());
    tool->start(MeasureTool::Mode::Area);
    QVERIFY(tool->points().isEmpty());
    QPointer<MeasureTool> gone(tool);
    w->closeForm();
    QTRY_VERIFY(gone.isNull());
}

// The map, while destroyed, still sends its widget events (a leave for the cursor over it)
// to the running tool, which must not treat it as a map any more; the sanitizer build
// (scripts/test --sanitize) reports any call into it.
void TestMapReading::measureRunningWhenWindowCloses()
{
    TPictView *w = openFixture();
    MeasureTool *tool = w->reading()->measureTool();
    tool->start(MeasureTool::Mode::Area);
    QTest::mouseMove(w->map(), QPoint(100, 100));
    QTest::mouseClick(w->map(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(w->map(), QPoint(200, 150));
    QVERIFY(tool->isRunning());
    QCOMPARE(tool->points().size(), 1);
    QPointer<MeasureTool> gone(tool);
    QPointer<TPictView> window(w);
    w->closeForm();
    QTRY_VERIFY(window.isNull());
    QVERIFY(gone.isNull());
}

void TestMapReading::placeSpellings_data()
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

void TestMapReading::placeSpellings()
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

void TestMapReading::placeByKeyAndDialog()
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

void TestMapReading::unknownPlaceIsSaid()
{
    TPictView *w = openFixture();
    const MapRect before = w->map()->extent();
    m_frame->sharedExt = MapRect{1, 2, 3, 4};
    QVERIFY(!w->reading()->findPlace(QStringLiteral("Atlantis")));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Der Ort „Atlantis“ ist nicht verzeichnet.")});
    QCOMPARE(w->map()->extent(), before);
    QCOMPARE(m_frame->sharedExt, (MapRect{1, 2, 3, 4}));
}

QTEST_MAIN(TestMapReading)
#include "test_mapreading.moc"
