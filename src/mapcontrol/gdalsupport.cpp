#include "gdalsupport.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace mapcontrol {

void ensureGdal()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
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
