#include "dialogs.h"

#include <QDialog>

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
    if (hook())
        return hook()(dialog);
    return dialog.exec();
}

} // namespace dialogs
