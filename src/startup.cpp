#include "startup.h"

#include "appicon.h"
#include "benutzero.h"
#include "buchinhalt.h"
#include "fonts.h"
#include "guiopen.h"
#include "helpwindow.h"
#include "info.h"
#include "messages.h"
#include "logging.h"
#include "oslayer.h"
#include "ownmap.h"
#include "scenariodialogs.h"
#include "singleinstance.h"
#include "struktogramm.h"
#include "wendmark.h"
#include "workfolder.h"
#include "xview.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTranslator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void tuneMemory()
{
#ifdef __GLIBC__
    // Map images and raster buffers are large and short-lived. glibc raises its mmap threshold
    // once such a block is freed and then serves them from the heap, which keeps growing as
    // windows open and close (by a tenth over a thousand map windows). A fixed threshold gives
    // each large block back to the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void wireFrame(TWendmark *frame)
{
    frame->setAccessFactory(TWendmark::Access::Szenario, [](TWendmark *f) { return new TBenutzero(f); });
    frame->setAccessFactory(TWendmark::Access::Struktogramm,
                            [](TWendmark *f) { return new TStruktogramm(f); });
    frame->setAccessFactory(TWendmark::Access::Buchinhalt, [](TWendmark *f) { return new TBuchinhalt(f); });
    frame->setOverviewFactory([](TWendmark *f) { return new Tx_View(f); });
    frame->setChooserFactory(&TGUI_open::showModal);
    ownmap::acceptDrops(frame);
    frame->setHelpHandler([](int context) {
        if (context == 0)
            help::showContents();
        else
            help::showContext(context);
    });
}

void configureApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Pelarix"));
    // No display name: the window system would append it to every caption.
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    // Qt's own dialogs (print, page set-up, file) speak German like the rest.
    auto *qtGerman = new QTranslator(&app);
    if (qtGerman->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtGerman);
    QApplication::setWindowIcon(pelarixIcon());
}

bool openAtStart(TWendmark *frame, const QStringList &files, const bool *endRequested)
{
    QPointer<TWendmark> guard(frame);
    // Files named on the command line, of this start or a later one, each in a map window of
    // its own; queued, so that their messages come after the hand-over has been answered.
    QObject::connect(
        frame, &TWendmark::filesRequested, frame,
        [frame](const QStringList &paths) { ownmap::openFiles(frame, paths); }, Qt::QueuedConnection);
    // With files named the reader has said what they want: no opening chooser before them.
    if (files.isEmpty())
        frame->FormClick();
    // "Pelarix beenden" in the chooser, or a signal, ends the program before the event loop runs.
    if (!guard || guard->isClosed())
        return false;
    if (endRequested && *endRequested) {
        frame->close();
        return false;
    }
    frame->requestFiles(files);
    frame->setFilesReady();
    return true;
}

int runPelarix(QApplication &app)
{
    tuneMemory();
    // Logging out, kill and Ctrl+C end Pelarix as its close box does, whatever box is open;
    // in place before the first box can appear.
    os::EndSignals endSignals;
    QPointer<TWendmark> frame;
    bool endRequested = false;
    QObject::connect(&endSignals, &os::EndSignals::received, &app, [&frame, &endRequested](int signalNumber) {
        qCInfo(lcWork) << "signal" << signalNumber << "received; ending";
        endRequested = true;
        messages::endAll();
        if (frame && !frame->isClosed())
            frame->close();
        else
            QCoreApplication::quit();
    });
    configureApplication(app);
    // One Pelarix per user session: a second start hands its arguments over and ends
    // before anything touches the working folder.
    bool placeOfThisRun = false;
    QString place = WorkFolder::defaultPlace(&placeOfThisRun);
    // A private folder made for this run goes with it, after the lock and the socket in it.
    const auto removePlace = qScopeGuard([&] {
        if (placeOfThisRun && !place.isEmpty())
            QDir().rmdir(place);
    });
    const QStringList files =
        SingleInstance::absoluteArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    std::unique_ptr<SingleInstance> instance;
    if (!place.isEmpty()) {
        instance = std::make_unique<SingleInstance>(WorkFolder::inPlace(place));
        switch (instance->claim()) {
        case SingleInstance::Role::Second:
            if (!instance->handOver(files))
                messages::plain(QStringLiteral("Pelarix läuft bereits, antwortet aber nicht."));
            return 0;
        case SingleInstance::Role::Alone:
            // Another Pelarix may be running unguarded there: its folder is none of ours.
            instance.reset();
            if (placeOfThisRun)
                QDir().rmdir(place);
            place = WorkFolder::runPlace();
            placeOfThisRun = true;
            break;
        case SingleInstance::Role::First:
            break;
        }
    }
    if (endRequested)
        return 0;

    frame = new TWendmark(WorkFolder::inPlace(place));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(pelarixIcon());
    messages::setParentWidget(frame);
    wireFrame(frame);
    if (instance) {
        QObject::connect(instance.get(), &SingleInstance::argumentsReceived, frame,
                         [frame](const QStringList &paths) {
                             frame->bringToFront();
                             frame->requestFiles(paths);
                         });
    }
    // A signal that came while the frame's constructor showed a box.
    if (endRequested) {
        frame->close();
        return 0;
    }
    frame->showAtStart();

    createScenarioDialogs(frame);
    frame->setOverview(new Tx_View(frame));
    frame->setInfoBox(new TInfo(frame));
    if (!openAtStart(frame, files, &endRequested))
        return 0;
    return app.exec();
}
