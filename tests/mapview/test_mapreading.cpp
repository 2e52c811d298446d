/*
 * Tests the view's fourth page, "Flächen", which lists per legend class the hectares and shares
 * within the whole figure and within the current map extent. MapReadingFixture opens a test folder
 * before each test and closes it after. openFixture gives a TPictView whose tabs, legend texts,
 * map and reading object (page, area view, pick state) are driven as a user would.
 * ClassAreas::column is tested directly on made-up cell counts, and ClassAreaView on hand-set
 * columns. Class picking by clicks must show in the map, the legend, the exported picture and the
 * printed PDF, while an export must leave the page, scale and extent alone.
 */
#include "mapreadingfixture.h"

#include "classareas.h"
#include "layers.h"
#include "mapreading.h"

#include <QPainter>
#include <QPoint>
#include <QPrinter>
#include <QProcess>
#include <QTabBar>
#include <QtTest>

#include <numeric>

using namespace mapreadingtest;

namespace {

// Expected cell colours of classes 1 to 3, plus the grey that replaces any class left out of a
// pick.
const QRgb kGreen = qRgb(0, 200, 0), kBlue = qRgb(0, 0, 255), kRed = qRgb(255, 0, 0),
           kGrey = qRgb(230, 230, 230);

struct Click {
    // Legend and Page clicks hit the class numbered value (1-based). Esc ignores value. ctrl adds
    // the Control modifier.
    enum Target { Legend, Page, Esc } target;
    int value = 0;
    bool ctrl = false;
};

} // namespace

// Lets QList<Click> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Click>)

// The page "Flächen": the areas of the figure and of the extent, classes picked out by clicks,
// in the export and the print-out.
class TestMapReading : public MapReadingFixture {
    Q_OBJECT
private slots:
    void init() { openFolder(); }
    void cleanup() { closeFolder(); }

    void pageIsTheFourth();
    void areasOfFigureAndExtent_data();
    void areasOfFigureAndExtent();
    void overlappingEntriesCountOnce_data();
    void overlappingEntriesCountOnce();
    void valuesFitTheirColumns_data();
    void valuesFitTheirColumns();
    void pickingByClicks_data();
    void pickingByClicks();
    void exportAndPrintShowThePick();
    void exportChangesNothingShown();
};

void TestMapReading::pageIsTheFourth()
{
    TPictView *w = openFixture();
    QCOMPARE(pages(w)->count(), 4);
    QCOMPARE(pages(w)->tabText(0), QStringLiteral("Legende"));
    QCOMPARE(pages(w)->tabText(3), QStringLiteral("Flächen"));
    // The page is added without being selected: the view still opens on "Info".
    QCOMPARE(pages(w)->tabText(pages(w)->currentIndex()), QStringLiteral("Info")); // still shown first
    QCOMPARE(w->caption(), QStringLiteral("Abb. CD.9.0.1 Prüfabbildung"));
}

void TestMapReading::areasOfFigureAndExtent_data()
{
    // A default MapRect (width 0) leaves the extent as the figure opened. The areas use German
    // number formatting with decimal commas.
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
    // Lies entirely east of the raster. The extent columns are zero, and the note names only the
    // figure.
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
    // Switches pages by clicking the tab, so the page is shown the way a user would bring it up.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    QCOMPARE(pages(w)->currentWidget(), w->reading()->page());
    ClassAreaView *view = w->reading()->areaView();
    QCOMPARE(int(view->legend().size()), 3);
    QCOMPARE(view->legend()[2].text, QStringLiteral(" über 25 t/ha"));
    // A width of 0 means keep the extent from opening.
    if (extent.width > 0) {
        // Its height fits the map's square, so the rows are all inside whatever it is widened to.
        const MapRect e{m_raster.left + extent.left, m_raster.top + extent.top + 50, extent.width,
                        extent.height + 100};
        w->map()->setExtent(e);
        w->map()->refresh();
    }
    // The page follows the extent once the event that moved it is done.
    const auto shown = [view] {
        QStringList texts;
        for (int r = 0; r < 3; ++r)
            texts += view->rowTexts(r);
        return texts;
    };
    // QTRY_COMPARE waits for the page to update after the extent change. The page is compared only
    // after that wait.
    QTRY_COMPARE(shown(), rows);
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("flaechenHinweis"))->text(), leftOut);
    QVERIFY(!view->areas().whole.approximate);
}

// Each cell is 2500 m² = 0.25 ha. In "overlapping ranges", entry 1 (0–4) takes values 0, 3 and 4,
// which is 30 cells or 7,5 ha. Entry 2 (3–6) keeps only 5, which is 10 cells or 2,5 ha. Value 9
// matches no entry, leaving 8 cells or 2,0 ha unclassified. Shares are of the 10 classified
// hectares.
void TestMapReading::overlappingEntriesCountOnce_data()
{
    // Legend entries as (value, last value; -1: the value alone), cells as (value, count) of
    // 0.25 ha each; a value named by several entries belongs to the first.
    QTest::addColumn<QList<QPoint>>("entries");
    QTest::addColumn<QList<QPoint>>("cells");
    QTest::addColumn<QList<double>>("hectares");
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<double>("unclassified");
    QTest::newRow("a value named twice")
        << QList<QPoint>{{1, -1}, {2, -1}, {1, -1}} << QList<QPoint>{{1, 30}, {2, 10}}
        << QList<double>{7.5, 2.5, 0} << QList<double>{0.75, 0.25, 0} << 0.0;
    QTest::newRow("a range over a value named before")
        << QList<QPoint>{{1, -1}, {0, 3}} << QList<QPoint>{{0, 5}, {1, 10}, {2, 20}, {3, 5}}
        << QList<double>{2.5, 7.5} << QList<double>{0.25, 0.75} << 0.0;
    QTest::newRow("overlapping ranges, a value outside them")
        << QList<QPoint>{{0, 4}, {3, 6}} << QList<QPoint>{{0, 10}, {3, 10}, {4, 10}, {5, 10}, {9, 8}}
        << QList<double>{7.5, 2.5} << QList<double>{0.75, 0.25} << 2.0;
    QTest::newRow("ranges one inside the other")
        << QList<QPoint>{{2, 2}, {0, 9}, {4, 5}} << QList<QPoint>{{2, 8}, {4, 12}, {5, 12}, {9, 8}}
        << QList<double>{2.0, 8.0, 0} << QList<double>{0.2, 0.8, 0} << 0.0;
}

void TestMapReading::overlappingEntriesCountOnce()
{
    QFETCH(QList<QPoint>, entries);
    QFETCH(QList<QPoint>, cells);
    QFETCH(QList<double>, hectares);
    QFETCH(QList<double>, shares);
    QFETCH(double, unclassified);
    std::vector<LegendClass> legend;
    for (const QPoint &e : entries)
        legend.push_back({e.x(), e.y(), Qt::black, QStringLiteral("Klasse")});
    mapcontrol::CellCounts counts;
    counts.cellArea = 2500;
    for (const QPoint &c : cells)
        counts.values[size_t(c.x())] = c.y();
    // Every row is set up so that classified cells total exactly 10 ha. Unclassified cells are
    // left out of countedHectares.
    const ClassAreas::Column column = ClassAreas::column(legend, counts);
    QCOMPARE(QList<double>(column.hectares.begin(), column.hectares.end()), hectares);
    QCOMPARE(QList<double>(column.shares.begin(), column.shares.end()), shares);
    QCOMPARE(column.countedHectares, 10.0);
    QCOMPARE(column.unclassifiedHectares, unclassified);
    // The shares add up to the whole.
    QCOMPARE(std::accumulate(column.shares.begin(), column.shares.end(), 0.0), 1.0);
}

// sameFont says whether the values keep the view's own font. Larger or approximate figures are
// expected to get a smaller value font.
void TestMapReading::valuesFitTheirColumns_data()
{
    QTest::addColumn<double>("hectares");
    QTest::addColumn<bool>("approximate");
    QTest::addColumn<bool>("sameFont");
    QTest::newRow("a figure's areas") << 4321.0 << false << true;
    QTest::newRow("large and counted on an overview") << 13863.4 << true << false;
    QTest::newRow("a million hectares") << 1000000.0 << true << false;
}

void TestMapReading::valuesFitTheirColumns()
{
    QFETCH(double, hectares);
    QFETCH(bool, approximate);
    QFETCH(bool, sameFont);
    TPictView *w = openFixture();
    w->showPage(TPictView::Page::Areas);
    ClassAreaView *view = w->reading()->areaView();
    ClassAreas::Column column;
    column.hectares = {hectares, 0.5, hectares / 10};
    column.shares = {0.299, 0.0001, 0.03};
    column.countedHectares = hectares * 1.13;
    column.approximate = approximate;
    // The same column serves for both figure and extent, so all four places of a row are filled.
    view->setAreas({column, column});
    // Each text lies inside its place, the places side by side inside the page.
    const QFontMetrics fm(view->valueFont());
    for (int row = 0; row < 3; ++row) {
        const QStringList texts = view->rowTexts(row);
        QCOMPARE(texts.size(), 4);
        int right = 0;
        for (int i = 0; i < 4; ++i) {
            const QRect r = view->valueRect(row, i);
            QVERIFY2(fm.horizontalAdvance(texts[i]) <= r.width(),
                     qPrintable(QStringLiteral("%1 in %2 px").arg(texts[i]).arg(r.width())));
            // Places must run left to right without overlap and end inside the view's width.
            QVERIFY(r.left() >= right && r.right() < view->width());
            right = r.right() + 1;
        }
    }
    QCOMPARE(view->valueFont() == view->font(), sameFont);
    // A shrunk font may not go below 60 % of the view font's pixel size.
    QVERIFY(QFontInfo(view->valueFont()).pixelSize() >= 0.6 * QFontInfo(view->font()).pixelSize());
}

void TestMapReading::pickingByClicks_data()
{
    QTest::addColumn<QList<Click>>("clicks");
    QTest::addColumn<QList<int>>("picked");
    // Value 9 has no legend entry and shows yellow only when nothing is picked. In any pick it
    // turns grey like the other unpicked classes.
    QTest::addColumn<QList<QRgb>>("colours"); // of classes 1, 2, 3 and the unnamed value 9
    const QRgb yellow = qRgb(255, 255, 0);
    QTest::newRow("nothing") << QList<Click>{} << QList<int>{} << QList<QRgb>{kGreen, kBlue, kRed, yellow};
    QTest::newRow("one on the legend")
        << QList<Click>{{Click::Legend, 3}} << QList<int>{3} << QList<QRgb>{kGrey, kGrey, kRed, kGrey};
    QTest::newRow("one on the page") << QList<Click>{{Click::Page, 2}} << QList<int>{2}
                                     << QList<QRgb>{kGrey, kBlue, kGrey, kGrey};
    // A plain click replaces the pick. Clicking the only picked class again clears it. Ctrl
    // toggles one class. Esc on the map clears all.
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
            // Legend texts can be clicked only while tab 0 is current. Page clicks need the area
            // page shown, aiming at row value - 1.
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
    // Samples columns 0, 3, 6 and 9 of row 0, where classes 1, 2 and 3 and value 9 lie in the
    // fixture raster.
    const QList<QRgb> shown{cellColour(w, 0, 0), cellColour(w, 3, 0), cellColour(w, 6, 0),
                            cellColour(w, 9, 0)};
    QCOMPARE(shown, colours);
    // Nodata cells stay white whatever is picked.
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
    // Points 25 m and 175 m east of the raster's left edge fall on classes 1 and 2. f converts
    // window pixels to export pixels. OR-ing in full alpha ignores transparency in the comparison.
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
        // Renders only page 2 of the PDF at 40 dpi to name.png. That page holds the window.
        QProcess::execute("pdftoppm", {"-r", "40", "-f", "2", "-l", "2", "-png", "-singlefile",
                                       m_work->path() + "/" + name + ".pdf", m_work->path() + "/" + name});
        const QImage page(m_work->path() + "/" + name + ".png");
        int grey = 0, green = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Counts pixels within 5 of grey 230 and near the class 1 green. This allows for
                // the colour shifts of PDF rendering.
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
    // With class 2 picked, the class 1 green must mostly turn grey: less than a tenth of the
    // unpicked count and over 100 more grey pixels.
    QVERIFY2(greenAll > 100 && greenPicked < greenAll / 10,
             qPrintable(QString("%1 %2").arg(greenAll).arg(greenPicked)));
    QVERIFY(greyPicked > greyAll + 100);
}

// An export draws the map at another size and aspect; the window's page "Flächen" and scale
// text stay as they were (they follow the window's extent, not drawing).
void TestMapReading::exportChangesNothingShown()
{
    TPictView *w = openFixture();
    w->showPage(TPictView::Page::Areas);
    ClassAreaView *view = w->reading()->areaView();
    // Waits for the counting started by opening. processEvents then flushes anything still queued,
    // so the hand-set figures below are not overwritten by the opening's own count.
    QTRY_VERIFY(view->areas().whole.countedHectares > 0);
    QCoreApplication::processEvents(); // what the opening asked for is done
    // Figures set by hand, so that any count the export started would show.
    ClassAreas::Column column;
    column.hectares = {1, 2, 3};
    column.shares = {1 / 6.0, 2 / 6.0, 3 / 6.0};
    column.countedHectares = 6;
    view->setAreas({column, column});
    const QStringList rows = view->rowTexts(0) + view->rowTexts(2);
    const QString scale = w->scaleText();
    const MapRect extent = w->map()->extent();

    // A 1600×500 image has a different aspect from the square window, and render paints into a
    // 660×900 area.
    QVERIFY(!w->map()->renderImage(QSize(1600, 500)).isNull());
    QImage print(QSize(700, 1000), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&print);
    w->map()->render(painter, QRectF(20, 20, 660, 900));
    painter.end();
    // Lets any count or update the drawing might have queued run before comparing.
    QCoreApplication::processEvents();

    QCOMPARE(view->rowTexts(0) + view->rowTexts(2), rows);
    QCOMPARE(w->scaleText(), scale);
    QCOMPARE(w->map()->extent(), extent);
}

QTEST_MAIN(TestMapReading)
#include "test_mapreading.moc"
