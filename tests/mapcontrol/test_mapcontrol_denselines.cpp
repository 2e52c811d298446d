#include "mapchecks.h"

#include "../common/unprivileged.h"

using namespace maptest;

// Dense line layers: simplified coarser copies, vertices read late, two threads drawing, files
// that change underneath.
class TestDenseLines : public MapFixtures {
    Q_OBJECT

private slots:
    void initTestCase() { makeFixtures(); }
    void simplifiedLinesStayWithinTolerance_data();
    void simplifiedLinesStayWithinTolerance();
    void denseLinesGetCoarserCopies_data();
    void denseLinesGetCoarserCopies();
    void levelNotMadeYetDrawsTheFinerOneMeanwhile();
    void denseLinesDrawAsTheirFullVertices_data();
    void denseLinesDrawAsTheirFullVertices();
    void denseLinesOutliveTheirFileChanging();
    void bandsDrawTheSamePixels();
    void denseLinesWithAWrongHeaderBox_data();
    void denseLinesWithAWrongHeaderBox();
    void threadFailuresFallBack_data();
    void threadFailuresFallBack();
    void denseLinesRewrittenAreLoadedAgain();
};

void TestDenseLines::simplifiedLinesStayWithinTolerance_data()
{
    QTest::addColumn<std::vector<QPointF>>("line");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("mostKept");

    const std::vector<QPointF> walk = walks(1, 2000, 7).front();
    QTest::newRow("walk, 5 m") << walk << 5.0 << 700;
    QTest::newRow("walk, 40 m") << walk << 40.0 << 150;
    std::vector<QPointF> spiral, zigzag, backAndForth, repeated, ring;
    for (int i = 0; i < 600; ++i) {
        const double a = i * 0.05, r = 10 + i * 0.5;
        spiral.emplace_back(r * std::cos(a), r * std::sin(a));
        zigzag.emplace_back(i, i % 2 ? 1.0 : -1.0);
        // Out along x and back over itself: vertices past the segment's end must not be lost.
        backAndForth.emplace_back(i < 300 ? i : 600 - i, i < 300 ? 0.0 : 0.5);
        repeated.emplace_back(i / 50, (i / 50) % 3);
        ring.emplace_back(100 * std::cos(i * 0.0105), 100 * std::sin(i * 0.0105));
    }
    ring.push_back(ring.front());
    QTest::newRow("spiral") << spiral << 2.0 << 600;
    QTest::newRow("zigzag narrower than tolerance") << zigzag << 4.0 << 2;
    QTest::newRow("zigzag wider than tolerance") << zigzag << 0.9 << 600;
    QTest::newRow("back over itself") << backAndForth << 1.0 << 4;
    QTest::newRow("repeated vertices") << repeated << 0.1 << 30;
    QTest::newRow("closed ring") << ring << 0.5 << 80;
    QTest::newRow("one segment") << std::vector<QPointF>{{0, 0}, {5, 5}} << 1.0 << 2;
    QTest::newRow("one vertex") << std::vector<QPointF>{{3, 4}} << 1.0 << 1;
    QTest::newRow("spike") << std::vector<QPointF>{{0, 0}, {1, 0}, {2, 50}, {3, 0}, {4, 0}} << 1.0 << 5;
}

void TestDenseLines::simplifiedLinesStayWithinTolerance()
{
    QFETCH(std::vector<QPointF>, line);
    QFETCH(double, tolerance);
    QFETCH(int, mostKept);
    // Two parts, the same line twice: parts stay apart.
    Coords xy;
    for (int copy = 0; copy < 2; ++copy) {
        for (const QPointF &p : line) {
            xy.push_back(p.x());
            xy.push_back(p.y());
        }
    }
    const std::vector<quint32> parts{0, quint32(line.size()), quint32(2 * line.size())};
    Coords out;
    std::vector<quint32> outParts;
    simplifyLines(xy, parts, tolerance, out, outParts);
    QCOMPARE(outParts.size(), size_t(3));
    for (int part = 0; part < 2; ++part) {
        const size_t count = outParts[size_t(part) + 1] - outParts[size_t(part)];
        const std::optional<double> stray = strayOf(line, out.data() + 2 * outParts[size_t(part)], count);
        QVERIFY2(stray, "not a subset of the vertices with both ends");
        QVERIFY2(*stray <= tolerance * (1 + 1e-9), qPrintable(QString::number(*stray)));
        QVERIFY2(count <= size_t(mostKept), qPrintable(QString::number(count)));
    }
}

void TestDenseLines::denseLinesGetCoarserCopies_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("readLate");
    QTest::newRow("millimetres: kept compact, not read again") << 3 << false;
    QTest::newRow("every bit of a double: read again when needed") << -1 << true;
}

// A line layer with many vertices carries simplified copies, each coarser than the one before
// and each within its stated distance of the full lines.
void TestDenseLines::denseLinesGetCoarserCopies()
{
    QFETCH(int, decimals);
    QFETCH(bool, readLate);
    const auto lines = walks(60, 1000, 11);
    const QString path =
        writeLines(m_dir.path(), QStringLiteral("dense%1").arg(decimals < 0 ? 17 : decimals), lines, decimals);
    const VectorLoad load = loadShapefile(path + QStringLiteral(".shp"));
    QVERIFY(load.data);
    std::vector<const VectorData::LineLevel *> levels;
    for (const auto *group : {&load.data->coarser, &load.data->furtherLevels()})
        for (const VectorData::LineLevel &level : *group)
            levels.push_back(&level);
    QVERIFY(levels.size() >= 3);
    // Full vertices that do not keep compact are read only when asked for, and then all of them.
    QCOMPARE(load.data->verticesRead(), !readLate);
    size_t previous = load.data->lineVertices().vertexCount();
    QVERIFY(load.data->verticesRead());
    QCOMPARE(previous, size_t(60 * 1000));
    double previousError = 0;
    for (const VectorData::LineLevel *l : levels) {
        const VectorData::LineLevel &level = *l;
        QVERIFY(level.error > previousError);
        QVERIFY(level.lines.vertexCount() < previous);
        QCOMPARE(level.lines.partCount(), lines.size());
        QVERIFY(!level.lines.chunks().empty());
        const std::optional<double> stray = levelStray(*load.data, level);
        QVERIFY(stray);
        QVERIFY2(*stray <= level.error, qPrintable(QStringLiteral("%1 > %2").arg(*stray).arg(level.error)));
        previous = level.lines.vertexCount();
        previousError = level.error;
    }
    // A small line layer has none.
    QVERIFY(loadShapefile(m_line + QStringLiteral(".shp")).data->coarser.empty());
}

// The full vertices of a dense layer are read late; if the file has changed by then, they no
// longer fit the parts read first, and the layer is drawn from its coarser copies at any scale.
void TestDenseLines::denseLinesOutliveTheirFileChanging()
{
    const auto lines = walks(60, 1000, 5);
    QTemporaryDir dir;
    // Every bit of the doubles: lines that do not keep compact, read late.
    const QString path = writeLines(dir.path(), QStringLiteral("changing"), lines, -1);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    map.layers().add(layer);

    // Shorter lines now, same name.
    std::vector<std::vector<QPointF>> shorter;
    for (const auto &line : lines)
        shorter.emplace_back(line.begin(), line.begin() + 500);
    for (const char *ext : {".shp", ".shx", ".dbf"})
        QFile::remove(path + QLatin1String(ext));
    writeLines(dir.path(), QStringLiteral("changing"), shorter, -1);

    // Zoomed in on the start of the first line: a view that needs the full vertices.
    const QPointF start = lines.front().front();
    map.setExtent(MapRect{start.x() - 300, start.y() + 300, 600, 600});
    const QImage image = map.renderImage(QSize(300, 300));
    QVERIFY2(darkPixels(image, image.rect()) > 50, "the line near its start is not drawn");
}

// Drawn from a simplified copy, dense lines cover the same pixels (within one) as every
// vertex drawn through QPainter.
void TestDenseLines::denseLinesDrawAsTheirFullVertices_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<double>("share"); // of the layer's extent shown
    QTest::newRow("whole layer, from a simplified copy") << 60 << 480 << 1.0;
    // Small cells: the full vertices, 20 000 and more of them in view, drawn by two threads.
    QTest::newRow("middle, full vertices in two halves") << 80 << 2000 << 0.45;
}

void TestDenseLines::denseLinesDrawAsTheirFullVertices()
{
    QFETCH(int, lineCount);
    QFETCH(int, pixels);
    QFETCH(double, share);
    const auto lines = walks(lineCount, 1000, 23);
    const QString name = QStringLiteral("walks%1").arg(lineCount);
    const QString path = writeLines(m_dir.path(), name, lines);
    MapControl map;
    map.layers().add(load<VectorLayer>(path, QColor(128, 0, 0)));
    const MapRect full = map.layers().item(name)->extent();
    const double side = std::max(full.width, full.height) * share;
    const MapRect square{full.centerX() - side / 2, full.centerY() + side / 2, side, side};
    map.setExtent(square);
    const QSize size(pixels, pixels);
    const QImage drawn = map.renderImage(size);
    if (qEnvironmentVariableIsSet("PELARIX_TEST_SAVE"))
        drawn.save(QStringLiteral("/tmp/walks_drawn.png"));

    QImage reference(size, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
        const MapRect e = square;
        const double scale = size.width() / e.width;
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0, 0), 1, Qt::SolidLine, Qt::FlatCap)); // the ends exactly where they are
        for (const auto &line : lines) {
            std::vector<QPointF> px;
            for (const QPointF &v : line)
                px.emplace_back((v.x() - e.left) * scale, (e.top - v.y()) * scale);
            p.drawPolyline(px.data(), int(px.size()));
        }
    }
    if (qEnvironmentVariableIsSet("PELARIX_TEST_SAVE"))
        reference.save(QStringLiteral("/tmp/walks_reference.png"));
    const auto inked = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 200; };
    const auto near = [&](const QImage &image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (QRect(QPoint(0, 0), size).contains(x + dx, y + dy) &&
                    qGray(image.pixel(x + dx, y + dy)) < 240)
                    return true;
        return false;
    };
    int ink = 0, missing = 0, extra = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            ink += inked(reference, x, y);
            missing += inked(reference, x, y) && !near(drawn, x, y);
            extra += inked(drawn, x, y) && !near(reference, x, y);
        }
    }
    QVERIFY2(ink > 5000, "nothing drawn");
    QVERIFY2(missing == 0 && extra == 0,
             qPrintable(QStringLiteral("%1 missing, %2 extra of %3").arg(missing).arg(extra).arg(ink)));
}

// Two threads draw a dense layer into the top and bottom rows of the image; drawn band by band,
// lines and fills must give exactly the pixels drawn at once.
void TestDenseLines::bandsDrawTheSamePixels()
{
    quint32 state = 99;
    const auto random = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return range * double(state >> 8) / double(1u << 24);
    };
    std::vector<std::vector<QPointF>> lines;
    for (int i = 0; i < 300; ++i) {
        std::vector<QPointF> line;
        for (int k = 0; k < 6; ++k) // some reach past the image's edges
            line.emplace_back(random(360) - 20, random(260) - 20);
        lines.push_back(line);
    }
    // Lines lying on the rows either side of the split, flat and steep.
    lines.push_back({{10, 109.6}, {300, 110.4}});
    lines.push_back({{10, 110.0}, {300, 110.0}});
    lines.push_back({{150.3, 5}, {151.1, 215}});
    const auto draw = [&](QImage &image, bool banded) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const std::optional<PixelCanvas> canvas = PixelCanvas::of(painter);
        QVERIFY(canvas);
        const std::vector<std::pair<int, int>> bands =
            banded ? std::vector<std::pair<int, int>>{{0, 110}, {110, 220}}
                   : std::vector<std::pair<int, int>>{{0, 220}};
        for (const auto &[from, to] : bands) {
            PixelCanvas rows = canvas->rows(from, to);
            for (size_t i = 0; i < lines.size(); ++i) {
                const double width = i % 3 == 0 ? 3.0 : 1.0;
                rows.drawLine(lines[i].data(), qsizetype(lines[i].size()), width, qRgba(0, 0, 160, 255));
                if (i % 50 == 0)
                    rows.fillPolygon(lines[i].data(), qsizetype(lines[i].size()), qRgba(0, 100, 0, 200));
            }
        }
    };
    QImage once(320, 220, QImage::Format_ARGB32_Premultiplied), banded(once.size(), once.format());
    draw(once, false);
    draw(banded, true);
    QVERIFY(darkPixels(once, once.rect()) > 1000);
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x)
            if (once.pixel(x, y) != banded.pixel(x, y))
                qDebug("%d %d %08x %08x", x, y, once.pixel(x, y), banded.pixel(x, y));
    QCOMPARE(banded, once);
}

void TestDenseLines::denseLinesWithAWrongHeaderBox_data()
{
    QTest::addColumn<double>("side"); // of the box the header claims
    QTest::newRow("far too small") << 0.001;
    QTest::newRow("far too large") << 1e12;
    QTest::newRow("not a number") << std::nan("");
}

// The header's box only sets how coarse the first simplified copy is: whatever it says, the
// layer has its true extent, all its vertices and copies within their stated distance.
void TestDenseLines::denseLinesWithAWrongHeaderBox()
{
    QFETCH(double, side);
    const auto lines = walks(60, 1000, 31);
    QTemporaryDir dir;
    const QString path = writeLines(dir.path(), QStringLiteral("box"), lines);
    const VectorLoad right = loadShapefile(path + QStringLiteral(".shp"));
    QVERIFY(right.data);
    // Read now: once the file is rewritten below, its stamp no longer fits this load.
    QCOMPARE(right.data->lineVertices().vertexCount(), size_t(60 * 1000));
    {
        QFile shp(path + QStringLiteral(".shp"));
        QVERIFY(shp.open(QIODevice::ReadWrite));
        QVERIFY(shp.seek(52)); // Xmax, Ymax: the box grows from its lower left corner
        const double corner[2] = {3470000 + side, 5440000 + side};
        QCOMPARE(shp.write(reinterpret_cast<const char *>(corner), sizeof corner), qint64(sizeof corner));
        QVERIFY(shp.seek(36));
        const double origin[2] = {3470000, 5440000};
        QCOMPARE(shp.write(reinterpret_cast<const char *>(origin), sizeof origin), qint64(sizeof origin));
    }
    const VectorLoad load = loadShapefile(path + QStringLiteral(".shp"));
    QVERIFY(load.data);
    QCOMPARE(load.data->extent.left, right.data->extent.left);
    QCOMPARE(load.data->extent.width, right.data->extent.width);
    Coords loaded, first;
    std::vector<quint32> loadedParts, firstParts;
    load.data->lineVertices().decodeAll(loaded, loadedParts);
    right.data->lineVertices().decodeAll(first, firstParts);
    QCOMPARE(loaded.size(), size_t(2 * 60 * 1000));
    QVERIFY(std::equal(loaded.begin(), loaded.end(), first.begin()));
    // Copies for small scales, not one that is of no use.
    QVERIFY(!load.data->coarser.empty());
    QVERIFY(load.data->coarser.front().error < right.data->extent.width / 1000);
    for (const auto *group : {&load.data->coarser, &load.data->furtherLevels()}) {
        for (const VectorData::LineLevel &level : *group) {
            const std::optional<double> stray = levelStray(*load.data, level);
            QVERIFY(stray && *stray <= level.error);
        }
    }
}

void TestDenseLines::threadFailuresFallBack_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no thread can be started")
        << int(workers::Fault::StartFails) << QStringLiteral("no worker thread could be started");
    QTest::newRow("the work fails on its thread")
        << int(workers::Fault::TaskThrows) << QStringLiteral("work failed on its worker thread");
}

// Loading a dense line layer and drawing it hand work to other threads; when no thread can be
// started, or the work fails there, the calling thread does it: the same layer, the same pixels.
void TestDenseLines::threadFailuresFallBack()
{
    QFETCH(int, fault);
    QFETCH(QString, logged);
    const auto lines = walks(80, 1000, 23);
    QTemporaryDir dir;
    const QString path = writeLines(dir.path(), QStringLiteral("threads"), lines);
    const std::vector<QImage> expected = denseViews(path);
    QCOMPARE(cacheStats().entries, 0); // the next load reads the file again

    std::vector<QImage> images;
    {
        LogCapture log("pelarix.mapcontrol");
        // The program's threads for this case: made last, they are the ones in force.
        workers::Threads threads({workers::Fault(fault)});
        auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
        QVERIFY(layer->isValid());
        // The coarser copies wait in the queue for a worker, which fails with them.
        QTRY_VERIFY(!log.lines().filter(logged).isEmpty());
        images = denseViews(path);
    }
    QCOMPARE(images.size(), expected.size());
    for (size_t i = 0; i < images.size(); ++i)
        QVERIFY2(images[i] == expected[i], qPrintable(QStringLiteral("view %1 differs").arg(i)));
    QVERIFY(darkPixels(images[1], images[1].rect()) > 5000);
}

// A dense line file rewritten with the same vertex counts but every vertex moved, before the
// layer needed its full vertices: the layer is loaded again, not drawn against its old boxes.
void TestDenseLines::denseLinesRewrittenAreLoadedAgain()
{
    const auto lines = walks(60, 1000, 41);
    QTemporaryDir dir;
    // Every bit of the doubles: lines that do not keep compact, read late.
    const QString path = writeLines(dir.path(), QStringLiteral("moved"), lines, -1);
    MapControl map;
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    map.layers().add(layer);
    map.setExtent(layer->extent());
    QVERIFY(!map.renderImage(QSize(200, 200)).isNull()); // from the coarser copies

    std::vector<std::vector<QPointF>> moved = lines;
    for (auto &line : moved)
        for (QPointF &p : line)
            p += QPointF(3000, 0);
    const qint64 size = QFileInfo(path + QStringLiteral(".shp")).size();
    for (const char *ext : {".shp", ".shx", ".dbf"})
        QFile::remove(path + QLatin1String(ext));
    writeLines(dir.path(), QStringLiteral("moved"), moved, -1);
    QCOMPARE(QFileInfo(path + QStringLiteral(".shp")).size(), size); // the same counts

    // Zoomed in on the moved start of the first line: a view that needs the full vertices.
    const QPointF start = moved.front().front();
    const MapRect view{start.x() - 300, start.y() + 300, 600, 600};
    map.setExtent(view);
    const QImage image = map.renderImage(QSize(300, 300));
    MapControl fresh;
    fresh.layers().add(load<VectorLayer>(path, QColor(128, 0, 0)));
    fresh.setExtent(view);
    const QImage expected = fresh.renderImage(QSize(300, 300));
    QVERIFY2(darkPixels(expected, expected.rect()) > 50, "the moved line is not drawn");
    QCOMPARE(image, expected);
    QCOMPARE(layer->extent().left, fresh.layers().at(0)->extent().left);
}

// While the coarser copies are still being made, a view on screen that wants one draws from the
// finest copy at once (and says so), then from the one it wants once that is there; an export
// waits for it.
void TestDenseLines::levelNotMadeYetDrawsTheFinerOneMeanwhile()
{
    const auto lines = walks(60, 1000, 47);
    const QString path = writeLines(m_dir.path(), QStringLiteral("held"), lines);
    holdFurtherLevels(true);
    auto release = qScopeGuard([] { holdFurtherLevels(false); });
    auto layer = load<VectorLayer>(path, QColor(128, 0, 0));
    const MapRect e = layer->extent();
    const double side = std::max(e.width, e.height);
    RenderContext ctx;
    ctx.extent = MapRect{e.centerX() - side / 2, e.centerY() + side / 2, side, side};
    ctx.size = QSizeF(200, 200);
    ctx.scale = 200 / side;
    const auto draw = [&](bool onScreen) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        ctx.onScreen = onScreen;
        layer->draw(painter, ctx);
        return image;
    };
    QCOMPARE(layer->dataRevision(), quint64(0));
    const QImage meanwhile = draw(true);
    QVERIFY(layer->takeProvisional());

    holdFurtherLevels(false);
    QTRY_COMPARE(layer->dataRevision(), quint64(1));
    const QImage wanted = draw(true);
    QVERIFY(!layer->takeProvisional());
    QCOMPARE(draw(false), wanted);
    QVERIFY(meanwhile != wanted); // another copy
    // The same lines either way, within the copies' tolerances.
    const int a = darkPixels(meanwhile, meanwhile.rect()), b = darkPixels(wanted, wanted.rect());
    QVERIFY2(a > 1000 && std::abs(a - b) < a / 10, qPrintable(QStringLiteral("%1 and %2").arg(a).arg(b)));
}

QTEST_MAIN(TestDenseLines)
#include "test_mapcontrol_denselines.moc"
