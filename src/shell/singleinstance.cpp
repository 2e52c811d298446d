#include "singleinstance.h"

#include "oslayer.h"

#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcInstance, "pelarix.instance", QtWarningMsg)

namespace {

constexpr quint32 kMagic = 0x504c5258; // "PLRX"
constexpr quint32 kVersion = 1;
constexpr qint64 kMaxRequest = 1 << 20; // far more than any command line
constexpr char kTaken = '1';

// The arguments for the log: not one line of a megabyte.
QString shortened(const QStringList &arguments)
{
    QStringList out;
    for (const QString &argument : arguments)
        out << (argument.size() > 200 ? argument.left(200) + QStringLiteral("…") : argument);
    QString text = out.join(QStringLiteral(" "));
    if (text.size() > 2000)
        text = text.left(2000) + QStringLiteral("… (%1 arguments)").arg(arguments.size());
    return text;
}

} // namespace

SingleInstance::SingleInstance(const QString &workDir, QObject *parent)
    : QObject(parent), m_lockPath(QDir::cleanPath(workDir) + QStringLiteral(".lock")),
      m_socketPath(QDir::cleanPath(workDir) + QStringLiteral(".sock"))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Role SingleInstance::claim(int timeoutMs)
{
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A running Pelarix holds its lock for hours: only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return Role::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            // No lock can be made there (no rights, no room): another Pelarix may run there
            // unguarded as well, so this one keeps out of its folder.
            qCWarning(lcInstance) << "no lock at" << m_lockPath << "error" << m_lock->error();
            return Role::Alone;
        }
        if (lockIsStale() && m_lock->removeStaleLockFile())
            continue;
        // Another one holds it; it may still be starting and not listening yet.
        auto *socket = new QLocalSocket(this);
        socket->connectToServer(m_socketPath);
        if (socket->waitForConnected(500)) {
            if (os::peerIsSameUser(socket->socketDescriptor())) {
                m_peer = socket;
                return Role::Second;
            }
            qCWarning(lcInstance) << "socket" << m_socketPath << "belongs to another user";
            socket->abort();
        }
        delete socket;
        if (deadline.hasExpired())
            return Role::Second;
        QThread::msleep(100);
    }
}

bool SingleInstance::lockIsStale() const
{
    // A run killed while it wrote its lock, or a damaged disk, leaves a lock that names no
    // process. QLockFile would wait for it forever; removeStaleLockFile() still refuses a lock
    // a live process holds. A lock just made may not be written yet: only an older one counts.
    qint64 pid = 0;
    QString host, app;
    if (m_lock->getLockInfo(&pid, &host, &app) && pid > 0)
        return false; // QLockFile itself knows a dead or foreign process
    const QDateTime modified = QFileInfo(m_lockPath).lastModified();
    return modified.isValid() && qAbs(modified.msecsTo(QDateTime::currentDateTime())) > 1000;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // We hold the lock, so a socket left there is a crashed run's.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcInstance) << "cannot listen at" << m_socketPath << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!os::peerIsSameUser(socket->socketDescriptor())) {
            qCWarning(lcInstance) << "refused a connection of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A flood of connections must not use up the file handles nor lock out a real start:
        // the oldest goes, a real start sends its request at once.
        if (m_connections.size() >= kMaxConnections) {
            qCWarning(lcInstance) << "too many connections at once; dropped the oldest";
            m_connections.takeFirst()->abort();
        }
        m_connections.append(socket);
        socket->setReadBufferSize(kMaxRequest + 1);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.removeOne(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kIdleMs, socket, [this, socket] {
            if (m_connections.contains(socket)) {
                qCInfo(lcInstance) << "dropped a connection that sent nothing";
                socket->abort();
            }
        });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > kMaxRequest) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    quint32 magic = 0, version = 0;
    QStringList arguments;
    in >> magic >> version >> arguments;
    if (!in.commitTransaction())
        return; // the rest is still on its way
    if (magic != kMagic || version != kVersion) {
        socket->abort();
        return;
    }
    m_connections.removeOne(socket);
    socket->write(&kTaken, 1);
    // Answered: closed from this side once the answer is out, so that no connection stays.
    socket->disconnectFromServer();
    if (arguments.size() > kMaxFiles) {
        qCWarning(lcInstance) << "a second start handed over" << arguments.size() << "files; the first"
                              << kMaxFiles << "are opened";
        arguments.erase(arguments.begin() + kMaxFiles, arguments.end());
    }
    qCInfo(lcInstance).noquote() << "a second start handed over" << shortened(arguments);
    emit argumentsReceived(arguments);
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    if (!m_peer)
        return false;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << arguments;
    const QDeadlineTimer deadline(timeoutMs);
    m_peer->write(request);
    while (m_peer->bytesToWrite() > 0) {
        if (!m_peer->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    // The running one answers once it has the arguments (it may be busy for a moment).
    while (m_peer->bytesAvailable() < 1) {
        if (!m_peer->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char answer = 0;
    const bool taken = m_peer->read(&answer, 1) == 1 && answer == kTaken;
    m_peer->disconnectFromServer();
    return taken;
}

QStringList SingleInstance::absoluteArguments(const QStringList &arguments, const QString &dir)
{
    QStringList out;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (argument.startsWith(QLatin1String("/vsi"))) {
            out << argument;
            continue;
        }
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (url.isLocalFile()) {
                out << QDir::cleanPath(url.toLocalFile());
                continue;
            }
        }
        if (argument.contains(QLatin1String("://"))) {
            out << argument;
            continue;
        }
        out << QDir::cleanPath(QDir(dir).absoluteFilePath(argument));
    }
    return out;
}
