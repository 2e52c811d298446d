#pragma once

#include <QObject>
#include <QList>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One Pelarix per user session: the first start holds a lock beside the working folder and
// listens on a local socket there; a later start hands its arguments over through the
// socket and ends without touching the working folder. A lock left by a run that crashed is
// stale and taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // workDir: the working folder; the lock and the socket lie beside it.
    explicit SingleInstance(const QString &workDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role {
        First,  // this is the one Pelarix
        Second, // another one runs; hand the arguments over and end
        Alone   // no lock can be made there (no rights, no room): run, but in a place of its own
    };
    // Takes the lock and listens, or finds the Pelarix that holds it (waiting up to
    // timeoutMs for one that is still starting).
    Role claim(int timeoutMs = 10000);
    // At most this many connections at once; a connection that has sent no whole request
    // within the idle time is dropped; a request names at most maxFiles files.
    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleMs = 1500;
    static constexpr int kMaxFiles = 100;

    // Second start: hands the arguments to the running one; true when it took them.
    bool handOver(const QStringList &arguments, int timeoutMs = 10000);

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }

    // Command-line arguments as the running Pelarix needs them: paths made absolute against
    // dir, file URLs made local paths; GDAL's virtual paths ("/vsicurl/…") and other URLs as
    // they are.
    static QStringList absoluteArguments(const QStringList &arguments, const QString &dir);

signals:
    // A later start was made with these (absolute) arguments, maybe none.
    void argumentsReceived(const QStringList &arguments);

private:
    void listen();
    void onNewConnection();
    void readRequest(QLocalSocket *socket);
    bool lockIsStale() const;

    QString m_lockPath;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_peer = nullptr; // second start: the connection to the running one
    QList<QLocalSocket *> m_connections; // first start: connections not yet answered
};
