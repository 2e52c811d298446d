/*
 * Sends every modal dialog through a replaceable runner held in a function-local static. setRunner
 * swaps the runner and hands back the old one so the caller can restore it. run() uses the runner
 * when one is set and QDialog::exec otherwise.
 */
#include "dialogs.h"

#include <QDialog>
#include <QFileDialog>

namespace dialogs {
namespace {

Runner &hook()
{
    static Runner runner;
    return runner;
}

} // namespace

Runner setRunner(Runner runner)
{
    Runner old = std::move(hook());
    hook() = std::move(runner);
    return old;
}

int run(QDialog &dialog)
{
    // An empty std::function tests false, so exec is used whenever no runner is installed.
    if (hook())
        return hook()(dialog);
    return dialog.exec();
}

void labelInGerman(QFileDialog &dialog, const QString &accept)
{
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
}

} // namespace dialogs
