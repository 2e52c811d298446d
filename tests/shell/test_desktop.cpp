// The windows as a person handles them on a desktop: the close box where the style draws
// it, the title-bar menu, Ctrl+F4, restoring minimised windows from their icons and the
// frame from its maximised state, and the captions the window system is given.

#include "../common/testsupport.h"

#include "benutzero.h"
#include "buchinhalt.h"
#include "diagramdata.h"
#include "dialogs.h"
#include "fdlg.h"
#include "helpwindow.h"
#include "mdiform.h"
#include "pictview.h"
#include "recentfiles.h"
#include "scenariodialogs.h"
#include "scenariohooks.h"
#include "startup.h"
#include "struktogramm.h"
#include "titlebar.h"
#include "wendmark.h"
#include "xview.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {

enum class Way { CloseBox, TitleMenu, Key };

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QRect titleControl(QMdiSubWindow *sub, QStyle::SubControl control)
{
    const QStyleOptionTitleBar opt = titleBarOption(sub);
    return sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, control, sub);
}

// A click as the mouse makes it: the sub-window tracks the control under the pointer.
void clickTitleControl(QMdiSubWindow *sub, QStyle::SubControl control)
{
    const QPoint p = titleControl(sub, control).center();
    QTest::mouseMove(sub, p);
    QTest::mousePress(sub, Qt::LeftButton, {}, p);
    QTest::mouseRelease(sub, Qt::LeftButton, {}, p);
}

// Right click on the caption opens the title-bar menu; the entry with the given text is
// clicked in it. Returns whether the entry was there, visible and enabled.
bool chooseFromTitleMenu(QMdiSubWindow *sub, const QString &text)
{
    const QPoint p = titleControl(sub, QStyle::SC_TitleBarLabel).center();
    QTest::mouseMove(sub, p);
    bool found = false;
    bool menuSeen = false;
    // The menu runs its own loop; it is answered from there.
    QTimer::singleShot(0, sub, [&found, &menuSeen, text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuSeen = true;
        for (QAction *a : menu->actions()) {
            if (a->text().section(QLatin1Char('\t'), 0, 0) == text && a->isVisible() && a->isEnabled()) {
                found = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, sub->mapToGlobal(p));
    QApplication::sendEvent(sub, &event);
    if (!menuSeen)
        QCoreApplication::processEvents();
    return found;
}

// The windows the "Fenster" menu lists, as it is built when it opens; only those with its
// tick if `ticked`.
QStringList windowEntries(TWendmark *frame, bool ticked = false)
{
    auto *menu = frame->findChild<QMenu *>(QStringLiteral("Fenster"));
    if (!menu)
        return {};
    emit menu->aboutToShow();
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isCheckable() && (a->isChecked() || !ticked))
            out.append(a->text().section(QLatin1Char(' '), 1));
    }
    return out;
}

QStringList tickedWindows(TWendmark *frame)
{
    return windowEntries(frame, true);
}

QMdiSubWindow *frontmost(TWendmark *frame)
{
    return frame->mdiArea()->subWindowList(QMdiArea::StackingOrder).last();
}

// The active face: the sub-window draws its title bar active.
bool showsActive(MdiForm *form)
{
    return form->subWindow()->windowState().testFlag(Qt::WindowActive);
}

void pressKey(TWendmark *frame, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, key, modifiers);
}

// The size of the first page of a PDF file in points, as pdftotext reads it.
QSizeF pdfPageSize(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    static const QRegularExpression page(QString::fromLatin1(R"x(<page width="([\d.]+)" height="([\d.]+)">)x"));
    const QRegularExpressionMatch m = page.match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closeChildWindows_data();
    void closeChildWindows();
    void titleMenuIsGerman();
    void closedAccessWindowsOpenAgain();
    void restoreMinimised_data();
    void restoreMinimised();
    void frameRestoresOnScreen();
    void cascadeScrolls();
    void captionsAsGiven();
    void diagramToBackHandsOnActivation();
    void minimisedHandsOnActivation_data();
    void minimisedHandsOnActivation();
    void helpKeys();
    void printerSetupKeptForPrint();
    void maximisedLayoutWithScrollBars();
    void minimisedMapsToldApart();
    void filesOnCommandLineOpenWithoutChooser_data();
    void filesOnCommandLineOpenWithoutChooser();
    void openFileFromMenuAndRecent();

private:
    MdiForm *open(const QString &kind);
    TPictView *openMap(QWidget *owner, const QString &ref);

    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    TWendmark *m_frame = nullptr;
};

void TestDesktop::init()
{
    datafiles::setProgramDir(buildDir());
    m_dir = new QTemporaryDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir->filePath(QStringLiteral("settings")));
    m_messages = new MessageRecorder;
    m_frame = new TWendmark(m_dir->filePath(QStringLiteral("_mbnvqunq$")));
    wireFrame(m_frame);
    scenario::setDialogRunner([](QDialog &d) {
        d.reject();
        return d.result();
    });
    scenario::setMenuPopup([](QMenu *, const QPoint &) {});
    m_frame->resize(1400, 950);
    m_frame->show();
    createScenarioDialogs(m_frame);
    m_frame->setOverview(new Tx_View(m_frame));
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
}

void TestDesktop::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    scenario::setDialogRunner({});
    scenario::setMenuPopup({});
    help::closeWindow();
    settle();
    delete m_messages;
    delete m_dir;
}

MdiForm *TestDesktop::open(const QString &kind)
{
    if (kind == QLatin1String("overview"))
        return m_frame->overview();
    if (kind == QLatin1String("contents")) {
        m_frame->Buchinhalt1Click();
        return m_frame->accessInstance(TWendmark::Access::Buchinhalt);
    }
    if (kind == QLatin1String("diagram")) {
        m_frame->Struktogramm1Click();
        return m_frame->accessInstance(TWendmark::Access::Struktogramm);
    }
    if (kind == QLatin1String("scenario")) {
        m_frame->Szenarios1Click();
        return m_frame->accessInstance(TWendmark::Access::Szenario);
    }
    return openMap(nullptr, QStringLiteral("322"));
}

TPictView *TestDesktop::openMap(QWidget *owner, const QString &ref)
{
    auto *view = new TPictView(m_frame, owner);
    view->ShowFigure(ref);
    return view;
}

void TestDesktop::closeChildWindows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Way>("way");
    for (const char *kind : {"overview", "contents", "diagram", "scenario", "map"}) {
        QTest::addRow("%s, close box", kind) << QString::fromLatin1(kind) << Way::CloseBox;
        QTest::addRow("%s, title-bar menu", kind) << QString::fromLatin1(kind) << Way::TitleMenu;
        QTest::addRow("%s, Ctrl+F4", kind) << QString::fromLatin1(kind) << Way::Key;
    }
}

void TestDesktop::closeChildWindows()
{
    QFETCH(QString, kind);
    QFETCH(Way, way);
    QPointer<MdiForm> form = open(kind);
    QVERIFY(form);
    // A map window of its own for each access window, and one that belongs to nobody.
    QPointer<TPictView> owned;
    if (kind != QLatin1String("overview") && kind != QLatin1String("map"))
        owned = openMap(form, QStringLiteral("421"));
    QPointer<TPictView> unowned = openMap(nullptr, QStringLiteral("442"));
    const int mapsBefore = m_frame->mapCount();
    m_frame->activateForm(form);
    QCOMPARE(m_frame->activeForm(), form.data());
    QMdiSubWindow *sub = form->subWindow();
    QVERIFY(m_frame->oViewChecked());

    switch (way) {
    case Way::CloseBox: {
        const QRect box = titleControl(sub, QStyle::SC_TitleBarCloseButton);
        QVERIFY2(box.isValid() && sub->rect().contains(box), "no close box drawn");
        clickTitleControl(sub, QStyle::SC_TitleBarCloseButton);
        break;
    }
    case Way::TitleMenu:
        QVERIFY2(chooseFromTitleMenu(sub, QStringLiteral("&Schließen")),
                 "no \"Schließen\" in the title-bar menu");
        break;
    case Way::Key:
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_frame, Qt::Key_F4,
                        Qt::ControlModifier);
        break;
    }
    settle();

    QVERIFY(!form);
    QVERIFY(unowned);
    QCOMPARE(m_frame->oViewChecked(), kind != QLatin1String("overview"));
    if (kind == QLatin1String("map")) {
        QCOMPARE(m_frame->mapCount(), mapsBefore - 1);
    } else if (kind != QLatin1String("overview")) {
        // The map windows it opened close with it, and their close handling runs.
        QVERIFY(!owned);
        QCOMPARE(m_frame->mapCount(), mapsBefore - 1);
    }
}

void TestDesktop::titleMenuIsGerman()
{
    MdiForm *overview = m_frame->overview();
    const QAction *close = overview->titleMenuAction(MdiForm::TitleMenuEntry::Close);
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("&Schließen\tStrg+F4"));
    // The frame's key, not one per window: those would cancel each other out.
    QVERIFY(close->shortcuts().isEmpty());
    QCOMPARE(m_frame->closeChildAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    QVERIFY(close->isVisible());
    // A tool window has no minimise or maximise button and no entries for them.
    QVERIFY(!overview->titleMenuAction(MdiForm::TitleMenuEntry::Minimize)->isVisible());
    QVERIFY(!overview->titleMenuAction(MdiForm::TitleMenuEntry::Maximize)->isVisible());
    QVERIFY(!overview->titleMenuAction(MdiForm::TitleMenuEntry::Restore)->isVisible());
    QCOMPARE(overview->titleMenuAction(MdiForm::TitleMenuEntry::Restore)->text(),
             QStringLiteral("&Wiederherstellen"));
}

void TestDesktop::closedAccessWindowsOpenAgain()
{
    // "Modell-Strukturdiagramm" chosen after the diagram was closed opens a new one.
    QPointer<MdiForm> diagram = open(QStringLiteral("diagram"));
    clickTitleControl(diagram->subWindow(), QStyle::SC_TitleBarCloseButton);
    settle();
    QVERIFY(!diagram);
    MdiForm *again = open(QStringLiteral("diagram"));
    QVERIFY(again);
    QVERIFY(m_frame->childForms().contains(again));

    // The figure clicked last outlives the contents window.
    QPointer<MdiForm> contents = open(QStringLiteral("contents"));
    m_frame->setCurrentFigure(5210);
    clickTitleControl(contents->subWindow(), QStyle::SC_TitleBarCloseButton);
    settle();
    QVERIFY(!contents);
    QCOMPARE(m_frame->currentFigure(), 5210);
    auto *browser = qobject_cast<TBuchinhalt *>(open(QStringLiteral("contents")));
    QVERIFY(browser);
    const int maps = m_frame->mapCount();
    browser->viewbtnClick();
    QCOMPARE(m_frame->mapCount(), maps + 1);
    QCOMPARE(m_frame->activeForm()->caption().left(3), QStringLiteral("Abb"));
    m_frame->setCurrentFigure(0);
}

void TestDesktop::restoreMinimised_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byMenu");
    for (const char *kind : {"overview", "contents", "diagram", "scenario", "map"}) {
        QTest::addRow("%s, double click", kind) << QString::fromLatin1(kind) << false;
        QTest::addRow("%s, title-bar menu", kind) << QString::fromLatin1(kind) << true;
    }
}

void TestDesktop::restoreMinimised()
{
    QFETCH(QString, kind);
    QFETCH(bool, byMenu);
    MdiForm *form = open(kind);
    m_frame->activateForm(form);
    const QSize client = form->clientSize();
    // "Drucken..." minimises the active child.
    m_frame->Drucken1Click();
    QVERIFY(form->isMinimizedForm());
    QMdiSubWindow *sub = form->subWindow();
    if (byMenu) {
        QVERIFY2(chooseFromTitleMenu(sub, QStringLiteral("&Wiederherstellen")),
                 "no way back in the title-bar menu");
    } else {
        const QPoint p = titleControl(sub, QStyle::SC_TitleBarLabel).center();
        QTest::mouseMove(sub, p);
        QTest::mouseClick(sub, Qt::LeftButton, {}, p);
        QTest::mouseDClick(sub, Qt::LeftButton, {}, p);
    }
    settle();
    QVERIFY(!form->isMinimizedForm());
    QVERIFY(form->isVisible());
    QCOMPARE(form->clientSize(), client);
    // Restored, the entry is greyed again.
    QVERIFY(!form->titleMenuAction(MdiForm::TitleMenuEntry::Restore)->isEnabled());
}

void TestDesktop::frameRestoresOnScreen()
{
    delete m_frame;
    m_frame = new TWendmark(m_dir->filePath(QStringLiteral("_mbnvqunq$")));
    m_frame->showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    QTRY_VERIFY(m_frame->isMaximized());
    // The restore button of the window manager.
    m_frame->setWindowState(Qt::WindowNoState);
    const QRect area = m_frame->screen()->availableGeometry();
    QTRY_VERIFY(m_frame->frameGeometry().top() >= area.top());
    QVERIFY(area.contains(m_frame->frameGeometry()));
    QVERIFY(m_frame->width() < area.width());
    QVERIFY(m_frame->mdiArea()->viewport()->height() >= 245);
    // And it maximises again.
    m_frame->showMaximized();
    QTRY_VERIFY(m_frame->isMaximized());
}

void TestDesktop::cascadeScrolls()
{
    m_frame->resize(1000, 700);
    QMdiArea *area = m_frame->mdiArea();
    QVERIFY(!area->verticalScrollBar()->isVisible());
    TPictView *last = nullptr;
    for (int i = 0; i < 10; ++i)
        last = openMap(nullptr, QStringLiteral("5311"));
    settle();
    // The cascade runs past the lower edge; the area scrolls to it.
    QVERIFY(last->subWindow()->geometry().bottom() > area->viewport()->height());
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    QVERIFY(area->viewport()->rect().contains(last->subWindow()->geometry()));
}

void TestDesktop::captionsAsGiven()
{
    // The window system appends a display name, once set, to every caption.
    configureApplication(*qApp);
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("anders"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("anders"));
    QCoreApplication::setApplicationName(name);
    QCOMPARE(m_frame->windowTitle(), QStringLiteral("Dorvandel"));

    // A real message box: its caption as given, and room for it in the title bar.
    messages::Sink recorder = messages::setSink({});
    QString caption;
    int width = 0;
    QTimer::singleShot(0, m_frame, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        caption = box->windowTitle();
        width = box->width();
        box->close();
    });
    messages::information(QStringLiteral("Parameter noch nicht gesetzt!"));
    messages::setSink(recorder);
    QCOMPARE(caption, QStringLiteral("Information"));
    QVERIFY(width >= captionWidth(caption, m_frame));
}

// The reader's path: the diagram opens a map, is brought forward by its title bar, and a
// click on a quantity without maps sends it back. The map now in front is the active one,
// and Ctrl+F4 closes it and nothing else.
void TestDesktop::diagramToBackHandsOnActivation()
{
    auto *diagram = qobject_cast<TStruktogramm *>(open(QStringLiteral("diagram")));
    QVERIFY(diagram);
    settle();
    const auto clickArea = [diagram](const char *name) {
        QTest::mouseClick(diagram, Qt::LeftButton, {}, diagram::findArea(name)->rect.center());
        settle();
    };
    clickArea("kl2"); // "Gebietsniederschlag"
    auto *map = qobject_cast<TPictView *>(m_frame->activeForm());
    QVERIFY(map);
    QPointer<TPictView> map421(map);
    QCOMPARE(map->owner(), diagram);
    QCOMPARE(frontmost(m_frame), map->subWindow());

    for (int round = 0; round < 2; ++round) {
        // The diagram's title bar brings it forward and makes it active, also the second
        // time, when it had been active behind the map.
        clickTitleControl(diagram->subWindow(), QStyle::SC_TitleBarLabel);
        settle();
        QCOMPARE(frontmost(m_frame), diagram->subWindow());
        QCOMPARE(m_frame->activeForm(), diagram);
        QVERIFY(showsActive(diagram));

        clickArea("lw1"); // "Kosten / Erlöse" opens nothing
        QCOMPARE(frontmost(m_frame), map->subWindow());
        QCOMPARE(m_frame->activeForm(), map);
        QVERIFY(showsActive(map));
        QVERIFY(!showsActive(diagram));
        QCOMPARE(tickedWindows(m_frame), QStringList{map->caption()});
    }

    const QList<MdiForm *> before = m_frame->childForms();
    pressKey(m_frame, Qt::Key_F4, Qt::ControlModifier);
    settle();
    QVERIFY(!map421);
    QCOMPARE(m_frame->childForms().size(), before.size() - 1);
    for (MdiForm *f : before)
        QVERIFY(f == map || m_frame->childForms().contains(f));
    QVERIFY(m_frame->childForms().contains(diagram));
}

void TestDesktop::minimisedHandsOnActivation_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Drucken...") << "print";
    QTest::newRow("minimise button") << "button";
    QTest::newRow("biotope dialog OK") << "fDlg";
}

// A window put aside as an icon leaves the activation to the window in front.
void TestDesktop::minimisedHandsOnActivation()
{
    QFETCH(QString, way);
    TPictView *behind = openMap(nullptr, QStringLiteral("442"));
    MdiForm *expected = behind;
    TPictView *aside = nullptr;
    if (way == QLatin1String("fDlg")) {
        MdiForm *scenario = open(QStringLiteral("scenario"));
        TfDlg *dlg = scenarioDialogs(m_frame).f;
        dlg->MaskEdit1Click();
        dlg->Button1Click();
        for (MdiForm *f : m_frame->childForms()) {
            if (auto *map = qobject_cast<TPictView *>(f); map && map->owner() == dlg)
                aside = map;
        }
        QVERIFY(aside);
        QVERIFY(aside->caption().startsWith(QStringLiteral("Abb. CD.5.3.2")));
        // The scenario window in front of the map before OK: the map is minimised after it
        // was brought forward.
        clickTitleControl(scenario->subWindow(), QStyle::SC_TitleBarLabel);
        dlg->OKClick();
        expected = scenario;
    } else {
        aside = openMap(nullptr, QStringLiteral("322"));
        m_frame->activateForm(aside);
        if (way == QLatin1String("print"))
            m_frame->Drucken1Click();
        else
            clickTitleControl(aside->subWindow(), QStyle::SC_TitleBarMinButton);
    }
    settle();
    QVERIFY(aside->isMinimizedForm());
    QTRY_COMPARE(m_frame->activeForm(), expected);
    QVERIFY(showsActive(expected));
    QVERIFY(!showsActive(aside));
    QCOMPARE(tickedWindows(m_frame), QStringList{expected->caption()});
}

// F1 opens the help at the active window's topic; Esc and Ctrl+W close it.
void TestDesktop::helpKeys()
{
    auto *entry = m_frame->findChild<QAction *>(QStringLiteral("AktivesFenster1"));
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::Key_F1)); // the menu shows it beside the entry
    const struct {
        const char *kind;
        const char *anchor;
    } cases[] = {{"map", "kontext-5"}, {"diagram", "kontext-3"}, {"contents", "kontext-2"}};
    for (const auto &c : cases) {
        MdiForm *form = open(QString::fromLatin1(c.kind));
        m_frame->activateForm(form);
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        pressKey(m_frame, Qt::Key_F1);
        QTextBrowser *help = help::window();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(help->source().fragment(), QString::fromLatin1(c.anchor));
        help->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(help));
        if (c.anchor == QLatin1String("kontext-3"))
            QTest::keyClick(help, Qt::Key_W, Qt::ControlModifier);
        else
            QTest::keyClick(help, Qt::Key_Escape);
        QTRY_VERIFY(!help->isVisible());
    }
}

// "Drucker einrichten..." chooses printer and page; the next print-out of a map window uses them.
void TestDesktop::printerSetupKeptForPrint()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    const QString pdf = m_dir->filePath(QStringLiteral("karte.pdf"));
    QStringList seen;
    bool offersBoth = false;
    QPrinter *onPrint = nullptr;
    dialogs::Runner old = dialogs::setRunner([&](QDialog &d) {
        auto *dialog = qobject_cast<QPrintDialog *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        seen.append(dialog->windowTitle());
        if (seen.size() == 1) {
            // The reader chooses a PDF file as printer and a landscape A5 page.
            offersBoth = dialog->testOption(QAbstractPrintDialog::PrintToFile) &&
                         dialog->testOption(QAbstractPrintDialog::PrintShowPageSize);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            dialog->printer()->setPageSize(QPageSize(QPageSize::A5));
            dialog->printer()->setPageOrientation(QPageLayout::Landscape);
        } else {
            onPrint = dialog->printer();
        }
        return int(QDialog::Accepted);
    });
    m_frame->findChild<QAction *>(QStringLiteral("Druckereinrichten1"))->trigger();
    TPictView *map = openMap(nullptr, QStringLiteral("442"));
    settle();
    auto *bar = map->findChild<QToolBar *>();
    QVERIFY(bar);
    QAction *print = bar->actions().value(0);
    QCOMPARE(print->text(), QStringLiteral("Drucken"));
    QTest::mouseClick(bar->widgetForAction(print), Qt::LeftButton);
    dialogs::setRunner(old);

    QCOMPARE(seen, (QStringList{QStringLiteral("Drucker einrichten"), seen.value(1)}));
    QVERIFY2(offersBoth, "printer and page are not both offered");
    QVERIFY(onPrint);
    QCOMPARE(onPrint->outputFileName(), pdf);
    // Read back: the pages are A5 across (595 x 420 points).
    const QSizeF page = pdfPageSize(pdf);
    QVERIFY2(qAbs(page.width() - 595) < 2 && qAbs(page.height() - 420) < 2,
             qPrintable(QStringLiteral("page %1 x %2").arg(page.width()).arg(page.height())));
}

// Maximised by its title-bar button while another window sticks out of the frame: the
// maximised layout all the same, tool bar as a column at the left.
void TestDesktop::maximisedLayoutWithScrollBars()
{
    m_frame->resize(1000, 700);
    QMdiArea *area = m_frame->mdiArea();
    TPictView *out = openMap(nullptr, QStringLiteral("322"));
    out->moveTo(area->viewport()->width() - 100, area->viewport()->height() - 100);
    TPictView *map = openMap(nullptr, QStringLiteral("442"));
    m_frame->activateForm(map);
    settle();
    QTRY_VERIFY(area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible());
    clickTitleControl(map->subWindow(), QStyle::SC_TitleBarMaxButton);
    settle();
    QTRY_VERIFY(map->isMaximizedForm());
    const auto maximisedLayout = [map] {
        const TPictView::Arrangement a = map->arrangement();
        const int h = map->clientSize().height();
        return a.toolBarOrientation == Qt::Vertical && a.toolBar == QRect(10, 4, 24, 180) &&
               a.map == QRect(44, 3, h - 6, h - 6) && a.title.left() == a.map.right() + 1 + 5 &&
               a.pages.left() == a.title.left() && a.pages.bottom() + 1 == h - 3;
    };
    QTRY_VERIFY(maximisedLayout());
    // Still so once the scroll bars have settled and after the other window moved in.
    out->moveTo(0, 0);
    settle();
    QTRY_VERIFY(maximisedLayout());
}

// Minimised map windows show the figure's number and a short title; the whole caption is
// their tooltip, and restored they carry it again.
void TestDesktop::minimisedMapsToldApart()
{
    const QStringList refs{QStringLiteral("5311"), QStringLiteral("5312"), QStringLiteral("5313"),
                           QStringLiteral("442"), QStringLiteral("538")};
    QList<TPictView *> maps;
    for (const QString &ref : refs)
        maps.append(openMap(nullptr, ref));
    settle();
    QStringList icons;
    for (TPictView *map : maps) {
        const QString caption = map->caption();
        QVERIFY2(caption.startsWith(QStringLiteral("Abb. CD.")), qPrintable(caption));
        clickTitleControl(map->subWindow(), QStyle::SC_TitleBarMinButton);
        settle();
        QVERIFY(map->isMinimizedForm());
        QMdiSubWindow *sub = map->subWindow();
        const QString icon = sub->windowTitle();
        // The number as the caption gives it, then the title's first words.
        const QString number = caption.section(QLatin1Char(' '), 1, 1);
        QVERIFY2(icon.startsWith(number + QLatin1Char(' ')), qPrintable(icon));
        QVERIFY2(icon.size() > number.size() + 3, qPrintable(icon));
        // Whole in the icon's title bar, in the bold face of an active one.
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const QRect label = titleControl(sub, QStyle::SC_TitleBarLabel);
        QVERIFY2(QFontMetrics(font).horizontalAdvance(icon) <= label.width(),
                 qPrintable(QStringLiteral("%1: %2 > %3")
                                .arg(icon)
                                .arg(QFontMetrics(font).horizontalAdvance(icon))
                                .arg(label.width())));
        QCOMPARE(map->caption(), caption); // the window keeps its caption for the commands
        QToolTip::hideText();
        QHelpEvent tip(QEvent::ToolTip, label.center(), sub->mapToGlobal(label.center()));
        QApplication::sendEvent(sub, &tip);
        QTRY_COMPARE(QToolTip::text(), caption);
        icons.append(icon);
    }
    QCOMPARE(QSet<QString>(icons.begin(), icons.end()).size(), icons.size());
    // The "Fenster" menu lists the whole captions.
    const QStringList entries = windowEntries(m_frame);
    for (TPictView *map : maps)
        QVERIFY(entries.contains(map->caption()));

    // Restored, the title bar shows the whole caption again.
    TPictView *first = maps.first();
    const QPoint p = titleControl(first->subWindow(), QStyle::SC_TitleBarLabel).center();
    QTest::mouseClick(first->subWindow(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(first->subWindow(), Qt::LeftButton, {}, p);
    settle();
    QVERIFY(!first->isMinimizedForm());
    QCOMPARE(first->subWindow()->windowTitle(), first->caption());
}


namespace {

QStringList mapCaptions(TWendmark *frame)
{
    QStringList captions;
    for (MdiForm *f : frame->childForms()) {
        if (qobject_cast<TPictView *>(f))
            captions << f->windowTitle();
    }
    captions.sort();
    return captions;
}

} // namespace

void TestDesktop::filesOnCommandLineOpenWithoutChooser_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::newRow("files named") << true;
    QTest::newRow("none") << false;
}

void TestDesktop::filesOnCommandLineOpenWithoutChooser()
{
    QFETCH(bool, withFiles);
    int choosers = 0;
    m_frame->setChooserFactory([&choosers](TWendmark *) { ++choosers; });
    const QString shp = datafiles::path(QStringLiteral("data/shapes/gre")) + QStringLiteral(".shp");
    QVERIFY(openAtStart(m_frame, withFiles ? QStringList{shp} : QStringList{}));
    if (withFiles) {
        // The reader said what they want: the file at once, no chooser before it.
        QTRY_COMPARE(mapCaptions(m_frame), QStringList{QStringLiteral("gre.shp")});
        QCOMPARE(choosers, 0);
    } else {
        QCOMPARE(choosers, 1);
        settle();
        QVERIFY(mapCaptions(m_frame).isEmpty());
    }
    QVERIFY(m_messages->seen.isEmpty());
}

void TestDesktop::openFileFromMenuAndRecent()
{
    m_frame->setChooserFactory([](TWendmark *) {});
    QVERIFY(openAtStart(m_frame, {}));
    const QString shp = datafiles::path(QStringLiteral("data/shapes/gre")) + QStringLiteral(".shp");
    QStringList filters;
    QStringList answer{shp};
    m_frame->setOpenDialog([&](QWidget *, const QStringList &given) {
        filters = given;
        return answer;
    });
    // Ctrl+O: the dialog, filtered to what GDAL reads, and the file chosen in a map window.
    QTest::keyClick(m_frame, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!filters.isEmpty());
    QVERIFY(filters.first().startsWith(QStringLiteral("Alle Geodaten (")));
    for (const char *ext : {"*.tif", "*.gpkg", "*.shp", "*.geojson"})
        QVERIFY2(filters.first().contains(QLatin1String(ext)), ext);
    QCOMPARE(filters.last(), QStringLiteral("Alle Dateien (*)"));
    QTRY_COMPARE(mapCaptions(m_frame), QStringList{QStringLiteral("gre.shp")});
    QCOMPARE(recentfiles::list(), QStringList{QFileInfo(shp).absoluteFilePath()});

    // Cancelled: nothing opens.
    answer.clear();
    QTest::keyClick(m_frame, Qt::Key_O, Qt::ControlModifier);
    settle();
    QCOMPARE(mapCaptions(m_frame).size(), 1);

    // The last ten, newest first, an entry opened again moving up; URLs as given.
    for (int i = 0; i < 12; ++i)
        recentfiles::add(i % 2 ? QStringLiteral("https://example.org/k%1.tif").arg(i)
                               : m_dir->filePath(QStringLiteral("k%1.gpkg").arg(i)));
    recentfiles::add(m_dir->filePath(QStringLiteral("k4.gpkg")));
    const QStringList recent = recentfiles::list();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.first(), m_dir->filePath(QStringLiteral("k4.gpkg")));
    QCOMPARE(recent.at(1), QStringLiteral("https://example.org/k11.tif"));
    QVERIFY(!recent.contains(QFileInfo(shp).absoluteFilePath()));

    // "Zuletzt geöffnet" lists them; choosing one opens it.
    recentfiles::add(shp);
    auto *menu = m_frame->findChild<QMenu *>(QStringLiteral("ZuletztGeoeffnet"));
    QVERIFY(menu);
    emit menu->aboutToShow();
    const QList<QAction *> entries = menu->actions();
    QCOMPARE(entries.size(), 10);
    QCOMPARE(entries.first()->data().toString(), QFileInfo(shp).absoluteFilePath());
    QVERIFY(entries.first()->text().startsWith(QStringLiteral("&1 gre.shp")));
    QCOMPARE(entries.at(2)->text(), QStringLiteral("&3 https://example.org/k11.tif"));
    entries.first()->trigger();
    QTRY_COMPARE(mapCaptions(m_frame), QStringList({QStringLiteral("gre.shp"), QStringLiteral("gre.shp")}));
    QVERIFY(m_messages->seen.isEmpty());
}
QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
