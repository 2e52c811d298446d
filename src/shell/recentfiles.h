#pragma once

#include <QString>
#include <QStringList>

// The files and URLs opened last, newest first, kept in the user's settings across runs for
// the frame's "Zuletzt geöffnet".
namespace recentfiles {

constexpr int kKept = 10;

QStringList list();
// Puts a file (made absolute) or URL first; one that is there already moves up.
void add(const QString &pathOrUrl);

} // namespace recentfiles
