#pragma once

#include <QPoint>
#include <functional>

class QDialog;
class QMenu;

// The two places where the scenario demonstrator would wait for the user: a pop-up menu
// and a modal dialog. Tests replace them to record or to drive what would be shown.
namespace scenario {

using MenuPopup = std::function<void(QMenu *menu, const QPoint &globalPos)>;
// Returns the previous hook; an empty hook restores the real pop-up.
MenuPopup setMenuPopup(MenuPopup popup);
void popupMenu(QMenu *menu, const QPoint &globalPos);

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using DialogRunner = std::function<int(QDialog &dialog)>;
DialogRunner setDialogRunner(DialogRunner runner);
int runDialog(QDialog &dialog);

} // namespace scenario
