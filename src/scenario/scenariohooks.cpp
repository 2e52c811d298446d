#include "scenariohooks.h"

#include <QDialog>
#include <QMenu>

namespace scenario {
namespace {

MenuPopup &popupHook()
{
    static MenuPopup hook;
    return hook;
}

DialogRunner &dialogHook()
{
    static DialogRunner hook;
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

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner old = std::move(dialogHook());
    dialogHook() = std::move(runner);
    return old;
}

int runDialog(QDialog &dialog)
{
    if (dialogHook())
        return dialogHook()(dialog);
    return dialog.exec();
}

} // namespace scenario
