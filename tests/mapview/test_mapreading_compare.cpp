#include "mapreadingfixture.h"

#include "comparison.h"
#include "dialogs.h"
#include "mapreading.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QTableWidget>
#include <QtTest>

#include <gdal_priv.h>

using namespace mapreadingtest;

namespace {

// Figure B beside the fixture figure "901" on the same grid: class 3 (red) in every cell of
// rows 0-6 but column 0, which holds class 2 (blue); row 7 nodata. So A's class 1 (columns
// 0-2) turns into 2 in 7 cells and into 3 in 14, its class 2 and 3 all into 3.
void writeB(const QString &path, double left, double top)
{
    GDALAllRegister();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), kCols,
                                                                                kRows, 1, GDT_Byte, nullptr);
    double gt[6] = {left, kCell, 0, top, 0, -kCell};
    ds->SetGeoTransform(gt);
    quint8 cells[kCols * kRows];
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            cells[r * kCols + c] = r == 7 ? 0 : c == 0 ? 2 : 3;
    if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kCols, kRows, cells, kCols, kRows, GDT_Byte, 0, 0) != CE_None)
        qWarning("figure B not written");
    ds->GetRasterBand(1)->SetNoDataValue(0);
    GDALColorTable table(GPI_RGB);
    const GDALColorEntry entries[] = {{0, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}};
    for (int i = 0; i < 4; ++i)
        table.SetColorEntry(i, &entries[i]);
    ds->GetRasterBand(1)->SetColorTable(&table);
    GDALClose(ds);
}

QTableWidget *matrixOf(TPictView *w)
{
    return w->findChild<QTableWidget *>(QStringLiteral("matrix"));
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

const QRgb kGreen = qRgb(0, 200, 0), kBlue = qRgb(0, 0, 255), kRed = qRgb(255, 0, 0);

// Opens the frame's menu "Karten" and chooses `entry` there, unless it is disabled; whether
// it was enabled.
bool chooseInFrameMenu(TWendmark *frame, const QString &entry, QObject *context)
{
    auto *menu = frame->findChild<QMenu *>(QStringLiteral("Karten"));
    if (!menu)
        return false;
    bool enabled = false;
    whenOpen(
        context, [menu] { return menu->isVisible() ? menu : nullptr; },
        [&enabled, entry](QMenu *shown) {
            for (QAction *a : shown->actions()) {
                if (a->text() == entry && a->isEnabled()) {
                    enabled = true;
                    shown->setActiveAction(a);
                    QTest::keyClick(shown, Qt::Key_Return);
                    return;
                }
            }
            shown->close();
        });
    menu->exec(frame->mapToGlobal(QPoint(40, 40)));
    return enabled;
}

} // namespace

class TestMapReadingCompare : public MapReadingFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void chosenFromTheContextMenuAndEndedWithEsc();
    void swipeShowsAOnTheLeftAndBOnTheRight();
    void changeMapColoursEachCellByItsChange();
    void tableCellClickedPicksItsCellsOut();
    void tableCopiedAndSavedAsCsv();
    void figuresApartAreRefusedByName();
    void legendListsTheClassesOfBThatDiffer();
    void frameMenuActsOnTheActiveWindow();

private:
    TPictView *compared();
    QRgb exportedCell(TPictView *w, const QImage &image, int col, int row);
};

void TestMapReadingCompare::init()
{
    openFolder();
    writeB(m_folder->path() + "/data/tifs/abb902.tif", m_raster.left, m_raster.top);
    m_folder->write("data/tifs/abb902.leg", "1 0 200 0 Klasse eins\r\n2 0 0 255 Klasse zwei\r\n"
                                            "3 255 0 0 \xfc"
                                            "ber 25 t/ha\r\n");
    m_folder->write("data/tifs/abb902.txt", "Abb. CD.9.0.2 Prüfabbildung nachher\r\nTitel\r\n");
    // Far from the others: nothing to compare.
    writeB(m_folder->path() + "/data/tifs/abb903.tif", m_raster.left + 100000, m_raster.top);
    m_folder->write("data/tifs/abb903.leg", "1 0 200 0 Klasse eins\r\n");
    m_folder->write("data/tifs/abb903.txt", "Abb. CD.9.0.3 Anderswo\r\nTitel\r\n");
    // B's cells again, under a legend whose third class differs from A's.
    writeB(m_folder->path() + "/data/tifs/abb904.tif", m_raster.left, m_raster.top);
    m_folder->write("data/tifs/abb904.leg", "1 0 200 0 Klasse eins\r\n2 0 0 255 Klasse zwei\r\n"
                                            "3 255 128 0 Klasse drei neu\r\n");
    m_folder->write("data/tifs/abb904.txt", "Abb. CD.9.0.4 Andere Legende\r\nTitel\r\n");
}

void TestMapReadingCompare::cleanup()
{
    dialogs::setRunner({});
    closeFolder();
}

TPictView *TestMapReadingCompare::compared()
{
    TPictView *w = openFixture();
    w->map()->setExtent(m_raster);
    if (!w->comparison()->compareWith(QStringLiteral("902")))
        return nullptr;
    return w;
}

QRgb TestMapReadingCompare::exportedCell(TPictView *w, const QImage &image, int col, int row)
{
    // The export shows the map's extent fitted to the image: the same share of its width.
    const QPointF p = w->map()->toPixel(m_raster.left + (col + 0.5) * kCell, m_raster.top - (row + 0.5) * kCell);
    const double f = double(image.width()) / w->map()->width();
    return image.pixel(int(p.x() * f), int(p.y() * f)) | 0xff000000u;
}

void TestMapReadingCompare::chosenFromTheContextMenuAndEndedWithEsc()
{
    TPictView *w = openFixture();
    w->map()->setExtent(m_raster);
    const int layers = w->map()->layers().count();
    QStringList offered;
    dialogs::setRunner([&](QDialog &dialog) {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("abbildungen"));
        for (int i = 0; list && i < list->count(); ++i) {
            offered << list->item(i)->data(Qt::UserRole).toString();
            if (list->item(i)->data(Qt::UserRole).toString() == QStringLiteral("902"))
                list->setCurrentRow(i);
        }
        return int(QDialog::Accepted);
    });
    contextMenu(w, QStringLiteral("Vergleichen mit..."), this);
    QTRY_VERIFY(w->comparison()->isActive());
    // The same legend first; the figure itself is not offered.
    QCOMPARE(offered.value(0), QStringLiteral("902"));
    QVERIFY(!offered.contains(QStringLiteral("901")));

    QCOMPARE(pages(w)->tabText(pages(w)->currentIndex()), QStringLiteral("Vergleich"));
    const changematrix::Matrix &m = w->comparison()->wholeMatrix();
    // A's class 1: 7 cells into B's class 2 and 14 into 3; A's 2 and 3 all into 3 (0.25 ha a cell).
    QCOMPARE(m.at(0, 1), 1.75);
    QCOMPARE(m.at(0, 2), 3.5);
    QCOMPARE(m.at(1, 2), 5.25);
    QCOMPARE(m.at(2, 2), 5.25);
    QCOMPARE(m.total, 15.75); // value 9 is no class: left out with the nodata row
    QCOMPARE(m.unchanged, 5.25);
    QTableWidget *table = matrixOf(w);
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("5"));
    QCOMPARE(table->item(3, 3)->text(), QStringLiteral("16")); // the sum of all

    QTest::keyClick(w->map(), Qt::Key_Escape);
    QVERIFY(!w->comparison()->isActive());
    QCOMPARE(pages(w)->indexOf(w->comparison()->page()), -1);
    QCOMPARE(w->map()->layers().count(), layers);
}

void TestMapReadingCompare::swipeShowsAOnTheLeftAndBOnTheRight()
{
    TPictView *w = compared();
    QVERIFY(w);
    mapcontrol::MapControl *map = w->map();
    QCOMPARE(w->comparison()->divider(), 0.5);
    const auto dividerAt = [&](int col) {
        return int(map->toPixel(m_raster.left + col * kCell, m_raster.top).x());
    };
    // Divider between columns 4 and 5 or so: A's blue (class 2, column 3) left, B's red right.
    QVERIFY(near(cellColour(w, 1, 2), kGreen));
    QVERIFY(near(cellColour(w, 8, 2), kRed));

    // Dragged to the left edge of column 2: column 1 is still A, column 2 B.
    const int from = int(std::round(0.5 * map->width()));
    const int to = dividerAt(2);
    const MapRect before = map->extent();
    // Both sides are kept as images: moving the divider draws no layer.
    map->repaint();
    int layerDraws = 0;
    const QMetaObject::Connection counting =
        connect(map, &mapcontrol::MapControl::beforeLayerDraw, this, [&layerDraws] { ++layerDraws; });
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(from, 100));
    QTest::mouseMove(map, QPoint((from + to) / 2, 100));
    map->repaint();
    QTest::mouseMove(map, QPoint(to, 100));
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(to, 100));
    map->repaint();
    QVERIFY(qAbs(w->comparison()->divider() * map->width() - to) < 1.0);
    QVERIFY(near(cellColour(w, 1, 2), kGreen));
    QVERIFY(near(cellColour(w, 2, 2), kRed));
    QVERIFY(near(cellColour(w, 3, 2), kRed)); // A's blue is covered by B here
    QCOMPARE(layerDraws, 0);
    disconnect(counting);
    QVERIFY(map->extent() == before); // the drag moved the divider, not the map

    // Zoomed in on column 0 to 3: the divider stays where it was on screen, the cells move under it.
    map->setExtent(MapRect{m_raster.left, m_raster.top, 4 * kCell, 4 * kCell});
    const double x = w->comparison()->divider() * map->width();
    for (int col = 0; col < 4; ++col) {
        const double px = map->toPixel(m_raster.left + (col + 0.5) * kCell, 0).x();
        if (std::abs(px - x) < 3)
            continue;
        const QRgb a = col == 0 || col < 3 ? kGreen : kBlue;
        const QRgb b = col == 0 ? kBlue : kRed;
        QVERIFY2(near(cellColour(w, col, 1), px < x ? a : b), qPrintable(QString::number(col)));
    }

    // Keys move it too; the PNG export shows what the screen shows.
    map->setExtent(m_raster);
    w->comparison()->setDivider(0.5);
    QTest::keyClick(map, Qt::Key_Left, Qt::ControlModifier);
    QVERIFY(qAbs(w->comparison()->divider() - 0.45) < 1e-9);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("karte.png"));
    QVERIFY(w->saveMapImage(png, map->width() * 2));
    const QImage image(png);
    for (int col : {1, 8})
        QVERIFY(near(exportedCell(w, image, col, 2), cellColour(w, col, 2)));
}

void TestMapReadingCompare::changeMapColoursEachCellByItsChange()
{
    TPictView *w = compared();
    QVERIFY(w);
    w->comparison()->setView(Comparison::View::Changes);
    // "Klasse eins" and "zwei" are kinds, not a scale: each change pair its own colour.
    QVERIFY(!w->comparison()->ordered());
    const auto pair = [](int a, int b) {
        return changematrix::changeColour(changematrix::changeCode(a, b, a, false, 3), false, 3).rgb();
    };
    struct Case {
        int col;
        QRgb colour;
    };
    const Case cases[] = {{0, pair(0, 1)}, {1, pair(0, 2)}, {4, pair(1, 2)},
                          {7, changematrix::unchangedColour().rgb()}};
    for (const Case &c : cases)
        QVERIFY2(near(cellColour(w, c.col, 3), c.colour), qPrintable(QString::number(c.col)));
    // Nodata in both (row 7) and a value no class names (column 9): not drawn as a change.
    const QRgb empty = cellColour(w, 9, 3);
    QVERIFY(!near(empty, changematrix::unchangedColour().rgb()));
    QCOMPARE(cellColour(w, 4, 7), empty);
    // The legend names what is there: unchanged and three pairs.
    QCOMPARE(w->comparison()->changeLegend()->count(), 4);
    QCOMPARE(w->comparison()->changeLegend()->item(0)->text(), QStringLiteral("unverändert"));

    // Back to swiping: A shows again left of the divider.
    w->comparison()->setView(Comparison::View::Swipe);
    QVERIFY(near(cellColour(w, 1, 2), kGreen));
}

void TestMapReadingCompare::tableCellClickedPicksItsCellsOut()
{
    TPictView *w = compared();
    QVERIFY(w);
    QTableWidget *table = matrixOf(w);
    const auto click = [table](int row, int col) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(row, col)).center());
    };
    // A's class 1 that became B's class 3: columns 1 and 2; column 0 turned into class 2.
    pages(w)->setCurrentWidget(w->comparison()->page());
    click(0, 2);
    const QRgb picked = qRgb(200, 0, 160), grey = changematrix::unchangedColour().rgb();
    QVERIFY(near(cellColour(w, 1, 2), picked));
    QVERIFY(near(cellColour(w, 2, 2), picked));
    QVERIFY(near(cellColour(w, 0, 2), grey));
    QVERIFY(near(cellColour(w, 5, 2), grey));
    // The row's sum: every cell of A's class 1.
    click(0, 3);
    QVERIFY(near(cellColour(w, 0, 2), picked));
    QVERIFY(near(cellColour(w, 5, 2), grey));
    // The same cell again: the swipe as before.
    click(0, 3);
    QVERIFY(near(cellColour(w, 1, 2), kGreen));
}

void TestMapReadingCompare::tableCopiedAndSavedAsCsv()
{
    TPictView *w = compared();
    QVERIFY(w);
    QApplication::clipboard()->clear();
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    w->map()->setFocus();
    QTest::keyClick(w->map(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("A \\ B (ha)\tKlasse eins\tKlasse zwei\tüber 25 t/ha\tSumme"));
    QCOMPARE(lines[1], QStringLiteral("Klasse eins\t0\t1,75\t3,50\t5,25"));

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("vergleich.csv"));
    dialogs::setRunner([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(csv);
        return int(QDialog::Accepted);
    });
    w->comparison()->saveCsvClick();
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("A: Abb. CD.9.0.1")));
    QVERIFY(text.contains(QStringLiteral("Klasse zwei;0;0;5,25;5,25")));
}

void TestMapReadingCompare::figuresApartAreRefusedByName()
{
    TPictView *w = openFixture();
    QVERIFY(!w->comparison()->compareWith(QStringLiteral("903")));
    QVERIFY(!w->comparison()->isActive());
    QCOMPARE(m_messages->texts().size(), 1);
    const QString text = m_messages->texts().first();
    QVERIFY2(text.contains(QStringLiteral("Abb. CD.9.0.1")) && text.contains(QStringLiteral("Abb. CD.9.0.3")),
             qPrintable(text));
}

void TestMapReadingCompare::legendListsTheClassesOfBThatDiffer()
{
    TPictView *w = openFixture();
    QTabWidget *tabs = pages(w);
    QWidget *legendPage = tabs->widget(int(TPictView::Page::Legend));
    w->showPage(TPictView::Page::Legend);

    // The same legend: nothing more to list.
    QVERIFY(w->comparison()->compareWith(QStringLiteral("902")));
    QVERIFY(!w->comparison()->legendOfB());
    QCOMPARE(tabs->widget(int(TPictView::Page::Legend)), legendPage);

    // Only B's third class is new: it is listed below A's legend, on the page that scrolls.
    QVERIFY(w->comparison()->compareWith(QStringLiteral("904")));
    QLabel *b = w->comparison()->legendOfB();
    QVERIFY(b);
    QVERIFY(legendPage->isAncestorOf(b));
    QVERIFY(b->text().contains(QStringLiteral("Klasse drei neu")));
    QVERIFY(b->text().contains(QStringLiteral("#ff8000")));
    QVERIFY(!b->text().contains(QStringLiteral("Klasse eins")));
    QVERIFY(!b->text().contains(QStringLiteral("Klasse zwei")));
    auto *area = qobject_cast<QScrollArea *>(tabs->widget(int(TPictView::Page::Legend)));
    QVERIFY(area);
    QCOMPARE(area->widget(), legendPage);
    QCOMPARE(tabs->tabText(int(TPictView::Page::Legend)), QStringLiteral("Legende"));
    QVERIFY(b->geometry().top() > w->findChild<QLabel *>(QStringLiteral("legtxt3"))->geometry().bottom());
    // The page shows it on scrolling down.
    tabs->setCurrentIndex(int(TPictView::Page::Legend));
    area->ensureWidgetVisible(b);
    QTRY_VERIFY(b->visibleRegion().boundingRect().height() > 0);

    // Ended: the page is as before.
    QTest::keyClick(w->map(), Qt::Key_Escape);
    QVERIFY(!w->comparison()->legendOfB());
    QCOMPARE(tabs->widget(int(TPictView::Page::Legend)), legendPage);
    QCOMPARE(tabs->tabText(int(TPictView::Page::Legend)), QStringLiteral("Legende"));
}

void TestMapReadingCompare::frameMenuActsOnTheActiveWindow()
{
    TPictView *w = openFixture();
    w->map()->setExtent(m_raster);
    dialogs::setRunner([&](QDialog &dialog) {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("abbildungen"));
        for (int i = 0; list && i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == QStringLiteral("902"))
                list->setCurrentRow(i);
        return int(QDialog::Accepted);
    });
    m_frame->activateForm(w);
    QVERIFY(!chooseInFrameMenu(m_frame, QStringLiteral("Vergleich beenden"), this));
    QVERIFY(chooseInFrameMenu(m_frame, QStringLiteral("Vergleichen mit..."), this));
    QTRY_VERIFY(w->comparison()->isActive());
    QCOMPARE(w->comparison()->wholeMatrix().total, 15.75);

    // Another window in front: a map window without a figure offers neither command.
    auto *empty = new TPictView(m_frame, nullptr);
    m_frame->activateForm(empty);
    QCOMPARE(m_frame->activeForm(), empty);
    QVERIFY(!chooseInFrameMenu(m_frame, QStringLiteral("Vergleichen mit..."), this));
    QVERIFY(!chooseInFrameMenu(m_frame, QStringLiteral("Vergleich beenden"), this));
    QVERIFY(w->comparison()->isActive());

    // Back at the compared window, the menu ends its comparison.
    m_frame->activateForm(w);
    QVERIFY(chooseInFrameMenu(m_frame, QStringLiteral("Vergleich beenden"), this));
    QTRY_VERIFY(!w->comparison()->isActive());
    QVERIFY(!m_frame->endComparisonAction()->isEnabled());
}

QTEST_MAIN(TestMapReadingCompare)
#include "test_mapreading_compare.moc"
