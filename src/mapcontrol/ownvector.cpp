#include "ownvector.h"
#include "crs.h"
#include "filecache.h"
#include "gdalsupport.h"
#include "linelevels.h"
#include "mapcontrol.h"
#include "vectordata.h"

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
#include <system_error>
#include <thread>

namespace mapcontrol {

namespace {

// Label fields by name, in the order they are preferred; a shapefile cuts names to ten characters.
const char *const kLabelFields[] = {"name", "NAME", "Name", "bezeichnung", "bezeichnun"};

int labelFieldOf(const OGRFeatureDefn *defn)
{
    for (const char *wanted : kLabelFields) {
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef()) == QLatin1String(wanted))
                return i;
        }
    }
    for (const char *wanted : kLabelFields) { // then in any letter case
        for (int i = 0; i < defn->GetFieldCount(); ++i) {
            if (QString::fromUtf8(defn->GetFieldDefn(i)->GetNameRef())
                    .compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return -1;
}

constexpr VectorLayer::Geometry kGeometries[] = {VectorLayer::Geometry::Point, VectorLayer::Geometry::Line,
                                                 VectorLayer::Geometry::Polygon};
const char *const kKinds[] = {"Punkte", "Linien", "Flächen"};

// The one kind (0 points, 1 lines, 2 areas) a layer's declared geometry type allows; -1 where
// it allows several or none that is drawn.
int kindOf(OGRwkbGeometryType type)
{
    switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
        return 0;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        return 1;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
        return 2;
    default:
        return -1;
    }
}

QString changedText()
{
    return QStringLiteral("Die Datei wurde nach dem Öffnen verändert.");
}

GDALDatasetUniquePtr openVectorFile(const QString &path)
{
    return GDALDatasetUniquePtr(GDALDataset::FromHandle(GDALOpenEx(
        QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
}

// Only the label field is read: the others would cost time and memory for nothing drawn.
void ignoreAllBut(OGRLayer *layer, int labelField)
{
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    std::vector<const char *> ignored;
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        if (i != labelField)
            ignored.push_back(defn->GetFieldDefn(i)->GetNameRef());
    }
    ignored.push_back("OGR_STYLE");
    ignored.push_back(nullptr);
    layer->SetIgnoredFields(ignored.data());
}

// From the layer's system into `target`; null (and `failed` false) where it is the same or the
// layer has none.
std::unique_ptr<OGRCoordinateTransformation> transformOf(OGRLayer *layer, const OGRSpatialReference &target,
                                                         bool &failed)
{
    failed = false;
    const OGRSpatialReference *own = layer->GetSpatialRef();
    if (!own || crs::same(*own, target))
        return nullptr;
    OGRSpatialReference from(*own);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &target));
    failed = !t;
    return t;
}

// The other way, for rectangles of the map asked of the file.
std::unique_ptr<OGRCoordinateTransformation> inverseOf(OGRLayer *layer, const OGRSpatialReference &target)
{
    OGRSpatialReference from(*layer->GetSpatialRef());
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return std::unique_ptr<OGRCoordinateTransformation>(OGRCreateCoordinateTransformation(&target, &from));
}

bool transformBounds(OGRCoordinateTransformation *t, double &x0, double &y0, double &x1, double &y1)
{
    if (!t)
        return true;
    double a = 0, b = 0, c = 0, d = 0;
    if (!t->TransformBounds(x0, y0, x1, y1, &a, &b, &c, &d, 21))
        return false;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || a > c || b > d)
        return false;
    x0 = a, y0 = b, x1 = c, y1 = d;
    return true;
}

} // namespace

// Turns OGR geometries into the flat arrays drawing uses: one builder per kind of geometry.
class OwnVectorReader {
public:
    explicit OwnVectorReader(VectorLayer::Geometry kind) : m_data(std::make_shared<VectorData>())
    {
        m_data->geometry = kind;
    }

    VectorData &data() { return *m_data; }
    bool empty() const { return m_data->features.empty(); }
    void reserve(size_t doubles) { m_data->m_xy.reserve(doubles); }

    void beginFeature()
    {
        m_feature = VectorData::Feature();
        m_feature.firstPart = quint32(m_data->partStart.size());
        m_feature.minX = m_feature.minY = std::numeric_limits<double>::infinity();
        m_feature.maxX = m_feature.maxY = -std::numeric_limits<double>::infinity();
    }

    // Room for n more points at the end of the vertices, filled by the caller and handed to
    // keepPart().
    double *extend(int n)
    {
        Coords &xy = m_data->m_xy;
        m_before = xy.size();
        xy.resize(m_before + 2 * size_t(n));
        return xy.data() + m_before;
    }

    // The points written after extend() become a part, transformed into the map's system;
    // points that do not transform (or are not finite) are left out.
    void keepPart(int n, OGRCoordinateTransformation *transform)
    {
        Coords &xy = m_data->m_xy;
        double *v = xy.data() + m_before;
        const int *ok = nullptr;
        if (transform) {
            m_x.resize(size_t(n));
            m_y.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                m_x[size_t(i)] = v[2 * i], m_y[size_t(i)] = v[2 * i + 1];
            m_ok.assign(size_t(n), TRUE);
            // Transform() fails as a whole when any point fails; m_ok says which.
            transform->Transform(n, m_x.data(), m_y.data(), nullptr, m_ok.data());
            for (int i = 0; i < n; ++i)
                v[2 * i] = m_x[size_t(i)], v[2 * i + 1] = m_y[size_t(i)];
            ok = m_ok.data();
        }
        double *out = v;
        double minX = m_feature.minX, maxX = m_feature.maxX, minY = m_feature.minY, maxY = m_feature.maxY;
        for (int i = 0; i < n; ++i) {
            const double x = v[2 * i], y = v[2 * i + 1];
            if ((ok && !ok[i]) || !std::isfinite(x) || !std::isfinite(y))
                continue;
            out[0] = x, out[1] = y;
            out += 2;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        m_feature.minX = minX, m_feature.maxX = maxX, m_feature.minY = minY, m_feature.maxY = maxY;
        xy.resize(size_t(out - xy.data()));
        if (xy.size() > m_before)
            m_data->partStart.push_back(quint32(m_before / 2));
    }

    void endFeature(const QString &label, GIntBig fid)
    {
        m_feature.partCount = quint32(m_data->partStart.size()) - m_feature.firstPart;
        if (m_feature.partCount == 0) {
            // Nothing of it could be placed: it is left out.
            return;
        }
        m_data->features.push_back(m_feature);
        if (m_hasLabel)
            m_data->values.push_back(label);
        m_sorted = m_sorted && (m_fids.empty() || m_fids.back() < fid);
        m_fids.push_back(fid);
    }

    void setLabelField(const QString &name)
    {
        m_hasLabel = !name.isEmpty();
        if (m_hasLabel)
            m_data->fields << name;
    }

    // `tolerancesOf`: the extent whose size sets the tolerances of the coarser copies of lines
    // (that of the whole layer for a view of it, so that both draw alike); by default the data's.
    std::shared_ptr<const VectorData> finish(const MapRect *tolerancesOf = nullptr)
    {
        VectorData &d = *m_data;
        if (!m_sorted)
            sortByFid();
        d.partStart.push_back(quint32(d.m_xy.size() / 2));
        double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
        for (const VectorData::Feature &f : d.features) {
            minX = std::min(minX, f.minX);
            minY = std::min(minY, f.minY);
            maxX = std::max(maxX, f.maxX);
            maxY = std::max(maxY, f.maxY);
        }
        if (minX <= maxX)
            d.extent = MapRect::fromCorners(minX, minY, maxX, maxY);
        // Room reserved ahead and not used is address space only; a copy would touch it all.
        if (d.m_xy.capacity() > 2 * d.m_xy.size() + 4096)
            d.m_xy.shrink_to_fit();
        if (d.geometry == VectorLayer::Geometry::Line) {
            const MapRect own = d.extent;
            if (tolerancesOf && tolerancesOf->isValid())
                d.extent = *tolerancesOf;
            finishLines(d, d.m_xy);
            d.extent = own;
        }
        return m_data;
    }

private:
    // Features in the order of the file, as a whole read gives them (a spatial index gives
    // them in its own): that order decides which is drawn over which and which label wins.
    void sortByFid()
    {
        VectorData &d = *m_data;
        std::vector<quint32> order(d.features.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](quint32 a, quint32 b) { return m_fids[a] < m_fids[b]; });
        Coords xy;
        xy.reserve(d.m_xy.size());
        std::vector<quint32> partStart;
        partStart.reserve(d.partStart.size());
        std::vector<VectorData::Feature> features;
        features.reserve(d.features.size());
        std::vector<QString> values;
        values.reserve(d.values.size());
        const auto partEnd = [&](quint32 p) {
            return p + 1 < d.partStart.size() ? d.partStart[p + 1] : quint32(d.m_xy.size() / 2);
        };
        for (const quint32 i : order) {
            VectorData::Feature f = d.features[i];
            const quint32 first = f.firstPart;
            f.firstPart = quint32(partStart.size());
            for (quint32 p = first; p < first + f.partCount; ++p) {
                partStart.push_back(quint32(xy.size() / 2));
                xy.insert(xy.end(), d.m_xy.begin() + 2 * std::ptrdiff_t(d.partStart[p]),
                          d.m_xy.begin() + 2 * std::ptrdiff_t(partEnd(p)));
            }
            features.push_back(f);
            if (m_hasLabel)
                values.push_back(std::move(d.values[i]));
        }
        d.m_xy = std::move(xy);
        d.partStart = std::move(partStart);
        d.features = std::move(features);
        d.values = std::move(values);
        m_sorted = true;
    }

    std::shared_ptr<VectorData> m_data;
    std::vector<GIntBig> m_fids;
    bool m_sorted = true;
    VectorData::Feature m_feature;
    bool m_hasLabel = false;
    size_t m_before = 0;
    std::vector<double> m_x, m_y;
    std::vector<int> m_ok;
};

namespace {

using Readers = std::array<std::unique_ptr<OwnVectorReader>, 3>; // points, lines, areas

void addCurve(OwnVectorReader &r, const OGRSimpleCurve &line, OGRCoordinateTransformation *t)
{
    const int n = line.getNumPoints();
    if (n <= 0 || n > (1 << 28))
        return;
    // x and y interleaved, as the vertices are kept.
    line.getPoints(reinterpret_cast<OGRRawPoint *>(r.extend(n)), nullptr);
    r.keepPart(n, t);
}

// Adds the parts of `g` to the reader of its kind; curves are made linear first.
void addGeometry(Readers &readers, const OGRGeometry *g, OGRCoordinateTransformation *t,
                 std::array<bool, 3> &touched)
{
    if (!g || g->IsEmpty())
        return;
    const OGRwkbGeometryType type = wkbFlatten(g->getGeometryType());
    const auto reader = [&](int kind) -> OwnVectorReader & {
        if (!touched[size_t(kind)]) {
            touched[size_t(kind)] = true;
            readers[size_t(kind)]->beginFeature();
        }
        return *readers[size_t(kind)];
    };
    switch (type) {
    case wkbPoint: {
        const auto *p = g->toPoint();
        OwnVectorReader &r = reader(0);
        double *v = r.extend(1);
        v[0] = p->getX(), v[1] = p->getY();
        r.keepPart(1, t);
        return;
    }
    case wkbLineString:
        addCurve(reader(1), *g->toLineString(), t);
        return;
    case wkbPolygon:
        for (const OGRLinearRing *ring : *g->toPolygon())
            addCurve(reader(2), *ring, t);
        return;
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (const OGRGeometry *member : *g->toGeometryCollection())
            addGeometry(readers, member, t, touched);
        return;
    default:
        if (g->hasCurveGeometry()) {
            std::unique_ptr<OGRGeometry> linear(g->getLinearGeometry());
            if (linear && !linear->hasCurveGeometry())
                addGeometry(readers, linear.get(), t, touched);
        }
        return; // surfaces of triangles and the like are not drawn
    }
}

Readers readersFor(const QString &labelName)
{
    Readers readers;
    for (int k = 0; k < 3; ++k) {
        readers[size_t(k)] = std::make_unique<OwnVectorReader>(kGeometries[k]);
        readers[size_t(k)]->setLabelField(labelName);
    }
    return readers;
}

// Reads the features the layer gives (after its filter) into `readers`. False when `stop`
// turned true on the way.
bool readFeatures(OGRLayer *layer, int labelField, OGRCoordinateTransformation *transform, Readers &readers,
                  const std::atomic<bool> *stop)
{
    layer->ResetReading();
    quint32 n = 0;
    for (const OGRFeatureUniquePtr &feature : *layer) {
        if (stop && (++n & 255) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        std::array<bool, 3> touched{};
        addGeometry(readers, feature->GetGeometryRef(), transform, touched);
        if (!touched[0] && !touched[1] && !touched[2])
            continue;
        const QString label = labelField >= 0 && feature->IsFieldSetAndNotNull(labelField)
                                  ? QString::fromUtf8(feature->GetFieldAsString(labelField))
                                  : QString();
        for (int k = 0; k < 3; ++k) {
            if (touched[size_t(k)])
                readers[size_t(k)]->endFeature(label, feature->GetFID());
        }
    }
    return true;
}

// The whole file. `strict`: a read that fails part-way fails as a whole (a file read later,
// which may have changed meanwhile); `stop` ends it early, without a result.
OwnVectorLoad readAll(const QString &path, int mapEpsg, bool strict, const std::atomic<bool> *stop)
{
    ensureAllDrivers();
    GdalErrorTrap trap;
    OwnVectorLoad result;
    const auto withText = [&](const QString &why) {
        return trap.message().isEmpty() ? why
                                        : why + QStringLiteral(" (") + trap.message() + QLatin1Char(')');
    };
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    if (!remote && !QFileInfo::exists(path)) {
        result.error = QStringLiteral("Die Datei ist nicht vorhanden.");
        return result;
    }
    GDALDatasetUniquePtr ds = openVectorFile(path);
    if (!ds) {
        result.error = withText(QStringLiteral("Das Format ist unbekannt oder die Datei ist beschädigt."));
        return result;
    }
    OGRSpatialReference target;
    if (!crs::fromEpsg(target, mapEpsg)) {
        result.error = QStringLiteral("Das Koordinatensystem EPSG:%1 der Karte ist unbekannt.").arg(mapEpsg);
        return result;
    }
    // Vertices are kept as they come; room for as many as the file could hold saves copies as
    // they grow (address space only until written).
    const qint64 fileSize = remote ? 0 : QFileInfo(path).size();
    auto set = std::make_shared<OwnVectorSet>();
    const int layerCount = ds->GetLayerCount();
    for (int li = 0; li < layerCount; ++li) {
        OGRLayer *layer = ds->GetLayer(li);
        if (!layer)
            continue;
        bool failed = false;
        const std::unique_ptr<OGRCoordinateTransformation> transform = transformOf(layer, target, failed);
        if (failed) {
            result.error = withText(
                QStringLiteral("Die Daten lassen sich nicht in das Koordinatensystem der Karte umrechnen."));
            return result;
        }
        const OGRFeatureDefn *defn = layer->GetLayerDefn();
        const int labelField = labelFieldOf(defn);
        const QString labelName =
            labelField >= 0 ? QString::fromUtf8(defn->GetFieldDefn(labelField)->GetNameRef()) : QString();
        ignoreAllBut(layer, labelField);
        Readers readers = readersFor(labelName);
        const int kind = kindOf(layer->GetGeomType());
        if (kind >= 0 && layerCount == 1 && fileSize > 0)
            readers[size_t(kind)]->reserve(size_t(std::min<qint64>(fileSize / 8, qint64(1) << 27)));
        if (!readFeatures(layer, labelField, transform.get(), readers, stop))
            return {};
        if (strict && !trap.message().isEmpty()) {
            result.error = QStringLiteral("Die Datei lässt sich nicht mehr lesen (%1).").arg(trap.message());
            return result;
        }
        int kinds = 0;
        for (const auto &r : readers)
            kinds += r->empty() ? 0 : 1;
        for (int k = 0; k < 3; ++k) {
            if (readers[size_t(k)]->empty())
                continue;
            OwnVectorSet::Part part;
            part.title = QString::fromUtf8(layer->GetName());
            if (kinds > 1)
                part.title += QStringLiteral(" (%1)").arg(QString::fromUtf8(kKinds[k]));
            part.labelField = labelName;
            part.layer = li;
            part.data = readers[size_t(k)]->finish();
            set->parts.push_back(std::move(part));
        }
    }
    if (set->parts.empty()) {
        result.error =
            withText(QStringLiteral("Die Datei enthält keine Geometrien, die sich zeigen ließen."));
        return result;
    }
    result.set = std::move(set);
    return result;
}

std::atomic<bool> g_readInBackground{true};

} // namespace

OwnVectorLoad loadOwnVectors(const QString &path, int mapEpsg)
{
    return readAll(path, mapEpsg, false, nullptr);
}

void setOwnVectorsReadInBackground(bool background)
{
    g_readInBackground = background;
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
        bool byView = false; // the driver filters by rectangle quickly (a spatial index)
    };
    struct View {
        std::shared_ptr<const VectorData> data;
        QString error;
    };

    OwnVectorSource(const QString &path, int mapEpsg) : m_path(path), m_epsg(mapEpsg) {}
    ~OwnVectorSource()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::shared_ptr<const OwnVectorSet> eager; // read whole when it opened
    std::vector<Part> parts;                   // otherwise

    // Learns what the window needs without reading features; false where the file is to be
    // read whole now (small, of several kinds in a layer, or a driver that would read it all
    // for its extents anyway).
    bool open(GDALDataset &ds, const OGRSpatialReference &target);

    // Without a thread the first draw that needs the whole file reads it.
    void startReading()
    {
        try {
            m_thread = std::thread([this] { readWholeOnce(); });
        } catch (const std::system_error &) {
        }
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

    void readWholeOnce()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state != State::Idle)
                return;
            m_state = State::Reading;
        }
        readWhole();
    }

    void readWhole()
    {
        OwnVectorLoad load;
        try {
            if (changed())
                load.error = changedText();
            else
                load = readAll(m_path, m_epsg, true, &m_stop);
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
    filecache::FileStamp m_stamp;

    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Idle;
    std::shared_ptr<const OwnVectorSet> m_whole;
    QString m_error;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    std::mutex m_poolMutex;
    std::vector<GDALDatasetUniquePtr> m_idle; // datasets for reads by view, one per thread at a time
};

bool OwnVectorSource::open(GDALDataset &ds, const OGRSpatialReference &target)
{
    m_stamp = filecache::stampOf(m_path);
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
        const std::unique_ptr<OGRCoordinateTransformation> t = transformOf(layer, target, failed);
        double x0 = e.MinX, y0 = e.MinY, x1 = e.MaxX, y1 = e.MaxY;
        if (failed || !transformBounds(t.get(), x0, y0, x1, y1))
            return false;
        Part part;
        part.title = QString::fromUtf8(layer->GetName());
        const OGRFeatureDefn *defn = layer->GetLayerDefn();
        const int labelField = labelFieldOf(defn);
        if (labelField >= 0)
            part.labelField = QString::fromUtf8(defn->GetFieldDefn(labelField)->GetNameRef());
        part.layer = li;
        part.kind = kind;
        part.extent = MapRect::fromCorners(x0, y0, x1, y1);
        part.count = count;
        part.byView = layer->TestCapability(OLCFastSpatialFilter);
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
    const std::unique_ptr<OGRCoordinateTransformation> transform = transformOf(layer, target, failed);
    double x0 = rect.left, y0 = rect.bottom(), x1 = rect.right(), y1 = rect.top;
    if (transform) {
        const std::unique_ptr<OGRCoordinateTransformation> back = inverseOf(layer, target);
        if (!back || !transformBounds(back.get(), x0, y0, x1, y1))
            return view; // the whole file instead
    }
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    const int labelField = labelFieldOf(defn);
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
        double dx = (std::max(1, symbol().size) + 4.0) / ctx.scale, dy = dx;
        if (!labelField().isEmpty())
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
                                                               QString &error)
{
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    const QString key = QStringLiteral("ov%1:").arg(mapEpsg) + (remote ? path : filecache::keyPath(path));
    std::shared_ptr<OwnVectorSource> source = filecache::load<OwnVectorSource>(
        key, {remote ? QString() : path}, [&]() -> std::shared_ptr<OwnVectorSource> {
            auto source = std::make_shared<OwnVectorSource>(path, mapEpsg);
            {
                ensureAllDrivers();
                GdalErrorTrap trap;
                OGRSpatialReference target;
                GDALDatasetUniquePtr ds = remote || !QFileInfo::exists(path) ? nullptr : openVectorFile(path);
                if (ds && crs::fromEpsg(target, mapEpsg) && source->open(*ds, target)) {
                    if (g_readInBackground)
                        source->startReading();
                    return source;
                }
            }
            source->parts.clear();
            OwnVectorLoad load;
            try {
                load = loadOwnVectors(path, mapEpsg);
            } catch (const std::bad_alloc &) {
                load.error = QStringLiteral("Zu wenig Speicher, um die Datei zu lesen.");
            }
            error = load.error;
            if (!load.set)
                return nullptr;
            source->eager = std::move(load.set);
            return source;
        });
    std::vector<std::shared_ptr<VectorLayer>> layers;
    if (!source)
        return layers;
    if (!source->eager) {
        for (size_t i = 0; i < source->parts.size(); ++i) {
            auto layer = std::make_shared<OwnVectorLayer>(source, i, path);
            layer->setFindable(false);
            layer->setLabelField(source->parts[i].labelField);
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
        layer->setFindable(false);
        layer->setLabelField(part.labelField);
        layer->setLoaded(path, true, QString());
        layers.push_back(std::move(layer));
    }
    return layers;
}

} // namespace mapcontrol
