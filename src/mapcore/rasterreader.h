#pragma once

#include "cellcounts.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mapcontrol {

struct RasterSource;

// Reads one raster file from any thread; whether a read waits on the user-interface thread or
// runs beside it is its caller's choice. GDAL's handles serve one thread at a time: the
// user-interface thread reads through the handle the file was opened with, every other thread
// through a handle it has to itself while it reads, opened like the first (a raster of the
// user's own) and kept for the next read. A figure has the one handle only, which the other
// threads then take in turn.
class RasterReader {
public:
    // `mapEpsg`: the map's system of a raster of the user's own; 0 for a figure.
    RasterReader(std::shared_ptr<RasterSource> source, QString path, int mapEpsg);
    RasterReader(const RasterReader &) = delete;
    RasterReader &operator=(const RasterReader &) = delete;

    // The calling thread's handle while the lease lives; null when none could be opened
    // (GDAL's last error says why).
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        explicit operator bool() const { return m_source != nullptr; }
        const RasterSource &operator*() const { return *m_source; }
        const RasterSource *operator->() const { return m_source.get(); }

    private:
        friend class RasterReader;
        const RasterReader *m_reader = nullptr;
        std::shared_ptr<RasterSource> m_source;
        quint64 m_round = 0;
        bool m_own = false;              // a handle of its own, given back at the end
        std::unique_lock<std::mutex> m_hold; // the one handle, while another thread reads
    };
    Lease lease() const;

    // A read over the network failed: the next read on another thread opens the file anew,
    // with what GDAL kept of it forgotten.
    void reopen() const { m_reopen = true; }

    // Band 1's value and those of the cell's bands (up to `maxBands`: a colour picture's red,
    // green and blue) at a map point; empty outside, at nodata or when GDAL fails.
    std::vector<double> cellValues(double x, double y, int maxBands = 3) const;
    std::optional<double> cellValue(double x, double y) const;
    // See cellcounts.h; the whole raster is counted once per file.
    CellCounts countCells(const MapRect &area, double pixelSize = 0.0, qint64 exactCells = kExactCells) const;
    const CellCounts &countAllCells() const;

    const std::shared_ptr<RasterSource> &source() const { return m_source; }

private:
    bool onFirstThread() const;
    void giveBack(std::shared_ptr<RasterSource> handle, quint64 round) const;
    static std::vector<double> cellValuesIn(const RasterSource &s, double x, double y, int maxBands);

    std::shared_ptr<RasterSource> m_source;
    QString m_path;
    int m_mapEpsg = 0;
    mutable std::mutex m_mutex;
    mutable std::mutex m_oneHandle; // a figure's, off the user-interface thread
    mutable std::vector<std::shared_ptr<RasterSource>> m_idle; // the other threads' handles not in use
    mutable quint64 m_round = 0;                                 // bumped when they are opened anew
    mutable std::atomic<bool> m_reopen{false};
    mutable std::mutex m_countMutex;
    mutable std::optional<CellCounts> m_allCells; // set once, then left as it is
};

} // namespace mapcontrol
