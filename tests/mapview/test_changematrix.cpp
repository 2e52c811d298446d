/*
 * Tests the change matrix between two class figures. Small GeoTIFF grids are written with GDAL and
 * read back into class grids, with raster values 1..n mapped to classes 0..n-1. The tests
 * cross-tabulate them into hectares per class pair, and refuse grids that do not overlap. They
 * match classes by legend text, map class changes to codes, colours and legend texts, and format
 * the table as text. The last test counts a large pair on coarser levels under a cell budget.
 * Expected values are worked out by hand from the grids in each test.
 */
#include "changematrix.h"
#include "rastersource.h"

#include <QTemporaryDir>
#include <QtTest>

#include <gdal_priv.h>

// A class raster written with GDAL: values row by row from the top, 0 is nodata.
struct GridSpec {
    // Grid size in cells, cell edge and top-left corner in map units.
    int cols = 0, rows = 0;
    double cell = 100, left = 3500000, top = 5500000;
    QVector<int> values;
};
// These declarations let QTest columns and QFETCH carry GridSpec and an optional extent.
Q_DECLARE_METATYPE(GridSpec)
Q_DECLARE_METATYPE(std::optional<mapcontrol::MapRect>)

namespace {

QString writeGrid(const QTemporaryDir &dir, const QString &name, const GridSpec &g)
{
    GDALAllRegister();
    const QString path = dir.filePath(name + QStringLiteral(".tif"));
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.toUtf8().constData(), g.cols,
                                                                                g.rows, 1, GDT_Byte, nullptr);
    double gt[6] = {g.left, g.cell, 0, g.top, 0, -g.cell};
    ds->SetGeoTransform(gt);
    // Values are narrowed to bytes. Zero becomes nodata below.
    std::vector<quint8> cells(g.values.begin(), g.values.end());
    if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, g.cols, g.rows, cells.data(), g.cols, g.rows, GDT_Byte, 0,
                                       0) != CE_None)
        qWarning("fixture not written");
    ds->GetRasterBand(1)->SetNoDataValue(0);
    GDALClose(ds);
    return path;
}

// Classes 1..n are legend classes 0..n-1; anything else has none.
changematrix::ClassGrid readGrid(const QString &path, int classes)
{
    const mapcontrol::RasterLoad load = mapcontrol::openRaster(path);
    // A file that cannot be opened gives an empty grid. The callers' width checks then fail.
    if (!load.source)
        return {};
    QString error;
    changematrix::ClassGrid g = changematrix::readGrid(
        *load.source, classes, [classes](double v) { return v >= 1 && v <= classes ? int(v) - 1 : -1; }, &error);
    if (!error.isEmpty())
        qWarning() << error;
    return g;
}

// "row,col=ha row,col=ha": the cells of the table expected to hold something.
QMap<QPair<int, int>, double> parseCells(const QString &text)
{
    QMap<QPair<int, int>, double> out;
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList kv = item.split(QLatin1Char('='));
        const QStringList rc = kv[0].split(QLatin1Char(','));
        // "1,2=0.5" becomes key (1, 2) with 0.5. Input is assumed well-formed.
        out[{rc[0].toInt(), rc[1].toInt()}] = kv[1].toDouble();
    }
    return out;
}

} // namespace

class TestChangeMatrix : public QObject {
    Q_OBJECT
private slots:
    void crossCounts_data();
    void crossCounts();
    void figuresApartAreRefused();
    void sameClassesByTextThenPosition();
    void changeColours_data();
    void changeColours();
    void changeMapCodesCells();
    void tableTextIsTabSeparated();
    void manyCellsCountedOnACoarserLevel();
};

void TestChangeMatrix::crossCounts_data()
{
    QTest::addColumn<GridSpec>("a");
    QTest::addColumn<GridSpec>("b");
    QTest::addColumn<std::optional<mapcontrol::MapRect>>("area");
    QTest::addColumn<QString>("cells"); // expected non-zero cells in ha
    QTest::addColumn<double>("unchanged");
    QTest::addColumn<double>("leftOut");

    // 100 m cells: one hectare each.
    const GridSpec a{4, 2, 100, 3500000, 5500000, {1, 1, 2, 2, 0, 1, 2, 3}};
    // Cell pairs A/B run 1/1, 1/2, 2/2, 2/0, then 0/1, 1/1, 2/3, 3/3. The two pairs with a 0 are
    // left out. The diagonal holds 2 + 1 + 1 = 4 ha unchanged.
    const GridSpec b{4, 2, 100, 3500000, 5500000, {1, 2, 2, 0, 1, 1, 3, 3}};
    QTest::newRow("nodata on either side is left out")
        << a << b << std::optional<mapcontrol::MapRect>() << "0,0=2 0,1=1 1,1=1 1,2=1 2,2=1" << 4.0 << 2.0;

    const GridSpec noThree{4, 2, 100, 3500000, 5500000, {1, 1, 2, 2, 1, 1, 2, 2}};
    const GridSpec allThree{4, 2, 100, 3500000, 5500000, {3, 3, 3, 3, 3, 3, 1, 1}};
    // Pairs 1/3 four times, 2/3 twice and 2/1 twice. No cell keeps its class, so unchanged is 0.
    QTest::newRow("class missing on one side") << noThree << allThree << std::optional<mapcontrol::MapRect>()
                                               << "0,2=4 1,2=2 1,0=2" << 0.0 << 0.0;

    // The right half of the figures and as much again beyond their edge: columns 2 and 3.
    const mapcontrol::MapRect half{3500200, 5500000, 400, 200};
    // Extent x 3500200 to 3500600 meets the grids, which end at 3500400, in columns 2 and 3. The
    // pairs are 2/2, 2/0 (left out), 2/3 and 3/3.
    QTest::newRow("extent half off the figures")
        << a << b << std::optional<mapcontrol::MapRect>(half) << "1,1=1 1,2=1 2,2=1" << 2.0 << 1.0;

    // B in 50 m cells (a quarter hectare): each cell of A covers four of B.
    const GridSpec coarse{2, 1, 100, 3500000, 5500000, {1, 2}};
    const GridSpec fine{4, 2, 50, 3500000, 5500000, {1, 2, 2, 2, 1, 1, 0, 2}};
    QTest::newRow("finer B: counted on its cells")
        << coarse << fine << std::optional<mapcontrol::MapRect>() << "0,0=0.75 0,1=0.25 1,1=0.75" << 1.5 << 0.25;
    QTest::newRow("finer A: counted on its cells")
        << fine << coarse << std::optional<mapcontrol::MapRect>() << "0,0=0.75 1,0=0.25 1,1=0.75" << 1.5 << 0.25;

    // B shifted by one cell to the east: only the three columns both cover count.
    const GridSpec shifted{4, 2, 100, 3500100, 5500000, {1, 1, 2, 2, 1, 1, 2, 2}};
    // A's columns 1 to 3 meet B's columns 0 to 2. Each row pairs 1/1, 2/1 and 2/2, giving 2 ha per
    // table cell over two rows.
    QTest::newRow("origins apart: the overlap only")
        << noThree << shifted << std::optional<mapcontrol::MapRect>() << "0,0=2 1,0=2 1,1=2"
        << 4.0 << 0.0;
}

void TestChangeMatrix::crossCounts()
{
    QFETCH(GridSpec, a);
    QFETCH(GridSpec, b);
    QFETCH(std::optional<mapcontrol::MapRect>, area);
    QFETCH(QString, cells);
    QFETCH(double, unchanged);
    QFETCH(double, leftOut);

    QTemporaryDir dir;
    const changematrix::ClassGrid ga = readGrid(writeGrid(dir, QStringLiteral("a"), a), 3);
    const changematrix::ClassGrid gb = readGrid(writeGrid(dir, QStringLiteral("b"), b), 3);
    // Width checks that each file was written and read back.
    QCOMPARE(ga.width, a.cols);
    QCOMPARE(gb.width, b.cols);
    const changematrix::Matrix m = changematrix::crossTable(ga, gb, {0, 1, 2}, area);
    QCOMPARE(m.rows, 3);
    QCOMPARE(m.cols, 3);

    const auto expected = parseCells(cells);
    double total = 0;
    for (int r = 0; r < 3; ++r) {
        double rowSum = 0;
        for (int c = 0; c < 3; ++c) {
            const double want = expected.value({r, c}, 0.0);
            QVERIFY2(qAbs(m.at(r, c) - want) < 1e-9,
                     qPrintable(QStringLiteral("cell %1,%2: %3 ha, expected %4").arg(r).arg(c).arg(m.at(r, c)).arg(want)));
            rowSum += want;
            total += want;
        }
        // Row and column sums are rebuilt from the expected cells, so they are checked
        // independently of the table cells.
        QVERIFY(qAbs(m.rowSums[size_t(r)] - rowSum) < 1e-9);
    }
    for (int c = 0; c < 3; ++c) {
        double colSum = 0;
        for (int r = 0; r < 3; ++r)
            colSum += expected.value({r, c}, 0.0);
        QVERIFY(qAbs(m.colSums[size_t(c)] - colSum) < 1e-9);
    }
    QVERIFY(qAbs(m.total - total) < 1e-9);
    QVERIFY2(qAbs(m.unchanged - unchanged) < 1e-9, qPrintable(QString::number(m.unchanged)));
    QVERIFY2(qAbs(m.leftOut - leftOut) < 1e-9, qPrintable(QString::number(m.leftOut)));
    // The share is checked only when something was counted, avoiding a division by zero.
    QVERIFY(total == 0 || qAbs(m.unchangedShare() - unchanged / total) < 1e-9);
}

void TestChangeMatrix::figuresApartAreRefused()
{
    QTemporaryDir dir;
    const GridSpec here{2, 2, 100, 3500000, 5500000, {1, 1, 1, 1}};
    GridSpec there = here;
    // here spans x 3500000 to 3500200, so there, starting at 3500200, only touches it.
    // overlapping, at 3500150, shares 50 m.
    there.left += 200; // touching at the edge is no overlap
    GridSpec overlapping = here;
    overlapping.left += 150;
    const auto a = readGrid(writeGrid(dir, QStringLiteral("a"), here), 1);
    const auto b = readGrid(writeGrid(dir, QStringLiteral("b"), there), 1);
    const auto c = readGrid(writeGrid(dir, QStringLiteral("c"), overlapping), 1);
    const QString message = changematrix::overlapError(a, b, QStringLiteral("Abb. CD.5.2.5"), QStringLiteral("boden.tif"));
    QVERIFY(message.contains(QStringLiteral("Abb. CD.5.2.5")));
    QVERIFY(message.contains(QStringLiteral("boden.tif")));
    QVERIFY(message.contains(QStringLiteral("überdecken sich nicht")));
    QVERIFY(changematrix::overlapError(a, c, QStringLiteral("a"), QStringLiteral("c")).isEmpty());
    // Figures apart still give a table, with nothing counted.
    QCOMPARE(changematrix::crossTable(a, b, {0}).total, 0.0);
}

void TestChangeMatrix::sameClassesByTextThenPosition()
{
    using V = std::vector<QString>;
    using I = std::vector<int>;
    // Leading spaces are ignored: " Acker" finds "Acker" at index 1, " Siedlung" finds index 0,
    // and " Wald" has no match.
    QCOMPARE(changematrix::sameClasses(V{" Acker", " Wald", " Siedlung"}, V{"Siedlung", "Acker"}), (I{1, -1, 0}));
    // No text matches and counts are equal: classes pair by position.
    QCOMPARE(changematrix::sameClasses(V{"a", "b"}, V{"x", "y"}), (I{0, 1}));
    // No text matches and the counts differ: nothing pairs.
    QCOMPARE(changematrix::sameClasses(V{"a", "b"}, V{"x"}), (I{-1, -1}));
}

void TestChangeMatrix::changeColours_data()
{
    QTest::addColumn<int>("classA");
    QTest::addColumn<int>("classB");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<bool>("offScale");
    QTest::addColumn<QColor>("colour");

    const QColor grey = changematrix::unchangedColour();
    QTest::newRow("unchanged ordered") << 3 << 3 << true << false << grey;
    QTest::newRow("unchanged unordered") << 5 << 5 << false << false << grey;
    // On an ordered scale, a move to a lower class is better (greens) and a move to a higher one
    // is worse (reds). The shade deepens with the number of classes moved.
    QTest::newRow("one class better") << 4 << 3 << true << false << QColor(161, 217, 155);
    QTest::newRow("two classes better") << 4 << 2 << true << false << QColor(65, 171, 93);
    QTest::newRow("five classes better: darkest green") << 6 << 1 << true << false << QColor(0, 109, 44);
    QTest::newRow("one class worse") << 0 << 1 << true << false << QColor(252, 146, 114);
    QTest::newRow("two classes worse") << 0 << 2 << true << false << QColor(239, 59, 44);
    QTest::newRow("seven classes worse: darkest red") << 0 << 7 << true << false << QColor(165, 15, 21);
    QTest::newRow("into forest: off the scale") << 2 << 8 << true << true << QColor(120, 140, 200);
}

void TestChangeMatrix::changeColours()
{
    QFETCH(int, classA);
    QFETCH(int, classB);
    QFETCH(bool, ordered);
    QFETCH(bool, offScale);
    QFETCH(QColor, colour);
    // Both the class pair and the ordered and off-scale flags decide the code. The colour is then
    // read back from the code alone.
    const int code = changematrix::changeCode(classA, classB, classA, ordered, 10, true, !offScale);
    QCOMPARE(changematrix::changeColour(code, ordered, 10), colour);
}

void TestChangeMatrix::changeMapCodesCells()
{
    // Land use: every change pair a colour of its own, no two alike, none the unchanged grey.
    QSet<QRgb> seen;
    // 11 classes give 110 change pairs off the diagonal, each needing a distinct colour.
    for (int a = 0; a < 11; ++a) {
        for (int b = 0; b < 11; ++b) {
            if (a == b)
                continue;
            const int code = changematrix::changeCode(a, b, a, false, 11);
            const QColor c = changematrix::changeColour(code, false, 11);
            QVERIFY2(!seen.contains(c.rgb()), qPrintable(QStringLiteral("%1 → %2").arg(a).arg(b)));
            QVERIFY(c != changematrix::unchangedColour());
            seen.insert(c.rgb());
        }
    }

    // A 2 x 2 pair of figures with nodata in one cell: codes per cell and a legend of what is there.
    QTemporaryDir dir;
    const GridSpec a{2, 2, 100, 3500000, 5500000, {1, 2, 3, 0}};
    const GridSpec b{2, 2, 100, 3500000, 5500000, {1, 1, 1, 2}};
    const auto ga = readGrid(writeGrid(dir, QStringLiteral("a"), a), 3);
    const auto gb = readGrid(writeGrid(dir, QStringLiteral("b"), b), 3);
    const std::vector<QString> scale{"unter 1 t/ha", "1 bis 2 t/ha", "2 bis 5 t/ha"};
    const auto ordered = changematrix::changeMap(ga, gb, {0, 1, 2}, true, scale, scale);
    // Cell 1 keeps class 0 (code 0). Cell 2 moves 1 to 0 and cell 3 moves 2 to 0, one and two
    // classes better (codes 1 and 2). Cell 4 has nodata in A, giving -1.
    QCOMPARE(ordered.grid.cells, (std::vector<qint16>{0, 1, 2, -1}));
    QCOMPARE(ordered.texts[2], QStringLiteral("besser um 2 Klassen"));
    // The legend lists only the codes that occur.
    QCOMPARE(ordered.legendOrder, (std::vector<int>{0, 1, 2}));

    const std::vector<QString> kinds{"Acker", "Grünland", "Wald"};
    const auto unordered = changematrix::changeMap(ga, gb, {0, 1, 2}, false, kinds, kinds);
    // Unordered codes depend on the class pair, so they are taken from changeCode rather than
    // written out.
    const int grassToField = changematrix::changeCode(1, 0, 1, false, 3);
    const int forestToField = changematrix::changeCode(2, 0, 2, false, 3);
    QCOMPARE(unordered.grid.cells, (std::vector<qint16>{0, qint16(grassToField), qint16(forestToField), -1}));
    QCOMPARE(unordered.texts[size_t(forestToField)], QStringLiteral("Wald → Acker"));
    QCOMPARE(unordered.legendOrder.size(), size_t(3));
}

void TestChangeMatrix::tableTextIsTabSeparated()
{
    changematrix::Matrix m;
    m.rows = m.cols = 2;
    m.hectares = {1250, 2.4, 0, 40};
    m.rowSums = {1252.4, 40};
    m.colSums = {1250, 42.4};
    m.total = 1292.4;
    m.unchanged = 1290;
    const QString text = changematrix::tableText(m, {"Acker", "Wald"}, {"Acker", "Wald"}, QLatin1Char('\t'));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Header, two class rows, sums and the unchanged share. Empty lines are skipped by the split.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("A \\ B (ha)\tAcker\tWald\tSumme"));
    // German number format: a dot groups thousands and a comma marks decimals. 1250 prints as
    // "1.250", 2.4 as "2,40" and 1252.4 as "1.252".
    QCOMPARE(lines[1], QStringLiteral("Acker\t1.250\t2,40\t1.252"));
    QCOMPARE(lines[3], QStringLiteral("Summe\t1.250\t42,4\t1.292"));
    // 1290 of 1292.4 ha is 99.81 %, shown as "99,8 %".
    QCOMPARE(lines[4], QStringLiteral("unverändert\t99,8 %"));
}

// A large pair counted for an extent with a budget of cells: on a coarser level, marked
// approximate, its hectares close to the exact count; without a budget, or within it, exact.
void TestChangeMatrix::manyCellsCountedOnACoarserLevel()
{
    changematrix::ClassGrid a, b;
    for (changematrix::ClassGrid *g : {&a, &b}) {
        g->width = 400;
        g->height = 300;
        g->left = 3500000;
        g->top = 5500000;
        g->cellWidth = g->cellHeight = 10; // 0.01 ha a cell
        g->classCount = 3;
        g->cells.resize(size_t(g->width) * size_t(g->height));
    }
    // A: classes in bands of columns, a nodata strip at the top; B: the same, but its right
    // quarter class 3 throughout.
    for (int r = 0; r < 300; ++r) {
        for (int c = 0; c < 400; ++c) {
            const size_t i = size_t(r) * 400 + size_t(c);
            // Rows 0 to 19 of A are nodata. Every 40 columns the class steps through 0, 1, 2.
            a.cells[i] = qint16(r < 20 ? -1 : (c / 40) % 3);
            b.cells[i] = qint16(c >= 300 ? 2 : (c / 40) % 3);
        }
    }
    // 400 x 300 cells halve to 200 x 150 (30000, over the budget of 10000) and then to 100 x 75
    // (7500, within it). So exactly two levels are built.
    changematrix::addCoarserLevels(a, 10'000);
    changematrix::addCoarserLevels(b, 10'000);
    QVERIFY(a.coarser && a.coarser->coarser);
    QCOMPARE(a.coarser->width, 200);
    QVERIFY(!a.coarser->coarser->coarser); // 100 x 75 cells: no more levels
    const std::vector<int> same{0, 1, 2};
    const changematrix::Matrix exact = changematrix::crossTable(a, b, same);
    QVERIFY(!exact.approximate);
    // 280 rows with data times 400 columns times 0.01 ha gives 1120 ha.
    QCOMPARE(exact.total, 280.0 * 400 * 0.01);
    const changematrix::Matrix coarse = changematrix::crossTable(a, b, same, std::nullopt, 10'000);
    QVERIFY(coarse.approximate);
    // The coarse counts are checked within 2 % on the total, 3 % on unchanged and 5 % on each row
    // sum.
    QVERIFY(std::abs(coarse.total - exact.total) <= 0.02 * exact.total);
    QVERIFY(std::abs(coarse.unchanged - exact.unchanged) <= 0.03 * exact.unchanged);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(coarse.rowSums[size_t(i)] - exact.rowSums[size_t(i)]) <= 0.05 * exact.rowSums[size_t(i)],
                 qPrintable(QString::number(i)));
    // A small extent holds few cells: counted on the grid itself.
    const mapcontrol::MapRect corner{3500000, 5500000 - 400, 500, 500};
    // The corner is 500 m square, 50 x 50 cells or 2500, within the budget of 10000.
    QVERIFY(!changematrix::crossTable(a, b, same, corner, 10'000).approximate);
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestChangeMatrix)
#include "test_changematrix.moc"
