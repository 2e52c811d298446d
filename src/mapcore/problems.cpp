#include "problems.h"
#include "logging.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <set>

namespace mapcontrol {

namespace {

struct Registry {
    std::mutex mutex;
    ProblemReporter reporter;
    std::set<QString> reported;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void setProblemReporter(ProblemReporter reporter)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.reporter = std::move(reporter);
}

void reportProblem(const QString &file, const QString &reason)
{
    qCWarning(lcMapControl, "%s left out: %s", qPrintable(QDir::toNativeSeparators(file)),
              qPrintable(reason));
    Registry &r = registry();
    ProblemReporter reporter;
    {
        std::lock_guard lock(r.mutex);
        const QString key = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        if (!r.reporter || !r.reported.insert(key).second)
            return;
        reporter = r.reporter;
    }
    reporter(file, reason);
}

void resetReportedProblems()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.reported.clear();
}

} // namespace mapcontrol
