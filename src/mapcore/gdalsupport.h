#pragma once

#include <QString>
#include <QStringList>

namespace mapcontrol {

// The most GDAL keeps of raster blocks read (unless GDAL_CACHEMAX says otherwise).
inline constexpr long long kGdalCacheBytes = 256ll << 20;

// Registers GDAL's drivers once and bounds GDAL's block cache.
void ensureGdal();
// Registers every driver GDAL has, for files of any format (a user's own maps); once.
void ensureAllDrivers();

// Name filters of a file dialog for the files GDAL reads: "Alle Geodaten (*.tif *.gpkg …)"
// first, one for each driver that names its extensions, "Alle Dateien (*)" last.
QStringList gdalFileFilters();

// While alive, GDAL messages of this thread go nowhere but here: a bad file must not
// write to stderr. Keeps the first failure text for errorString().
class GdalErrorTrap {
public:
    GdalErrorTrap();
    ~GdalErrorTrap();
    GdalErrorTrap(const GdalErrorTrap &) = delete;
    GdalErrorTrap &operator=(const GdalErrorTrap &) = delete;

    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace mapcontrol
