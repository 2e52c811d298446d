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
#include "messages.h"
#include "pictview.h"
#include "residentmemory.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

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
