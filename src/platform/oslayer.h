#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// What the operating system offers beyond Qt: a folder held by its handle, the signals that
// end a desktop program, the user at the other end of a local socket and the user's id.
// The POSIX forms live in oslayer_posix.cpp; oslayer_other.cpp has plain Qt stand-ins.
namespace os {

// The user's id as text, for the names of per-user places.
QString userTag();

// The other end of a connected local socket runs as this process's user.
bool peerIsSameUser(qintptr socketDescriptor);

// 0 when path is a folder (not a link) of this user that admits nobody else; otherwise
// ELOOP for a link, ENOTDIR for anything but a folder, EACCES for a folder of another user or
// one that others may enter, or the system's error code.
int checkPrivateFolder(const QString &path);
// Makes path an owner-only folder unless something is there, then checks it as above.
int makePrivateFolder(const QString &path);
// A new owner-only folder whose name is prefix followed by characters nobody can predict,
// checked after creation; an empty string and the error code in *code when none can be made.
QString makeRunFolder(const QString &prefix, int *code);

// A folder opened once and then held by its handle: every file operation goes through the
// handle and follows no links, so a folder swapped for a link while it is held, or a link
// planted in it, cannot turn a write or a delete onto a file elsewhere. Error codes are the
// system's (errno).
class HeldFolder {
public:
    HeldFolder();
    ~HeldFolder();
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // Creates the folder, owner-only, unless it exists, and holds it. A symbolic link,
    // a file, or a folder of another user in its place is refused (ELOOP, EEXIST, EACCES);
    // a folder of our own left over from an earlier run is made owner-only again.
    int create(const QString &path);
    // Holds a folder that exists, without following a link in its place.
    int open(const QString &path);
    bool isOpen() const;
    QString path() const;

    // Copies the file at source (outside the folder) in as name, replacing what is there;
    // the copy is readable and writable by its owner only.
    int copyIn(const QString &source, const QString &name);
    // Reads at most maxBytes of name into bytes.
    int read(const QString &name, qint64 maxBytes, QByteArray *bytes) const;
    // Replaces name by bytes in one step: a new file under a name nobody can predict,
    // then a rename. A failure leaves name as it was and nothing behind.
    int replace(const QString &name, const QByteArray &bytes);
    int remove(const QString &name);
    // The names of the entries in the folder (without "." and "..").
    QStringList entries() const;
    // Removes the folder, but only while its path still names the folder held (same device
    // and inode): ENOENT when the path names nothing, ELOOP for a link and EEXIST for anything
    // else there, which all stay untouched. Lets go of the folder when it was removed.
    int removeFolder();
    void close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// SIGTERM, SIGINT and SIGHUP, handed to the event loop: the handler only writes the signal's
// number into a socket pair, and received() is emitted from the loop. One at a time.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;
    bool isActive() const;

signals:
    void received(int signalNumber);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace os
