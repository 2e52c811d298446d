#include "mdiform.h"

#include "wendmark.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace {

// The title-bar menu as the sub-window builds it, separators left out, in the order of
// MdiForm::TitleMenuEntry, with the texts a German desktop shows there.
constexpr int kTitleMenuEntries = 7;
const char16_t *const kTitleMenuTexts[kTitleMenuEntries] = {
    u"&Wiederherstellen",       u"Ve&rschieben", u"Größe ä&ndern", u"M&inimieren", u"Ma&ximieren",
    u"Im &Vordergrund bleiben", u"&Schließen"};

// Minimised windows lie side by side as icons; theirs is wide enough for a figure's number
// and the first words of its title (at 96 pixels per inch).
constexpr int kIconWidth = 300;

class SubWindowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric != PM_MdiSubWindowMinimizedWidth)
            return base;
        const double scale = widget ? widget->logicalDpiX() / 96.0 : 1.0;
        return std::max(base, qRound(kIconWidth * scale));
    }
};

QStyle *subWindowStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new SubWindowStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

QList<QAction *> titleMenuEntries(const QMdiSubWindow *window)
{
    QList<QAction *> out;
    if (QMenu *menu = window->systemMenu()) {
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                out.append(a);
        }
    }
    return out;
}

} // namespace

QStyleOptionTitleBar titleBarOption(const QMdiSubWindow *window)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(window);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = window->windowFlags();
    opt.titleBarState = window->windowState();
    opt.icon = window->windowIcon();
    opt.text = window->windowTitle();
    if (window->mdiArea() && window->mdiArea()->activeSubWindow() == window) {
        opt.state |= QStyle::State_Active;
        opt.titleBarState |= QStyle::State_Active;
    }
    const QStyle *style = window->style();
    const bool minimized = window->isMinimized();
    const int border = style->styleHint(QStyle::SH_TitleBar_NoBorder, &opt, window) ? 0 : 4;
    int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, window);
    if (border)
        height += minimized ? 8 : 4;
    height -= minimized ? 2 * border : border;
    opt.rect = QRect(border, border, window->width() - 2 * border, height);
    return opt;
}

MdiForm::MdiForm(TWendmark *frame, QWidget *owner, const QString &componentName)
    : QWidget(nullptr), m_frame(frame), m_owner(owner)
{
    setObjectName(componentName);
    m_sub = new QMdiSubWindow;
    m_sub->setStyle(subWindowStyle());
    m_sub->setAttribute(Qt::WA_DeleteOnClose);
    m_sub->setWidget(this);
    frame->mdiArea()->addSubWindow(m_sub);
    prepareTitleMenu();
    connect(this, &MdiForm::cursorMoved, frame,
            [frame, this](const std::optional<QPointF> &ground) { frame->syncCursor(this, ground); });
    // Closing the owner closes what it opened, and their close handling runs.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { closeForm(); });
}

MdiForm::~MdiForm() = default;

void MdiForm::setClientSize(int width, int height)
{
    const QMargins m = m_sub->contentsMargins();
    resize(width, height);
    const QSize outer(width + m.left() + m.right(), height + m.top() + m.bottom());
    if (m_sub->minimumSize() == m_sub->maximumSize() && m_sub->minimumWidth() > 0)
        m_sub->setFixedSize(outer);
    else
        m_sub->resize(outer);
}

void MdiForm::moveTo(int left, int top)
{
    m_sub->move(left, top);
}

void MdiForm::setLeft(int left)
{
    m_sub->move(left, m_sub->y());
}

void MdiForm::setTop(int top)
{
    m_sub->move(m_sub->x(), top);
}

QPoint MdiForm::position() const
{
    return m_sub->pos();
}

QSize MdiForm::outerSize() const
{
    return m_sub->size();
}

void MdiForm::centerInFrame()
{
    const QSize area = m_frame->mdiArea()->viewport()->size();
    const QSize outer = m_sub->size();
    m_sub->move((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2);
}

void MdiForm::setToolWindowBorder()
{
    // A sub-window draws its close box only together with its title-bar menu.
    m_sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    updateRestoreEntry();
    m_sub->setOption(QMdiSubWindow::RubberBandResize, false);
    const QSize client = size();
    m_sub->setFixedSize(m_sub->size());
    setClientSize(client.width(), client.height());
}

void MdiForm::showForm()
{
    m_sub->show();
}

void MdiForm::activate()
{
    m_frame->activateForm(this);
}

void MdiForm::bringToFront()
{
    if (m_sub->isHidden())
        m_sub->show();
    m_sub->raise();
}

void MdiForm::sendToBack()
{
    m_sub->lower();
    // A window at the back must not stay the active one: the one now in front shows the
    // active face, carries the "Fenster" tick and is what Ctrl+F4 closes.
    if (m_frame->activeForm() == this) {
        if (MdiForm *front = m_frame->frontForm(this))
            m_frame->activateForm(front);
    }
}

void MdiForm::minimize()
{
    m_sub->showMinimized();
    handOnActivationIfMinimized();
}

void MdiForm::handOnActivationIfMinimized()
{
    // The sub-window makes itself the active one as it minimises; as on a desktop, the
    // window in front takes over instead, if there is one.
    if (!m_sub->isMinimized() || m_frame->activeForm() != this)
        return;
    if (MdiForm *front = m_frame->frontForm(this))
        m_frame->activateForm(front);
}

void MdiForm::updateSubWindowTitle()
{
    const QString shown = m_sub->isMinimized() ? iconCaption() : caption();
    if (m_sub->windowTitle() != shown)
        m_sub->setWindowTitle(shown);
}

void MdiForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange && m_sub)
        updateSubWindowTitle();
}

bool MdiForm::isMinimizedForm() const
{
    return m_sub->isMinimized();
}

bool MdiForm::isMaximizedForm() const
{
    return m_sub->isMaximized();
}

bool MdiForm::closeForm()
{
    if (m_closed)
        return true;
    return m_sub->close();
}

QAction *MdiForm::titleMenuAction(TitleMenuEntry entry) const
{
    const QList<QAction *> entries = titleMenuEntries(m_sub);
    const int i = int(entry);
    return i < entries.size() ? entries.at(i) : nullptr;
}

void MdiForm::prepareTitleMenu()
{
    const QList<QAction *> entries = titleMenuEntries(m_sub);
    if (entries.size() == kTitleMenuEntries) {
        for (int i = 0; i < kTitleMenuEntries; ++i)
            entries.at(i)->setText(QString::fromUtf16(kTitleMenuTexts[i]));
        // Every sub-window's entry carries the key, so that with two windows open none of
        // them reacts to it; the frame's Ctrl+F4 closes the active child, the menu shows it.
        QAction *close = entries.at(int(TitleMenuEntry::Close));
        close->setShortcuts({});
        close->setText(close->text() + QStringLiteral("\tStrg+F4"));
    }
    connect(m_sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                updateRestoreEntry();
                if ((before ^ now) & Qt::WindowMinimized)
                    updateSubWindowTitle();
                // Minimised by its title-bar button or menu: the sub-window has made itself
                // the active one; the window in front takes over.
                if (!(before & Qt::WindowMinimized) && (now & Qt::WindowMinimized))
                    handOnActivationIfMinimized();
            });
    m_sub->installEventFilter(this);
}

void MdiForm::updateRestoreEntry()
{
    // Windows without minimise and maximise buttons can still be minimised ("Drucken...");
    // their title-bar menu must then offer the way back.
    QAction *restore = titleMenuAction(TitleMenuEntry::Restore);
    if (!restore)
        return;
    const bool away = m_sub->isMinimized() || m_sub->isMaximized();
    if (away)
        restore->setVisible(true);
    else if (!(m_sub->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
        restore->setVisible(false);
    restore->setEnabled(away);
}

bool MdiForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sub && event->type() == QEvent::MouseButtonPress) {
        // A click on the title bar (or the frame) always brings the window forward and makes
        // it the active one, also when it is active already but lies behind others.
        m_frame->activateForm(this);
    }
    if (watched == m_sub && event->type() == QEvent::ToolTip && m_sub->isMinimized()) {
        // The icon shows a short caption; the whole one comes as its tooltip.
        auto *help = static_cast<QHelpEvent *>(event);
        const QStyleOptionTitleBar opt = titleBarOption(m_sub);
        const QStyle::SubControl hit =
            m_sub->style()->hitTestComplexControl(QStyle::CC_TitleBar, &opt, help->pos(), m_sub);
        if (hit == QStyle::SC_TitleBarLabel || hit == QStyle::SC_None) {
            QToolTip::showText(help->globalPos(), caption(), m_sub);
            return true;
        }
    }
    if (watched == m_sub && event->type() == QEvent::MouseButtonDblClick && m_sub->isMinimized()) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            // The sub-window restores a minimised one only if it has a minimise button;
            // every minimised child restores from its icon.
            const QStyleOptionTitleBar opt = titleBarOption(m_sub);
            const QStyle::SubControl hit = m_sub->style()->hitTestComplexControl(
                QStyle::CC_TitleBar, &opt, me->position().toPoint(), m_sub);
            if (hit == QStyle::SC_TitleBarLabel || hit == QStyle::SC_None) {
                m_sub->showNormal();
                m_frame->activateForm(this);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MdiForm::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    event->accept();
}
