/*
 * Keeps one process-wide map from cache key to weakly held loaded data and the file stamps taken
 * before loading, behind one mutex. `filecache::load` stamps the files, asks `lookup`, and on a
 * miss loads and hands the result to `store`. A hit needs equal stamps and data still held
 * elsewhere, since entries keep only weak pointers. Expired entries are pruned on each store and
 * stats call; `invalidateCachedFile` removes entries by path whatever their stamps.
 */
#include "datacache.h"
#include "filecache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <filesystem>
#endif

namespace mapcontrol {
namespace {

struct Entry {
    std::vector<filecache::FileStamp> stamps;
    // Weak, so the cache alone never keeps a file's data alive.
    std::weak_ptr<const void> data;
};

struct Cache {
    std::mutex mutex;
    std::map<QString, Entry> entries; // key: kind prefix + path of the main file
    CacheStats stats;

    // Drops entries whose data nobody holds any more.
    void prune()
    {
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.data.expired() ? entries.erase(it) : std::next(it);
    }
};

Cache &cache()
{
    // A function-local static is built on first use, and C++ makes that first construction happen
    // once even with several threads.
    static Cache c;
    return c;
}

} // namespace

namespace filecache {

#ifdef Q_OS_UNIX
namespace {
// Nanoseconds and the inode: a file replaced within the same second is still noticed.
FileStamp fromStat(const struct stat &st)
{
    FileStamp s;
    s.exists = true;
    s.size = qint64(st.st_size);
    // Seconds and nanoseconds in one count: tv_sec 2, tv_nsec 5 gives 2000000005.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.inode = quint64(st.st_ino);
    return s;
}
} // namespace
#endif

FileStamp stampOf(const QString &path)
{
    FileStamp s;
#ifdef Q_OS_UNIX
    struct stat st;
    // On failure `exists` stays false, so a missing file's stamp differs from that of any file
    // present.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    return fromStat(st);
#else
    std::error_code ec;
    const std::filesystem::path p(path.toStdWString());
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return s;
    // ctime and inode stay 0 here, so only size and write time tell two versions apart.
    const auto time = std::filesystem::last_write_time(p, ec);
    s.exists = true;
    s.size = qint64(size);
    s.mtimeNs = qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
#endif
    return s;
}

FileStamp stampOf(const QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // Without an open handle the stamp falls back to the file's name.
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return stampOf(file.fileName());
    return fromStat(st);
#else
    return stampOf(file.fileName());
#endif
}

QString keyPath(const QString &path)
{
    const QFileInfo info(path);
    // The canonical path is empty for a file that does not exist, hence the cleaned absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::shared_ptr<const void> lookup(const QString &key, const std::vector<FileStamp> &stamps)
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    const auto it = c.entries.find(key);
    // A stamp mismatch is a miss; the stale entry stays until a store under the same key replaces
    // it.
    if (it == c.entries.end() || it->second.stamps != stamps)
        return {};
    std::shared_ptr<const void> data = it->second.data.lock();
    // An entry whose data has expired is a miss and is not counted as a hit.
    if (data)
        ++c.stats.hits;
    return data;
}

void store(const QString &key, std::vector<FileStamp> stamps, const std::shared_ptr<const void> &data)
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    ++c.stats.loads;
    c.prune();
    // Replaces any older entry of this key.
    c.entries[key] = Entry{std::move(stamps), data};
}

} // namespace filecache

void invalidateCachedFile(const QString &path)
{
    QStringList candidates{path};
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // A shapefile's side file maps to its .shp ("roads.dbf" → "roads.shp"); any other name not
    // ending in .shp also tries name + ".shp" ("roads" → "roads.shp").
    if (suffix == QLatin1String("shx") || suffix == QLatin1String("dbf") || suffix == QLatin1String("cpg"))
        candidates << path.left(path.size() - suffix.size()) + QStringLiteral("shp");
    else if (suffix != QLatin1String("shp"))
        candidates << path + QStringLiteral(".shp");

    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    for (const QString &candidate : candidates) {
        const QString key = filecache::keyPath(candidate);
        // Every entry whose path matches goes, whatever its stamps.
        for (auto it = c.entries.begin(); it != c.entries.end();) {
            // Keys carry a one-letter kind prefix ("v:", "r:") before the path.
            it = it->first.mid(2) == key ? c.entries.erase(it) : std::next(it);
        }
    }
}

CacheStats cacheStats()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    // Pruned first, so `entries` counts only data that is still held.
    c.prune();
    CacheStats s = c.stats;
    s.entries = int(c.entries.size());
    return s;
}

} // namespace mapcontrol
