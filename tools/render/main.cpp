// pelarix-render: draws layers with the map control into a PNG and times the render.
//
//   pelarix-render --size 1920x1080 [--extent left,top,width,height] [--dpr R] [--repeat N]
//                  --out map.png LAYER...
//
// LAYER is path[:#rrggbb[:size[:labelfield]]]; .tif/.tiff paths are image layers, anything
// else a shapefile. The first layer lies at the bottom.

#include "imagelayer.h"
#include "mapcontrol.h"
#include "vectorlayer.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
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

struct Options {
    QSize size;
    std::optional<MapRect> extent;
    int repeat = 1;
    qreal dpr = 1.0;
    QString out;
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
            const QStringList wh = value().split(QLatin1Char('x'));
            bool okW = false, okH = false;
            if (wh.size() == 2)
                o.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
            if (!okW || !okH || o.size.width() < 1 || o.size.height() < 1 || o.size.width() > 20000 ||
                o.size.height() > 20000)
                fail(QStringLiteral("bad --size, expected WIDTHxHEIGHT"));
        } else if (a == QLatin1String("--extent")) {
            const QStringList v = value().split(QLatin1Char(','));
            MapRect r;
            bool ok[4] = {};
            if (v.size() == 4) {
                r.left = v[0].toDouble(&ok[0]);
                r.top = v[1].toDouble(&ok[1]);
                r.width = v[2].toDouble(&ok[2]);
                r.height = v[3].toDouble(&ok[3]);
            }
            if (!(ok[0] && ok[1] && ok[2] && ok[3]) || !r.isValid())
                fail(QStringLiteral("bad --extent, expected left,top,width,height"));
            o.extent = r;
        } else if (a == QLatin1String("--repeat")) {
            bool ok = false;
            o.repeat = value().toInt(&ok);
            if (!ok || o.repeat < 1)
                fail(QStringLiteral("bad --repeat"));
        } else if (a == QLatin1String("--dpr")) {
            bool ok = false;
            o.dpr = value().toDouble(&ok);
            if (!ok || o.dpr <= 0 || o.dpr > 8)
                fail(QStringLiteral("bad --dpr"));
        } else if (a == QLatin1String("--out")) {
            o.out = value();
        } else if (a.startsWith(QLatin1String("--"))) {
            fail(QStringLiteral("unknown option %1").arg(a));
        } else {
            o.layers.push_back(parseLayer(a));
        }
    }
    if (o.size.isEmpty())
        fail(QStringLiteral("--size is required"));
    if (o.out.isEmpty())
        fail(QStringLiteral("--out is required"));
    if (o.layers.empty())
        fail(QStringLiteral("no layers given"));
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Headless runs have no runtime folder; Qt's note about it would break one-line output.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(QLatin1String("QStandardPaths:")))
                previous(type, context, message);
        });
    QApplication app(argc, argv);
    const Options o = parse(QCoreApplication::arguments());

    MapControl map;
    map.resize(o.size);

    QElapsedTimer loadTimer;
    loadTimer.start();
    for (const LayerArg &arg : o.layers) {
        const bool image = arg.path.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive) ||
                           arg.path.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive);
        LayerPtr layer = image ? LayerPtr(std::make_shared<ImageLayer>()) : LayerPtr(std::make_shared<VectorLayer>());
        if (!layer->setFile(arg.path))
            fail(layer->errorString());
        layer->symbol().color = quint32(arg.color.red()) + 256u * quint32(arg.color.green()) +
                                65536u * quint32(arg.color.blue());
        layer->symbol().size = arg.size;
        layer->setLabelField(arg.labelField);
        layer->setLabelHorzAlignment(3);
        map.layers().add(layer);
    }
    const double loadMs = loadTimer.nsecsElapsed() / 1e6;
    if (o.extent)
        map.setExtent(*o.extent);

    // The same drawing the widget does, at the asked device pixel ratio.
    if (o.repeat > 1)
        map.renderImage(o.size, o.dpr);
    std::vector<double> times;
    QImage image;
    for (int i = 0; i < o.repeat; ++i) {
        QElapsedTimer t;
        t.start();
        image = map.renderImage(o.size, o.dpr);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 ? times[times.size() / 2]
                                           : (times[times.size() / 2 - 1] + times[times.size() / 2]) * 0.5;
    if (!image.save(o.out))
        fail(QStringLiteral("cannot write %1").arg(o.out));
    std::printf("load_ms=%.2f median_ms=%.2f min_ms=%.2f\n", loadMs, median, times.front());
    return 0;
}
