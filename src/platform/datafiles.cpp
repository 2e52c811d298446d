#include "datafiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace datafiles {
namespace {

QString &overrideDir()
{
    static QString dir;
    return dir;
}

// Finds one component in folder, exactly or else case-insensitively.
QString matchComponent(const QString &folder, const QString &name)
{
    const QString exact = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists())
        return exact;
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
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramDir(const QString &dir)
{
    overrideDir() = dir;
}

QString resolve(const QString &rawPath)
{
    QString p = QDir::fromNativeSeparators(rawPath);
    if (QFileInfo::exists(p))
        return p;
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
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

QString shapeBase(const QString &relativeBase)
{
    const QString shp = path(relativeBase + QStringLiteral(".shp"));
    return shp.left(shp.size() - 4);
}

} // namespace datafiles
