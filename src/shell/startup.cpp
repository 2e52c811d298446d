/*
 * Names the application, opens the frame maximised on the default working folder, and runs the
 * event loop unless the frame has already closed.
 */
#include "startup.h"

#include "wendmark.h"
#include "workfolder.h"

#include <QApplication>

void wireFrame(TWendmark *frame)
{
    (void)frame;
}

int runPelarix(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Pelarix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelarix"));
    // The frame's close handling calls quit itself.
    QApplication::setQuitOnLastWindowClosed(false);

    auto *frame = new TWendmark(WorkFolder::defaultLocation());
    frame->setAttribute(Qt::WA_DeleteOnClose);
    wireFrame(frame);
    frame->showMaximized();

    // With closing the last window not quitting, exec would otherwise wait with no window open.
    if (frame->isClosed())
        return 0;
    return app.exec();
}
