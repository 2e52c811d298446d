#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <set>

// Files of layers that exist but cannot be loaded (damaged, unreadable) or drawn. The map
// control only knows them; the application decides what the user sees.
namespace mapcontrol {

using ProblemReporter = std::function<void(const QString &file, const QString &reason)>;

// Where a map's layers report such files: each file once to the reporter, every time to the
// log (category pelarix.mapcontrol, written by the layer). The application keeps one for its
// windows (Layers::setProblems()); layers without one only log.
class Problems {
public:
    explicit Problems(ProblemReporter reporter) : m_reporter(std::move(reporter)) {}

    // Hands `file` to the reporter the first time; from any thread.
    void report(const QString &file, const QString &reason);

private:
    std::mutex m_mutex;
    ProblemReporter m_reporter;
    std::set<QString> m_reported;
};

// Logs `file` as left out with the reason.
void logProblem(const QString &file, const QString &reason);

} // namespace mapcontrol
