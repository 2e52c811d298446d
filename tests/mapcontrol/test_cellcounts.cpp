// Cells counted by value for class areas, a class picked out by its colour table, and
// overlays drawn over the layers.

#include "../common/classraster.h"
#include "cellcounts.h"
#include "imagelayer.h"
#include "mapcontrol.h"
#include "rasterreader.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gdal_priv.h>

#include <latch>
#include <thread>

using namespace mapcontrol;

namespace {

// The class raster of classraster.h, top left at (3 500 000, 5 500 000).
constexpr double kLeft = 3500000, kTop = 5500000, kCell = classraster::kCell;

QString writeClasses(const QString &path, bool overviews, GDALDataType type = GDT_Byte, double noData = 0)
{
    classraster::write(path, kLeft, kTop, overviews, type, noData);
    return path;
}

struct Expected {
    qint64 v1 = 0, v2 = 0, v3 = 0, v9 = 0, noData = 0;
};

class Cross : public MapOverlay {
public:
    QPointF at;
    void paintOverlay(QPainter &painter, const RenderContext &ctx) override
    {
        painter.fillRect(QRectF(ctx.toPixel(at.x(), at.y()) - QPointF(1, 1), QSizeF(2, 2)), Qt::magenta);
    }
};

} // namespace

Q_DECLARE_METATYPE(Expected)

class TestCellCounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void countsInsideArea_data();
    void countsInsideArea();
    void wholeRasterOnce();
    void readerGivesEachThreadAHandle();
    void overviewCountsAreMarkedApproximate();
    void highlightDimsOtherValues_data();
    void highlightDimsOtherValues();
    void overlayIsDrawnOnScreenAndInExports();

private:
    QTemporaryDir m_dir;
    QString m_tif, m_withOverviews, m_int16, m_float32;
};

void TestCellCounts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tif = writeClasses(m_dir.filePath(QStringLiteral("classes.tif")), false);
    m_withOverviews = writeClasses(m_dir.filePath(QStringLiteral("overviews.tif")), true);
    // The same cells as Int16 and Float32, their nodata declared outside the values 0 to 255.
    m_int16 = writeClasses(m_dir.filePath(QStringLiteral("int16.tif")), false, GDT_Int16, -9999);
    m_float32 = writeClasses(m_dir.filePath(QStringLiteral("float32.tif")), false, GDT_Float32, -3.5);
}

void TestCellCounts::countsInsideArea_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<MapRect>("area");
    QTest::addColumn<Expected>("expected");
    const std::pair<const char *, QString> files[] = {
        {"Byte", m_tif}, {"Int16", m_int16}, {"Float32", m_float32}};
    for (const auto &[type, file] : files) {
        QTest::addRow("%s, whole raster", type)
            << file << MapRect{kLeft, kTop, 500, 400} << Expected{21, 21, 21, 7, 10};
        QTest::addRow("%s, larger than the raster", type)
            << file << MapRect{kLeft - 1000, kTop + 1000, 3000, 3000} << Expected{21, 21, 21, 7, 10};
        // Five columns west of the raster, five on it: columns 0-4.
        QTest::addRow("%s, half off the raster", type)
            << file << MapRect{kLeft - 250, kTop, 500, 400} << Expected{21, 14, 0, 0, 5};
        QTest::addRow("%s, top two rows of the east", type)
            << file << MapRect{kLeft + 300, kTop, 200, 100} << Expected{0, 0, 6, 2, 0};
        QTest::addRow("%s, entirely off the raster", type)
            << file << MapRect{kLeft + 1000, kTop, 500, 400} << Expected{};
        // Inside one cell, but not over its centre.
        QTest::addRow("%s, no cell centre", type)
            << file << MapRect{kLeft + 1, kTop - 1, 10, 10} << Expected{};
        QTest::addRow("%s, empty rectangle", type) << file << MapRect{kLeft, kTop, 0, 0} << Expected{};
    }
}

void TestCellCounts::countsInsideArea()
{
    QFETCH(QString, file);
    QFETCH(MapRect, area);
    QFETCH(Expected, expected);
    ImageLayer layer;
    QVERIFY(layer.setFile(file));
    const CellCounts c = layer.countCells(area);
    QCOMPARE(c.values[1], expected.v1);
    QCOMPARE(c.values[2], expected.v2);
    QCOMPARE(c.values[3], expected.v3);
    QCOMPARE(c.values[9], expected.v9);
    QCOMPARE(c.values[0], qint64(0)); // nodata is not a value
    QCOMPARE(c.noData, expected.noData);
    QCOMPARE(c.other, qint64(0));
    QCOMPARE(c.total(), expected.v1 + expected.v2 + expected.v3 + expected.v9 + expected.noData);
    QCOMPARE(c.cellArea, 2500.0);
    QVERIFY(!c.approximate);
}

void TestCellCounts::wholeRasterOnce()
{
    ImageLayer layer;
    QVERIFY(layer.setFile(m_tif));
    const CellCounts &all = layer.countAllCells();
    QCOMPARE(all, layer.countCells(layer.extent()));
    QCOMPARE(all.total(), qint64(80));
    QCOMPARE(&layer.countAllCells(), &all);
}

// A raster of the user's own read from several threads at once: the user-interface thread
// through the handle it was opened with, each other thread through one of its own, with the
// same values and counts.
void TestCellCounts::readerGivesEachThreadAHandle()
{
    ImageLayer layer;
    QVERIFY2(layer.setOwnFile(m_tif, 31467), qPrintable(layer.errorString()));
    const std::shared_ptr<const RasterReader> reader = layer.reader();
    QVERIFY(reader);
    {
        const RasterReader::Lease here = reader->lease();
        QCOMPARE(&*here, reader->source().get());
    }
    const CellCounts all = layer.countAllCells();
    std::latch bothHold(2);
    const RasterSource *handles[2] = {};
    std::optional<double> values[2];
    CellCounts counts[2];
    const auto read = [&](int i) {
        {
            const RasterReader::Lease mine = reader->lease();
            handles[i] = mine ? &*mine : nullptr;
            bothHold.arrive_and_wait(); // neither gives its handle back before the other has one
        }
        values[i] = reader->cellValue(kLeft + 25, kTop - 25);
        counts[i] = reader->countCells(MapRect{kLeft, kTop, 500, 400});
    };
    std::thread first(read, 0), second(read, 1);
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        QVERIFY(handles[i]);
        QVERIFY(handles[i] != reader->source().get());
        QCOMPARE(values[i], std::optional<double>(1));
        QCOMPARE(counts[i], all);
    }
    QVERIFY(handles[0] != handles[1]);
    QCOMPARE(layer.cellValue(kLeft + 25, kTop - 25), std::optional<double>(1));
}

void TestCellCounts::overviewCountsAreMarkedApproximate()
{
    ImageLayer layer;
    QVERIFY(layer.setFile(m_withOverviews));
    // Few cells are counted exactly, whatever the pixel.
    QVERIFY(!layer.countCells(layer.extent(), 120).approximate);
    // Beyond the budget (none here): pixels of 40 m; the raster's own 50 m cells are already
    // coarser, counted exactly.
    const CellCounts fine = layer.countCells(layer.extent(), 40, 0);
    QVERIFY(!fine.approximate);
    QCOMPARE(fine.total(), qint64(80));
    // Pixels of 120 m: the overview's 100 m cells are at most one pixel.
    const CellCounts coarse = layer.countCells(layer.extent(), 120, 0);
    QVERIFY(coarse.approximate);
    QCOMPARE(coarse.cellArea, 100.0 * 100.0);
    QCOMPARE(coarse.total(), qint64(20));
    QCOMPARE(coarse.total() * coarse.cellArea, fine.total() * fine.cellArea);
    // Every second column and row: columns 0, 2 (1), 4 (2), 6, 8 (3); rows 0, 2, 4, 6, and
    // the last overview row from row 6 or 7 depending on GDAL's sampling.
    QCOMPARE(coarse.values[1] + coarse.values[2] + coarse.values[3] + coarse.noData, qint64(20));
}

void TestCellCounts::highlightDimsOtherValues_data()
{
    QTest::addColumn<QList<int>>("picked");
    QTest::addColumn<QRgb>("class1");
    QTest::addColumn<QRgb>("class2");
    QTest::addColumn<QRgb>("class9");
    const QRgb grey = qRgb(230, 230, 230), green = qRgb(0, 200, 0), blue = qRgb(0, 0, 255),
               yellow = qRgb(255, 255, 0);
    QTest::newRow("none") << QList<int>{} << green << blue << yellow;
    QTest::newRow("one") << QList<int>{2} << grey << blue << grey;
    QTest::newRow("two") << QList<int>{1, 9} << green << grey << yellow;
}

void TestCellCounts::highlightDimsOtherValues()
{
    QFETCH(QList<int>, picked);
    QFETCH(QRgb, class1);
    QFETCH(QRgb, class2);
    QFETCH(QRgb, class9);
    MapControl map;
    auto layer = std::make_shared<ImageLayer>();
    QVERIFY(layer->setFile(m_tif));
    map.layers().add(layer);
    map.resize(100, 80);
    map.setExtent(layer->extent());
    const QImage before = map.currentImage();
    layer->setHighlight(picked);
    // The map's kept image is stale now: the next one shows the picked classes.
    const QImage after = map.currentImage();
    QCOMPARE(after.pixel(5, 5), class1);
    QCOMPARE(after.pixel(35, 5), class2);
    QCOMPARE(after.pixel(95, 5), class9);
    QCOMPARE(after.pixel(5, 75), qRgb(255, 255, 255)); // nodata stays clear
    // Back to all colours.
    layer->setHighlight({});
    QCOMPARE(map.currentImage(), before);
    // Exports show the same.
    layer->setHighlight(picked);
    QCOMPARE(map.renderImage(QSize(100, 80)).pixel(35, 5), class2);
}

void TestCellCounts::overlayIsDrawnOnScreenAndInExports()
{
    MapControl map;
    auto layer = std::make_shared<ImageLayer>();
    QVERIFY(layer->setFile(m_tif));
    map.layers().add(layer);
    map.resize(100, 80);
    map.setExtent(layer->extent());
    Cross cross;
    cross.at = QPointF(kLeft + 250, kTop - 200); // pixel (50, 40)
    map.addOverlay(&cross);
    QCOMPARE(map.renderImage(QSize(100, 80)).pixel(50, 40), QColor(Qt::magenta).rgb());
    QImage screen(map.size(), QImage::Format_ARGB32_Premultiplied);
    map.QWidget::render(&screen);
    QCOMPARE(screen.pixel(50, 40), QColor(Qt::magenta).rgb());
    // Not part of the kept image: removing it needs no new render.
    QVERIFY(map.currentImage().pixel(50, 40) != QColor(Qt::magenta).rgb());
    map.removeOverlay(&cross);
    QVERIFY(map.renderImage(QSize(100, 80)).pixel(50, 40) != QColor(Qt::magenta).rgb());
}

QTEST_MAIN(TestCellCounts)
#include "test_cellcounts.moc"
