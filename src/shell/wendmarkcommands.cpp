// The frame's menus and the commands behind them: opening the access windows, arranging the
// map windows, help, printing and the switches of the "Karten" menu.
#include "wendmark.h"

#include "dialogs.h"
#include "gdalsupport.h"
#include "mdiform.h"
#include "recentfiles.h"
#include "servicedialog.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QFileDialog>
#include <QPrinter>
#include <QPushButton>

// Builds the five menus and one hidden action. The Karten entries `m_compare` and
// `m_endComparison` are created here, and updateCommands() dereferences them without a check, so
// this must run before any call to updateCommands().
void TWendmark::createMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *ausgabe = bar->addMenu(QStringLiteral("Ausgabe"));
    ausgabe->setObjectName(QStringLiteral("Ausgabe1"));
    QAction *open = ausgabe->addAction(QStringLiteral("Datei öffnen..."), this, &TWendmark::DateiOeffnenClick);
    open->setObjectName(QStringLiteral("DateiOeffnen"));
    open->setShortcut(QKeySequence::Open);
    // An application shortcut fires while any window of the application is active, not only while
    // the frame itself has focus.
    open->setShortcutContext(Qt::ApplicationShortcut);
    ausgabe->addAction(QStringLiteral("Kartendienst hinzufügen..."), this, &TWendmark::KartendienstClick)
        ->setObjectName(QStringLiteral("KartendienstHinzufuegen"));
    QMenu *recent = ausgabe->addMenu(QStringLiteral("Zuletzt geöffnet"));
    recent->setObjectName(QStringLiteral("ZuletztGeoeffnet"));
    // The submenu is rebuilt from recentfiles::list() each time it opens, so files opened since
    // start appear. The direct fill below gives it entries before its first aboutToShow.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent); });
    fillRecentMenu(recent);
    ausgabe->addSeparator()->setObjectName(QStringLiteral("a"));
    ausgabe->addAction(QStringLiteral("Drucker einrichten..."), this, &TWendmark::Druckereinrichten1Click)
        ->setObjectName(QStringLiteral("Druckereinrichten1"));
    ausgabe->addAction(QStringLiteral("Drucken..."), this, &TWendmark::Drucken1Click)
        ->setObjectName(QStringLiteral("Drucken1"));
    ausgabe->addSeparator()->setObjectName(QStringLiteral("b"));
    ausgabe->addAction(QStringLiteral("Beenden"), this, &TWendmark::BeendenClick)
        ->setObjectName(QStringLiteral("Beenden"));

    QMenu *auswahl = bar->addMenu(QStringLiteral("Auswahl"));
    auswahl->setObjectName(QStringLiteral("Gehezu1"));
    auswahl->addAction(QStringLiteral("Szenario-Benutzeroberfläche"), this, &TWendmark::Szenarios1Click)
        ->setObjectName(QStringLiteral("Szenarios1"));
    auswahl->addAction(QStringLiteral("Modell-Strukturdiagramm"), this, &TWendmark::Struktogramm1Click)
        ->setObjectName(QStringLiteral("Struktogramm1"));
    auswahl->addAction(QStringLiteral("Buchinhalt mit Abbildungsverweis"), this, &TWendmark::Buchinhalt1Click)
        ->setObjectName(QStringLiteral("Buchinhalt1"));

    QMenu *karten = bar->addMenu(QStringLiteral("Karten"));
    karten->setObjectName(QStringLiteral("Karten"));
    karten->addAction(QStringLiteral("Anordnen"), this, &TWendmark::K_anordnenClick)
        ->setObjectName(QStringLiteral("K_anordnen"));
    karten->addSeparator()->setObjectName(QStringLiteral("N1"));
    // Off at start. syncClick() only clears the synchronisation when the check is removed; turning
    // it on needs no call here.
    m_sync = karten->addAction(QStringLiteral("Ausschnitt synchron"));
    m_sync->setObjectName(QStringLiteral("sync"));
    m_sync->setCheckable(true);
    m_sync->setChecked(false);
    connect(m_sync, &QAction::triggered, this, [this] { syncClick(); });
    m_oView = karten->addAction(QStringLiteral("Übersicht anzeigen"));
    m_oView->setObjectName(QStringLiteral("oView"));
    m_oView->setCheckable(true);
    m_oView->setChecked(true);
    connect(m_oView, &QAction::triggered, this, [this] { oViewClick(); });
    karten->addSeparator()->setObjectName(QStringLiteral("N3"));
    // Each compare command starts disabled and is only enabled by updateCommands(). On trigger,
    // the active form is asked again, because it may have changed since the menu was opened.
    // Afterwards updateCommands() runs so that, say, running CompareWith can enable EndComparison.
    const auto command = [this, karten](const QString &text, const QString &name, MdiForm::Command which) {
        QAction *a = karten->addAction(text);
        a->setObjectName(name);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, which] {
            if (MdiForm *form = activeForm(); form && form->offers(which))
                form->run(which);
            updateCommands();
        });
        return a;
    };
    m_compare = command(QStringLiteral("Vergleichen mit..."), QStringLiteral("VergleichenMit"),
                        MdiForm::Command::CompareWith);
    m_endComparison = command(QStringLiteral("Vergleich beenden"), QStringLiteral("VergleichBeenden"),
                              MdiForm::Command::EndComparison);
    // The enabled state reflects the window that is active when the menu opens, not the one active
    // when the menu was built.
    connect(karten, &QMenu::aboutToShow, this, &TWendmark::updateCommands);

    QMenu *fenster = bar->addMenu(QStringLiteral("Fenster"));
    fenster->setObjectName(QStringLiteral("Fenster"));
    // The list is rebuilt on every opening from the sub-windows in creation order. Sub-windows
    // whose widget is not an MdiForm are skipped and take no number. The active one gets the check
    // mark.
    connect(fenster, &QMenu::aboutToShow, this, [this, fenster] {
        fenster->clear();
        fenster->addAction(QStringLiteral("Anordnen"), this, &TWendmark::F_anordnenClick)
            ->setObjectName(QStringLiteral("F_anordnen"));
        const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
        if (!windows.isEmpty())
            fenster->addSeparator();
        int n = 0;
        for (QMdiSubWindow *w : windows) {
            auto *form = qobject_cast<MdiForm *>(w->widget());
            if (!form)
                continue;
            ++n;
            // Only 1 to 9 get a keyboard mnemonic: the ninth form reads "&9 caption", the tenth
            // reads "10 caption" with none.
            const QString label = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(form->caption())
                                         : QStringLiteral("%1 %2").arg(n).arg(form->caption());
            QAction *a = fenster->addAction(label);
            a->setCheckable(true);
            a->setChecked(w == m_mdi->activeSubWindow());
            // The guard makes a stale entry harmless: if the form closed after the menu was built,
            // triggering it does nothing.
            QPointer<MdiForm> target(form);
            connect(a, &QAction::triggered, this, [this, target] {
                if (target) {
                    if (target->isMinimizedForm())
                        target->subWindow()->showNormal();
                    activateForm(target);
                }
            });
        }
    });
    // The menu needs an entry to open at all before its first aboutToShow.
    fenster->addAction(QStringLiteral("Anordnen"), this, &TWendmark::F_anordnenClick)
        ->setObjectName(QStringLiteral("F_anordnen"));

    QMenu *hilfe = bar->addMenu(QStringLiteral("Hilfe"));
    hilfe->setObjectName(QStringLiteral("Hilfe1"));
    hilfe->addAction(QStringLiteral("Hilfe-Themen"), this, &TWendmark::HilfeThemen1Click)
        ->setObjectName(QStringLiteral("HilfeThemen1"));
    QAction *activeHelp = hilfe->addAction(QStringLiteral("Aktives Fenster"), this, &TWendmark::AktivesFenster1Click);
    activeHelp->setObjectName(QStringLiteral("AktivesFenster1"));
    // F1 as everywhere: help on what the user is looking at; the menu shows the key.
    activeHelp->setShortcut(QKeySequence(Qt::Key_F1));
    activeHelp->setShortcutContext(Qt::WindowShortcut);
    hilfe->addAction(QStringLiteral("Menüleiste"), this, &TWendmark::Menleiste1Click)
        ->setObjectName(QStringLiteral("Menleiste1"));
    hilfe->addSeparator()->setObjectName(QStringLiteral("N2"));
    hilfe->addAction(QStringLiteral("Info"), this, &TWendmark::info1Click)
        ->setObjectName(QStringLiteral("info1"));

    // This action is in no menu. Adding it to the frame lets Ctrl+F4 close the active map or
    // access window while the frame window has focus.
    m_closeChild = new QAction(QStringLiteral("Schließen"), this);
    m_closeChild->setObjectName(QStringLiteral("closeChild"));
    m_closeChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    m_closeChild->setShortcutContext(Qt::WindowShortcut);
    connect(m_closeChild, &QAction::triggered, this, [this] {
        if (MdiForm *form = activeForm())
            form->closeForm();
    });
    addAction(m_closeChild);
}

// One window per kind is remembered in `m_accessInstances`. The remembered pointer is compared
// only against the forms that still exist, so a closed window is never used through it. A found
// window is shown, restored if minimised, and activated. Otherwise the kind's factory makes a new
// one.
void TWendmark::openAccess(Access kind)
{
    MdiForm *remembered = m_accessInstances[size_t(kind)];
    const QList<MdiForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (*it == remembered) {
            remembered->subWindow()->show();
            if (remembered->isMinimizedForm())
                remembered->subWindow()->showNormal();
            activateForm(remembered);
            return;
        }
    }
    // With no factory set for this kind, nothing opens and the remembered entry stays as it was.
    if (const Factory &make = m_accessFactories[size_t(kind)])
        m_accessInstances[size_t(kind)] = make(this);
}

void TWendmark::Szenarios1Click()
{
    openAccess(Access::Szenario);
}

void TWendmark::Struktogramm1Click()
{
    openAccess(Access::Struktogramm);
}

void TWendmark::Buchinhalt1Click()
{
    openAccess(Access::Buchinhalt);
}

// Cascades every window whose caption begins with "Abb", walking childForms() from its end. Each
// takes the current counters, then both counters grow by 30. Starting at 0 with three maps, the
// last gets 0, the middle 30 and the first 60, and the counters end at 90. The counters are not
// reset here.
void TWendmark::arrangeMaps()
{
    const QList<MdiForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (captionHasPrefix((*it)->caption(), QStringLiteral("Abb"))) {
            (*it)->setTop(m_cascTop);
            (*it)->setLeft(m_cascLeft);
            m_cascLeft += 30;
            m_cascTop += 30;
        }
    }
    // Two raising passes: the first reverses the maps' order, the second restores it,
    // so they end in front of all other windows in their previous order.
    for (int pass = 0; pass < 2; ++pass) {
        // The list is read anew on each pass, so the second pass walks the order that the first
        // pass left.
        const QList<MdiForm *> snapshot = childForms();
        for (MdiForm *form : snapshot) {
            if (captionHasPrefix(form->caption(), QStringLiteral("Abb")))
                activateForm(form);
        }
    }
}

// Moves the cascade origin back by one 30-step per `m_mapCount`. With three maps and counters at
// 90 they return to 0, so repeated arranging does not drift down and right.
void TWendmark::K_anordnenClick()
{
    if (childForms().isEmpty())
        return;
    m_cascTop -= 30 * m_mapCount;
    m_cascLeft -= 30 * m_mapCount;
    arrangeMaps();
}

// Brings the access windows forward in a fixed order, each one in front of those before it. The
// maps then cascade on top of them all. From front to back this gives: maps, Buc, Str, Sze, then
// the overview, which is also moved to the corner.
void TWendmark::F_anordnenClick()
{
    if (childForms().isEmpty())
        return;
    m_cascTop -= 30 * m_mapCount;
    m_cascLeft -= 30 * m_mapCount;
    // Only the first match found from the end of childForms() is handled per prefix; other windows
    // with the same prefix stay where they are.
    const auto activateKind = [this](const QString &prefix, bool moveToCorner) {
        const QList<MdiForm *> forms = childForms();
        for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
            if (captionHasPrefix((*it)->caption(), prefix)) {
                if (moveToCorner) {
                    (*it)->setTop(0);
                    (*it)->setLeft(0);
                }
                activateForm(*it);
                return;
            }
        }
    };
    activateKind(QStringLiteral("Übe"), true);
    activateKind(QStringLiteral("Str"), false);
    activateKind(QStringLiteral("Sze"), false);
    // The diagram a second time on purpose: it ends in front of the scenario window.
    activateKind(QStringLiteral("Str"), false);
    activateKind(QStringLiteral("Buc"), false);
    arrangeMaps();
}

// Does nothing until a handler is installed and `m_helpSet` is true. The handler installed in
// wireFrame() shows the contents for context 0 and the given topic otherwise.
void TWendmark::showHelp(int context)
{
    if (!m_helpSet || !m_help)
        return;
    m_help(context);
}

void TWendmark::HilfeThemen1Click()
{
    showHelp(0);
}

// Picks the help context from the first three letters of the active window's caption. For example,
// a window whose caption begins with "Str" gets context 3. A caption matching no prefix, or no
// active form, shows no help.
void TWendmark::AktivesFenster1Click()
{
    if (childForms().isEmpty())
        return;
    MdiForm *active = activeForm();
    if (!active)
        return;
    static const std::pair<const char16_t *, int> contexts[] = {
        {u"Abb", 5}, {u"Sze", 4}, {u"Str", 3}, {u"Buc", 2}, {u"Übe", 6}};
    for (const auto &[prefix, context] : contexts) {
        if (captionHasPrefix(active->caption(), QString::fromUtf16(prefix))) {
            showHelp(context);
            return;
        }
    }
}

void TWendmark::Menleiste1Click()
{
    showHelp(7);
}

// Nothing happens when `m_info` is unset or is not a QDialog.
void TWendmark::info1Click()
{
    if (auto *dialog = qobject_cast<QDialog *>(m_info.data()))
        dialog->exec();
}

void TWendmark::Druckereinrichten1Click()
{
    // Printer and page in one step: the print dialog without what belongs to one print-out.
    // The page set-up dialog alone could neither choose the printer nor work on a PDF file.
    // What is chosen stays on the frame's printer, on which the map windows print.
    QPrintDialog dialog(printer(), this);
    dialog.setWindowTitle(QStringLiteral("Drucker einrichten"));
    // setOptions replaces the whole option set, so everything else the dialog could offer (copies,
    // page ranges, selection) stays hidden.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The button box is looked up by type. If the dialog in use has none, the label is left as it
    // is.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    dialogs::run(dialog);
}

void TWendmark::Drucken1Click()
{
    if (childForms().isEmpty())
        return;
    // Deliberately no print-out: the frame's "Drucken..." only puts the active window aside
    // (minimised); each map window prints itself with its own button.
    if (MdiForm *active = activeForm())
        active->minimize();
}

void TWendmark::BeendenClick()
{
    closeFrame();
}

void TWendmark::syncClick()
{
    // The action toggles its own check mark when triggered from the menu.
    if (sender() != m_sync)
        m_sync->setChecked(!m_sync->isChecked());
    // Off: the other windows no longer follow the cursor.
    if (!m_sync->isChecked())
        syncCursor(nullptr, std::nullopt);
}

// With no active form, both commands are disabled.
void TWendmark::updateCommands()
{
    const MdiForm *form = activeForm();
    m_compare->setEnabled(form && form->offers(MdiForm::Command::CompareWith));
    m_endComparison->setEnabled(form && form->offers(MdiForm::Command::EndComparison));
}

// Checking calls the overview factory again each time it is checked. Unchecking closes only the
// last instance remembered here, and nothing happens when none was made.
void TWendmark::oViewClick()
{
    if (sender() != m_oView)
        m_oView->setChecked(!m_oView->isChecked());
    if (m_oView->isChecked()) {
        if (m_overviewFactory)
            m_overviewInstance = m_overviewFactory(this);
    } else if (m_overviewInstance) {
        m_overviewInstance->closeForm();
    }
}

// An empty history gives one disabled "(keine)" entry. Mnemonics run 1 to 9 then 0 for the tenth,
// and an eleventh file would reuse 1. Entries containing "://" are shown whole, without a folder
// part.
void TWendmark::fillRecentMenu(QMenu *menu)
{
    menu->clear();
    const QStringList files = recentfiles::list();
    if (files.isEmpty()) {
        menu->addAction(QStringLiteral("(keine)"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString &file = files[i];
        // "&1 boden.tif  (/home/…/karten)": the name first, where it lies after it.
        const bool url = file.contains(QLatin1String("://"));
        const QString name = url ? file : QFileInfo(file).fileName();
        const QString where = url ? QString() : QStringLiteral("  (%1)").arg(QDir::toNativeSeparators(QFileInfo(file).path()));
        // Ampersands in names are doubled so that a file such as "a&b.tif" is shown literally and
        // is not read as a mnemonic marker.
        const QString label = QStringLiteral("&%1 ").arg((i + 1) % 10) +
                              QString(name + where).replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *a = menu->addAction(label);
        a->setData(file);
        a->setToolTip(file);
        // The path is captured by value, so the entry still opens its file after the history
        // changes.
        connect(a, &QAction::triggered, this, [this, file] { requestFiles({file}); });
    }
}

void TWendmark::setOpenDialog(OpenDialog dialog)
{
    m_openDialog = std::move(dialog);
}

// A dialog installed through setOpenDialog() replaces the file dialog. Otherwise the dialog starts
// in the folder of the first local recent file whose folder still exists, and in the home folder
// when there is none. On cancel the list stays empty and is passed on as it is.
void TWendmark::DateiOeffnenClick()
{
    const QStringList filters = mapcontrol::gdalFileFilters();
    QStringList files;
    if (m_openDialog) {
        files = m_openDialog(this, filters);
    } else {
        const QStringList recent = recentfiles::list();
        QString folder = QDir::homePath();
        for (const QString &r : recent) {
            if (!r.contains(QLatin1String("://")) && QFileInfo(r).dir().exists()) {
                folder = QFileInfo(r).path();
                break;
            }
        }
        QFileDialog dialog(this, QStringLiteral("Datei öffnen"), folder);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(filters);
        dialogs::labelInGerman(dialog, QStringLiteral("Öffnen"));
        if (dialog.exec() == QDialog::Accepted)
            files = dialog.selectedFiles();
    }
    requestFiles(files);
}

// An accepted service dialog is treated like a file: its description path goes through
// requestFiles(). An empty path is dropped.
void TWendmark::KartendienstClick()
{
    ServiceDialog dialog(this);
    if (dialogs::run(dialog) == QDialog::Accepted && !dialog.descriptionPath().isEmpty())
        requestFiles({dialog.descriptionPath()});
}

// runPelarix() calls this at start when no files were named. Without a chooser factory it does
// nothing.
void TWendmark::FormClick()
{
    if (m_chooserFactory)
        m_chooserFactory(this);
}
