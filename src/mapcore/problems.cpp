/*
 * Reports each unloadable file to the reporter once, keyed by its cleaned absolute path, while
 * logProblem logs every occurrence.
 */
#include "problems.h"
#include "logging.h"

#include <QDir>
#include <QFileInfo>

namespace mapcontrol {

void Problems::report(const QString &file, const QString &reason)
{
    {
        const std::lock_guard lock(m_mutex);
        const QString key = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        if (!m_reporter || !m_reported.insert(key).second)
            return;
    }
    // Called after the lock is released, so a slow reporter holds up no other thread.
    m_reporter(file, reason);
}

void logProblem(const QString &file, const QString &reason)
{
    qCWarning(lcMapControl, "%s left out: %s", qPrintable(QDir::toNativeSeparators(file)),
              qPrintable(reason));
}

} // namespace mapcontrol
