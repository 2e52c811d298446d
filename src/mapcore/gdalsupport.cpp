#include "gdalsupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>
#include <ogrsf_frmts.h>

#include <QSet>

#include <algorithm>
#include <mutex>

namespace mapcontrol {

void ensureGdal()
{
    static std::once_flag once;
    // Only the two formats the map reads: registering all of GDAL's drivers takes a few
    // milliseconds of every start.
    std::call_once(once, [] {
        // GDAL's block cache would otherwise grow to 5 % of the machine's memory and keep it
        // after a large raster's window has closed; a viewer needs the blocks of a few screens.
        // GDAL_CACHEMAX set by the user still wins.
        if (!CPLGetConfigOption("GDAL_CACHEMAX", nullptr))
            GDALSetCacheMax64(kGdalCacheBytes);
        GDALRegister_GTiff();
        RegisterOGRShape();
    });
}

void ensureAllDrivers()
{
    ensureGdal();
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        if (!CPLGetConfigOption("GDAL_HTTP_TIMEOUT", nullptr))
            CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "20");
    });
}

QStringList gdalFileFilters()
{
    ensureAllDrivers();
    QStringList drivers;
    QStringList all;
    QSet<QString> seen;
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
        GDALDriverH driver = GDALGetDriver(i);
        const char *exts = GDALGetMetadataItem(driver, GDAL_DMD_EXTENSIONS, nullptr);
        if (!exts || !*exts)
            continue;
        const bool raster = GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) != nullptr;
        const bool vector = GDALGetMetadataItem(driver, GDAL_DCAP_VECTOR, nullptr) != nullptr;
        if (!raster && !vector)
            continue;
        QStringList patterns;
        for (const QString &ext : QString::fromUtf8(exts).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            patterns << QStringLiteral("*.") + ext.toLower();
            if (!seen.contains(ext.toLower())) {
                seen.insert(ext.toLower());
                all << QStringLiteral("*.") + ext.toLower();
            }
        }
        const QString name = QString::fromUtf8(GDALGetMetadataItem(driver, GDAL_DMD_LONGNAME, nullptr))
                                 .remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        drivers << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    std::sort(drivers.begin(), drivers.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return QStringList{QStringLiteral("Alle Geodaten (%1)").arg(all.join(QLatin1Char(' ')))} + drivers +
           QStringList{QStringLiteral("Alle Dateien (*)")};
}

GdalErrorTrap::GdalErrorTrap()
{
    CPLPushErrorHandlerEx(
        [](CPLErr level, CPLErrorNum, const char *text) {
            auto *self = static_cast<GdalErrorTrap *>(CPLGetErrorHandlerUserData());
            if (self && level >= CE_Failure && self->m_message.isEmpty())
                self->m_message = QString::fromUtf8(text).trimmed();
        },
        this);
}

GdalErrorTrap::~GdalErrorTrap()
{
    CPLPopErrorHandler();
}

} // namespace mapcontrol
