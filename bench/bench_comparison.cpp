// Benchmarks of comparing two figures: the change matrix of the extent shown and a swipe frame.
//
//   QT_QPA_PLATFORM=offscreen build/bench/pelarix-bench --benchmark_filter='ChangeMatrix|Swipe'

#include "changematrix.h"
#include "rastersource.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>

namespace {

QString demoDir()
{
    const QString env = qEnvironmentVariable("PELARIX_BUILD_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : env;
}

changematrix::ClassGrid demoGrid(const QString &ref)
{
    const mapcontrol::RasterLoad load =
        mapcontrol::openRaster(demoDir() + QStringLiteral("/data/tifs/abb") + ref + QStringLiteral(".tif"));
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

} // namespace
