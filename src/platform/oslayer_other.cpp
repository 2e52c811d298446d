// Stand-ins on plain Qt for systems without the POSIX calls: the folder is held by its path.
#include "oslayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>

namespace os {

QString userTag()
{
    return qEnvironmentVariable("USERNAME", QStringLiteral("user"));
}

bool peerIsSameUser(qintptr)
{
    return true; // local sockets are private to their user's session here
}

int checkPrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return ELOOP;
    if (!info.exists())
        return ENOENT;
    return info.isDir() ? 0 : ENOTDIR; // the user's own profile folders are private here
}

int makePrivateFolder(const QString &path)
{
    if (!QFileInfo::exists(path) && !QDir().mkdir(path))
        return EACCES;
    return checkPrivateFolder(path);
}

QString makeRunFolder(const QString &prefix, int *code)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = prefix + QString::number(QRandomGenerator::system()->generate64(), 36);
        if (QDir().mkdir(path)) {
            *code = 0;
            return path;
        }
    }
    *code = EACCES;
    return {};
}

struct HeldFolder::Private {
    QString path;
    bool open = false;
    QString file(const QString &name) const { return path + QLatin1Char('/') + name; }
};

HeldFolder::HeldFolder() : d(std::make_unique<Private>()) {}
HeldFolder::~HeldFolder() = default;

int HeldFolder::create(const QString &path)
{
    close();
    const QFileInfo info(path);
    if (info.isSymLink())
        return ELOOP;
    if (info.exists() && !info.isDir())
        return EEXIST;
    if (!info.exists() && !QDir().mkdir(path))
        return EACCES;
    return open(path);
}

int HeldFolder::open(const QString &path)
{
    close();
    const QFileInfo info(path);
    if (info.isSymLink())
        return ELOOP;
    if (!info.isDir())
        return ENOENT;
    d->path = path;
    d->open = true;
    return 0;
}

bool HeldFolder::isOpen() const
{
    return d->open;
}

QString HeldFolder::path() const
{
    return d->path;
}

int HeldFolder::copyIn(const QString &source, const QString &name)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.exists() ? EACCES : ENOENT;
    return replace(name, in.readAll());
}

int HeldFolder::read(const QString &name, qint64 maxBytes, QByteArray *bytes) const
{
    QFile in(d->file(name));
    if (!in.open(QIODevice::ReadOnly))
        return in.exists() ? EACCES : ENOENT;
    *bytes = in.read(maxBytes);
    return 0;
}

int HeldFolder::replace(const QString &name, const QByteArray &bytes)
{
    QSaveFile out(d->file(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return EIO;
    return 0;
}

int HeldFolder::remove(const QString &name)
{
    return QFile::remove(d->file(name)) ? 0 : ENOENT;
}

QStringList HeldFolder::entries() const
{
    if (!d->open)
        return {};
    return QDir(d->path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

int HeldFolder::removeFolder()
{
    if (QFileInfo(d->path).isSymLink())
        return ELOOP;
    if (!QDir().rmdir(d->path))
        return ENOTEMPTY;
    close();
    return 0;
}

void HeldFolder::close()
{
    d->open = false;
}

struct EndSignals::Private {};

EndSignals::EndSignals(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}
EndSignals::~EndSignals() = default;

bool EndSignals::isActive() const
{
    return false;
}

} // namespace os
