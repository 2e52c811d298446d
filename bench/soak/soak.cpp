// Soak run: opens and closes many map windows the three ways a reader does (book contents,
// structure diagram, scenario results), arranges and synchronises them while the overview
// redraws, and checks that the run state, the working folder and the memory come back.
//
//   QT_QPA_PLATFORM=offscreen build/pelarix-soak [windows]     (default 1000)

#include "../../tests/common/scenariocontrols.h"
#include "../residentmemory.h"
#include "appicon.h"
#include "benutzero.h"
#include "buchinhalt.h"
#include "datafiles.h"
#include "diagramdata.h"
#include "fonts.h"
#include "mapcontrol.h"
#include "messages.h"
#include "pictview.h"
#include "scenariodialogs.h"
#include "scenariohooks.h"
#include "startup.h"
#include "struktogramm.h"
#include "wendmark.h"
#include "xview.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

// Drives the application frame headless: it opens map windows in rotation through three access
// windows, counts them by the rise of frame->mapCount, and keeps at most kKeepOpen open by closing
// the oldest. Each step also sends one navigation key to the newest map and sometimes arranges the
// windows. Every kSession windows the access windows close and reopen, and resident memory is
// printed. At the end the run checks that no maps remain, the cascade start is unchanged, the
// working folder holds 13 files and memory stays within 110 % of the reading after kBaseline
// windows.
constexpr int kKeepOpen = 20; // map windows open at most; the oldest goes first
constexpr int kSession = 100; // windows between closing all access windows
constexpr int kBaseline = 50; // windows before the memory is first read

// processEvents does not run deferred deletes outside a nested event loop, so they are sent
// explicitly. Objects released with deleteLater are freed here, so window counts and memory see
// them gone.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Creation order puts the oldest map first and the newest last; closeOldest and navigate rely on
// that order.
QList<TPictView *> mapWindows(TWendmark *frame)
{
    QList<TPictView *> out;
    for (QMdiSubWindow *w : frame->mdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        if (auto *map = qobject_cast<TPictView *>(w->widget()))
            out << map;
    }
    return out;
}

class Soak {
public:
    // Click areas whose only reference is "000" are skipped; open clicks the rest in turn.
    explicit Soak(TWendmark *frame) : m_frame(frame)
    {
        for (const diagram::ClickArea &a : diagram::clickAreas()) {
            if (diagram::references(a) != QStringList{QStringLiteral("000")})
                m_areas << QString::fromLatin1(a.name);
        }
    }

    // Must run again after each closeAccess, because closing frees the three forms and the tree
    // items cached in m_figures. The figures are the leaf items whose ReferenceRole exceeds 9.
    void openAccess()
    {
        m_frame->Buchinhalt1Click();
        m_frame->Struktogramm1Click();
        m_frame->Szenarios1Click();
        m_book = qobject_cast<TBuchinhalt *>(m_frame->accessInstance(TWendmark::Access::Buchinhalt));
        m_diagram = qobject_cast<TStruktogramm *>(m_frame->accessInstance(TWendmark::Access::Struktogramm));
        m_scenario = qobject_cast<TBenutzero *>(m_frame->accessInstance(TWendmark::Access::Szenario));
        m_figures.clear();
        for (QTreeWidgetItemIterator it(named<QTreeWidget>(m_book, "TreeView1")); *it; ++it) {
            if ((*it)->childCount() == 0 && (*it)->data(0, TBuchinhalt::ReferenceRole).toInt() > 9)
                m_figures << *it;
        }
    }

    void closeAccess()
    {
        for (auto kind :
             {TWendmark::Access::Buchinhalt, TWendmark::Access::Struktogramm, TWendmark::Access::Szenario}) {
            if (MdiForm *f = m_frame->accessInstance(kind))
                f->closeForm();
        }
        settle();
    }

    // One step: a few map windows opened one of the three ways.
    void open(int step)
    {
        // step % 3 picks the way, and step / 3 counts within that way. For example, step 7 gives
        // way 1 (diagram) and area index 2 % m_areas.size().
        switch (step % 3) {
        case 0: {
            // This requires a non-empty m_figures.
            QTreeWidgetItem *item = m_figures.at(step / 3 % m_figures.size());
            named<QTreeWidget>(m_book, "TreeView1")->setCurrentItem(item);
            m_book->TreeView1Click();
            named<QPushButton>(m_book, "BitBtn1")->click();
            break;
        }
        case 1:
            m_diagram->ItemClick(m_areas.at(step / 3 % m_areas.size()));
            break;
        default: {
            TBenutzero *s = m_scenario;
            QAction *statusQuo[] = {named<QAction>(s, "sq1"), named<QAction>(s, "sq3"),
                                    named<QAction>(s, "sq4"), named<QAction>(s, "sq5"),
                                    named<QAction>(s, "sq6")};
            QAction *results[] = {named<QAction>(s, "erg1"), named<QAction>(s, "erg3"),
                                  named<QAction>(s, "erg4"), named<QAction>(s, "erg5"),
                                  named<QAction>(s, "erg7")};
            // n counts scenario steps. Even n loads statusQuo[n / 2 % 5]; odd n sets a tour chosen
            // by n / 10 % 3 and loads results[n / 2 % 5]. For example, step 2 gives n = 0:
            // statusQuo[0], and since 0 % 17 == 0, sq2 is loaded too.
            const int n = step / 3;
            if (n % 2 == 0) {
                s->loadsq(statusQuo[n / 2 % 5]);
            } else {
                s->setTour(tourOf("PFT"[n / 10 % 3], false));
                s->loaderg(results[n / 2 % 5]);
            }
            if (n % 17 == 0)
                s->loadsq(named<QAction>(s, "sq2")); // an economics table now and then
            break;
        }
        }
    }

    // Zoom and pan in the newest map, as a reader would; every change goes to syncExt.
    void navigate(int step)
    {
        const QList<TPictView *> maps = mapWindows(m_frame);
        if (maps.isEmpty())
            return;
        // The six keys cycle with step % 6 and go to the newest map only; with sync checked, the
        // other maps follow.
        static const int keys[] = {Qt::Key_Plus, Qt::Key_Left,  Qt::Key_Plus,
                                   Qt::Key_Up,   Qt::Key_Minus, Qt::Key_Home};
        QKeyEvent press(QEvent::KeyPress, keys[step % 6], Qt::NoModifier);
        QCoreApplication::sendEvent(maps.last()->map(), &press);
    }

    void closeOldest()
    {
        QList<TPictView *> maps = mapWindows(m_frame);
        // Closes oldest-first until kKeepOpen maps remain.
        while (maps.size() > kKeepOpen)
            maps.takeFirst()->closeForm();
        settle();
    }

private:
    TWendmark *m_frame;
    // These stay null until openAccess and are stale after closeAccess until it runs again.
    TBuchinhalt *m_book = nullptr;
    TStruktogramm *m_diagram = nullptr;
    TBenutzero *m_scenario = nullptr;
    QList<QTreeWidgetItem *> m_figures;
    QStringList m_areas;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tuneMemory(); // as at start-up
    // Keeps the closing of windows from ending the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // The target is at least kBaseline + 1 = 51 so the memory baseline is always read; a
    // non-numeric argument gives atoi 0 and therefore 51.
    const int target = argc > 1 ? std::max(kBaseline + 1, atoi(argv[1])) : 1000;
    installFontSubstitutions();
    QApplication::setWindowIcon(pelarixIcon()); // as at start-up: every sub-window shows this one

    QMap<QString, int> boxes;
    // Messages are counted per text instead of shown; the totals are printed at the end.
    messages::setSink([&boxes](const messages::Message &m) { ++boxes[m.text]; });
    // Dialogs are accepted at once, so no modal loop blocks the run.
    scenario::setDialogRunner([](QDialog &d) {
        d.accept();
        return int(QDialog::Accepted);
    });
    scenario::setMenuPopup([](QMenu *, const QPoint &) {});

    QTemporaryDir work;
    // The working folder lives inside the temporary directory, which is removed when `work` goes
    // out of scope.
    auto *frame = new TWendmark(work.filePath(QStringLiteral("_mbnvqunq$")));
    wireFrame(frame);
    frame->setHelpHandler({});
    frame->resize(1600, 1000);
    frame->show();
    createScenarioDialogs(frame);
    frame->setOverview(new Tx_View(frame));
    frame->syncAction()->setChecked(true);
    settle();

    Soak soak(frame);
    soak.openAccess();
    // Checked against the frame's values after all windows have closed.
    const qint32 startLeft = frame->cascLeft(), startTop = frame->cascTop();

    QElapsedTimer clock;
    clock.start();
    int opened = 0, step = 0, nextSession = kSession;
    long rssBaseline = -1;
    // Windows are counted by the frame as they open: mapCount rises once per window.
    while (opened < target) {
        const int before = frame->mapCount();
        soak.open(step);
        // The count is clamped so a step whose count falls does not lower `opened`.
        opened += std::max(0, frame->mapCount() - before);
        soak.navigate(step);
        // Step 0 arranges both ways; afterwards every 7th and every 11th step arrange.
        if (step % 7 == 0)
            frame->K_anordnenClick();
        if (step % 11 == 0)
            frame->F_anordnenClick();
        settle();
        soak.closeOldest();
        if (opened >= nextSession) {
            // The access windows close, and with them every map and table they opened.
            soak.closeAccess();
            std::printf("%5d windows  RSS %ld KiB\n", opened, residentKb());
            std::fflush(stdout);
            soak.openAccess();
            nextSession += kSession;
        }
        // Read once, at the first step that reaches 50 windows; the end reading is compared
        // against it.
        if (rssBaseline < 0 && opened >= kBaseline)
            rssBaseline = residentKb();
        ++step;
    }
    soak.closeAccess();
    const qint64 ms = clock.elapsed();
    const long rssEnd = residentKb();

    QStringList failures;
    if (frame->mapCount() != 0)
        failures << QStringLiteral("mapCount %1 statt 0").arg(frame->mapCount());
    if (!mapWindows(frame).isEmpty())
        failures << QStringLiteral("%1 Kartenfenster offen").arg(mapWindows(frame).size());
    // Only the diagram moves the start (to its own); it opened with no map open.
    if (frame->cascLeft() != startLeft || frame->cascTop() != startTop)
        failures << QStringLiteral("cascLeft/cascTop %1/%2 statt %3/%4")
                        .arg(frame->cascLeft())
                        .arg(frame->cascTop())
                        .arg(startLeft)
                        .arg(startTop);
    const QStringList files = QDir(frame->workDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // 13 is the file count the working folder is expected to hold once everything has closed.
    if (files.size() != 13)
        failures << QStringLiteral("Arbeitsordner mit %1 Dateien: %2").arg(files.size()).arg(files.join(' '));
    // For example, a baseline of 200000 KiB and an end of 215000 gives 1.075, which passes; an end
    // of 225000 gives 1.125, which fails. Without /proc the baseline stays -1, the ratio is 0, and
    // the check fails.
    const double ratio = rssBaseline > 0 ? double(rssEnd) / double(rssBaseline) : 0.0;
    if (!(ratio > 0 && ratio <= 1.10))
        failures << QStringLiteral("Speicher am Ende %1 % des Stands nach %2 Fenstern")
                        .arg(ratio * 100, 0, 'f', 1)
                        .arg(kBaseline);
    if (!frame->closeFrame())
        failures << QStringLiteral("Rahmen schließt nicht");

    std::printf("windows opened   %d\n", opened);
    // opened is at least target, which is at least 51, so the division never sees zero.
    std::printf("time             %.1f s (%.1f ms per window)\n", ms / 1000.0, double(ms) / opened);
    std::printf("RSS after %d     %ld KiB\n", kBaseline, rssBaseline);
    std::printf("RSS at end       %ld KiB\n", rssEnd);
    std::printf("ratio            %.3f\n", ratio);
    int total = 0;
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        total += it.value();
    std::printf("message boxes    %d\n", total);
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        std::printf("  %5d  %s\n", it.value(), qPrintable(it.key()));
    for (const QString &f : failures)
        std::printf("FAILED: %s\n", qPrintable(f));
    // Deleted only after closeFrame has been tried above.
    delete frame;
    return failures.isEmpty() ? 0 : 1;
}
