/*
 * Turns each layer argument of the command line into a map layer, in the order given, and ends the
 * program through fail whenever one cannot be opened. With --own, vector paths go through
 * VectorLayer::openOwn, which can yield several layers for one path, while GeoTIFFs go through
 * setOwnFile. Otherwise layerFile first checks the path on disk, so the message can say what is
 * wrong before the layer reads the file. Each opened layer then takes the argument's colour, size
 * and label field and the shared label style.
 */
#include "openlayers.h"

#include "imagelayer.h"
#include "output.h"
#include "vectorlayer.h"

#include <QFile>
#include <QFileInfo>

using namespace mapcontrol;

namespace render {

namespace {

// The file a layer argument names, or a message that says why there is none.
QString layerFile(const QString &path, bool image)
{
    // A path that is neither .shp nor GeoTIFF is refused when it names an existing file; when it
    // does not, it is tried as a base name, so "roads" becomes "roads.shp", or "roads.SHP" when
    // only that one exists.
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
    // Opening the file once for reading lets a permission problem be reported with the system's
    // own reason before the layer tries the file.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: cannot be opened: %2").arg(file, f.errorString()));
    return file;
}

} // namespace

void openLayers(MapRenderer &map, const Options &o)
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
        // Layers from openOwn take only colour, size, label field and label style; alignment,
        // priority field and --hide are set only on the layers opened further down.
        if (o.ownEpsg && !image) {
            QString error;
            const auto own = VectorLayer::openOwn(arg.path, o.ownEpsg, error);
            if (own.empty())
                ownFailed();
            for (const auto &layer : own) {
                Symbol symbol = layer->symbol();
                symbol.color = arg.color;
                symbol.size = arg.size;
                layer->setSymbol(symbol);
                layer->setLabelField(arg.labelField);
                layer->setLabelStyle(o.labels);
                map.layers().add(layer);
            }
            continue;
        }
        LayerPtr layer =
            image ? LayerPtr(std::make_shared<ImageLayer>()) : LayerPtr(std::make_shared<VectorLayer>());
        if (o.ownEpsg) {
            // Only an image layer reaches this cast, because vector paths with --own leave the
            // loop above.
            if (!static_cast<ImageLayer &>(*layer).setOwnFile(arg.path, o.ownEpsg))
                ownFailed();
        } else {
            const QString file = layerFile(arg.path, image);
            // The layer's own reason is written for the map viewer's users, in German.
            if (!layer->setFile(arg.path))
                fail(QStringLiteral("%1: not a readable %2 (damaged, cut short or of another format)")
                         .arg(file, image ? QStringLiteral("GeoTIFF") : QStringLiteral("shapefile")));
        }
        Symbol symbol = layer->symbol();
        symbol.color = arg.color;
        symbol.size = arg.size;
        layer->setSymbol(symbol);
        layer->setLabelField(arg.labelField);
        layer->setLabelAlignment(LabelAlignment::Right);
        layer->setLabelStyle(o.labels);
        layer->setLabelPriorityField(o.labelPriority);
        // --hide compares against the layer's name, ignoring case.
        layer->setVisible(!o.hidden.contains(layer->name(), Qt::CaseInsensitive));
        map.layers().add(layer);
    }
}

} // namespace render
