#pragma once

#include "linelevels.h"
#include "ownvector.h"
#include "vectordata.h"

#include <QString>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace mapcontrol {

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
    // Room for `n` features of one part each: a million would otherwise be copied as they grow.
    void reserveFeatures(size_t n)
    {
        m_data->features.reserve(n);
        m_data->partStart.reserve(n + 1);
        if (m_hasLabel)
            m_data->values.reserve(n);
        m_fids.reserve(n);
    }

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
            d.m_xy = Coords(); // kept compact now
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

// Reading a vector file of the user's own, whole or what a view shows.
namespace ownread {

using Readers = std::array<std::unique_ptr<OwnVectorReader>, 3>; // points, lines, areas

constexpr VectorLayer::Geometry kGeometries[] = {VectorLayer::Geometry::Point, VectorLayer::Geometry::Line,
                                                 VectorLayer::Geometry::Polygon};

// The field labels are read from: `wanted` where the layer has it (in any letter case), else one
// named like a name; -1 if none.
int labelFieldOf(const OGRFeatureDefn *defn, const QString &wanted = {});

// The one kind (0 points, 1 lines, 2 areas) a layer's declared geometry type allows; -1 where
// it allows several or none that is drawn.
int kindOf(OGRwkbGeometryType type);

QString changedText();

GDALDatasetUniquePtr openVectorFile(const QString &path);

// Only the label field is read: the others would cost time and memory for nothing drawn.
void ignoreAllBut(OGRLayer *layer, int labelField);

// The system of a layer of the file at `path`: its own, the one assigned to the file, or the
// one its coordinates point to (ownVectorCrs() then tells which); false for none.
bool layerCrs(OGRLayer *layer, const QString &path, OGRSpatialReference &out);

// From the layer's system into `target`; null (and `failed` false) where it is the same or the
// layer has none.
std::unique_ptr<OGRCoordinateTransformation> transformOf(OGRLayer *layer, const OGRSpatialReference &target,
                                                         bool &failed, const QString &path);

// The other way, for rectangles of the map asked of the file.
std::unique_ptr<OGRCoordinateTransformation> inverseOf(OGRLayer *layer, const OGRSpatialReference &target,
                                                       const QString &path);

bool transformBounds(OGRCoordinateTransformation *t, double &x0, double &y0, double &x1, double &y1);

Readers readersFor(const QString &labelName);

// Reads the features the layer gives (after its filter) into `readers`. False when `stop`
// turned true on the way.
bool readFeatures(OGRLayer *layer, int labelField, OGRCoordinateTransformation *transform, Readers &readers,
                  const std::atomic<bool> *stop);

// The whole file. `strict`: a read that fails part-way fails as a whole (a file read later,
// which may have changed meanwhile); `stop` ends it early, without a result.
OwnVectorLoad readAll(const QString &path, int mapEpsg, bool strict, const std::atomic<bool> *stop,
                      const QString &labelField = {});

} // namespace ownread

} // namespace mapcontrol
