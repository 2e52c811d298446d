/*
 * Implements the operating-system layer with POSIX calls. Private-folder checks rest on lstat and
 * the effective user id. HeldFolder keeps an open directory descriptor and does every file
 * operation relative to it with openat, renameat and unlinkat; every write goes to a randomly
 * named temporary file beside the target, which is then renamed over it. EndSignals turns SIGTERM,
 * SIGINT and SIGHUP into a Qt signal through a socket pair whose write end sits in one global that
 * the handler reads. While one instance listens, later instances stay inactive.
 */
#include "oslayer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstdlib>
#include <unistd.h>

namespace os {

QString userTag()
{
    // The effective user id in decimal, so a user with uid 1000 gets "1000".
    return QString::number(::geteuid());
}

bool peerIsSameUser(qintptr socketDescriptor)
{
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(socketDescriptor), &uid, &gid) != 0)
        return false;
    return uid == ::geteuid();
#endif
}

int checkPrivateFolder(const QString &path)
{
    struct stat st;
    // An empty path is refused before any system call is made.
    if (path.isEmpty())
        return ENOENT;
    // lstat reports a link itself instead of what it points to, so a link in the folder's place is
    // caught below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // 077 keeps the group and other bits: a folder with mode 0750 leaves 0050 and fails, while
    // 0700 passes.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return EACCES;
    return 0;
}

int makePrivateFolder(const QString &path)
{
    // EEXIST is tolerated so that an existing entry is checked instead of refused. The umask can
    // only narrow mkdir's 0700. An empty path skips mkdir and gets ENOENT from the check.
    if (!path.isEmpty() && ::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return checkPrivateFolder(path);
}

QString makeRunFolder(const QString &prefix, int *code)
{
    // mkdtemp replaces the six X characters with random ones and creates the folder with mode
    // 0700; it fails rather than reuse a name that is taken.
    QByteArray name = QFile::encodeName(prefix) + "XXXXXX";
    if (!::mkdtemp(name.data())) {
        *code = errno;
        return {};
    }
    const QString path = QFile::decodeName(name);
    *code = checkPrivateFolder(path);
    if (*code != 0)
        return {};
    return path;
}

// ---- HeldFolder

namespace {

// A name inside the folder: one component, no way out of it.
bool isPlainName(const QByteArray &name)
{
    // "notes.txt" passes. "", ".", "..", "a/b" and names holding a NUL are refused, so openat
    // relative to the held folder can only reach its direct entries.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// Loops until every byte is out: a short write advances the pointer, EINTR retries, and a write of
// zero bytes is reported as EIO so the loop cannot spin.
int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int closeChecked(int fd)
{
    // An interrupted close counts as success. Any other error, such as a write reported only at
    // close, is returned so the caller does not rename incomplete data into place.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// Opens a file for reading without blocking on a FIFO or a device; only regular files pass.
int openRegular(int dirFd, const char *path, int extraFlags, int *fd)
{
    *fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extraFlags);
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer. fstat then checks the
    // object actually opened: a folder gives EISDIR, anything else but a regular file gives
    // EINVAL, and the descriptor is closed and reset to -1.
    if (*fd < 0)
        return errno;
    struct stat st;
    int code = 0;
    if (::fstat(*fd, &st) != 0)
        code = errno;
    else if (S_ISDIR(st.st_mode))
        code = EISDIR;
    else if (!S_ISREG(st.st_mode))
        code = EINVAL;
    if (code != 0) {
        ::close(*fd);
        *fd = -1;
    }
    return code;
}

} // namespace

struct HeldFolder::Private {
    // fd is -1 while nothing is held. device and inode are recorded at open so removeFolder can
    // tell whether the path still names this folder.
    int fd = -1;
    QString path;
    dev_t device = 0;
    ino_t inode = 0;

    // A new file beside name, under a name nobody can guess, created only if nothing
    // (not even a link) has that name.
    int createTemp(const QByteArray &name, QByteArray *tempName, int *tempFd) const
    {
        // Names look like ".notes.txt.<16 hex digits>.tmp". O_EXCL with O_NOFOLLOW fails on any
        // existing entry, a dangling link included. Only EEXIST leads to another random name, for
        // at most 100 tries.
        for (int attempt = 0; attempt < 100; ++attempt) {
            *tempName =
                '.' + name + '.' +
                QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
                ".tmp";
            *tempFd = ::openat(fd, tempName->constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (*tempFd >= 0)
                return 0;
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    // Writes through produce(tempFd), then renames the new file over name.
    template <typename Produce> int replaceWith(const QByteArray &name, Produce produce) const
    {
        QByteArray tempName;
        int tempFd = -1;
        if (const int code = createTemp(name, &tempName, &tempFd))
            return code;
        // An error from produce takes precedence over one from close.
        int code = produce(tempFd);
        const int closed = closeChecked(tempFd);
        if (code == 0)
            code = closed;
        // renameat within the same folder swaps the entry in one step, so name holds either the
        // old or the new content.
        if (code == 0 && ::renameat(fd, tempName.constData(), fd, name.constData()) != 0)
            code = errno;
        // On any failure the temporary file is unlinked, so nothing is left behind and name is
        // untouched.
        if (code != 0)
            ::unlinkat(fd, tempName.constData(), 0);
        return code;
    }
};

HeldFolder::HeldFolder() : d(std::make_unique<Private>()) {}

HeldFolder::~HeldFolder()
{
    // The held descriptor is released with the object.
    close();
}

int HeldFolder::create(const QString &path)
{
    close();
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    // The path is first inspected without following links: a link gives ELOOP, a non-folder EEXIST
    // and a folder owned by another user EACCES. Only when nothing is there is the folder made
    // with 0700.
    if (::lstat(p.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (!S_ISDIR(st.st_mode))
            return EEXIST;
        if (st.st_uid != ::geteuid())
            return EACCES;
    } else if (errno != ENOENT) {
        return errno;
    } else if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    if (const int code = open(path))
        return code;
    // A folder left over from an earlier run is reused, but kept private.
    struct stat held;
    // The mode is narrowed through the descriptor with fchmod, so it reaches the folder actually
    // held even if the path is swapped meanwhile. For example, 0750 becomes 0700. Any failure lets
    // go of the folder again.
    if (::fstat(d->fd, &held) != 0 || ((held.st_mode & 077) != 0 && ::fchmod(d->fd, 0700) != 0)) {
        const int code = errno;
        close();
        return code;
    }
    return 0;
}

int HeldFolder::open(const QString &path)
{
    close();
    // O_NOFOLLOW refuses a link as the last component and O_DIRECTORY refuses anything but a
    // folder, both in the open itself.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    // Ownership is checked on the opened descriptor, not on the path, so the owner that is checked
    // is the owner of what is held.
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return EACCES;
    }
    d->fd = fd;
    d->path = path;
    d->device = st.st_dev;
    d->inode = st.st_ino;
    return 0;
}

bool HeldFolder::isOpen() const
{
    return d->fd >= 0;
}

QString HeldFolder::path() const
{
    return d->path;
}

int HeldFolder::copyIn(const QString &source, const QString &name)
{
    // Checks run in order: nothing held gives EBADF, a name that is not plain gives EINVAL, and
    // only then is the source opened.
    const QByteArray target = QFile::encodeName(name);
    if (d->fd < 0)
        return EBADF;
    if (!isPlainName(target))
        return EINVAL;
    int src = -1;
    // The source is resolved against the current directory and may be reached through links, but
    // it must be a regular file.
    if (const int code = openRegular(AT_FDCWD, QFile::encodeName(source).constData(), 0, &src))
        return code;
    const int code = d->replaceWith(target, [src](int out) {
        // Copies in 64 KiB chunks until read returns 0. A read or write error stops the copy, and
        // replaceWith then removes the partial file.
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(src, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                return 0;
            if (const int written = writeAll(out, buffer.data(), size_t(n)))
                return written;
        }
    });
    ::close(src);
    return code;
}

int HeldFolder::read(const QString &name, qint64 maxBytes, QByteArray *bytes) const
{
    const QByteArray file = QFile::encodeName(name);
    // Clearing first means every failure path, the early ones included, leaves the caller with
    // empty bytes.
    bytes->clear();
    if (d->fd < 0)
        return EBADF;
    if (!isPlainName(file))
        return EINVAL;
    int in = -1;
    if (const int code = openRegular(d->fd, file.constData(), O_NOFOLLOW, &in))
        return code;
    // The buffer is sized to maxBytes and then shrunk to what was read. With maxBytes 4096 and a
    // 100-byte file, the loop reads 100, the next read returns 0, and bytes ends at 100. On error
    // it ends at 0.
    bytes->resize(maxBytes);
    qint64 got = 0;
    int code = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(in, bytes->data() + got, size_t(maxBytes - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(in);
    bytes->resize(code == 0 ? got : 0);
    return code;
}

int HeldFolder::replace(const QString &name, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(name);
    if (d->fd < 0)
        return EBADF;
    if (!isPlainName(target))
        return EINVAL;
    return d->replaceWith(
        target, [&bytes](int out) { return writeAll(out, bytes.constData(), size_t(bytes.size())); });
}

int HeldFolder::remove(const QString &name)
{
    const QByteArray file = QFile::encodeName(name);
    if (d->fd < 0)
        return EBADF;
    if (!isPlainName(file))
        return EINVAL;
    // With flags 0, unlinkat removes files and links but not folders. A link named here is removed
    // itself; its target is untouched.
    return ::unlinkat(d->fd, file.constData(), 0) == 0 ? 0 : errno;
}

QStringList HeldFolder::entries() const
{
    QStringList names;
    if (d->fd < 0)
        return names;
    // "." is opened anew because fdopendir takes over the descriptor it is given and closedir
    // closes it; the held descriptor stays open and keeps its own position.
    const int fd = ::openat(d->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return names;
}

int HeldFolder::removeFolder()
{
    if (d->fd < 0)
        return EBADF;
    // The path is looked up again and compared by device and inode with what open recorded. A
    // different folder at the path gives EEXIST and is left alone. rmdir itself fails while
    // entries remain.
    const QByteArray p = QFile::encodeName(d->path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!S_ISDIR(st.st_mode) || st.st_dev != d->device || st.st_ino != d->inode)
        return EEXIST;
    if (::rmdir(p.constData()) != 0)
        return errno;
    // The folder is let go only after it was removed; on any failure it stays held.
    close();
    return 0;
}

void HeldFolder::close()
{
    // The path is kept, so path() still answers after close while isOpen() turns false.
    if (d->fd >= 0)
        ::close(d->fd);
    d->fd = -1;
    d->device = 0;
    d->inode = 0;
}

// ---- EndSignals

namespace {

// The order here is the index into Private::previous and Private::installed.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler can reach state only through a global; the atomic lets it read a whole value. -1
// means no instance listens.
std::atomic<int> g_signalWriteFd{-1};

extern "C" void onEndSignal(int signalNumber)
{
    // Only what is async-signal-safe: one byte into the socket pair.
    const int saved = errno;
    const int fd = g_signalWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char c = char(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
    }
    errno = saved;
}

} // namespace

struct EndSignals::Private {
    int fds[2] = {-1, -1};
    struct sigaction previous[3]{};
    bool installed[3] = {};
    QSocketNotifier *notifier = nullptr;
};

EndSignals::EndSignals(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // A second instance returns here with no sockets and no notifier, so isActive() is false and
    // its destructor does nothing.
    if (g_signalWriteFd.load() >= 0)
        return; // another one listens already
    // Both ends are non-blocking: the handler never waits, and the reader's loop stops with EAGAIN
    // once the pair is drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, d->fds) != 0) {
        d->fds[0] = d->fds[1] = -1;
        return;
    }
    // The write end is published before any handler is installed, so a signal arriving right after
    // installation already finds it.
    g_signalWriteFd.store(d->fds[0]);
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by one of these signals resume instead of
        // failing with EINTR.
        action.sa_flags = SA_RESTART;
        // If sigaction fails, the signal keeps its old disposition and is not marked installed, so
        // the destructor leaves it alone.
        if (::sigaction(kEndSignals[i], &action, &d->previous[i]) != 0)
            continue;
        d->installed[i] = true;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (d->previous[i].sa_handler == SIG_IGN) {
            ::sigaction(kEndSignals[i], &d->previous[i], nullptr);
            d->installed[i] = false;
        }
    }
    // The notifier on the read end fires from the event loop. The lambda drains every byte
    // available and emits received once per byte, so two signals in quick succession give two
    // emissions.
    d->notifier = new QSocketNotifier(qintptr(d->fds[1]), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        ssize_t n;
        while ((n = ::read(d->fds[1], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            for (ssize_t i = 0; i < n; ++i)
                emit received(int(static_cast<unsigned char>(buffer[i])));
        }
    });
}

EndSignals::~EndSignals()
{
    // An instance that never made its socket pair owns nothing to undo.
    if (d->fds[0] < 0)
        return;
    // The earlier handlers are restored before the global is cleared and the sockets are closed,
    // so a signal during teardown goes to the earlier handler.
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (d->installed[i])
            ::sigaction(kEndSignals[i], &d->previous[i], nullptr);
    }
    g_signalWriteFd.store(-1);
    delete d->notifier;
    ::close(d->fds[0]);
    ::close(d->fds[1]);
}

bool EndSignals::isActive() const
{
    // Active only when the socket pair was made and the notifier exists.
    return d->notifier != nullptr;
}

} // namespace os
