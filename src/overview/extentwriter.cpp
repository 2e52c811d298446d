/*
 * Builds and writes the extent outline shapefile "x.shp", a single closed PolyLine around a map
 * rectangle. buildExtentShp copies the header bytes from the template, then writes the record's
 * own fields and points in little-endian order. writeExtentShapefile reads the template from a
 * held working folder, hands it to buildExtentShp, and writes the result in place of the old file.
 * It then drops that file from the data cache. A caller with only a folder path uses the second
 * overload, which opens the folder for this one call.
 */
#include "extentwriter.h"

#include "datacache.h"
#include "logging.h"
#include "oslayer.h"

#include <QDir>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace extentwriter {
namespace {

void putInt32(char *at, qint32 value)
{
    qToLittleEndian(value, at);
}

void putDouble(char *at, double value)
{
    qToLittleEndian(value, at);
}

} // namespace

QByteArray buildExtentShp(const QByteArray &templateBytes, const mapcontrol::MapRect &ext)
{
    if (templateBytes.size() < kTemplateBytes)
        return {};
    QByteArray out(kFileBytes, '\0');
    char *p = out.data();
    // 108 bytes are the 100-byte main header plus the 8-byte record header. The template's record
    // number and content length are kept as they are.
    std::memcpy(p, templateBytes.constData(), 108);            // main header and record header
    putInt32(p + 108, 3);                                      // record shape type: PolyLine
    std::memcpy(p + 112, templateBytes.constData() + 112, 32); // record bounding box
    putInt32(p + 144, 1);                                      // parts
    putInt32(p + 148, 5);                                      // points
    putInt32(p + 152, 0);                                      // first point of part 0

    // The top edge lies at the larger y, so bottom is top minus height. For a rectangle with left
    // 1000, top 5000, width 400 and height 300, the corners span x 1000 to 1400 and y 4700 to
    // 5000.
    const double left = ext.left, top = ext.top, right = ext.left + ext.width, bottom = ext.top - ext.height;
    // Five points run counter-clockwise from the top-left corner and back to it, so the line
    // closes. The 10 doubles fill bytes 156 to 235, which is why kFileBytes is 236.
    const double points[10] = {left, top, left, bottom, right, bottom, right, top, left, top};
    for (int i = 0; i < 10; ++i)
        putDouble(p + 156 + 8 * i, points[i]);
    return out;
}

bool writeExtentShapefile(os::HeldFolder &workFolder, const mapcontrol::MapRect &ext, int *errorCode)
{
    // Every failure path goes through this lambda, so *errorCode is set only when the caller
    // passed a pointer.
    auto fail = [errorCode](int code) {
        if (errorCode)
            *errorCode = code;
        return false;
    };
    if (!workFolder.isOpen())
        return fail(ENOENT);
    QByteArray templ;
    if (const int code = workFolder.read(QStringLiteral("mapextnt.shp"), kTemplateBytes, &templ)) {
        qCWarning(lcWork) << "cannot read the extent template in" << workFolder.path() << ":"
                          << qt_error_string(code);
        return fail(code);
    }
    // The read is capped at kTemplateBytes, so fewer bytes means the template file itself is
    // shorter than 144 bytes.
    if (templ.size() < kTemplateBytes) {
        qCWarning(lcWork) << "the extent template in" << workFolder.path() << "is short";
        return fail(kShortTemplateError);
    }
    if (const int code = workFolder.replace(QStringLiteral("x.shp"), buildExtentShp(templ, ext))) {
        qCWarning(lcWork) << "cannot write the extent file in" << workFolder.path() << ":"
                          << qt_error_string(code);
        return fail(code);
    }
    // Two rewrites within one clock tick have the same size and time stamp.
    mapcontrol::invalidateCachedFile(QDir(workFolder.path()).filePath(QStringLiteral("x.shp")));
    // Success sets the code to 0, so a value left over from an earlier failure is not mistaken for
    // one.
    if (errorCode)
        *errorCode = 0;
    return true;
}

bool writeExtentShapefile(const QString &workDir, const mapcontrol::MapRect &ext, int *errorCode)
{
    // The folder object exists only for this call. An open failure returns its code directly, and
    // no write is tried.
    os::HeldFolder folder;
    if (const int code = folder.open(workDir)) {
        if (errorCode)
            *errorCode = code;
        return false;
    }
    return writeExtentShapefile(folder, ext, errorCode);
}

} // namespace extentwriter
