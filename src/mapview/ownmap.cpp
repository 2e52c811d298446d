/*
 * Opens the user's own raster and vector files (local paths, file URLs, http(s) URLs and service
 * descriptions) as OwnMap values placed in the map windows' coordinate system, and shows each one
 * in a new map window. The work is split in two. openFile does the waiting (probing the file,
 * opening a raster, reading a feature service) and touches no shared state, so it may run on a
 * worker thread. finishLoad then styles the vector layers, computes the combined extent and
 * rejects files that lie far from the study region. load runs both in turn; loadInBackground runs
 * openFile on a waiting-thread pool and queues finishLoad back to the application's thread.
 * openFiles picks between the two for each file by opensSlowly, and acceptDrops routes dropped
 * files into openFiles.
 */
#include "ownmap.h"

#include "services.h"

#include "datafiles.h"
#include "imagelayer.h"
#include "logging.h"
#include "mapcontrol.h"
#include "messages.h"
#include "ownraster.h"
#include "ownvector.h"
#include "pictview.h"
#include "recentfiles.h"
#include "remote.h"
#include "services.h"
#include "rasterinfo.h"
#include "vectorlayer.h"
#include "wendmark.h"
#include "workers.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace ownmap {

namespace {

// Used both for a file whose kind is Unreadable and for a vector file whose layers fail to open in
// finishLoad.
QString cannotOpen(const QString &label, const QString &why)
{
    return QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden: %2").arg(label, why);
}

// Near the map: within the study region widened by its own size on every side.
bool nearRegion(const mapcontrol::MapRect &data, const mapcontrol::MapRect &region)
{
    // An invalid region counts every file as near, so no file is refused when the study region's
    // extent cannot be read.
    if (!region.isValid())
        return true;
    // Example: a region with left 100 and width 50 has right() 150, so x0 is 50 and x1 is 200.
    // Data needs only to overlap this widened box on both axes, not lie inside it.
    const double x0 = region.left - region.width, x1 = region.right() + region.width;
    const double y0 = region.bottom() - region.height, y1 = region.top + region.height;
    return data.right() >= x0 && data.left <= x1 && data.top >= y0 && data.bottom() <= y1;
}

} // namespace

QString cellSizeText(const mapcontrol::RasterInfo &info)
{
    // A non-positive width means the raster gave no usable cell size.
    if (info.cellWidth <= 0)
        return QStringLiteral("unbekannt");
    const QString unit = info.geographic ? QStringLiteral("°") : QStringLiteral(" m");
    // The tolerance is relative to the width. Cells of 50 and 50 give "50 m", and cells of 10 and
    // 20 give "10 × 20 m", with ° in place of m for geographic rasters.
    if (std::abs(info.cellWidth - info.cellHeight) <= 1e-9 * info.cellWidth)
        return mapcontrol::formatNumber(info.cellWidth) + unit;
    return mapcontrol::formatNumber(info.cellWidth) + QStringLiteral(" × ") +
           mapcontrol::formatNumber(info.cellHeight) + unit;
}

QString gdalPath(const QString &pathOrUrl)
{
    // The order of the checks matters. URLs are tested before the /vsi prefix, and anything left
    // over is treated as a path relative to the current directory.
    const QString s = pathOrUrl.trimmed();
    // An http(s) URL is passed to GDAL through its curl virtual file system by putting /vsicurl/
    // in front of the whole URL.
    if (s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QStringLiteral("/vsicurl/") + s;
    if (s.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(s).toLocalFile();
    // Paths that are already GDAL virtual paths are kept as they are.
    if (s.startsWith(QLatin1String("/vsi")))
        return s;
    return QFileInfo(s).absoluteFilePath();
}

QString labelOf(const QString &path)
{
    QString p = path;
    // 9 is the length of "/vsicurl/". Taking the URL's path drops the host and the query, so the
    // label is the file name on the server.
    if (p.startsWith(QLatin1String("/vsicurl/")))
        p = QUrl(p.mid(9)).path();
    // Trailing slashes are removed so that the last section is a name and not empty.
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    QString name = p.section(QLatin1Char('/'), -1);
    // A map service's layer is named by its title and server.
    if (mapcontrol::services::isDescription(name))
        name.chop(int(qstrlen(mapcontrol::services::kSuffix)));
    // Falls back to the full path when nothing is left to use as a name.
    return name.isEmpty() ? path : name;
}

bool isServiceLayer(const mapcontrol::Layer &layer)
{
    return mapcontrol::services::isDescription(layer.file());
}

mapcontrol::ImageLayer *mainImage(const mapcontrol::Layers &layers)
{
    // The first image that is not a service layer wins. Failing that, the first service image is
    // returned, and null when the list holds no image.
    mapcontrol::ImageLayer *service = nullptr;
    for (int i = 0; i < layers.count(); ++i) {
        auto *image = dynamic_cast<mapcontrol::ImageLayer *>(layers.at(i));
        if (image && !isServiceLayer(*image))
            return image;
        if (image && !service)
            service = image;
    }
    return service;
}

mapcontrol::MapRect studyRegion()
{
    mapcontrol::VectorLayer gre; // from the shared cache: the map windows hold it already
    // If this file cannot be read and its extent is invalid, nearRegion lets every file through.
    gre.setFile(datafiles::path(QStringLiteral("data/shapes/gre")));
    return gre.extent();
}

namespace {

// What a load waits for: which kind of file it is and, for a raster, the layer opened. Safe
// on any thread (a new layer no other thread knows yet).
struct Opened {
    QString path, label;
    mapcontrol::FileKind kind = mapcontrol::FileKind::Unreadable;
    // The reason a file cannot be shown, or the raster's own error when opening it failed.
    QString why;
    std::shared_ptr<mapcontrol::ImageLayer> raster;
    std::vector<std::shared_ptr<mapcontrol::VectorLayer>> vectors; // read here when they wait for the network
};

// Any /vsi path counts as remote, not only /vsicurl/. This decides both opensSlowly and whether a
// raster always draws in the background.
bool isRemote(const QString &gdalPath)
{
    return gdalPath.startsWith(QLatin1String("/vsi")) || mapcontrol::services::isDescription(gdalPath);
}

Opened openFile(const QString &given)
{
    Opened o;
    o.path = gdalPath(given);
    o.label = labelOf(o.path);
    // Sets either o.raster or o.why, never both.
    const auto openRaster = [&] {
        auto raster = std::make_shared<mapcontrol::ImageLayer>();
        if (raster->setOwnFile(o.path, kMapEpsg))
            o.raster = std::move(raster);
        else
            o.why = raster->errorString();
    };
    if (mapcontrol::services::isVectorDescription(o.path)) {
        // A feature service's layer: its features are read here, page by page, off the
        // user-interface thread.
        o.vectors = mapcontrol::VectorLayer::openOwn(o.path, kMapEpsg, o.why);
        if (!o.vectors.empty()) {
            o.kind = mapcontrol::FileKind::Vector;
            return o;
        }
        // The network's reason, when there is one, takes the place of the reader's reason.
        if (const QString failure = mapcontrol::remote::failure(o.path); !failure.isEmpty())
            o.why = failure;
        o.kind = mapcontrol::FileKind::Unreadable;
        return o;
    }
    if (isRemote(o.path)) {
        // Remote files are mostly rasters: opened as one straight away, each open costs requests.
        openRaster();
        if (o.raster) {
            o.kind = mapcontrol::FileKind::Raster;
            return o;
        }
        // A server that does not answer, or no file there, is named as such, not as a bad file.
        if (const QString failure = mapcontrol::remote::failure(o.path); !failure.isEmpty()) {
            o.kind = mapcontrol::FileKind::Unreadable;
            o.why = failure;
            return o;
        }
        // probeOwnFile writes o.why, so the raster's reason is saved first and put back when the
        // probe also says Raster.
        const QString why = o.why;
        o.kind = mapcontrol::probeOwnFile(o.path, o.why);
        if (o.kind == mapcontrol::FileKind::Raster) { // a raster that cannot be shown: its reason
            o.kind = mapcontrol::FileKind::Unreadable;
            o.why = why;
        }
        return o;
    }
    // A local file is probed first, and only a raster is opened here. A local vector file is
    // opened later, in finishLoad.
    o.kind = mapcontrol::probeOwnFile(o.path, o.why);
    if (o.kind == mapcontrol::FileKind::Raster) {
        openRaster();
        if (!o.raster)
            o.kind = mapcontrol::FileKind::Unreadable;
    }
    return o;
}

// Declared here because load and loadInBackground use it before its definition further down.
std::unique_ptr<OwnMap> finishLoad(Opened &&opened, const mapcontrol::MapRect &region, QString &error);


} // namespace

bool opensSlowly(const QString &path, const OpenOptions &options)
{
    const QString gdal = gdalPath(path);
    // Remote files always count as slow, whatever their size.
    if (isRemote(gdal))
        return true;
    // Below the threshold the file is not probed at all. A missing file has size 0, so it takes
    // the synchronous path and fails there with its message. Example: with the default 64 MiB, a
    // 100 MiB vector file is probed, is not a Raster, and opens synchronously.
    if (QFileInfo(gdal).size() < options.slowOpenBytes)
        return false;
    QString why;
    return mapcontrol::probeOwnFile(gdal, why) == mapcontrol::FileKind::Raster;
}

std::unique_ptr<OwnMap> load(const QString &given, const mapcontrol::MapRect &region, QString &error)
{
    return finishLoad(openFile(given), region, error);
}

void loadInBackground(const QString &path, const mapcontrol::MapRect &region, QObject *context, Loaded done)
{
    // The QPointer is only read on the user-interface thread, where context can be deleted while
    // the open runs.
    QPointer<QObject> guard(context);
    mapcontrol::workers::waitingThreads().start([path, region, guard, done = std::move(done)] {
        // The result is held by a shared_ptr so the queued functor carries a pointer and not the
        // layers, and finishLoad can move out of it.
        auto opened = std::make_shared<Opened>(openFile(path));
        // Back on the user-interface thread (the application lives as long as it does).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [opened, region, guard, done] {
                // When the window has gone, done never runs and the opened layers are released
                // with `opened`.
                if (!guard)
                    return;
                QString error;
                std::unique_ptr<OwnMap> own = finishLoad(std::move(*opened), region, error);
                done(std::move(own), error);
            },
            Qt::QueuedConnection);
    });
}

namespace {

std::unique_ptr<OwnMap> finishLoad(Opened &&opened, const mapcontrol::MapRect &region, QString &error)
{
    const QString &path = opened.path;
    auto own = std::make_unique<OwnMap>();
    own->path = path;
    own->label = opened.label;
    // Copied because opening the vectors again below may overwrite it.
    QString why = opened.why;
    switch (opened.kind) {
    case mapcontrol::FileKind::Unreadable:
        error = cannotOpen(own->label, why);
        return nullptr;
    case mapcontrol::FileKind::Raster: {
        std::shared_ptr<mapcontrol::ImageLayer> raster = std::move(opened.raster);
        own->extent = raster->extent();
        // A remote file waits for the network: always drawn off the user-interface thread.
        raster->setDrawing(isRemote(path)
                               ? mapcontrol::Layer::Drawing::Background
                               : mapcontrol::Layer::Drawing::BackgroundWhenSlow);
        own->raster = std::move(raster);
        break;
    }
    case mapcontrol::FileKind::Vector: {
        // Layers already read for a feature service are reused. A local vector file is opened
        // here, on the calling thread.
        own->vectors = !opened.vectors.empty() ? std::move(opened.vectors)
                                               : mapcontrol::VectorLayer::openOwn(path, kMapEpsg, why);
        if (own->vectors.empty()) {
            error = cannotOpen(own->label, why);
            return nullptr;
        }
        // The first layer sets the corners, so no sentinel values are needed. Example: layers
        // spanning x 0..10 and 5..20 give 0..20.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (size_t i = 0; i < own->vectors.size(); ++i) {
            mapcontrol::VectorLayer &layer = *own->vectors[i];
            // The layer's index picks its colour, so the layers of one file differ as far as the
            // palette allows.
            styleVectorLayer(layer, int(i));
            // A large file's layers draw off the user-interface thread always.
            if (layer.drawing() == mapcontrol::Layer::Drawing::InPlace)
                layer.setDrawing(mapcontrol::Layer::Drawing::BackgroundWhenSlow);
            own->vectorTitles << layer.title();
            const mapcontrol::MapRect e = layer.extent();
            if (!any)
                x0 = e.left, y0 = e.bottom(), x1 = e.right(), y1 = e.top;
            x0 = std::min(x0, e.left), y0 = std::min(y0, e.bottom());
            x1 = std::max(x1, e.right()), y1 = std::max(y1, e.top);
            any = true;
        }
        own->extent = mapcontrol::MapRect::fromCorners(x0, y0, x1, y1);
        break;
    }
    }
    // This check is made only for a raster.
    if (own->raster && !own->extent.isValid()) {
        error = QStringLiteral("Die Datei „%1“ enthält nichts, was sich auf der Karte zeigen ließe.")
                    .arg(own->label);
        return nullptr;
    }
    // A vector file far from the region gets a message naming its coordinate system's source. With
    // no .prj file and nothing guessed or assigned, it lists the systems that were tried;
    // otherwise it names the assumed system and how it was chosen. A file with its own system, and
    // any raster, falls through to the general message below.
    if (!nearRegion(own->extent, region) && !own->raster) {
        const mapcontrol::OwnVectorCrs crs = mapcontrol::ownVectorCrs(path);
        if (crs.missing && !crs.guessed && !crs.assigned) {
            error = QStringLiteral("Die Datei „%1“ sagt nicht, in welchem Koordinatensystem ihre Koordinaten liegen "
                                   "(keine .prj-Datei), und an ihnen ist keines der hier üblichen zu erkennen "
                                   "(Gauß-Krüger Zone 3, UTM Zone 32, geographische Länge und Breite). Als "
                                   "Gauß-Krüger Zone 3 gelesen, lägen sie nicht in der Nähe des Kartengebiets.")
                        .arg(own->label);
            return nullptr;
        }
        if (crs.missing) {
            error = QStringLiteral("Die Datei „%1“ sagt nicht, in welchem Koordinatensystem ihre Koordinaten liegen "
                                   "(keine .prj-Datei). In %2 angenommen (%3), liegt sie nicht in der Nähe des "
                                   "Kartengebiets.")
                        .arg(own->label, crs.name, crs.how);
            return nullptr;
        }
    }
    if (!nearRegion(own->extent, region)) {
        error = QStringLiteral(
                    "Die Datei „%1“ liegt nicht in der Nähe des Kartengebiets: Ihre Daten liegen außerhalb "
                    "der Wendmark und ihrer Umgebung.")
                    .arg(own->label);
        return nullptr;
    }
    return own;
}

} // namespace

QString vectorCrsText(const QString &path)
{
    const mapcontrol::OwnVectorCrs crs = mapcontrol::ownVectorCrs(path);
    // The file has its own system; an empty name is reported as unknown.
    if (!crs.missing)
        return crs.name.isEmpty() ? QStringLiteral("unbekannt") : crs.name;
    const QString none = QStringLiteral("keine Angabe in der Datei (keine .prj-Datei)");
    // An assigned system is checked before a guessed one, and the Gauss-Krüger default is the last
    // case.
    if (crs.assigned)
        return none + QStringLiteral("; zugewiesen: ") + crs.name;
    if (crs.guessed)
        return none + QStringLiteral("; an den Koordinaten erkannt: %1 (%2)").arg(crs.name, crs.how);
    return none + QStringLiteral("; Gauß-Krüger Zone 3 angenommen");
}

void styleVectorLayer(mapcontrol::VectorLayer &layer, int index, const QList<QColor> &avoid)
{
    // Colours that none of the orientation layers uses, strong enough over any figure.
    static const QColor kColors[] = {{214, 39, 40}, {148, 0, 211}, {255, 127, 14}, {0, 170, 190},
                                     {227, 0, 140}, {0, 0, 0},     {31, 90, 255},  {120, 60, 0}};
    // Colours are compared by Euclidean RGB distance, which must be at least 90. Example: avoiding
    // black drops {0,0,0} at distance 0 but keeps {120,60,0} at about 134.
    const auto apart = [&](const QColor &c) {
        for (const QColor &a : avoid) {
            const int dr = c.red() - a.red(), dg = c.green() - a.green(), db = c.blue() - a.blue();
            if (dr * dr + dg * dg + db * db < 90 * 90)
                return false;
        }
        return true;
    };
    std::vector<QColor> usable;
    for (const QColor &c : kColors) {
        if (apart(c))
            usable.push_back(c);
    }
    // When every colour is too close to some colour in `avoid`, the whole palette is used again
    // rather than none.
    if (usable.empty())
        usable.assign(std::begin(kColors), std::end(kColors));
    // The index wraps around. With 7 usable colours, index 7 gets the first again.
    const QColor c = usable[size_t(index) % usable.size()];
    mapcontrol::Symbol symbol = layer.symbol();
    symbol.color = c;
    switch (layer.geometry()) {
    case mapcontrol::VectorLayer::Geometry::Point:
        symbol.size = 7;
        symbol.marker = mapcontrol::MarkerStyle::Circle;
        break;
    case mapcontrol::VectorLayer::Geometry::Line:
        symbol.size = 2;
        symbol.line = mapcontrol::LineStyle::Solid;
        break;
    case mapcontrol::VectorLayer::Geometry::Polygon:
        // Outlines: a filled area would hide the figure beneath it.
        symbol.size = 2;
        symbol.fill = mapcontrol::FillStyle::Outline;
        break;
    case mapcontrol::VectorLayer::Geometry::None:
        break;
    }
    layer.setSymbol(symbol);
    // Set for every geometry, points included.
    layer.setLabelAlignment(mapcontrol::LabelAlignment::Right);
}

QList<TPictView *> openFiles(TWendmark *frame, const QStringList &paths, const OpenOptions &options)
{
    QList<TPictView *> opened;
    const mapcontrol::MapRect region = studyRegion();
    // Files that fail at once are told in one box, not one box each.
    QStringList errors;
    // Runs on every return. It gathers only the failures of synchronous loads; background failures
    // come later, each in its own box.
    const auto sayErrors = qScopeGuard([&errors] {
        if (!errors.isEmpty())
            messages::error(errors.join(QStringLiteral("\n\n")));
    });
    for (const QString &path : paths) {
        // The window is created and returned at once. It is also the load's context, so closing it
        // before the load ends means the callback never runs.
        if (opensSlowly(path, options)) {
            auto *view = new TPictView(frame, frame);
            view->showOwnMapLoading(gdalPath(path));
            loadInBackground(path, region, view, [view, path](std::unique_ptr<OwnMap> own, const QString &error) {
                if (!own) { // as if it had never opened
                    qCWarning(lcData).noquote() << "cannot open" << path.left(300) << ":" << error;
                    view->closeForm();
                    messages::error(error);
                    return;
                }
                // A file is added to the recent list only when it opened.
                recentfiles::add(path);
                view->ShowOwnMap(*own);
            });
            opened << view;
            continue;
        }
        QString error;
        // A fast file opens on this thread, and it gets a window only when it succeeds.
        std::unique_ptr<OwnMap> own = load(path, region, error);
        if (!own) {
            qCWarning(lcData).noquote() << "cannot open" << path.left(300) << ":" << error;
            errors << error;
            continue;
        }
        recentfiles::add(path);
        auto *view = new TPictView(frame, frame);
        view->ShowOwnMap(*own);
        opened << view;
    }
    return opened;
}

QStringList droppedPaths(const QMimeData *mime)
{
    QStringList paths;
    // A null mime or one without URLs gives an empty list.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        // URL schemes other than file and http(s) are ignored.
        if (url.isLocalFile())
            paths << url.toLocalFile();
        else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            paths << url.toString();
    }
    return paths;
}

namespace {

// Files dropped on the frame's empty area open in map windows of their own.
class FrameDrops : public QObject {
public:
    explicit FrameDrops(TWendmark *frame) : QObject(frame), m_frame(frame) {}

protected:
    // Returning false leaves events it does not take to the watched widget's own handling.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so the cast holds for both event types.
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (droppedPaths(e->mimeData()).isEmpty())
                return false;
            // A drag is accepted only when it carries at least one path that openFiles can take.
            e->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *e = static_cast<QDropEvent *>(event);
            const QStringList paths = droppedPaths(e->mimeData());
            if (paths.isEmpty())
                return false;
            e->acceptProposedAction();
            // After the drop has ended: a message box must not run inside the drag's own loop.
            QMetaObject::invokeMethod(
                m_frame, [frame = m_frame, paths] { openFiles(frame, paths); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TWendmark *m_frame;
};

} // namespace

void acceptDrops(TWendmark *frame)
{
    // The MDI area's viewport is the empty area behind the map windows, so drops on the windows
    // themselves are not seen here.
    QWidget *viewport = frame->mdiArea()->viewport();
    viewport->setAcceptDrops(true);
    // The filter's parent is the frame, so it lives exactly as long as the frame.
    viewport->installEventFilter(new FrameDrops(frame));
}

} // namespace ownmap
