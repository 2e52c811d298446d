/*
 * Finds the program's data folder and resolves paths under it without regard to letter case. It
 * also reads capped prefixes of files and builds the German texts that tell the user a file was
 * cut or damaged. programDir picks the base folder: an override from setProgramDir, else the build
 * tree, else the installed data folder. path() joins a relative name onto that base, and resolve()
 * walks the result one component at a time through matchComponent. shapeBase applies this to a
 * ".shp" file. readFile reports in a FileRead whether the file was opened and whether its data was
 * cut short.
 */
#include "datafiles.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Where the installation puts the data, relative to the executable's folder (set by the build
// from the installation's folders).
#ifndef PELARIX_DATA_FROM_BINDIR
#define PELARIX_DATA_FROM_BINDIR "../share/pelarix"
#endif

namespace datafiles {
namespace {

// An empty string means no override, so programDir falls through to its own search.
QString &overrideDir()
{
    static QString dir;
    return dir;
}

// Finds one component in folder, exactly or else case-insensitively.
QString matchComponent(const QString &folder, const QString &name)
{
    // An empty folder leaves the name relative to the current folder.
    const QString exact = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // When the folder is missing, the exact path is kept, so every later component also ends up
    // with its exact name.
    if (!dir.exists())
        return exact;
    // Hidden and system entries are listed too, so they can match. When several entries differ
    // only in case, the first in this name-sorted list wins.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.isEmpty() ? entry : folder + QLatin1Char('/') + entry;
    }
    return exact;
}

} // namespace

QString programDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    // Without an application object there is no executable folder to ask for, so the current
    // folder is used.
    if (!QCoreApplication::instance())
        return QDir::currentPath();
    const QString bin = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(bin + QStringLiteral("/data"))
        || QFileInfo::exists(bin + QStringLiteral("/pelarix.html")))
        return bin; // the build tree
    // The macro string is joined to "/" at compile time. For example, bin "/opt/p/bin" gives
    // "/opt/p/bin/../share/pelarix", which cleans to "/opt/p/share/pelarix".
    const QString installed = QDir::cleanPath(bin + QStringLiteral("/" PELARIX_DATA_FROM_BINDIR));
    return QFileInfo(installed).isDir() ? installed : bin;
}

void setProgramDir(const QString &dir)
{
    overrideDir() = dir;
}

QString resolve(const QString &rawPath)
{
    QString p = QDir::fromNativeSeparators(rawPath);
    // A path that exists as given is returned with forward slashes and is not matched further.
    if (QFileInfo::exists(p))
        return p;
    const bool absolute = p.startsWith(QLatin1Char('/'));
    // Empty parts are skipped, so "data//shapes" is walked as two components.
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // "." and ".." are appended as they are and never matched against folder entries.
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            current = current.isEmpty() ? part
                                        : (current == QLatin1String("/") ? current + part
                                                                         : current + QLatin1Char('/') + part);
            continue;
        }
        if (current == QLatin1String("/"))
            current = matchComponent(QString(), QLatin1Char('/') + part);
        else
            current = matchComponent(current, part);
    }
    // For example, "data/shapes/gre.shp" on a disk holding "data/shapes/GRE.SHP" is built step by
    // step as "data", "data/shapes" and "data/shapes/GRE.SHP". An empty input gives an empty
    // string.
    return current;
}

QString path(const QString &relative)
{
    return resolve(programDir() + QLatin1Char('/') + QDir::fromNativeSeparators(relative));
}

bool exists(const QString &relative)
{
    return QFileInfo::exists(path(relative));
}

FileRead readFile(const QString &path, qint64 maxBytes)
{
    FileRead r;
    const QFileInfo info(path);
    // A missing file is logged only at debug level, which the category leaves off by default.
    // opened stays false.
    if (!info.exists()) {
        qCDebug(lcData, "%s: no such file", qPrintable(QDir::toNativeSeparators(path)));
        return r;
    }
    QFile file(path);
    // The type is checked before opening, so a FIFO, folder or device is never opened.
    if (!info.isFile()) {
        qCWarning(lcData, "%s: not a regular file", qPrintable(QDir::toNativeSeparators(path)));
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcData, "%s: cannot be read: %s", qPrintable(QDir::toNativeSeparators(path)),
                  qPrintable(file.errorString()));
        return r;
    }
    r.data = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcData, "%s: cannot be read: %s", qPrintable(QDir::toNativeSeparators(path)),
                  qPrintable(file.errorString()));
        // On a read error no partial data is returned, and opened stays false.
        r.data.clear();
        return r;
    }
    r.opened = true;
    // A file of exactly maxBytes is not cut, because the extra read finds nothing. With maxBytes
    // 1048576, a file of 1048577 bytes is cut.
    r.cut = r.data.size() == maxBytes && !file.read(1).isEmpty();
    if (r.cut)
        qCWarning(lcData, "%s: larger than %lld bytes, only its start read",
                  qPrintable(QDir::toNativeSeparators(path)), static_cast<long long>(maxBytes));
    return r;
}

QString cutMessage(const QString &path, qint64 maxBytes)
{
    // Sizes are truncated by shifting: 1048576 gives "1 MB", 1.5 MiB also gives "1 MB", and 524288
    // gives "512 KB".
    const QString size = maxBytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(maxBytes >> 20)
                                                       : QStringLiteral("%1 KB").arg(maxBytes >> 10);
    return QStringLiteral("Die Datei „%1“ ist größer als %2; gezeigt wird nur ihr Anfang.")
        .arg(QFileInfo(path).fileName(), size);
}

QString damagedMessage(const QString &path)
{
    return QStringLiteral("Die Datei „%1“ ist beschädigt; gezeigt wird, was davon lesbar ist.")
        .arg(QFileInfo(path).fileName());
}

QString shapeBase(const QString &relativeBase)
{
    const QString shp = path(relativeBase + QStringLiteral(".shp"));
    // This drops the last four characters, the ".shp" in whatever case was found on disk:
    // ".../GRE.SHP" becomes ".../GRE".
    return shp.left(shp.size() - 4);
}

} // namespace datafiles
