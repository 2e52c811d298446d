#include "scenariohooks.h"

#include "dialogs.h"

#include <QDialog>
#include <QMenu>

namespace scenario {
namespace {

MenuPopup &popupHook()
{
    static MenuPopup hook;
    return hook;
}

} // namespace

MenuPopup setMenuPopup(MenuPopup popup)
{
    MenuPopup old = std::move(popupHook());
    popupHook() = std::move(popup);
    return old;
}

void popupMenu(QMenu *menu, const QPoint &globalPos)
{
    if (popupHook())
        popupHook()(menu, globalPos);
    else
        menu->popup(globalPos);
}

// The scenario dialogs wait where every other dialog of the program waits.
DialogRunner setDialogRunner(DialogRunner runner)
{
    return dialogs::setRunner(std::move(runner));
}

int runDialog(QDialog &dialog)
{
    return dialogs::run(dialog);
}

} // namespace scenario
