#include "mdiform.h"

#include "wendmark.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

MdiForm::MdiForm(TWendmark *frame, QWidget *owner, const QString &componentName)
    : QWidget(nullptr), m_frame(frame), m_owner(owner)
{
    setObjectName(componentName);
    m_sub = new QMdiSubWindow;
    m_sub->setAttribute(Qt::WA_DeleteOnClose);
    m_sub->setWidget(this);
    frame->mdiArea()->addSubWindow(m_sub);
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
    m_sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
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
}

void MdiForm::minimize()
{
    m_sub->showMinimized();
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

void MdiForm::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    event->accept();
}
