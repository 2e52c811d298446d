// pelarix-render: draws layers with the map control into a PNG and times the render.
//
//   pelarix-render --size 1920x1080 [--extent left,top,width,height] [--dpr R] [--repeat N]
//                  [--warmup N] --out map.png [LAYER OPTIONS] LAYER...
//   pelarix-render --case LABEL:WxH:EXTENT... [--tag pelarix] [--set NAME] [--repeat 15]
//                  [--warmup 1] [--full-extent-of LAYERNAME] [--out-dir DIR] [--layer-times]
//                  [LAYER OPTIONS] LAYER...
//
// LAYER is path[:#rrggbb[:size[:labelfield]]]; .tif/.tiff paths are image layers, anything
// else a shapefile. The first layer lies at the bottom. Layer options: --hide NAME (opened,
// not drawn), --label-font FAMILY, --label-size PX, --no-halo, --label-priority FIELD (a numeric
// field whose larger values win a label's place), --own EPSG (every layer opened as a file of
// the user's own, any format, shown in EPSG: rasters reprojected through a warped view, each
// layer of a vector file as a layer, transformed per vertex).
//
// With --case the layers are opened once and every case is timed in the same process, and
// the result lines are those of the peer harness in bench/peers (the application's start,
// with the font database, is not timed):
//   <tag> <set> first load: open <ms> ms + first render 1920x1080 full <ms> ms = <ms> ms
//   <tag> <set> <label> <w>x<h> median <ms> ms min <ms> ms n=<N>
// EXTENT is "full", "part=F" (F times the full extent's width and height about its centre),
// "box=W,H" (W x H map units about the centre) or left,top,width,height. --layer-times adds a
// comment line per case with each layer's median drawing time.

#include "imagelayer.h"
#include "mapcontrol.h"
#include "vectorlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace mapcontrol;

namespace {

struct LayerArg {
    QString path;
    QColor color = QColor(60, 60, 60);
    int size = 1;
    QString labelField;
};

// One timed case of the benchmark mode.
struct Case {
    QString label;
    QSize size;
    enum class Kind { Full, Part, Box, Rect } kind = Kind::Full;
    double a = 0, b = 0; // Part: fraction; Box: width, height
    MapRect rect;

    MapRect extentFor(const MapRect &full) const
    {
        MapRect r = full;
        switch (kind) {
        case Kind::Full:
            return full;
        case Kind::Part:
            r.width = full.width * a, r.height = full.height * a;
            break;
        case Kind::Box:
            r.width = a, r.height = b;
            break;
        case Kind::Rect:
            return rect;
        }
        r.left = full.centerX() - r.width * 0.5;
        r.top = full.centerY() + r.height * 0.5;
        return r;
    }
};

struct Options {
    QSize size;
    std::optional<MapRect> extent;
    int repeat = 0;  // 0: 1, or 15 with --case
    int warmup = -1; // -1: 1 when repeating, else 0
    qreal dpr = 1.0;
    QString out;
    QString outDir;
    QString tag = QStringLiteral("pelarix");
    QString set = QStringLiteral("map");
    QString fullExtentOf;
    bool layerTimes = false;
    int ownEpsg = 0;
    QStringList hidden;
    LabelStyle labels;
    QString labelPriority;
    std::vector<Case> cases;
    std::vector<LayerArg> layers;
};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "pelarix-render: %s\n", qPrintable(message));
    std::exit(2);
}

LayerArg parseLayer(const QString &arg)
{
    // The symbol starts at ":#", so Windows drive letters in the path stay intact.
    LayerArg layer;
    const qsizetype at = arg.indexOf(QLatin1String(":#"));
    layer.path = at < 0 ? arg : arg.left(at);
    if (at >= 0) {
        const QStringList parts = arg.mid(at + 1).split(QLatin1Char(':'));
        layer.color = QColor(parts[0]);
        if (!layer.color.isValid() || parts[0].size() != 7)
            fail(QStringLiteral("bad colour in layer '%1'").arg(arg));
        if (parts.size() > 1) {
            bool ok = false;
            layer.size = parts[1].toInt(&ok);
            if (!ok || layer.size < 1 || layer.size > 100)
                fail(QStringLiteral("bad size in layer '%1'").arg(arg));
        }
        if (parts.size() > 2)
            layer.labelField = parts.mid(2).join(QLatin1Char(':'));
    }
    if (layer.path.isEmpty())
        fail(QStringLiteral("empty layer path"));
    return layer;
}

// Per side, in pixels: a 20000 x 20000 image is 1.6 GB already.
constexpr int kMaxSide = 20000;

QSize parseSize(const QString &text, const char *what)
{
    const QStringList wh = text.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    qlonglong w = 0, h = 0;
    if (wh.size() == 2) {
        w = wh[0].toLongLong(&okW);
        h = wh[1].toLongLong(&okH);
    }
    if (!okW || !okH || w < 1 || h < 1)
        fail(QStringLiteral("bad %1 '%2', expected WIDTHxHEIGHT in whole pixels")
                 .arg(QLatin1String(what), text));
    if (w > kMaxSide || h > kMaxSide)
        fail(QStringLiteral("%1 '%2' too large: each side at most %3 pixels")
                 .arg(QLatin1String(what), text)
                 .arg(kMaxSide));
    return QSize(int(w), int(h));
}

// Why an extent cannot be used, or nothing when it can.
std::optional<QString> extentProblem(const MapRect &r)
{
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.width) ||
        !std::isfinite(r.height) || !std::isfinite(r.left + r.width) || !std::isfinite(r.top - r.height))
        return QStringLiteral("values must be finite numbers (not inf or nan)");
    if (!r.isValid())
        return QStringLiteral("width and height must be greater than 0");
    return std::nullopt;
}

// Four numbers, or nothing; `problem` says what else is wrong with them.
std::optional<MapRect> parseRect(const QString &text, std::optional<QString> *problem = nullptr)
{
    const QStringList v = text.split(QLatin1Char(','));
    MapRect r;
    bool ok[4] = {};
    if (v.size() == 4) {
        r.left = v[0].toDouble(&ok[0]);
        r.top = v[1].toDouble(&ok[1]);
        r.width = v[2].toDouble(&ok[2]);
        r.height = v[3].toDouble(&ok[3]);
    }
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    if (problem)
        *problem = extentProblem(r);
    return r;
}

Case parseCase(const QString &arg)
{
    const QStringList parts = arg.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0].isEmpty())
        fail(QStringLiteral("bad --case '%1', expected LABEL:WxH:EXTENT").arg(arg));
    Case c;
    c.label = parts[0];
    c.size = parseSize(parts[1], "--case size");
    const QString &e = parts[2];
    bool ok = true, ok2 = true;
    if (e == QLatin1String("full")) {
        c.kind = Case::Kind::Full;
    } else if (e.startsWith(QLatin1String("part="))) {
        c.kind = Case::Kind::Part;
        c.a = e.mid(5).toDouble(&ok);
        ok = ok && c.a > 0 && std::isfinite(c.a);
    } else if (e.startsWith(QLatin1String("box="))) {
        c.kind = Case::Kind::Box;
        const QStringList wh = e.mid(4).split(QLatin1Char(','));
        ok = wh.size() == 2;
        if (ok) {
            c.a = wh[0].toDouble(&ok);
            c.b = wh[1].toDouble(&ok2);
            ok = ok && ok2 && c.a > 0 && c.b > 0 && std::isfinite(c.a) && std::isfinite(c.b);
        }
    } else if (std::optional<QString> problem; const std::optional<MapRect> r = parseRect(e, &problem)) {
        if (problem)
            fail(QStringLiteral("bad extent in --case '%1': %2").arg(arg, *problem));
        c.kind = Case::Kind::Rect;
        c.rect = *r;
    } else {
        ok = false;
    }
    if (!ok)
        fail(QStringLiteral("bad extent in --case '%1'").arg(arg));
    return c;
}

int parseCount(const QString &text, const QString &option, int minimum)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < minimum)
        fail(QStringLiteral("bad %1").arg(option));
    return n;
}

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--size")) {
            o.size = parseSize(value(), "--size");
        } else if (a == QLatin1String("--extent")) {
            const QString text = value();
            std::optional<QString> problem;
            o.extent = parseRect(text, &problem);
            if (!o.extent)
                fail(QStringLiteral("bad --extent '%1', expected left,top,width,height").arg(text));
            if (problem)
                fail(QStringLiteral("bad --extent '%1': %2").arg(text, *problem));
        } else if (a == QLatin1String("--repeat")) {
            o.repeat = parseCount(value(), a, 1);
        } else if (a == QLatin1String("--warmup")) {
            o.warmup = parseCount(value(), a, 0);
        } else if (a == QLatin1String("--dpr")) {
            bool ok = false;
            o.dpr = value().toDouble(&ok);
            if (!ok || o.dpr <= 0 || o.dpr > 8)
                fail(QStringLiteral("bad --dpr"));
        } else if (a == QLatin1String("--out")) {
            o.out = value();
        } else if (a == QLatin1String("--out-dir")) {
            o.outDir = value();
        } else if (a == QLatin1String("--case")) {
            o.cases.push_back(parseCase(value()));
        } else if (a == QLatin1String("--tag")) {
            o.tag = value();
        } else if (a == QLatin1String("--set")) {
            o.set = value();
        } else if (a == QLatin1String("--full-extent-of")) {
            o.fullExtentOf = value();
        } else if (a == QLatin1String("--hide")) {
            o.hidden << value();
        } else if (a == QLatin1String("--label-font")) {
            o.labels.family = value();
        } else if (a == QLatin1String("--label-size")) {
            o.labels.pixelSize = parseCount(value(), a, 1);
        } else if (a == QLatin1String("--label-priority")) {
            o.labelPriority = value();
        } else if (a == QLatin1String("--own")) {
            o.ownEpsg = parseCount(value(), a, 1);
        } else if (a == QLatin1String("--layer-times")) {
            o.layerTimes = true;
        } else if (a == QLatin1String("--no-halo")) {
            o.labels.halo = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            fail(QStringLiteral("unknown option %1").arg(a));
        } else {
            o.layers.push_back(parseLayer(a));
        }
    }
    if (o.cases.empty() && o.size.isEmpty())
        fail(QStringLiteral("--size or --case is required"));
    if (o.cases.empty() && o.out.isEmpty())
        fail(QStringLiteral("--out is required"));
    if (o.layers.empty())
        fail(QStringLiteral("no layers given"));
    if (o.repeat == 0)
        o.repeat = o.cases.empty() ? 1 : 15;
    if (o.warmup < 0)
        o.warmup = o.repeat > 1 ? 1 : 0;
    return o;
}

// The file a layer argument names, or a message that says why there is none.
QString layerFile(const QString &path, bool image)
{
    const QFileInfo given(path);
    QString file = path;
    if (!image && !path.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive)) {
        if (given.isFile())
            fail(QStringLiteral("%1: not a shapefile or GeoTIFF (layers are .shp, .tif or .tiff files)")
                     .arg(path));
        file = path + QStringLiteral(".shp");
        if (!QFileInfo::exists(file) && QFileInfo::exists(path + QStringLiteral(".SHP")))
            file = path + QStringLiteral(".SHP");
    }
    const QFileInfo info(file);
    if (!info.exists())
        fail(file == path ? QStringLiteral("%1: no such file").arg(path)
                          : QStringLiteral("%1: no such file (nor %2)").arg(path, file));
    if (info.isDir())
        fail(QStringLiteral("%1: is a folder, not a file").arg(file));
    if (!info.isFile())
        fail(QStringLiteral("%1: not a regular file").arg(file));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: cannot be opened: %2").arg(file, f.errorString()));
    return file;
}

void openLayers(MapControl &map, const Options &o)
{
    for (const LayerArg &arg : o.layers) {
        const bool image = arg.path.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) ||
                           arg.path.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive);
        const auto ownFailed = [&] {
            fail(QStringLiteral(
                     "%1: cannot be shown in EPSG:%2 (unreadable, of no format GDAL knows, without a "
                     "georeference or far from the map)")
                     .arg(arg.path)
                     .arg(o.ownEpsg));
        };
        if (o.ownEpsg && !image) {
            QString error;
            const auto own = VectorLayer::openOwn(arg.path, o.ownEpsg, error);
            if (own.empty())
                ownFailed();
            for (const auto &layer : own) {
                layer->symbol().color = arg.color;
                layer->symbol().size = arg.size;
                layer->setLabelField(arg.labelField);
                layer->setLabelStyle(o.labels);
                map.layers().add(layer);
            }
            continue;
        }
        LayerPtr layer =
            image ? LayerPtr(std::make_shared<ImageLayer>()) : LayerPtr(std::make_shared<VectorLayer>());
        if (o.ownEpsg) {
            if (!static_cast<ImageLayer &>(*layer).setOwnFile(arg.path, o.ownEpsg))
                ownFailed();
        } else {
            const QString file = layerFile(arg.path, image);
            // The layer's own reason is written for the map viewer's users, in German.
            if (!layer->setFile(arg.path))
                fail(QStringLiteral("%1: not a readable %2 (damaged, cut short or of another format)")
                         .arg(file, image ? QStringLiteral("GeoTIFF") : QStringLiteral("shapefile")));
        }
        layer->symbol().color = arg.color;
        layer->symbol().size = arg.size;
        layer->setLabelField(arg.labelField);
        layer->setLabelAlignment(LabelAlignment::Right);
        layer->setLabelStyle(o.labels);
        layer->setLabelPriorityField(o.labelPriority);
        layer->setVisible(!o.hidden.contains(layer->name(), Qt::CaseInsensitive));
        map.layers().add(layer);
    }
}

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

struct Timing {
    double median = 0, min = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

// Each layer's drawing time, from the signals around it.
class LayerClock {
public:
    explicit LayerClock(MapControl &map) : m_map(map)
    {
        QObject::connect(&map, &MapControl::beforeLayerDraw, [this](int) { m_timer.start(); });
        QObject::connect(&map, &MapControl::afterLayerDraw, [this](int i) {
            m_times[m_map.layers().at(i)->name()].push_back(elapsedMs(m_timer));
        });
    }
    void reset() { m_times.clear(); }
    QString summary() const
    {
        QStringList parts;
        for (int i = m_map.layers().count() - 1; i >= 0; --i) {
            const QString name = m_map.layers().at(i)->name();
            parts << QStringLiteral("%1 %2").arg(name).arg(median(m_times.value(name)), 0, 'f', 2);
        }
        return parts.join(QStringLiteral(", "));
    }

private:
    MapControl &m_map;
    QElapsedTimer m_timer;
    QHash<QString, std::vector<double>> m_times;
};

// Renders `warmup` untimed and `repeat` timed images; `image` keeps the last.
Timing timeRenders(MapControl &map, const QSize &size, qreal dpr, int warmup, int repeat, QImage &image)
{
    for (int i = 0; i < warmup; ++i)
        image = map.renderImage(size, dpr);
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        image = map.renderImage(size, dpr);
        times.push_back(elapsedMs(t));
    }
    return {median(times), *std::min_element(times.begin(), times.end())};
}

int runCases(const Options &o)
{
    MapControl map;
    QElapsedTimer t;
    t.start();
    openLayers(map, o);
    const double openMs = elapsedMs(t);
    MapRect full = map.fullExtent();
    if (!o.fullExtentOf.isEmpty()) {
        const Layer *l = map.layers().item(o.fullExtentOf);
        if (!l)
            fail(QStringLiteral("no layer named %1").arg(o.fullExtentOf));
        full = l->extent();
    }
    map.setExtent(full);
    std::unique_ptr<LayerClock> clock;
    if (o.layerTimes)
        clock = std::make_unique<LayerClock>(map);
    t.restart();
    QImage image = map.renderImage(QSize(1920, 1080), o.dpr);
    const double firstMs = elapsedMs(t);
    if (clock)
        std::printf("# layer ms: %s\n", qPrintable(clock->summary()));
    std::printf("%s %s first load: open %.1f ms + first render 1920x1080 full %.1f ms = %.1f ms\n",
                qPrintable(o.tag), qPrintable(o.set), openMs, firstMs, openMs + firstMs);
    std::fflush(stdout);

    for (const Case &c : o.cases) {
        map.setExtent(c.extentFor(full));
        if (clock)
            clock->reset();
        const Timing timing = timeRenders(map, c.size, o.dpr, o.warmup, o.repeat, image);
        if (clock)
            std::printf("# layer ms: %s\n", qPrintable(clock->summary()));
        if (!o.outDir.isEmpty()) {
            const QString name = QStringLiteral("%1_%2_%3_%4x%5.png")
                                     .arg(o.tag, o.set, c.label)
                                     .arg(c.size.width())
                                     .arg(c.size.height());
            if (!image.save(QDir(o.outDir).filePath(name)))
                fail(QStringLiteral("cannot write %1").arg(name));
        }
        std::printf("%s %s %s %dx%d median %.1f ms min %.1f ms n=%d\n", qPrintable(o.tag), qPrintable(o.set),
                    qPrintable(c.label), c.size.width(), c.size.height(), timing.median, timing.min,
                    o.repeat);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Headless runs have no runtime folder; Qt's note about it would break one-line output.
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // The map control's log is the viewer's, in German; this tool says what failed itself.
            const bool controlLog = context.category && qstrncmp(context.category, "pelarix.", 8) == 0 &&
                                    qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
            if (!message.startsWith(QLatin1String("QStandardPaths:")) && !controlLog)
                previous(type, context, message);
        });
    QApplication app(argc, argv);
    // Part of the application's start, as in the map viewer (and QGIS's initQgis): the font
    // database, which the first label would otherwise load in the middle of a render.
    (void)QFontDatabase::families();
    const Options o = parse(QCoreApplication::arguments());
    if (!o.cases.empty())
        return runCases(o);

    MapControl map;
    map.resize(o.size);
    QElapsedTimer loadTimer;
    loadTimer.start();
    openLayers(map, o);
    const double loadMs = elapsedMs(loadTimer);
    if (o.extent)
        map.setExtent(*o.extent);

    // The same drawing the widget does, at the asked device pixel ratio.
    QImage image;
    const Timing timing = timeRenders(map, o.size, o.dpr, o.warmup, o.repeat, image);
    if (!image.save(o.out))
        fail(QStringLiteral("cannot write %1").arg(o.out));
    std::printf("load_ms=%.2f median_ms=%.2f min_ms=%.2f\n", loadMs, timing.median, timing.min);
    return 0;
}
