// Benchmarks of comparing two figures: the change matrix of the extent shown, a swipe frame and
// the cursor followed by synchronous windows.
//
//   QT_QPA_PLATFORM=offscreen build/pelarix-bench --benchmark_filter='ChangeMatrix|Swipe|LinkedCursor'
//
// The two 20 000 x 24 000 rasters are made once (a few minutes, about 100 MB) and kept in
// <temp>/pelarix-bench-cache; delete that folder when done.

#include "changematrix.h"
#include "comparison.h"
#include "cursorcross.h"
#include "datafiles.h"
#include "mapcontrol.h"
#include "messages.h"
#include "pictview.h"
#include "rastersource.h"
#include "wendmark.h"
#include "xview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gdal_priv.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The program folder (data/): the executable's, or $PELARIX_BUILD_DIR.
QString programDir()
{
    const QString env = qEnvironmentVariable("PELARIX_BUILD_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

changematrix::ClassGrid demoGrid(const QString &ref)
{
    const mapcontrol::RasterLoad load =
        mapcontrol::openRaster(programDir() + QStringLiteral("/data/tifs/abb") + ref + QStringLiteral(".tif"));
    if (!load.source)
        return {};
    QString error;
    return changematrix::readGrid(
        *load.source, 10, [](double v) { return v >= 1 && v <= 10 ? int(v) - 1 : -1; }, &error);
}

// The cross-table of 525 against 526 for the extent a 1920 x 1080 map shows of the study
// area (the figure's extent widened to that aspect), as the page "Vergleich" works it out
// after each pan or zoom. Arg: 1 the whole area in view, 4 a quarter of its width.
void BM_ChangeMatrixDemoExtent(benchmark::State &state)
{
    const changematrix::ClassGrid a = demoGrid(QStringLiteral("525"));
    const changematrix::ClassGrid b = demoGrid(QStringLiteral("526"));
    if (a.cells.empty() || b.cells.empty()) {
        state.SkipWithError("no demo figures 525 and 526");
        return;
    }
    mapcontrol::MapRect e = a.extent();
    const double w = std::max(e.width, e.height * 1920.0 / 1080.0);
    e = {e.centerX() - w / 2, e.centerY() + w * 1080.0 / 1920.0 / 2, w, w * 1080.0 / 1920.0};
    e.scale(1.0 / double(state.range(0)));
    const std::vector<int> same = changematrix::sameClasses(std::vector<QString>(10), std::vector<QString>(10));
    for (auto _ : state)
        benchmark::DoNotOptimize(changematrix::crossTable(a, b, same, e).total);
}
BENCHMARK(BM_ChangeMatrixDemoExtent)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);

// The same on grids apart (526 read at half resolution): each cell looked up by nearest cell.
void BM_ChangeMatrixDifferentGrids(benchmark::State &state)
{
    const changematrix::ClassGrid a = demoGrid(QStringLiteral("525"));
    changematrix::ClassGrid b = demoGrid(QStringLiteral("526"));
    if (a.cells.empty() || b.cells.empty()) {
        state.SkipWithError("no demo figures 525 and 526");
        return;
    }
    // Shifted by a third of a cell: no longer the same grid.
    b.left += b.cellWidth / 3;
    const std::vector<int> same = changematrix::sameClasses(std::vector<QString>(10), std::vector<QString>(10));
    for (auto _ : state)
        benchmark::DoNotOptimize(changematrix::crossTable(a, b, same, a.extent()).total);
}
BENCHMARK(BM_ChangeMatrixDifferentGrids)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);

// A 20 000 x 24 000 Byte raster of twelve classes with overviews, 50 m cells; `shift` moves
// its class boundaries, so that two of them differ in part. Made once into the cache folder.
QString hugeFigure(int shift)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/pelarix-bench-cache");
    const QString path = folder + QStringLiteral("/vergleich-%1-20000x24000.tif").arg(shift);
    if (QFileInfo(path).size() > 0)
        return path;
    QDir().mkpath(folder);
    GDALAllRegister();
    QElapsedTimer made;
    made.start();
    const QString part = path + QStringLiteral(".part");
    constexpr int kW = 20000, kH = 24000, kRows = 256;
    const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", "ZLEVEL=1", "BIGTIFF=YES", nullptr};
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        part.toUtf8().constData(), kW, kH, 1, GDT_Byte, const_cast<char **>(options));
    if (!ds)
        return {};
    double gt[6] = {3400000, 50, 0, 6600000, 0, -50};
    ds->SetGeoTransform(gt);
    GDALRasterBand *band = ds->GetRasterBand(1);
    band->SetNoDataValue(0);
    std::vector<GByte> rows(size_t(kW) * kRows);
    bool ok = true;
    for (int y0 = 0; y0 < kH && ok; y0 += kRows) {
        const int h = std::min(kRows, kH - y0);
        for (int y = 0; y < h; ++y) {
            const int r = y0 + y;
            for (int x = 0; x < kW; ++x) {
                // Bands of classes crossed by waves, a nodata margin.
                const bool margin = x < 300 || r < 300 || x >= kW - 300 || r >= kH - 300;
                rows[size_t(y) * kW + size_t(x)] = GByte(margin ? 0 : 1 + ((x + shift) / 97 + r / 131) % 12);
            }
        }
        ok = band->RasterIO(GF_Write, 0, y0, kW, h, rows.data(), kW, h, GDT_Byte, 0, 0) == CE_None;
    }
    int levels[] = {2, 4, 8, 16, 32, 64};
    ok = ok && ds->BuildOverviews("NEAREST", 6, levels, 0, nullptr, nullptr, nullptr) == CE_None;
    GDALClose(ds);
    if (!ok || !QFile::rename(part, path)) {
        QFile::remove(part);
        return {};
    }
    std::fprintf(stderr, "# %s written in %.0f s\n", qPrintable(path), double(made.elapsed()) / 1000.0);
    return path;
}

// The cross-table of two 20 000 x 24 000 rasters with overviews, as the page "Vergleich" works
// it out after a pan or zoom of a 1920 x 1080 map: both were read once, from the files'
// overviews, when the comparison began (read_ms), and the extent is counted on the coarsest
// level of those cells that still has two cells a pixel (≈). Arg: 1 the whole raster in view,
// 4 a quarter of its width.
void BM_ChangeMatrixHugeRasters(benchmark::State &state)
{
    const QString pathA = hugeFigure(0), pathB = hugeFigure(40);
    const auto classes = [](double v) { return v >= 1 && v <= 12 ? int(v) - 1 : -1; };
    QElapsedTimer read;
    read.start();
    const mapcontrol::RasterLoad loadA = mapcontrol::openRaster(pathA), loadB = mapcontrol::openRaster(pathB);
    if (pathA.isEmpty() || pathB.isEmpty() || !loadA.source || !loadB.source) {
        state.SkipWithError("huge rasters not made");
        return;
    }
    QString error;
    const changematrix::ClassGrid a = changematrix::readGrid(*loadA.source, 12, classes, &error);
    const changematrix::ClassGrid b = changematrix::readGrid(*loadB.source, 12, classes, &error);
    const double readMs = double(read.nsecsElapsed()) / 1e6;
    if (!error.isEmpty() || a.cells.empty()) {
        state.SkipWithError("huge rasters not read");
        return;
    }
    mapcontrol::MapRect e = a.extent();
    e.scale(1.0 / double(state.range(0)));
    const std::vector<int> same = changematrix::sameClasses(std::vector<QString>(12), std::vector<QString>(12));
    changematrix::Matrix m;
    for (auto _ : state) {
        m = changematrix::crossTable(a, b, same, e, 2 * 1920 * 1080); // as the page counts for such a map
        benchmark::DoNotOptimize(m.total);
    }
    state.counters["read_ms"] = readMs;
    state.counters["cells"] = double(a.width) * a.height;
    state.counters["approx"] = m.approximate;
    state.counters["unchanged_pct"] = 100.0 * m.unchangedShare();
}
BENCHMARK(BM_ChangeMatrixHugeRasters)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

// A frame with map windows, as the program has it.
struct Desk {
    QTemporaryDir work;
    std::unique_ptr<TWendmark> frame;
    Desk()
    {
        messages::setSink(
            [](const messages::Message &m) { std::fprintf(stderr, "message: %s\n", qPrintable(m.text)); });
        datafiles::setProgramDir(programDir());
        frame = std::make_unique<TWendmark>(work.path() + QStringLiteral("/work"));
        frame->resize(1600, 1000);
        frame->show();
    }
    TPictView *open(const QString &ref)
    {
        auto *w = new TPictView(frame.get(), nullptr);
        w->ShowFigure(ref);
        return w;
    }
};

// 525 swiped against 526 on a 1920 x 1080 map with the orientation layers of a map window: one
// divider move and the repaint it asks for. Arg 0: the divider only composes the two kept
// images; arg 1, for comparison, every layer drawn anew at each move.
void BM_SwipeFrame1920(benchmark::State &state)
{
    Desk d;
    TPictView *w = d.open(QStringLiteral("525"));
    if (!w->comparison()->compareWith(QStringLiteral("526")) || !w->map()->swipeLayer()) {
        state.SkipWithError("no comparison of 525 with 526");
        return;
    }
    // The window's layers (the same objects, B's among them) in a map of the frame's size.
    mapcontrol::MapControl map;
    for (int i = w->map()->layers().count() - 1; i >= 0; --i)
        map.layers().add(w->map()->layers().shared(i));
    map.setSwipe(w->map()->swipeLayer(), 0.5);
    map.resize(1920, 1080);
    map.show();
    QApplication::processEvents();
    map.repaint();
    const bool redraw = state.range(0) == 1;
    int step = 0;
    for (auto _ : state) {
        const double share = 0.2 + 0.6 * double(step++ % 100) / 100.0;
        map.setSwipeDivider(share);
        if (redraw)
            map.refresh();
        map.repaint(); // synchronous paintEvent into the window's backing store
    }
    w->comparison()->end();
}
BENCHMARK(BM_SwipeFrame1920)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);

// Counts the paints of the maps it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Ten synchronous map windows and the overview: one mouse move over the first window's map,
// until every other window and the overview have painted the cross (wall time, the event
// loop's own wait for the next paint included).
void BM_LinkedCursor10Windows(benchmark::State &state)
{
    Desk d;
    auto *overview = new Tx_View(d.frame.get());
    const QStringList refs = {QStringLiteral("525"), QStringLiteral("526"), QStringLiteral("539"),
                              QStringLiteral("442"), QStringLiteral("322"), QStringLiteral("5311"),
                              QStringLiteral("5312"), QStringLiteral("009"), QStringLiteral("010"),
                              QStringLiteral("537")};
    // Side by side in two rows, the overview below them: every cross in sight.
    d.frame->resize(3300, 1300);
    std::vector<TPictView *> windows;
    for (const QString &ref : refs) {
        TPictView *w = d.open(ref);
        const int i = int(windows.size());
        w->moveTo((i % 5) * 650, (i / 5) * 470);
        windows.push_back(w);
    }
    overview->moveTo(0, 950);
    d.frame->syncAction()->trigger();
    TPictView *first = windows.front();
    first->fExtClick();
    QApplication::processEvents();
    PaintCounter counter;
    overview->map()->installEventFilter(&counter);
    for (TPictView *w : windows)
        if (w != first)
            w->map()->installEventFilter(&counter);
    const int others = int(windows.size()); // nine windows and the overview
    int step = 0;
    for (auto _ : state) {
        const QPoint at(100 + step % 200, 120 + (step * 7) % 200);
        ++step;
        counter.paints = 0;
        QElapsedTimer t;
        t.start();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(first->map()->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(first->map(), &move);
        while (counter.paints < others && t.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (counter.paints < others) {
            state.SkipWithError("not every window painted");
            break;
        }
    }
    bool marked = overview->cursorCross().ground().has_value();
    for (TPictView *w : windows)
        marked = marked && (w == first || w->cursorCross().ground().has_value());
    state.counters["all_marked"] = marked;
}
BENCHMARK(BM_LinkedCursor10Windows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3);

} // namespace
