#include "extentwriter.h"

#include "datacache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif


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

int lastError()
{
    return errno != 0 ? errno : EIO;
}

// The few file calls that report the operating system's error code, kept in one place.
std::FILE *openFile(const QString &path, const char *mode)
{
#ifdef Q_OS_WIN
    return _wfopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                   QString::fromLatin1(mode).toStdWString().c_str());
#else
    return std::fopen(QFile::encodeName(path).constData(), mode);
#endif
}

void removeFile(const QString &path)
{
    QFile::remove(path);
}

// Replaces target by source in one step; returns 0 or the error code.
int replaceFile(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(source).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return int(GetLastError());
#else
    errno = 0;
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return 0;
    return lastError();
#endif
}

// Reads the first kTemplateBytes of the template; returns 0 or the error code.
int readTemplate(const QString &path, QByteArray *bytes)
{
    errno = 0;
    std::FILE *f = openFile(path, "rb");
    if (!f)
        return lastError();
    bytes->resize(kTemplateBytes);
    errno = 0;
    const size_t n = std::fread(bytes->data(), 1, size_t(kTemplateBytes), f);
    const bool failed = std::ferror(f) != 0;
    const int code = failed ? lastError() : kShortTemplateError;
    std::fclose(f);
    if (n < size_t(kTemplateBytes))
        return code;
    return 0;
}

// Writes bytes to a new file at path; returns 0 or the error code. A failed file is removed.
int writeNewFile(const QString &path, const QByteArray &bytes)
{
    errno = 0;
    std::FILE *f = openFile(path, "wb");
    if (!f)
        return lastError();
    int code = 0;
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) != size_t(bytes.size()))
        code = lastError();
    errno = 0;
    if (std::fflush(f) != 0 && code == 0)
        code = lastError();
    errno = 0;
    if (std::fclose(f) != 0 && code == 0)
        code = lastError();
    if (code != 0)
        removeFile(path);
    return code;
}

} // namespace

QByteArray buildExtentShp(const QByteArray &templateBytes, const mapcontrol::MapRect &ext)
{
    if (templateBytes.size() < kTemplateBytes)
        return {};
    QByteArray out(kFileBytes, '\0');
    char *p = out.data();
    std::memcpy(p, templateBytes.constData(), 108); // main header and record header
    putInt32(p + 108, 3);                                 // record shape type: PolyLine
    std::memcpy(p + 112, templateBytes.constData() + 112, 32); // record bounding box
    putInt32(p + 144, 1); // parts
    putInt32(p + 148, 5); // points
    putInt32(p + 152, 0); // first point of part 0

    const double left = ext.left, top = ext.top, right = ext.left + ext.width, bottom = ext.top - ext.height;
    const double points[10] = {left, top, left, bottom, right, bottom, right, top, left, top};
    for (int i = 0; i < 10; ++i)
        putDouble(p + 156 + 8 * i, points[i]);
    return out;
}

bool writeExtentShapefile(const QString &workDir, const mapcontrol::MapRect &ext, int *errorCode)
{
    auto fail = [errorCode](int code) {
        if (errorCode)
            *errorCode = code;
        return false;
    };
    const QDir dir(workDir);
    QByteArray templ;
    if (const int code = readTemplate(dir.filePath(QStringLiteral("mapextnt.shp")), &templ))
        return fail(code);
    const QByteArray bytes = buildExtentShp(templ, ext);

    const QString target = dir.filePath(QStringLiteral("x.shp"));
    // A name of this process's own, so that a second program run sharing the folder
    // cannot interleave with this write.
    const QString temp = target + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    if (const int code = writeNewFile(temp, bytes))
        return fail(code);
    if (const int code = replaceFile(temp, target)) {
        removeFile(temp);
        return fail(code);
    }
    // Two rewrites within one clock tick have the same size and time stamp.
    mapcontrol::invalidateCachedFile(target);
    if (errorCode)
        *errorCode = 0;
    return true;
}

} // namespace extentwriter
