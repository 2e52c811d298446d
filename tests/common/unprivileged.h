#pragma once

// Cases that need a file its reader may not open cannot be set up as root, who reads every
// file. Run as root (as CI does), such a case runs again in a child process of this test
// program as the user "nobody" (setpriv), which sets up its own files and checks them.
//
//   if (unprivileged::asRoot()) {
//       QVERIFY(unprivileged::rerun());
//       return;
//   }

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace unprivileged {

inline bool asRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// Runs the current test function (and data row) in a child as "nobody"; true when it passed.
// Its output is passed on when it did not.
inline bool rerun()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        qWarning("setpriv is missing: the case cannot run as another user");
        return false;
    }
    // A home of its own for font caches and the like; readable by the child.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/pelarix-nobody-XXXXXX"));
    if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), 65534, 65534) != 0)
        return false;
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromUtf8(tag);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral("--"),
                          QCoreApplication::applicationFilePath(), function});
    const bool finished = child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("as nobody:\n%s", output.constData());
        return false;
    }
    return true;
}

} // namespace unprivileged

// A lighter way for cases whose file calls run on the calling thread:

// File permissions do not bind the super-user, and CI runs the tests as root. While one of
// these lives, the calling thread runs without the capabilities that pass over file
// permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), so a read-only folder
// or an unreadable file refuses it as it refuses an ordinary user. For anyone else it does
// nothing. The program's file calls in these tests run on the calling (main) thread.

#include <linux/capability.h>
#include <sys/syscall.h>

class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~Unprivileged() { restore(); }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

    // Takes the capabilities back before the object ends (to clean up).
    void restore()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
        m_active = false;
    }
    // True when permissions now bind this thread (always for an ordinary user).
    bool binds() const { return m_active || ::geteuid() != 0; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
