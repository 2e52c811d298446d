#pragma once

#include <QString>

#include <functional>

// Files of layers that exist but cannot be loaded (damaged, unreadable) or drawn. The map
// control only knows them; the application decides what the user sees.
namespace mapcontrol {

using ProblemReporter = std::function<void(const QString &file, const QString &reason)>;

// Whoever should hear of such files: each file once per run. Without one (and for every
// occurrence) they go to the log, category pelarix.mapcontrol.
void setProblemReporter(ProblemReporter reporter);

// Reports `file` with the reason; logged every time, handed to the reporter the first time.
void reportProblem(const QString &file, const QString &reason);

// Forgets which files were reported (tests).
void resetReportedProblems();

} // namespace mapcontrol
