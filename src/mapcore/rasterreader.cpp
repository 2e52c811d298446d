#include "rasterreader.h"
#include "gdalsupport.h"
#include "rastersource.h"
#include "rasterwarp.h"
#include "remote.h"

#include <QCoreApplication>
#include <QThread>

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>

#include <algorithm>
#include <cmath>

namespace mapcontrol {

RasterReader::RasterReader(std::shared_ptr<RasterSource> source, QString path, int mapEpsg)
    : m_source(std::move(source)), m_path(std::move(path)), m_mapEpsg(mapEpsg)
{
}

RasterReader::Lease::Lease(Lease &&other) noexcept
    : m_reader(std::exchange(other.m_reader, nullptr)), m_source(std::move(other.m_source)),
      m_round(other.m_round), m_own(std::exchange(other.m_own, false)), m_hold(std::move(other.m_hold))
{
}

RasterReader::Lease::~Lease()
{
    if (m_own && m_reader && m_source)
        m_reader->giveBack(std::move(m_source), m_round);
}

bool RasterReader::onFirstThread() const
{
    // Without an application (a tool drawing on its one thread) every read is the first's.
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

RasterReader::Lease RasterReader::lease() const
{
    Lease lease;
    lease.m_reader = this;
    if (!m_source)
        return lease;
    if (onFirstThread() || !m_mapEpsg) {
        if (!onFirstThread())
            lease.m_hold = std::unique_lock(m_oneHandle);
        lease.m_source = m_source;
        return lease;
    }
    lease.m_own = true;
    {
        const std::lock_guard lock(m_mutex);
        if (m_reopen.exchange(false)) {
            m_idle.clear();
            ++m_round;
            remote::forget(m_path);
        }
        lease.m_round = m_round;
        if (!m_idle.empty()) {
            lease.m_source = std::move(m_idle.back());
            m_idle.pop_back();
            return lease;
        }
    }
    lease.m_source = reopenRaster(*m_source, m_path, m_mapEpsg);
    return lease;
}

void RasterReader::giveBack(std::shared_ptr<RasterSource> handle, quint64 round) const
{
    const std::lock_guard lock(m_mutex);
    // A handle from before a failed read is not used again; a few are kept for the next reads.
    if (round == m_round && m_idle.size() < 2)
        m_idle.push_back(std::move(handle));
}

std::vector<double> RasterReader::cellValues(double x, double y, int maxBands) const
{
    const Lease s = lease();
    return s ? cellValuesIn(*s, x, y, maxBands) : std::vector<double>();
}

std::optional<double> RasterReader::cellValue(double x, double y) const
{
    const std::vector<double> values = cellValues(x, y, 1);
    return values.empty() ? std::nullopt : std::optional<double>(values.front());
}

CellCounts RasterReader::countCells(const MapRect &area, double pixelSize, qint64 exactCells) const
{
    const Lease s = lease();
    return s ? mapcontrol::countCells(*s, area, pixelSize, exactCells) : CellCounts{};
}

const CellCounts &RasterReader::countAllCells() const
{
    {
        const std::lock_guard lock(m_countMutex);
        if (m_allCells)
            return *m_allCells;
    }
    // Counted without the lock: a slow file's count does not hold up a thread that asks at once.
    CellCounts counted;
    if (const Lease s = lease())
        counted = mapcontrol::countAllCells(*s);
    const std::lock_guard lock(m_countMutex);
    if (!m_allCells)
        m_allCells = std::move(counted);
    return *m_allCells;
}

std::vector<double> RasterReader::cellValuesIn(const RasterSource &s, double x, double y, int maxBands)
{
    // The dataset and cell the point falls on.
    GDALDatasetH ds = s.dataset;
    int alphaBand = s.alphaBand;
    double col = 0, row = 0;
    if (s.warp && s.warp->file && s.warp->transform) {
        // A warped view: the file's own cell under the point, as the drawing takes it (the
        // view's cells are a resampling, which near a cell's edge picks its neighbour).
        RasterWarp &w = *s.warp;
        double fx = x, fy = y, fz = 0;
        int ok = FALSE;
        {
            const std::lock_guard<std::mutex> lock(w.mutex);
            GDALReprojectionTransform(w.transform, FALSE, 1, &fx, &fy, &fz, &ok);
        }
        if (!ok)
            return {};
        const double *m = w.toCell;
        col = std::floor(m[0] + m[1] * fx + m[2] * fy);
        row = std::floor(m[3] + m[4] * fx + m[5] * fy);
        if (!(col >= 0 && row >= 0 && col < w.width && row < w.height))
            return {};
        ds = w.file;
        alphaBand = w.alphaBand;
    } else {
        col = std::floor((x - s.left) / s.cellWidth);
        row = std::floor((s.top - y) / s.cellHeight);
        if (!(col >= 0 && row >= 0 && col < s.width && row < s.height))
            return {};
    }
    GdalErrorTrap trap;
    const auto read = [&](int band, double &v) {
        return GDALRasterIO(GDALGetRasterBand(ds, band), GF_Read, int(col), int(row), 1, 1, &v, 1, 1,
                            GDT_Float64, 0, 0) == CE_None;
    };
    if (alphaBand > 0) { // outside the data of a warped view, or transparent
        double alpha = 0;
        if (!read(alphaBand, alpha) || alpha == 0)
            return {};
    }
    std::vector<double> values;
    const int count = GDALGetRasterCount(ds);
    for (int b = 1; b <= std::min(count, maxBands); ++b) {
        if (b == alphaBand)
            break;
        double v = 0;
        if (!read(b, v))
            return {};
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, b), &hasNoData);
        if (b == 1 && (std::isnan(v) || (hasNoData && v == noData)))
            return {};
        values.push_back(v);
    }
    return values;
}

} // namespace mapcontrol
