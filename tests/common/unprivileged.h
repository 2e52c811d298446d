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
