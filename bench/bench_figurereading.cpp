// Benchmarks of reading a figure: class areas of the extent shown and a class picked out.
//
//   QT_QPA_PLATFORM=offscreen build-perf/pelarix-bench --benchmark_filter='ClassAreas|PickClass'
//
// The huge raster (20 000 x 24 000 cells with overviews) is made once with GDAL in the
// system's temp folder and kept there for later runs.

#include "cellcounts.h"
#include "classareas.h"
#include "datafiles.h"
#include "imagelayer.h"
#include "mapcontrol.h"
#include "mapreading.h"
#include "messages.h"
#include "pictview.h"
#include "wendmark.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gdal_priv.h>

#include <cstdio>
#include <vector>

namespace {

QString programDir()
{
    const QString env = qEnvironmentVariable("PELARIX_BUILD_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

// A 1920 x 1080 map control showing one raster at the extent given (null: the raster's own).
struct RasterMap {
    std::shared_ptr<mapcontrol::ImageLayer> layer = std::make_shared<mapcontrol::ImageLayer>();
    mapcontrol::MapControl map;
    explicit RasterMap(const QString &path)
    {
        layer->setFile(path);
        map.layers().add(layer);
        map.resize(1920, 1080);
    }
    double pixel() const { return map.extent().width / map.width(); }
};

std::vector<LegendClass> legendOf(int classes)
{
    std::vector<LegendClass> legend;
    for (int v = 1; v <= classes; ++v)
        legend.push_back({v, -1, QColor(v * 20, 100, 200), QStringLiteral("Klasse %1").arg(v)});
    return legend;
}

// What the page "Flächen" works out after each extent change: the extent's cells counted
// and both columns made, for a demo figure at the study area's extent on a 1920 x 1080 map.
void BM_ClassAreasDemoExtent(benchmark::State &state)
{
    RasterMap m(programDir() + QStringLiteral("/data/tifs/abb525.tif"));
    if (!m.layer->isValid()) {
        state.SkipWithError("no demo figure 525");
        return;
    }
    m.map.setExtent(m.layer->extent());
    const std::vector<LegendClass> legend = legendOf(10);
    const mapcontrol::CellCounts &whole = m.layer->countAllCells();
    qint64 cells = 0;
    for (auto _ : state) {
        const mapcontrol::CellCounts extent = m.layer->countCells(m.map.extent(), m.pixel());
        benchmark::DoNotOptimize(ClassAreas::compute(legend, whole, extent));
        cells = extent.total();
    }
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_ClassAreasDemoExtent)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

QString hugeRaster()
{
    const QString path = QDir::tempPath() + QStringLiteral("/pelarix-bench-20000x24000.tif");
    if (QFileInfo(path).size() > 0)
        return path;
    GDALAllRegister();
    const QString part = path + QStringLiteral(".part");
    const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", "BIGTIFF=YES", nullptr};
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        part.toUtf8().constData(), 20000, 24000, 1, GDT_Byte, const_cast<char **>(options));
    if (!ds)
        return {};
    double gt[6] = {3400000, 50, 0, 6600000, 0, -50};
    ds->SetGeoTransform(gt);
    GDALRasterBand *band = ds->GetRasterBand(1);
    band->SetNoDataValue(0);
    std::vector<GByte> rows(size_t(20000) * 256);
    bool ok = true;
    for (int y0 = 0; y0 < 24000 && ok; y0 += 256) {
        const int h = std::min(256, 24000 - y0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < 20000; ++x) {
                // Bands of classes 1-12 crossed by waves, a nodata margin.
                const int r = y0 + y;
                const bool margin = x < 300 || r < 300 || x >= 19700 || r >= 23700;
                rows[size_t(y) * 20000 + size_t(x)] =
                    GByte(margin ? 0 : 1 + ((x / 97 + r / 131 + (x * r) % 7) % 12));
            }
        }
        ok = band->RasterIO(GF_Write, 0, y0, 20000, h, rows.data(), 20000, h, GDT_Byte, 0, 0) == CE_None;
    }
    int levels[] = {2, 4, 8, 16, 32, 64};
    ok = ok && ds->BuildOverviews("NEAREST", 6, levels, 0, nullptr, nullptr, nullptr) == CE_None;
    GDALClose(ds);
    if (!ok || !QFile::rename(part, path)) {
        QFile::remove(part);
        return {};
    }
    return path;
}

// The same for a 20 000 x 24 000 raster: the cells come from the overview whose cells are at
// most a screen pixel. Arg: 1 the whole raster in view, 4 a quarter of its width.
void BM_ClassAreasHugeRaster(benchmark::State &state)
{
    const QString path = hugeRaster();
    RasterMap m(path);
    if (path.isEmpty() || !m.layer->isValid()) {
        state.SkipWithError("huge raster not made");
        return;
    }
    mapcontrol::MapRect e = m.layer->extent();
    e.scale(1.0 / double(state.range(0)));
    m.map.setExtent(e);
    const std::vector<LegendClass> legend = legendOf(12);
    const mapcontrol::CellCounts &whole = m.layer->countAllCells();
    qint64 cells = 0;
    bool approximate = false;
    for (auto _ : state) {
        const mapcontrol::CellCounts extent = m.layer->countCells(m.map.extent(), m.pixel());
        benchmark::DoNotOptimize(ClassAreas::compute(legend, whole, extent));
        cells = extent.total();
        approximate = extent.approximate;
    }
    state.counters["cells"] = double(cells);
    state.counters["approx"] = approximate;
}
BENCHMARK(BM_ClassAreasHugeRaster)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5);

// A class picked out in a map window of 525 ("über 25 t/ha") and the 1920 x 1080 map drawn
// anew with it, then shown whole again: each iteration is one pick and one redraw.
void BM_PickClassRedraw1920(benchmark::State &state)
{
    QTemporaryDir work;
    messages::setSink(
        [](const messages::Message &m) { std::fprintf(stderr, "message: %s\n", qPrintable(m.text)); });
    datafiles::setProgramDir(programDir());
    TWendmark frame(work.path() + QStringLiteral("/work"));
    frame.resize(1280, 960);
    frame.show();
    auto *w = new TPictView(&frame, nullptr);
    w->ShowFigure(QStringLiteral("525"));
    mapcontrol::MapControl *map = w->map();
    bool on = false;
    for (auto _ : state) {
        on = !on;
        if (on)
            w->reading()->pickClass(8);
        else
            w->reading()->clearPick();
        benchmark::DoNotOptimize(map->renderImage(QSize(1920, 1080)));
    }
    w->closeForm();
    messages::setSink({});
}
BENCHMARK(BM_PickClassRedraw1920)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

} // namespace
