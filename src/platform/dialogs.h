#pragma once

#include <functional>

class QDialog;
class QFileDialog;
class QString;

// The place where the program waits for the user in a modal dialog of its own or of Qt
// (print, printer set-up). Tests replace it to drive what would be shown.
namespace dialogs {

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using Runner = std::function<int(QDialog &dialog)>;
// Returns the previous runner; an empty runner restores the real dialogs.
Runner setRunner(Runner runner);
int run(QDialog &dialog);

// Qt's own file dialog carries English labels unless told otherwise (a system dialog ignores
// these): the German ones, with `accept` on the button that accepts.
void labelInGerman(QFileDialog &dialog, const QString &accept);

} // namespace dialogs
