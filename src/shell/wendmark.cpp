#include "wendmark.h"
#include "layerreport.h"

#include "datafiles.h"
#include "logging.h"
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
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <utility>

namespace {
constexpr int kDesignClientWidth = 405;
constexpr int kDesignClientHeight = 245;
} // namespace

bool captionHasPrefix(const QString &caption, const QString &prefix)
{
    return caption.size() >= 3 && caption.left(3) == prefix;
}

TWendmark::TWendmark(const QString &workDir, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Wendmark"));
    setWindowTitle(QStringLiteral("Dorvandel"));
    QFont f = font();
    f.setFamily(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(16);
    setFont(f);

    m_mdi = new QMdiArea(this);
    m_mdi->setBackground(QColor(128, 128, 0));
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // Children that lie partly outside the client area stay reachable.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->viewport()->installEventFilter(this);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TWendmark::onSubWindowActivated);

    createMenus();
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());

    m_problems = layerProblemReport();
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
}

QPoint TWendmark::mapWindowOpened()
{
    const QPoint place(m_cascLeft, m_cascTop);
    m_cascLeft += 30;
    m_cascTop += 30;
    m_mapCount += 1;
    return place;
}

void TWendmark::mapWindowClosed()
{
    m_cascLeft -= 30;
    m_cascTop -= 30;
    m_mapCount -= 1;
}

void TWendmark::setCascadeStart(const QPoint &start)
{
    m_cascLeft = start.x();
    m_cascTop = start.y();
}

void TWendmark::FormCreate()
{
    m_mapCount = 0;
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    const QSize frameSize = frameGeometry().size();
    m_cascLeft = qint32(screenSize.width() * 0.5) - qint32(frameSize.width() * 0.5);
    m_cascTop = qint32(screenSize.height() * 0.5) - qint32(frameSize.height() * 0.5);

    // A map control without layers has the empty extent: the shared extent starts empty, so
    // that no map window takes over an extent before one has reported its own.
    auto *map1 = new mapcontrol::MapControl(this);
    map1->setObjectName(QStringLiteral("Map1"));
    map1->resize(23, 21);
    map1->hide();
    m_sharedExt = map1->extent();

    if (const int code = m_work->prepare()) {
        m_workReady = false;
        messages::ioError(code);
        return;
    }
    m_workReady = true;
    // Copies that could not be made for want of room or rights are told once, naming the
    // layers this run goes without; a missing source is not told.
    if (const int code = m_work->copyAll(datafiles::path(QStringLiteral("data/shapes")))) {
        const QStringList missing = m_work->missingLayers();
        if (missing.isEmpty()) {
            messages::ioError(code);
        } else {
            qCWarning(lcWork) << "layers missing from" << m_work->path() << ":" << missing.join(QStringLiteral(", "));
            messages::error(WorkFolder::missingLayersText(missing, code));
        }
    }
    m_helpSet = true;
}

QString TWendmark::workDir() const
{
    return m_work->path();
}

QString TWendmark::workFile(const QString &name) const
{
    if (!m_workReady)
        return {};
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

MdiForm *TWendmark::frontForm(const MdiForm *except) const
{
    const QList<QMdiSubWindow *> stack = m_mdi->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        QMdiSubWindow *w = *it;
        if (w->isHidden() || w->isMinimized())
            continue;
        auto *form = qobject_cast<MdiForm *>(w->widget());
        if (form && form != except)
            return form;
    }
    return nullptr;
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
    updateCommands();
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
    m_sharedExt = newExtent;
    // Each window gets the value itself; none reads it back from the frame.
    const mapcontrol::MapRect extent = newExtent;
    if (syncChecked()) {
        const QList<MdiForm *> forms = childForms();
        for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
            QPointer<MdiForm> f(*it);
            if (f && !f->isMinimizedForm()) {
                f->sharedExtentChanged(extent);
                if (f)
                    f->repaint();
            }
        }
    }
    if (oViewChecked()) {
        QPointer<MdiForm> f(m_overviewInstance);
        if (f && !f->isMinimizedForm()) {
            f->sharedExtentChanged(extent);
            if (f)
                f->repaint();
        }
    }
}

void TWendmark::syncCursor(const MdiForm *from, const std::optional<QPointF> &ground)
{
    if (!syncChecked() && !m_cursorShown)
        return;
    const std::optional<QPointF> point = syncChecked() ? ground : std::nullopt;
    m_cursorShown = point.has_value();
    const QList<MdiForm *> forms = childForms();
    for (MdiForm *f : forms) {
        if (f != from && !f->isMinimizedForm())
            f->sharedCursorChanged(point);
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

void TWendmark::showAtStart()
{
    // Without a window manager (a bare X server) maximising alone would not size it.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
}

void TWendmark::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    constexpr Qt::WindowStates kBig = Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates now = windowState();
    // The frame starts maximised with the whole screen as its normal size, so a plain restore
    // would leave its title bar above the screen. It comes back at its design size instead.
    if ((change->oldState() & kBig) && !(now & (kBig | Qt::WindowMinimized)))
        QTimer::singleShot(0, this, &TWendmark::placeRestored);
}

void TWendmark::placeRestored()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize client(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());
    const QSize decoration = frameGeometry().size() - geometry().size();
    const QSize outer = (client + decoration).boundedTo(area.size());
    resize(outer - decoration);
    // move() places the outer frame, title bar included.
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void TWendmark::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_closing) {
        // Asked again while a box of the close is up (a signal): that close goes on.
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    m_closing = false;
    m_closed = true;
    event->accept();
    QCoreApplication::quit();
}
