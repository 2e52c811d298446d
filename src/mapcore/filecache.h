#pragma once

#include <QString>

class QFile;
#include <QStringList>

#include <memory>
#include <vector>

namespace mapcontrol::filecache {

struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path);
// The stamp of an open file: the one read, whatever its path names by now.
FileStamp stampOf(const QFile &file);
// The canonical path where the file exists, else the cleaned absolute path.
QString keyPath(const QString &path);

std::shared_ptr<const void> lookup(const QString &key, const std::vector<FileStamp> &stamps);
void store(const QString &key, std::vector<FileStamp> stamps, const std::shared_ptr<const void> &data);

// The shared data of `key` (one entry per main file and kind), loaded anew through `loader`
// when any of `files` changed or nobody holds the data any more. Failed loads are not kept.
template <class T, class Loader>
std::shared_ptr<T> load(const QString &key, const QStringList &files, Loader loader)
{
    std::vector<FileStamp> stamps;
    stamps.reserve(size_t(files.size()));
    for (const QString &f : files)
        stamps.push_back(stampOf(f));
    if (std::shared_ptr<const void> hit = lookup(key, stamps))
        return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(hit));
    std::shared_ptr<T> data = loader();
    if (data)
        store(key, std::move(stamps), data);
    return data;
}

} // namespace mapcontrol::filecache
