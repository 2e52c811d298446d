#include "gdalsupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_frmts.h>
#include <ogrsf_frmts.h>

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
