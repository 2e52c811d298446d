#include "ownvector.h"
#include "crs.h"
#include "filecache.h"
#include "gdalsupport.h"
#include "linelevels.h"
#include "rendercontext.h"
#include "ownvectorread.h"
#include "vectordata.h"
#include "workers.h"

#include <QFile>
#include <QFileInfo>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace mapcontrol {

using namespace ownread;

OwnVectorLoad loadOwnVectors(const QString &path, int mapEpsg, const QString &labelField)
{
    return readAll(path, mapEpsg, false, nullptr, labelField);
}

// A vector file of the user's own as the map windows share it: read whole when it opened, or
// (a large file) known by its layers' definitions, extents and counts, its features read by
// view and whole later.
class OwnVectorSource {
public:
    struct Part {
        QString title, labelField;
        int layer = 0;
        int kind = 0;
        MapRect extent; // in the map's system
        qint64 count = 0;
        bool byView = false; // a view of a small part reads just that part
    };
    struct View {
        std::shared_ptr<const VectorData> data;
        QString error;
    };

    OwnVectorSource(const QString &path, int mapEpsg, const QString &labelField)
        : m_path(path), m_epsg(mapEpsg), m_labelField(labelField)
    {
    }
    ~OwnVectorSource()
    {
        m_stop = true;
        if (m_reading)
            m_reading->cancel();
    }

    std::shared_ptr<const OwnVectorSet> eager; // read whole when it opened
    std::vector<Part> parts;                   // otherwise

    // Learns what the window needs without reading features; false where the file is to be
    // read whole now (small, of several kinds in a layer, or a driver that would read it all
    // for its extents anyway).
    bool open(GDALDataset &ds, const OGRSpatialReference &target);

    // A task of the waiting threads, called off when the source goes or the program ends;
    // without a thread the first draw that needs the whole file reads it.
    void startReading()
    {
        workers::Threads &threads = workers::Threads::current();
        m_reading = threads.start([this](const std::atomic<bool> &cancel) { readWholeOnce(cancel); },
                                  threads.waiting());
    }

    std::shared_ptr<const OwnVectorSet> wholeIfRead() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_whole;
    }

    // The whole file: read here where nobody reads it yet, else waited for; null with `error`
    // empty when `cancel` turned true first.
    std::shared_ptr<const OwnVectorSet> whole(const std::atomic<bool> *cancel, QString &error)
    {
        bool mine = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state == State::Idle) {
                m_state = State::Reading;
                mine = true;
            }
        }
        if (mine)
            readWhole();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_state != State::Done) {
            if (cancel && cancel->load())
                return nullptr;
            m_done.wait_for(lock, std::chrono::milliseconds(40));
        }
        error = m_error;
        return m_whole;
    }

    // The features of part `index` whose boxes reach into `rect` (map units), read with the
    // file's spatial index; no data and no error when that cannot be done or `cancel` turned.
    View readView(size_t index, const MapRect &rect, const std::atomic<bool> *cancel);

private:
    enum class State { Idle, Reading, Done };

    bool changed() const
    {
        return !m_path.startsWith(QLatin1String("/vsi")) && filecache::stampOf(m_path) != m_stamp;
    }

    void readWholeOnce(const std::atomic<bool> &cancel)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state != State::Idle)
                return;
            m_state = State::Reading;
        }
        readWhole(&cancel);
    }

    void readWhole(const std::atomic<bool> *cancel = nullptr)
    {
        OwnVectorLoad load;
        try {
            if (changed())
                load.error = changedText();
            else
                load = readAll(m_path, m_epsg, true, cancel ? cancel : &m_stop, m_labelField);
        } catch (const std::bad_alloc &) {
            load = OwnVectorLoad();
            load.error = QStringLiteral("Zu wenig Speicher, um die Datei ganz zu lesen.");
        } catch (const std::exception &e) {
            load = OwnVectorLoad();
            load.error = QString::fromLocal8Bit(e.what());
        }
        if (!load.set && load.error.isEmpty())
            load.error = QStringLiteral("Die Datei lässt sich nicht mehr lesen.");
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_whole = std::move(load.set);
        m_error = load.error;
        m_state = State::Done;
        m_done.notify_all();
    }

    GDALDatasetUniquePtr takeDataset()
    {
        {
            const std::lock_guard<std::mutex> lock(m_poolMutex);
            if (!m_idle.empty()) {
                GDALDatasetUniquePtr ds = std::move(m_idle.back());
                m_idle.pop_back();
                return ds;
            }
        }
        return openVectorFile(m_path);
    }

    void giveBack(GDALDatasetUniquePtr ds)
    {
        const std::lock_guard<std::mutex> lock(m_poolMutex);
        if (m_idle.size() < 2)
            m_idle.push_back(std::move(ds));
    }

    QString m_path;
    int m_epsg = 0;
    QString m_labelField; // wanted for labels where a layer has it
    filecache::FileStamp m_stamp;

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Idle;
    std::shared_ptr<const OwnVectorSet> m_whole;
    QString m_error;
    std::atomic<bool> m_stop{false};
    std::shared_ptr<workers::Job> m_reading;

    std::mutex m_poolMutex;
    std::vector<GDALDatasetUniquePtr> m_idle; // datasets for reads by view, one per thread at a time
};

bool OwnVectorSource::open(GDALDataset &ds, const OGRSpatialReference &target)
{
    m_stamp = filecache::stampOf(m_path);
    const bool shapefile = ds.GetDriver() && EQUAL(ds.GetDriver()->GetDescription(), "ESRI Shapefile");
    qint64 total = 0;
    for (int li = 0; li < ds.GetLayerCount(); ++li) {
        OGRLayer *layer = ds.GetLayer(li);
        if (!layer)
            continue;
        if (wkbFlatten(layer->GetGeomType()) == wkbNone && layer->GetLayerDefn()->GetGeomFieldCount() == 0)
            continue; // a table without geometry
        const int kind = kindOf(layer->GetGeomType());
        if (kind < 0 || !layer->TestCapability(OLCFastFeatureCount) ||
            !layer->TestCapability(OLCFastGetExtent))
            return false;
        const qint64 count = layer->GetFeatureCount(TRUE);
        if (count < 0)
            return false;
        if (count == 0)
            continue;
        OGREnvelope e;
        if (layer->GetExtent(&e, TRUE) != OGRERR_NONE)
            return false;
        bool failed = false;
        const std::unique_ptr<OGRCoordinateTransformation> t = transformOf(layer, target, failed, m_path);
        double x0 = e.MinX, y0 = e.MinY, x1 = e.MaxX, y1 = e.MaxY;
        if (failed || !transformBounds(t.get(), x0, y0, x1, y1))
            return false;
        Part part;
        part.title = QString::fromUtf8(layer->GetName());
        const OGRFeatureDefn *defn = layer->GetLayerDefn();
        const int labelField = labelFieldOf(defn, m_labelField);
        if (labelField >= 0)
            part.labelField = QString::fromUtf8(defn->GetFieldDefn(labelField)->GetNameRef());
        part.layer = li;
        part.kind = kind;
        part.extent = MapRect::fromCorners(x0, y0, x1, y1);
        part.count = count;
        // A shapefile without its index is read by view too: the driver then checks each
        // record's box as it reads it, a fraction of the time of reading the file whole.
        part.byView = layer->TestCapability(OLCFastSpatialFilter) || shapefile;
        parts.push_back(part);
        total += count;
    }
    return !parts.empty() && total >= kReadLaterFrom;
}

OwnVectorSource::View OwnVectorSource::readView(size_t index, const MapRect &rect,
                                                const std::atomic<bool> *cancel)
{
    View view;
    if (changed()) {
        view.error = changedText();
        return view;
    }
    const Part &part = parts[index];
    GdalErrorTrap trap;
    GDALDatasetUniquePtr ds = takeDataset();
    OGRLayer *layer = ds ? ds->GetLayer(part.layer) : nullptr;
    OGRSpatialReference target;
    if (!layer || !crs::fromEpsg(target, m_epsg)) {
        view.error = trap.message().isEmpty() ? QStringLiteral("Die Datei lässt sich nicht mehr lesen.")
                                              : trap.message();
        return view;
    }
    bool failed = false;
    const std::unique_ptr<OGRCoordinateTransformation> transform = transformOf(layer, target, failed, m_path);
    double x0 = rect.left, y0 = rect.bottom(), x1 = rect.right(), y1 = rect.top;
    if (transform) {
        const std::unique_ptr<OGRCoordinateTransformation> back = inverseOf(layer, target, m_path);
        if (!back || !transformBounds(back.get(), x0, y0, x1, y1))
            return view; // the whole file instead
    }
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    const int labelField = labelFieldOf(defn, m_labelField);
    ignoreAllBut(layer, labelField);
    layer->SetSpatialFilterRect(x0, y0, x1, y1);
    Readers readers = readersFor(part.labelField);
    const bool read = readFeatures(layer, labelField, transform.get(), readers, cancel);
    layer->SetSpatialFilter(nullptr);
    if (!trap.message().isEmpty()) {
        view.error = QStringLiteral("Die Datei lässt sich nicht mehr lesen (%1).").arg(trap.message());
        return view; // the dataset is not kept: it may be in any state
    }
    giveBack(std::move(ds));
    if (!read)
        return view;
    auto data = std::const_pointer_cast<VectorData>(readers[size_t(part.kind)]->finish(&part.extent));
    data->partOfLarger = true;
    view.data = std::move(data);
    return view;
}

namespace {

// A layer of a large file of the user's own: drawn from the whole file once read, before
// that from the features of the view (where the file has a spatial index) or after waiting
// for the whole file.
class OwnVectorLayer final : public VectorLayer {
public:
    OwnVectorLayer(std::shared_ptr<OwnVectorSource> source, size_t part, const QString &path)
        : m_source(std::move(source)), m_part(part)
    {
        setOwnFile(path, m_source->parts[part].title);
    }

    MapRect extent() const override { return m_source->parts[m_part].extent; }
    Geometry geometry() const override { return kGeometries[m_source->parts[m_part].kind]; }
    int featureCount() const override { return int(m_source->parts[m_part].count); }
    bool reloadIfChanged() override { return false; }

    void draw(QPainter &painter, const RenderContext &ctx) const override { drawOwn(painter, ctx, nullptr); }
    void drawOffThread(QPainter &painter, const RenderContext &ctx,
                       const std::atomic<bool> &cancel) const override
    {
        drawOwn(painter, ctx, &cancel);
    }

    bool readWhole() const { return m_source->wholeIfRead() != nullptr; }

private:
    // The part's data in the whole file; null where it came out empty.
    std::shared_ptr<const VectorData> partOf(const std::shared_ptr<const OwnVectorSet> &set) const
    {
        const OwnVectorSource::Part &p = m_source->parts[m_part];
        for (const OwnVectorSet::Part &part : set->parts) {
            if (part.layer == p.layer && part.data->geometry == kGeometries[p.kind])
                return std::shared_ptr<const VectorData>(set, part.data.get());
        }
        return nullptr;
    }

    // The rectangle whose features make the view: the view with room for the symbols, and for
    // labels as far as a large layer's labels are placed from (a view's size around it).
    MapRect wanted(const RenderContext &ctx) const
    {
        const MapRect &e = ctx.extent;
        const LayerStyle &style = styleFor(ctx);
        double dx = (std::max(1, style.symbol.size) + 4.0) / ctx.scale, dy = dx;
        if (!style.labelField.isEmpty())
            dx += e.width, dy += e.height;
        return MapRect::fromCorners(e.left - dx, e.bottom() - dy, e.right() + dx, e.top + dy);
    }

    void drawOwn(QPainter &painter, const RenderContext &ctx, const std::atomic<bool> *cancel) const
    {
        if (!ctx.extent.isValid() || !(ctx.scale > 0) || !std::isfinite(ctx.scale))
            return;
        const OwnVectorSource::Part &p = m_source->parts[m_part];
        std::shared_ptr<const VectorData> data;
        std::shared_ptr<const OwnVectorSet> set = m_source->wholeIfRead();
        if (!set && p.byView) {
            // A view of a small share of the layer reads just that share.
            const MapRect w = wanted(ctx), &e = p.extent;
            const double ix = std::min(w.right(), e.right()) - std::max(w.left, e.left);
            const double iy = std::min(w.top, e.top) - std::max(w.bottom(), e.bottom());
            const bool small = ix <= 0 || iy <= 0 || ix * iy <= 0.25 * e.width * e.height;
            if (small) {
                OwnVectorSource::View view = m_source->readView(m_part, w, cancel);
                if (!view.error.isEmpty()) {
                    reportDrawError(view.error);
                    return;
                }
                if (cancel && cancel->load())
                    return;
                data = std::move(view.data);
                set = m_source->wholeIfRead(); // may have come meanwhile
                if (set)
                    data.reset();
            }
        }
        if (!data) {
            QString error;
            if (!set)
                set = m_source->whole(cancel, error);
            if (!set) {
                if (!error.isEmpty())
                    reportDrawError(error);
                return;
            }
            data = partOf(set);
            if (!data)
                return;
        }
        const std::lock_guard<std::mutex> lock(drawingMutex());
        drawData(painter, ctx, *data);
        // Kept while the label cache refers to it: no later data can take its address.
        m_shown = std::move(data);
    }

    std::shared_ptr<OwnVectorSource> m_source;
    size_t m_part = 0;
    mutable std::shared_ptr<const VectorData> m_shown;
};

} // namespace

bool ownVectorsReadLater(const VectorLayer &layer)
{
    return dynamic_cast<const OwnVectorLayer *>(&layer) != nullptr;
}

bool ownVectorsReadWhole(const VectorLayer &layer)
{
    const auto *own = dynamic_cast<const OwnVectorLayer *>(&layer);
    return !own || own->readWhole();
}

std::vector<std::shared_ptr<VectorLayer>> VectorLayer::openOwn(const QString &path, int mapEpsg,
                                                               QString &error, const QString &labelField,
                                                               OwnVectorOptions options)
{
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    // A file read in another encoding, coordinate system or label field is other data.
    const QString chosen = ownVectorEncodingChosen(path) ? ownVectorEncoding(path) : QString();
    const QString key = QStringLiteral("ov%1:%2:%3:%4:")
                            .arg(mapEpsg)
                            .arg(chosen)
                            .arg(ownVectorAssignedCrs(path))
                            .arg(labelField) +
                        (remote ? path : filecache::keyPath(path));
    std::shared_ptr<OwnVectorSource> source = filecache::load<OwnVectorSource>(
        key, {remote ? QString() : path}, [&]() -> std::shared_ptr<OwnVectorSource> {
            auto opened = std::make_shared<OwnVectorSource>(path, mapEpsg, labelField);
            {
                ensureAllDrivers();
                GdalErrorTrap trap;
                OGRSpatialReference target;
                GDALDatasetUniquePtr ds = remote || !QFileInfo::exists(path) ? nullptr : openVectorFile(path);
                if (ds && crs::fromEpsg(target, mapEpsg) && opened->open(*ds, target)) {
                    if (options.wholeInBackground)
                        opened->startReading();
                    return opened;
                }
            }
            opened->parts.clear();
            OwnVectorLoad load;
            try {
                load = loadOwnVectors(path, mapEpsg, labelField);
            } catch (const std::bad_alloc &) {
                load.error = QStringLiteral("Zu wenig Speicher, um die Datei zu lesen.");
            }
            error = load.error;
            if (!load.set)
                return nullptr;
            opened->eager = std::move(load.set);
            return opened;
        });
    std::vector<std::shared_ptr<VectorLayer>> layers;
    if (!source)
        return layers;
    if (!source->eager) {
        for (size_t i = 0; i < source->parts.size(); ++i) {
            auto layer = std::make_shared<OwnVectorLayer>(source, i, path);
            layer->setFindable(false);
            layer->setLabelField(source->parts[i].labelField);
            layer->m_fileLayer = source->parts[i].layer;
            // Its first draw may wait for the file: never on the user-interface thread.
            layer->setDrawing(Drawing::Background);
            layers.push_back(std::move(layer));
        }
        return layers;
    }
    const std::shared_ptr<const OwnVectorSet> &set = source->eager;
    for (const OwnVectorSet::Part &part : set->parts) {
        auto layer = std::make_shared<VectorLayer>();
        // Holds the whole source, so that the cache keeps it while any of its layers lives.
        layer->m_data = std::shared_ptr<const VectorData>(source, part.data.get());
        layer->m_title = part.title;
        layer->m_fileLayer = part.layer;
        layer->setFindable(false);
        layer->setLabelField(part.labelField);
        layer->setLoaded(path, true, QString());
        layers.push_back(std::move(layer));
    }
    return layers;
}

} // namespace mapcontrol
