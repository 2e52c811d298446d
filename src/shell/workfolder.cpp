#include "workfolder.h"

#include "datafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

const std::array<WorkFolder::Copy, 13> WorkFolder::copyTable = {{
    {"mapextnt.shp", "mapextnt.shp"},
    {"mapextnt.shp", "x.shp"},
    {"mapextnt.shx", "x.shx"},
    {"mapextnt.dbf", "x.dbf"},
    {"adf.xdh", "ort2.shp"},
    {"dhp.krt", "ort2.shx"},
    {"fgj.iza", "ort2.dbf"},
    {"okn.hjk", "str.shp"},
    {"zza.gdh", "str.shx"},
    {"trv.zgh", "str.dbf"},
    {"gra.iqw", "gew.shp"},
    {"hgs.svr", "gew.shx"},
    {"hut.jai", "gew.dbf"},
}};

namespace {

// What only POSIX offers (owner-only folders, user ids) stays in this one place.
#ifdef Q_OS_UNIX
int makePrivateFolder(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    if (::lstat(p.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (!S_ISDIR(st.st_mode))
            return EEXIST;
        if (st.st_uid != ::geteuid())
            return EACCES;
        // A folder left over from an earlier run is reused, but kept private.
        if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
            return errno;
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    if (::mkdir(p.constData(), 0700) != 0)
        return errno;
    return 0;
}

QString userSuffix()
{
    return QString::number(::geteuid());
}
#else
int makePrivateFolder(const QString &path)
{
    QFileInfo info(path);
    if (info.isSymLink())
        return 40;
    if (info.exists())
        return info.isDir() ? 0 : 17;
    return QDir().mkdir(path) ? 0 : 5;
}

QString userSuffix()
{
    return qEnvironmentVariable("USERNAME", QStringLiteral("user"));
}
#endif

} // namespace

QString WorkFolder::defaultLocation()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/_mbnvqunq$");
    return QDir::tempPath() + QStringLiteral("/_mbnvqunq$-") + userSuffix();
}

WorkFolder::WorkFolder(const QString &path) : m_path(QDir::cleanPath(path)) {}

QString WorkFolder::file(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

int WorkFolder::prepare()
{
    return makePrivateFolder(m_path);
}

bool WorkFolder::copyShape(const QString &shapesDir, const QString &source, const QString &target)
{
    const QString from = datafiles::resolve(shapesDir + QLatin1Char('/') + source);
    const QString to = file(target);
    if (!QFileInfo::exists(from))
        return true; // the working file keeps what an earlier run left
    QFile::remove(to);
    if (QFile::copy(from, to))
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void WorkFolder::copyAll(const QString &shapesDir)
{
    for (const Copy &c : copyTable)
        copyShape(shapesDir, QString::fromLatin1(c.source), QString::fromLatin1(c.target));
}

void WorkFolder::deleteFiles()
{
    for (const Copy &c : copyTable)
        QFile::remove(file(QString::fromLatin1(c.target)));
}

int WorkFolder::removeFolder()
{
#ifdef Q_OS_UNIX
    if (::rmdir(QFile::encodeName(m_path).constData()) != 0)
        return errno;
    return 0;
#else
    return QDir().rmdir(m_path) ? 0 : 5;
#endif
}
