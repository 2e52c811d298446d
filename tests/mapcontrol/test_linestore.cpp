#include "linestore.h"

#include <QTest>

#include <cmath>
#include <random>

using namespace mapcontrol;

// Lines kept compact: every vertex back as given, and the index over their runs.
class TestLineStore : public QObject {
    Q_OBJECT

private slots:
    void verticesComeBackExactly_data();
    void verticesComeBackExactly();
    void indexFindsTheRunsAView_data();
    void indexFindsTheRunsAView();
    void indexAgreesWithEveryBox();
};

namespace {

// `count` lines of `length` vertices, steps of about 20 `unit`; `decimals` < 0: every bit of
// a double.
std::vector<std::vector<double>> randomLines(int count, int length, int decimals, double x0, double y0,
                                             quint32 seed, double unit = 1.0)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0, 20 * unit);
    std::uniform_real_distribution<double> start(0, 30000 * unit);
    const auto rounded = [&](double v) {
        if (decimals < 0)
            return v;
        // As a file written with that many decimals reads back.
        return QByteArray::number(v, 'f', decimals).toDouble();
    };
    std::vector<std::vector<double>> lines(static_cast<size_t>(count));
    for (auto &line : lines) {
        double x = x0 + start(rng), y = y0 + start(rng);
        for (int i = 0; i < length; ++i) {
            line.push_back(rounded(x));
            line.push_back(rounded(y));
            x += 20 * unit + step(rng);
            y += step(rng);
        }
    }
    return lines;
}

} // namespace

void TestLineStore::verticesComeBackExactly_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("y0");
    QTest::addColumn<double>("unit");
    QTest::addColumn<double>("compact"); // share of vertices kept in 8 bytes (1 or about 0)
    QTest::newRow("millimetres, Gauß-Krüger") << 3 << 3470000.0 << 5440000.0 << 1.0 << 1.0;
    QTest::newRow("centimetres, negative") << 2 << -40000.0 << -90000.0 << 1.0 << 1.0;
    QTest::newRow("whole metres") << 0 << 500000.0 << 5440000.0 << 1.0 << 1.0;
    QTest::newRow("degrees, 7 decimals") << 7 << 9.0 << 48.0 << 1e-5 << 1.0;
    QTest::newRow("every bit of a double") << -1 << 3470000.0 << 5440000.0 << 1.0 << 0.0;
}

// Every vertex of every line, and every line's length, come back as given: a run that would
// not is kept as doubles. Lines longer than a run, of one vertex, and empty ones among them.
void TestLineStore::verticesComeBackExactly()
{
    QFETCH(int, decimals);
    QFETCH(double, x0);
    QFETCH(double, y0);
    QFETCH(double, unit);
    QFETCH(double, compact);
    std::vector<std::vector<double>> lines = randomLines(40, 700, decimals, x0, y0, 7, unit);
    lines[3].resize(2);                                       // one vertex
    lines[4].clear();                                         // none
    lines[5].resize(2 * LineStore::kChunk);                   // exactly one run
    lines[6].resize(2 * (2 * LineStore::kChunk - 1));         // exactly two
    LineStore store;
    for (const auto &line : lines)
        store.addPart(line.data(), quint32(line.size() / 2));
    store.finish();

    QCOMPARE(store.partCount(), lines.size());
    // Full doubles: a run of a vertex or two may happen to fit steps of 10^-9.
    QVERIFY2(compact == 1.0 ? store.compactShare() == 1.0 : store.compactShare() < 0.01,
             qPrintable(QString::number(store.compactShare())));
    Coords xy;
    std::vector<quint32> parts;
    store.decodeAll(xy, parts);
    size_t at = 0;
    for (size_t p = 0; p < lines.size(); ++p) {
        QCOMPARE(store.partSize(p), quint32(lines[p].size() / 2));
        QCOMPARE(parts[p], quint32(at / 2));
        for (size_t i = 0; i < lines[p].size(); ++i) {
            if (xy[at + i] != lines[p][i])
                QFAIL(qPrintable(QStringLiteral("line %1, value %2: %3 for %4")
                                     .arg(p)
                                     .arg(i)
                                     .arg(xy[at + i], 0, 'g', 17)
                                     .arg(lines[p][i], 0, 'g', 17)));
        }
        for (quint32 k = 0; k < store.partSize(p); ++k) {
            const QPointF v = store.vertex(p, k);
            QVERIFY(v.x() == lines[p][2 * k] && v.y() == lines[p][2 * k + 1]);
        }
        at += lines[p].size();
    }
    QCOMPARE(at, xy.size());

    // Appended to another store: the same again.
    LineStore both;
    both.append(store);
    both.append(store);
    both.finish();
    Coords twice;
    std::vector<quint32> twiceParts;
    both.decodeAll(twice, twiceParts);
    QCOMPARE(twice.size(), 2 * xy.size());
    QVERIFY(std::equal(xy.begin(), xy.end(), twice.begin()));
    QVERIFY(std::equal(xy.begin(), xy.end(), twice.begin() + std::ptrdiff_t(xy.size())));
    // Compact runs take half the memory of doubles (and a little for their corners and index).
    if (compact == 1.0)
        QVERIFY(double(store.bytes()) / double(store.vertexCount()) < 9.0);
}

void TestLineStore::indexFindsTheRunsAView_data()
{
    // Three lines of one run each: boxes [0,10]x[0,10], [20,30]x[0,10], [0,10]x[20,30].
    QTest::addColumn<QRectF>("view"); // x, y, width, height (y upwards)
    QTest::addColumn<QList<quint32>>("expected");
    QTest::newRow("inside the first") << QRectF(2, 2, 3, 3) << QList<quint32>{0};
    QTest::newRow("between them") << QRectF(12, 12, 5, 5) << QList<quint32>{};
    QTest::newRow("touching the first at its right edge") << QRectF(10, 4, 5, 1) << QList<quint32>{0};
    QTest::newRow("touching all three at a corner each") << QRectF(10, 10, 10, 10) << QList<quint32>{0, 1, 2};
    QTest::newRow("just short of an edge") << QRectF(10.001, 11, 9, 5) << QList<quint32>{};
    QTest::newRow("around all") << QRectF(-100, -100, 300, 300) << QList<quint32>{0, 1, 2};
    QTest::newRow("outside everything") << QRectF(1000, 1000, 5, 5) << QList<quint32>{};
    QTest::newRow("a line through the middle") << QRectF(-5, 5, 40, 0) << QList<quint32>{0, 1};
}

void TestLineStore::indexFindsTheRunsAView()
{
    QFETCH(QRectF, view);
    QFETCH(QList<quint32>, expected);
    LineStore store;
    const double lines[3][4] = {{0, 0, 10, 10}, {20, 10, 30, 0}, {10, 20, 0, 30}};
    for (const auto &line : lines)
        store.addPart(line, 2);
    store.finish();
    std::vector<quint32> hits;
    store.query(view.left(), view.top(), view.right(), view.bottom(), hits);
    QCOMPARE(QList<quint32>(hits.begin(), hits.end()), expected);
}

// Many runs (an index of several levels): every view gets exactly the runs whose boxes meet it,
// in the order they were added.
void TestLineStore::indexAgreesWithEveryBox()
{
    LineStore store;
    for (const auto &line : randomLines(3000, 600, 3, 0, 0, 3))
        store.addPart(line.data(), quint32(line.size() / 2));
    store.finish();
    const std::vector<LineStore::Chunk> &chunks = store.chunks();
    QVERIFY(chunks.size() > 6000);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> at(-5000, 45000), side(0, 8000);
    std::vector<quint32> hits;
    for (int v = 0; v < 200; ++v) {
        double x0 = at(rng), y0 = at(rng), x1 = x0 + side(rng), y1 = y0 + side(rng);
        if (v % 10 == 0) { // a view whose edges lie on a run's box
            const LineStore::Chunk &c = chunks[size_t(v) * 7];
            x1 = c.minX, x0 = x1 - side(rng), y0 = c.maxY, y1 = y0 + side(rng);
        }
        std::vector<quint32> expected;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const LineStore::Chunk &c = chunks[i];
            if (c.maxX >= x0 && c.minX <= x1 && c.maxY >= y0 && c.minY <= y1)
                expected.push_back(quint32(i));
        }
        store.query(x0, y0, x1, y1, hits);
        QVERIFY2(hits == expected, qPrintable(QStringLiteral("view %1: %2 runs, %3 expected")
                                                  .arg(v)
                                                  .arg(hits.size())
                                                  .arg(expected.size())));
    }
}

QTEST_APPLESS_MAIN(TestLineStore)
#include "test_linestore.moc"
