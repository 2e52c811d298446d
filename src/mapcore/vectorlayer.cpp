/*
 * Loads a vector layer's shapefile through a shared file cache keyed by its .shp path, together
 * with the .shx, .dbf and .cpg files beside it, and answers questions about its extent, geometry,
 * fields and features. Each of those queries returns an empty value while no data is loaded.
 * setFile swaps in the data and drops the label cache under the drawing lock, then logs or reports
 * the outcome. reloadIfChanged drops the cached file and calls setFile again.
 */
#include "vectorlayer.h"
#include "datacache.h"
#include "filecache.h"
#include "logging.h"
#include "problems.h"
#include "vectordata.h"
#include "vectorlabels.h"

#include <QFileInfo>

namespace mapcontrol {

VectorLayer::VectorLayer() : Layer(Type::Vector) {}
VectorLayer::~VectorLayer() = default;

namespace {

// A path already ending in .shp, in any case, is used as is. Otherwise ".shp" is tried, then
// ".SHP", and if neither exists the lower-case path is returned so the load reports it missing.
// Example: "roads" gives "roads.SHP" only when that exists and "roads.shp" does not.
QString shpPathFor(const QString &path)
{
    if (path.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive))
        return path;
    const QString lower = path + QStringLiteral(".shp");
    if (QFileInfo::exists(lower))
        return lower;
    const QString upper = path + QStringLiteral(".SHP");
    return QFileInfo::exists(upper) ? upper : lower;
}

} // namespace

bool VectorLayer::setFile(const QString &pathWithoutExtension)
{
    const QString shp = shpPathFor(pathWithoutExtension);
    // Strips the four characters of the extension, so the companion files share the base name.
    const QString base = shp.left(shp.size() - 4);
    QString error;
    bool damaged = false;
    std::shared_ptr<const VectorData> data;
    try {
        data =
            filecache::load<const VectorData>(QStringLiteral("v:") + filecache::keyPath(shp),
                                              {shp, base + QStringLiteral(".shx"),
                                               base + QStringLiteral(".dbf"), base + QStringLiteral(".cpg")},
                                              [&] {
                                                  VectorLoad load = loadShapefile(shp);
                                                  // error and damaged are set only when this loader
                                                  // runs.
                                                  error = load.error;
                                                  damaged = load.damaged;
                                                  return load.data;
                                              });
    } catch (const std::bad_alloc &) {
        // Running out of memory counts as damage, so it is reported as a problem; data stays null.
        error = QStringLiteral("Zu wenig Speicher für %1").arg(shp);
        damaged = true;
    }
    {
        // Not while a map draws the layer off its thread.
        const std::lock_guard<std::mutex> lock(m_drawing);
        m_data = std::move(data);
        // The label cache points at the old data, so it must go with it.
        m_labels.reset();
    }
    setLoaded(pathWithoutExtension, m_data != nullptr, m_data ? m_data->warning : error);
    if (!m_data && damaged)
        reportProblem(shp, error); // a missing file is no fault; one that is there but unusable is
    else if (!m_data)
        qCInfo(lcMapControl, "%s: %s", qPrintable(shp), qPrintable(error));
    else if (!m_data->warning.isEmpty())
        qCInfo(lcMapControl, "%s", qPrintable(m_data->warning));
    return m_data != nullptr;
}

bool VectorLayer::reloadIfChanged()
{
    if (!m_data || !m_data->fileChanged())
        return false;
    qCInfo(lcMapControl, "%s changed on disk: loaded again", qPrintable(file()));
    // Drops the cached entry first, so setFile reads the file again.
    invalidateCachedFile(shpPathFor(file()));
    setFile(file());
    return true;
}

quint64 VectorLayer::dataRevision() const
{
    // On the thread that sets the data: no lock, which a draw off the thread may hold long.
    return m_data && m_data->readyLevels(false) ? 1 : 0;
}

MapRect VectorLayer::extent() const
{
    return m_data ? m_data->extent : MapRect{};
}

VectorLayer::Geometry VectorLayer::geometry() const
{
    return m_data ? m_data->geometry : Geometry::None;
}

int VectorLayer::featureCount() const
{
    return m_data ? int(m_data->features.size()) : 0;
}

QStringList VectorLayer::fieldNames() const
{
    return m_data ? m_data->fields : QStringList();
}

bool VectorLayer::hasField(const QString &field) const
{
    return m_data && m_data->fieldIndex(field) >= 0;
}

QString VectorLayer::attribute(int feature, const QString &field) const
{
    // featureCount is 0 without data, so this check also covers an unloaded layer.
    if (!m_data || feature < 0 || feature >= featureCount())
        return {};
    const int index = m_data->fieldIndex(field);
    return index < 0 ? QString() : m_data->value(feature, index);
}

MapRect VectorLayer::featureExtent(int feature) const
{
    if (!m_data || feature < 0 || feature >= featureCount())
        return {};
    const VectorData::Feature &f = m_data->features[size_t(feature)];
    if (f.partCount == 0)
        return {};
    return MapRect::fromCorners(f.minX, f.minY, f.maxX, f.maxY);
}

} // namespace mapcontrol
