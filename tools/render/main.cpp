// pelarix-render: draws layers with the map renderer into a PNG and times the render.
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
// --first LABEL:WxH:EXTENT renders the first image after opening at that size and extent
// instead (a zoomed first view of a large file of one's own, read by view).
// EXTENT is "full", "part=F" (F times the full extent's width and height about its centre),
// "box=W,H" (W x H map units about the centre) or left,top,width,height. --layer-times adds a
// comment line per case with each layer's median drawing time.
//
// Its parts: options.* reads the command line, openlayers.* opens the layers, renders.* times
// the cases and renders, output.* prints the result lines, writes the images and says what
// failed.

#include "options.h"
#include "renders.h"

#include <QGuiApplication>
#include <QFontDatabase>

using namespace render;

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
    QGuiApplication app(argc, argv);
    // Part of the application's start, as in the map viewer (and QGIS's initQgis): the font
    // database, which the first label would otherwise load in the middle of a render.
    (void)QFontDatabase::families();
    const Options o = parse(QCoreApplication::arguments());
    if (!o.cases.empty())
        return runCases(o);
    return runSingle(o);
}
