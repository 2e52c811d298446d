#include "wendmark.h"

#include "datafiles.h"
#include "mapcontrol.h"
#include "mdiform.h"
#include "messages.h"
#include "workfolder.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QScreen>

#include <utility>

namespace {
TWendmark *g_frame = nullptr;

constexpr int kDesignClientWidth = 405;
constexpr int kDesignClientHeight = 245;
} // namespace

bool captionHasPrefix(const QString &caption, const QString &prefix)
{
    return caption.size() >= 3 && caption.left(3) == prefix;
}

TWendmark::TWendmark(const QString &workDir, QWidget *parent) : QMainWindow(parent)
{
    g_frame = this;
    setObjectName(QStringLiteral("Wendmark"));
    setWindowTitle(QStringLiteral("Dorvandel"));
    QFont f = font();
    f.setFamily(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(16);
    setFont(f);

    m_mdi = new QMdiArea(this);
    m_mdi->setBackground(QColor(128, 128, 0));
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    m_mdi->viewport()->installEventFilter(this);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TWendmark::onSubWindowActivated);

    createMenus();
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());

    m_work = std::make_unique<WorkFolder>(workDir);
    FormCreate();
}

TWendmark::~TWendmark()
{
    // The child windows go while this is still a whole frame. QWidget's destructor would delete
    // them only after this one has run: the MDI area's activation signal and the close handling
    // of windows closed with their owner would then reach a frame that is gone.
    if (m_mdi) {
        disconnect(m_mdi, nullptr, this, nullptr);
        m_mdi->viewport()->removeEventFilter(this);
        delete m_mdi;
        m_mdi = nullptr;
    }
    if (g_frame == this)
        g_frame = nullptr;
}

TWendmark *TWendmark::instance()
{
    return g_frame;
}

void TWendmark::FormCreate()
{
    mapCount = 0;
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    const QSize frameSize = frameGeometry().size();
    cascLeft = qint32(screenSize.width() * 0.5) - qint32(frameSize.width() * 0.5);
    cascTop = qint32(screenSize.height() * 0.5) - qint32(frameSize.height() * 0.5);

    // The hidden map control only supplies the first shared extent.
    auto *map1 = new mapcontrol::MapControl(this);
    map1->setObjectName(QStringLiteral("Map1"));
    map1->resize(23, 21);
    map1->hide();
    sharedExt = map1->extent();

    if (const int code = m_work->prepare()) {
        m_workReady = false;
        messages::ioError(code);
        return;
    }
    m_workReady = true;
    // A copy that could not be made for want of room or rights is told once, like a folder
    // that could not be made; a missing source is not.
    if (const int code = m_work->copyAll(datafiles::path(QStringLiteral("data/shapes"))))
        messages::ioError(code);
    m_helpSet = true;
}

QString TWendmark::workDir() const
{
    return m_work->path();
}

QString TWendmark::workFile(const QString &name) const
{
    return m_work->file(name);
}

bool TWendmark::workFolderReady() const
{
    return m_workReady;
}

os::HeldFolder &TWendmark::workFolder() const
{
    return m_work->folder();
}

void TWendmark::requestFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (!m_filesReady) {
        m_pendingFiles += paths;
        return;
    }
    emit filesRequested(paths);
}

void TWendmark::setFilesReady()
{
    m_filesReady = true;
    const QStringList pending = std::exchange(m_pendingFiles, {});
    if (!pending.isEmpty())
        emit filesRequested(pending);
}

void TWendmark::bringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void TWendmark::createMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *ausgabe = bar->addMenu(QStringLiteral("Ausgabe"));
    ausgabe->setObjectName(QStringLiteral("Ausgabe1"));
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

    QMenu *fenster = bar->addMenu(QStringLiteral("Fenster"));
    fenster->setObjectName(QStringLiteral("Fenster"));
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
            const QString label = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(form->caption())
                                         : QStringLiteral("%1 %2").arg(n).arg(form->caption());
            QAction *a = fenster->addAction(label);
            a->setCheckable(true);
            a->setChecked(w == m_mdi->activeSubWindow());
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
    hilfe->addAction(QStringLiteral("Aktives Fenster"), this, &TWendmark::AktivesFenster1Click)
        ->setObjectName(QStringLiteral("AktivesFenster1"));
    hilfe->addAction(QStringLiteral("Menüleiste"), this, &TWendmark::Menleiste1Click)
        ->setObjectName(QStringLiteral("Menleiste1"));
    hilfe->addSeparator()->setObjectName(QStringLiteral("N2"));
    hilfe->addAction(QStringLiteral("Info"), this, &TWendmark::info1Click)->setObjectName(QStringLiteral("info1"));
}

QList<MdiForm *> TWendmark::childForms() const
{
    QList<MdiForm *> out;
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (auto *form = qobject_cast<MdiForm *>((*it)->widget()))
            out.append(form);
    }
    return out;
}

MdiForm *TWendmark::activeForm() const
{
    QMdiSubWindow *w = m_mdi->activeSubWindow();
    if (!w)
        w = m_mdi->currentSubWindow();
    return w ? qobject_cast<MdiForm *>(w->widget()) : nullptr;
}

void TWendmark::activateForm(MdiForm *form)
{
    if (!form)
        return;
    if (form->subWindow()->isHidden())
        form->subWindow()->show();
    m_mdi->setActiveSubWindow(form->subWindow());
    form->subWindow()->raise();
}

void TWendmark::onSubWindowActivated(QMdiSubWindow *window)
{
    // Only a change between children counts; losing the application focus does not.
    if (!window)
        return;
    auto *form = qobject_cast<MdiForm *>(window->widget());
    if (!form || form == m_lastActive)
        return;
    QPointer<MdiForm> previous = m_lastActive;
    m_lastActive = form;
    if (previous)
        previous->deactivated();
    if (form)
        form->activated();
}

bool TWendmark::syncChecked() const
{
    return m_sync->isChecked();
}

bool TWendmark::oViewChecked() const
{
    return m_oView->isChecked();
}

void TWendmark::syncExt(const mapcontrol::MapRect &newExtent)
{
    sharedExt = newExtent;
    if (syncChecked()) {
        const QList<MdiForm *> forms = childForms();
        for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
            QPointer<MdiForm> f(*it);
            if (f && !f->isMinimizedForm())
                f->repaint();
        }
    }
    if (oViewChecked()) {
        const QList<MdiForm *> forms = childForms();
        for (MdiForm *form : forms) {
            QPointer<MdiForm> f(form);
            if (f && !f->isMinimizedForm() && f->objectName() == QLatin1String("x_View"))
                f->repaint();
        }
    }
}

QPrinter *TWendmark::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TWendmark::setAccessFactory(Access kind, Factory factory)
{
    m_accessFactories[size_t(kind)] = std::move(factory);
}

void TWendmark::setOverviewFactory(Factory factory)
{
    m_overviewFactory = std::move(factory);
}

void TWendmark::setChooserFactory(ChooserFactory factory)
{
    m_chooserFactory = std::move(factory);
}

void TWendmark::setInfoBox(QWidget *info)
{
    m_info = info;
}

void TWendmark::setHelpHandler(HelpHandler handler)
{
    m_help = std::move(handler);
}

MdiForm *TWendmark::accessInstance(Access kind) const
{
    return m_accessInstances[size_t(kind)];
}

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

void TWendmark::arrangeMaps()
{
    const QList<MdiForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (captionHasPrefix((*it)->caption(), QStringLiteral("Abb"))) {
            (*it)->setTop(cascTop);
            (*it)->setLeft(cascLeft);
            cascLeft += 30;
            cascTop += 30;
        }
    }
    // Two raising passes: the first reverses the maps' order, the second restores it,
    // so they end in front of all other windows in their previous order.
    for (int pass = 0; pass < 2; ++pass) {
        const QList<MdiForm *> snapshot = childForms();
        for (MdiForm *form : snapshot) {
            if (captionHasPrefix(form->caption(), QStringLiteral("Abb")))
                activateForm(form);
        }
    }
}

void TWendmark::K_anordnenClick()
{
    if (childForms().isEmpty())
        return;
    cascTop -= 30 * mapCount;
    cascLeft -= 30 * mapCount;
    arrangeMaps();
}

void TWendmark::F_anordnenClick()
{
    if (childForms().isEmpty())
        return;
    cascTop -= 30 * mapCount;
    cascLeft -= 30 * mapCount;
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
    activateKind(QStringLiteral("Str"), false);
    activateKind(QStringLiteral("Buc"), false);
    arrangeMaps();
}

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

void TWendmark::info1Click()
{
    if (auto *dialog = qobject_cast<QDialog *>(m_info.data()))
        dialog->exec();
}

void TWendmark::Druckereinrichten1Click()
{
    QPageSetupDialog dialog(printer(), this);
    dialog.exec();
}

void TWendmark::Drucken1Click()
{
    if (childForms().isEmpty())
        return;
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
}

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

void TWendmark::FormClick()
{
    if (m_chooserFactory)
        m_chooserFactory(this);
}

bool TWendmark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            // Only the bare olive background, not a window lying over it.
            const QPoint p = me->position().toPoint();
            bool onWindow = false;
            for (QMdiSubWindow *w : m_mdi->subWindowList()) {
                if (w->isVisible() && w->geometry().contains(p)) {
                    onWindow = true;
                    break;
                }
            }
            if (!onWindow) {
                FormClick();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TWendmark::FormClose()
{
    const QList<MdiForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        QPointer<MdiForm> f(*it);
        if (f)
            f->closeForm();
    }
    // A folder that was refused (a link, another user's) is none of ours to empty.
    if (!m_workReady)
        return true;
    m_work->deleteFiles();
    if (const int code = m_work->removeFolder()) {
        // Ending anyway: a stray file must not keep the user from closing the program.
        messages::ioError(code);
    }
    return true;
}

bool TWendmark::closeFrame()
{
    if (m_closed)
        return true;
    close();
    return m_closed;
}

void TWendmark::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    FormClose();
    m_closed = true;
    event->accept();
    QCoreApplication::quit();
}
