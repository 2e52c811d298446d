#pragma once

// File permissions do not bind the super-user, and CI runs the tests as root. A case (or data
// row) that needs a file its reader may not open, or a folder it may not write, begins with
//
//   UNPRIVILEGED_CASE();
//
// Where permissions bind already (an ordinary user), the case runs in place. Under root it
// runs again, alone, in a child process of this test program that has given up for good the
// capabilities that pass over file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER) on all its threads, worker threads included. The child is still root, so it
// reaches the build folder wherever it lies and owns what it creates; it sets up its own files
// and checks them as an ordinary user's run would. Its result (pass, fail with its output, or
// skip) becomes the case's.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace unprivileged {

inline constexpr int kBypassing[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
inline constexpr char kChildVariable[] = "PELARIX_TEST_UNPRIVILEGED";

// True when file permissions do not bind this process.
inline bool bypassed()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    for (const int cap : kBypassing) {
        if (data[cap / 32].effective & (1u << (cap % 32)))
            return true;
    }
    return false;
}

enum class Outcome { Passed, Failed, Skipped };

// Runs the current test function and data row in a child without those capabilities.
inline Outcome rerun()
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        qWarning("the capabilities that pass over file permissions could not be given up");
        return Outcome::Failed;
    }
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromUtf8(tag);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In the child between fork and exec, so only system calls. Dropped from the bounding and
    // inheritable sets, a capability does not come back when root executes the program; the
    // ambient set is emptied as well.
    child.setChildProcessModifier([] {
        for (const int cap : kBypassing) {
            if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
                ::_exit(126);
        }
        ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            ::_exit(126);
        for (const int cap : kBypassing) {
            const unsigned bit = 1u << (cap % 32);
            data[cap / 32].effective &= ~bit;
            data[cap / 32].permitted &= ~bit;
            data[cap / 32].inheritable &= ~bit;
        }
        if (::syscall(SYS_capset, &header, data) != 0)
            ::_exit(126);
    });
    child.start(QCoreApplication::applicationFilePath(), {function});
    const bool finished = child.waitForFinished(600000);
    const QByteArray output = child.readAll();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        if (finished && child.exitCode() == 126)
            qWarning("the child could not give up the capabilities that pass over file permissions");
        qWarning("without file capabilities:\n%s", output.constData());
        return Outcome::Failed;
    }
    // QTest's plain-text log marks a skipped case with "SKIP"; nothing else ran in the child.
    return output.contains("\nSKIP   :") || output.startsWith("SKIP   :") ? Outcome::Skipped
                                                                          : Outcome::Passed;
}

} // namespace unprivileged

#define UNPRIVILEGED_CASE()                                                                                  \
    do {                                                                                                     \
        if (unprivileged::bypassed()) {                                                                      \
            const unprivileged::Outcome outcome_ = unprivileged::rerun();                                    \
            if (outcome_ == unprivileged::Outcome::Skipped)                                                  \
                QSKIP("skipped without file capabilities");                                                  \
            QVERIFY2(outcome_ == unprivileged::Outcome::Passed,                                              \
                     "the case failed without file capabilities");                                           \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
