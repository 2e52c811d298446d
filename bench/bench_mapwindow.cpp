// Benchmarks of the map windows on the demo data (Google Benchmark), run headless:
//
//   QT_QPA_PLATFORM=offscreen build/pelarix-bench [--benchmark_filter=...]
//
// The program folder (data/) is the folder of the executable, or $PELARIX_BUILD_DIR.
// First-window and memory figures come from fresh child processes of this executable
// (--child first-window | --child windows N), so that nothing is loaded or cached yet.

#include "datacache.h"
#include "datafiles.h"
#include "imagelayer.h"
#include "mapcontrol.h"
#include "mapreading.h"
#include "classareas.h"
#include "messages.h"
#include "ownmap.h"
#include "pictview.h"
#include "residentmemory.h"
#include "startup.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString programDir()
{
    const QString env = qEnvironmentVariable("PELARIX_BUILD_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

// Figures of the demo data, for windows that show different maps.
QStringList figureRefs()
{
    QStringList refs;
    const QDir tifs(programDir() + QStringLiteral("/data/tifs"));
    for (const QString &name : tifs.entryList({QStringLiteral("abb*.tif")}, QDir::Files, QDir::Name))
        refs << name.mid(3, name.size() - 7);
    return refs;
}

struct Session {
    QTemporaryDir work;
    std::unique_ptr<TWendmark> frame;
    Session()
    {
        messages::setSink(
            [](const messages::Message &m) { std::fprintf(stderr, "message: %s\n", qPrintable(m.text)); });
        datafiles::setProgramDir(programDir());
        frame = std::make_unique<TWendmark>(work.path() + QStringLiteral("/work"));
        frame->resize(1280, 960);
        frame->show();
    }
    TPictView *open(const QString &ref)
    {
        auto *w = new TPictView(frame.get(), nullptr);
        w->ShowFigure(ref);
        return w;
    }
};

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs this executable with `args` and returns what it prints on its last line.
QByteArray runChild(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    p.waitForFinished(120000);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last().trimmed();
}

// A new map window (constructed, figure loaded and drawn) while another window holds the
// orientation layers and the figure: they come from the shared data cache.
void BM_ShowFigureCached(benchmark::State &state)
{
    Session s;
    TPictView *keeper = s.open(QStringLiteral("442"));
    QApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TPictView *w = s.open(QStringLiteral("442"));
        state.SetIterationTime(msSince(t) / 1000.0);
        w->closeForm();
        QApplication::processEvents();
    }
    keeper->closeForm();
}
BENCHMARK(BM_ShowFigureCached)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The first map window of a run: a fresh process opens one window (GDAL, fonts, every layer
// read from disk; the disk's cache is warm).
void BM_FirstMapWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const double ms = runChild({QStringLiteral("first-window")}).toDouble();
        if (ms <= 0) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_FirstMapWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Resident memory of a fresh process with 20 map windows open, each of another figure,
// all drawn: counters in MB, the whole process and the part the windows added.
void BM_TwentyWindowsMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<QByteArray> v = runChild({QStringLiteral("windows"), QStringLiteral("20")}).split(' ');
        if (v.size() != 3) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(v[2].toDouble() / 1000.0);
        state.counters["rss_MB"] = v[0].toDouble() / 1024.0;
        state.counters["windows_MB"] = (v[0].toDouble() - v[1].toDouble()) / 1024.0;
    }
}
BENCHMARK(BM_TwentyWindowsMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One repaint of a 1920 x 1080 map during a pan drag: the kept image moved, nothing drawn anew.
// The map shows the layers of a map window (the same layer objects) in a window of its own.
void BM_PanFrame(benchmark::State &state)
{
    Session s;
    TPictView *w = s.open(QStringLiteral("442"));
    mapcontrol::MapControl map;
    for (int i = w->map()->layers().count() - 1; i >= 0; --i)
        map.layers().add(w->map()->layers().shared(i));
    QObject::connect(&map, &mapcontrol::MapControl::mouseDown, &map, [&map] { map.pan(); });
    map.resize(1920, 1080);
    map.show();
    QApplication::processEvents();
    map.repaint();
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(900, 500));
    if (!map.isDragging()) {
        state.SkipWithError("no pan drag");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const QPoint p(900 + (step % 200) - 100, 500 + (step % 120) - 60);
        ++step;
        QMouseEvent move(QEvent::MouseMove, p, map.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&map, &move);
        map.repaint(); // synchronous paintEvent into the window's backing store
    }
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(900, 500));
    w->closeForm();
}
BENCHMARK(BM_PanFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A whole new 1920 x 1080 image of a map window with all orientation layers on, as when a drag
// ends (for comparison with the pan frame).
void BM_FullRedraw1920(benchmark::State &state)
{
    Session s;
    TPictView *w = s.open(QStringLiteral("442"));
    mapcontrol::MapControl *map = w->map();
    for (mapcontrol::Layer *l :
         {map->layers().item(QStringLiteral("wld")), map->layers().item(QStringLiteral("sfl")),
          map->layers().item(QStringLiteral("gew")), map->layers().item(QStringLiteral("str"))})
        if (l)
            l->setVisible(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(map->renderImage(QSize(1920, 1080)));
    w->closeForm();
}
BENCHMARK(BM_FullRedraw1920)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Resident memory around a 5000-pixel export of a map window (the figure under the filled
// study-area polygon), in MB: in the fresh process (start_MB), after a first window of the
// figure has opened and closed without an export (warm_MB), then with the window open again
// (window_MB), after its export (exported_MB) and after it has closed (closed_MB). The first
// window touches library code (GDAL's drivers, Qt's widgets) and fonts once for the process;
// from warm_MB on only what the export and the window hold is measured, and drawing buffers
// sized for the export are given back when it ends. Each figure also as the process's own
// part (*_anon_MB: heap, buffers, stacks), without pages of mapped code and fonts.
void BM_ExportMemory(benchmark::State &state)
{
    static const char *const names[] = {"start", "warm", "window", "exported", "closed"};
    for (auto _ : state) {
        const QList<QByteArray> v = runChild({QStringLiteral("export-memory")}).split(' ');
        if (v.size() != 11) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(v[0].toDouble() / 1000.0);
        for (int i = 0; i < 5; ++i) {
            state.counters[std::string(names[i]) + "_MB"] = v[1 + 2 * i].toDouble() / 1024.0;
            state.counters[std::string(names[i]) + "_anon_MB"] = v[2 + 2 * i].toDouble() / 1024.0;
        }
    }
}
BENCHMARK(BM_ExportMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A 30 000 x 30 000 Byte GeoTIFF of six named classes in Gauss-Krüger zone 3 (2 m cells
// over the study region), tiled and compressed (tens of MB on disk), with overviews.
bool writeLargeFigure(const QString &path)
{
    GDALAllRegister();
    constexpr int kSize = 30000, kTile = 512;
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    const char *options[] = {"TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "COMPRESS=DEFLATE", "ZLEVEL=1",
                             "NUM_THREADS=ALL_CPUS", nullptr};
    GDALDatasetH ds = GDALCreate(driver, QFile::encodeName(path).constData(), kSize, kSize, 1, GDT_Byte,
                                 const_cast<char **>(options));
    if (!ds)
        return false;
    double gt[6] = {3455000, 2, 0, 5470000, 0, -2};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 31467);
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    const GDALColorEntry colours[] = {{255, 255, 255, 255}, {0, 140, 0, 255},   {230, 200, 80, 255},
                                      {200, 0, 0, 255},     {80, 120, 255, 255}, {150, 90, 40, 255},
                                      {120, 120, 120, 255}};
    for (int i = 0; i < 7; ++i)
        GDALSetColorEntry(table, i, &colours[i]);
    GDALSetRasterColorTable(band, table);
    GDALDestroyColorTable(table);
    const char *names[] = {"", "Wald", "Acker", "Siedlung", "Wasser", "Moor", "Fels", nullptr};
    GDALSetRasterCategoryNames(band, const_cast<char **>(names));
    GDALSetRasterNoDataValue(band, 0);
    // Irregular patches, a tile row at a time.
    std::vector<quint8> rows(size_t(kSize) * kTile);
    for (int y0 = 0; y0 < kSize; y0 += kTile) {
        const int h = std::min(kTile, kSize - y0);
        for (int y = 0; y < h; ++y) {
            quint8 *row = rows.data() + size_t(y) * kSize;
            const int gy = y0 + y;
            for (int x = 0; x < kSize; ++x)
                row[x] = quint8(1 + ((x / 700) * 7 + (gy / 900) * 3 + ((x + gy) / 1300)) % 6);
        }
        if (GDALRasterIO(band, GF_Write, 0, y0, kSize, h, rows.data(), kSize, h, GDT_Byte, 0, 0) != CE_None) {
            GDALClose(ds);
            return false;
        }
    }
    const int levels[] = {2, 4, 8, 16, 32, 64, 128};
    const bool ok = GDALBuildOverviews(ds, "NEAREST", 7, levels, 0, nullptr, nullptr, nullptr) == CE_None;
    GDALClose(ds);
    return ok;
}

// Resident memory of a fresh process around a large figure of the user's own (made by
// writeLargeFigure): after a small window has opened and closed (before), the most the process
// held while the large one drew and counted its page "Flächen" (peak), and after its window
// closed (after), in kB, the whole process and its own part (anon), and the time in ms.
void BM_LargeFigureMemory(benchmark::State &state)
{
    // Made once and kept in the temp folder (15 MB; delete it when done).
    const QString path = QDir::tempPath() + QStringLiteral("/pelarix-bench-30000x30000.tif");
    if (!QFileInfo::exists(path)) {
        QElapsedTimer made;
        made.start();
        const QString part = QDir::tempPath() + QStringLiteral("/pelarix-bench-30000x30000-part.tif");
        // Its category names go into a side file (.aux.xml), which moves with it.
        if (!writeLargeFigure(part) || !QFile::rename(part, path) ||
            (QFileInfo::exists(part + QStringLiteral(".aux.xml")) &&
             !QFile::rename(part + QStringLiteral(".aux.xml"), path + QStringLiteral(".aux.xml")))) {
            state.SkipWithError("cannot write the large figure");
            return;
        }
        std::fprintf(stderr, "# large figure written in %.1f s, %.1f MB\n", double(made.elapsed()) / 1000.0,
                     double(QFileInfo(path).size()) / 1e6);
    }
    for (auto _ : state) {
        const QList<QByteArray> v = runChild({QStringLiteral("large-figure"), path}).split(' ');
        if (v.size() != 7) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(v[0].toDouble() / 1000.0);
        static const char *const names[] = {"before", "peak", "after"};
        for (int i = 0; i < 3; ++i) {
            state.counters[std::string(names[i]) + "_MB"] = v[1 + 2 * i].toDouble() / 1024.0;
            state.counters[std::string(names[i]) + "_anon_MB"] = v[2 + 2 * i].toDouble() / 1024.0;
        }
        state.counters["after_to_before"] = v[5].toDouble() / std::max(1.0, v[1].toDouble());
    }
}
BENCHMARK(BM_LargeFigureMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int childMain(const QStringList &args)
{
    if (args.value(0) == QLatin1String("first-window")) {
        QElapsedTimer t;
        t.start();
        Session s;
        const double frameMs = msSince(t);
        t.restart();
        s.open(QStringLiteral("442"));
        std::printf("# frame %.1f ms, then the window:\n%.2f\n", frameMs, msSince(t));
        return 0;
    }
    if (args.value(0) == QLatin1String("windows")) {
        const int n = args.value(1).toInt();
        Session s;
        QApplication::processEvents();
        const long before = residentKb();
        const QStringList refs = figureRefs();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n && !refs.isEmpty(); ++i) {
            s.open(refs[i % refs.size()]);
            QApplication::processEvents(); // shown and painted
        }
        const double ms = msSince(t);
        std::printf("%ld %ld %.1f\n", residentKb(), before, ms);
        return 0;
    }
    if (args.value(0) == QLatin1String("large-figure")) {
        tuneMemory();
        Session s;
        const auto settle = [] {
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Waits for the window's own raster, then for its page "Flächen" to be counted.
        const auto openDrawAndCount = [&](const QString &file) -> TPictView * {
            const QList<TPictView *> views = ownmap::openFiles(s.frame.get(), {file});
            if (views.size() != 1)
                return nullptr;
            TPictView *w = views.front();
            QElapsedTimer wait;
            wait.start();
            while (w->legendCount() == 0 && wait.elapsed() < 120000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            w->map()->renderImage(w->map()->size());
            w->showPage(TPictView::Page::Areas);
            while (w->reading()->areaView()->rowTexts(0).isEmpty() && wait.elapsed() < 120000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            settle();
            // Then a view of the file's own cells in its middle, drawn and counted too.
            const mapcontrol::MapRect whole = w->map()->extent();
            constexpr double cell = 2.0; // metres, as the file was written
            w->map()->setExtent({whole.left + whole.width / 2 - 640 * cell, whole.top - whole.height / 2 + 480 * cell,
                                 1280 * cell, 960 * cell});
            w->map()->renderImage(w->map()->size());
            settle();
            return w->legendCount() > 0 && !w->reading()->areaView()->rowTexts(0).isEmpty() ? w : nullptr;
        };
        // Library code, drivers and fonts come in with a first small window of the same kind.
        QTemporaryDir small;
        const QString smallFile = small.filePath(QStringLiteral("klein.tif"));
        {
            GDALAllRegister();
            GDALDatasetH src = GDALOpen(QFile::encodeName(args.value(1)).constData(), GA_ReadOnly);
            const char *options[] = {"-outsize", "300", "300", nullptr};
            GDALTranslateOptions *o = GDALTranslateOptionsNew(const_cast<char **>(options), nullptr);
            GDALDatasetH out = src ? GDALTranslate(QFile::encodeName(smallFile).constData(), src, o, nullptr) : nullptr;
            GDALTranslateOptionsFree(o);
            if (out)
                GDALClose(out);
            if (src)
                GDALClose(src);
        }
        TPictView *w = openDrawAndCount(smallFile);
        if (!w)
            return 1;
        w->closeForm();
        settle();
        const long beforeKb = residentKb(), beforeAnonKb = residentAnonKb();
        QElapsedTimer t;
        t.start();
        w = openDrawAndCount(args.value(1));
        if (!w)
            return 1;
        const double ms = msSince(t);
        const long peakKb = statusKb("VmHWM"), peakAnonKb = residentAnonKb();
        w->closeForm();
        settle();
        // The window's draws and counts on other threads end and let go of the file.
        QElapsedTimer released;
        released.start();
        while (GDALGetCacheUsed64() > 0 && released.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::fprintf(stderr, "# blocks released %lld ms after the window closed\n", (long long)released.elapsed());
        std::printf("%.1f %ld %ld %ld %ld %ld %ld\n", ms, beforeKb, beforeAnonKb, peakKb, peakAnonKb, residentKb(),
                    residentAnonKb());
        return 0;
    }
    if (args.value(0) == QLatin1String("export-memory")) {
        Session s;
        QApplication::processEvents();
        QList<long> kb;
        const auto measure = [&kb] { kb << residentKb() << residentAnonKb(); };
        const auto close = [](TPictView *w) {
            w->closeForm();
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        measure();
        // Only the boundary is on: the filled study area covers the whole export.
        TPictView *w = s.open(QStringLiteral("442"));
        QApplication::processEvents();
        close(w);
        measure();
        w = s.open(QStringLiteral("442"));
        QApplication::processEvents();
        measure();
        QTemporaryDir out;
        QElapsedTimer t;
        t.start();
        if (!w->saveMapImage(out.filePath(QStringLiteral("map.png")), 5000))
            return 1;
        const double ms = msSince(t);
        QApplication::processEvents();
        measure();
        close(w);
        measure();
        std::printf("%.1f", ms);
        for (const long v : kb)
            std::printf(" %ld", v);
        std::printf("\n");
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--child"))
        return childMain(args.mid(2));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
