/*
 * Keeps the list of recently opened files and URLs in the user's INI settings: list reads it
 * without empty entries and at most kKept long, add normalises an entry and puts it first.
 */
#include "recentfiles.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace recentfiles {

namespace {

std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pelarix"),
                                       QStringLiteral("Pelarix"));
}

const QString kKey = QStringLiteral("zuletztGeoeffnet");

bool isUrl(const QString &s)
{
    return s.contains(QLatin1String("://")) || s.startsWith(QLatin1String("/vsi"));
}

} // namespace

QStringList list()
{
    QStringList l = settings()->value(kKey).toStringList();
    l.removeAll(QString());
    return l.mid(0, kKept);
}

void add(const QString &pathOrUrl)
{
    QString entry = pathOrUrl.trimmed();
    if (entry.startsWith(QLatin1String("/vsicurl/")))
        entry = entry.mid(9);
    else if (!isUrl(entry))
        entry = QFileInfo(entry).absoluteFilePath();
    if (entry.isEmpty())
        return;
    QStringList l = list();
    // Removing before prepending moves an existing entry to the top instead of listing it twice.
    l.removeAll(entry);
    l.prepend(entry);
    settings()->setValue(kKey, l.mid(0, kKept));
}

} // namespace recentfiles
