#include "struktogramm.h"

#include "diagramdata.h"
#include "diagrampicture.h"
#include "pictview.h"
#include "wendmark.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TStruktogramm::TStruktogramm(TWendmark *frame) : MdiForm(frame, nullptr, QStringLiteral("Struktogramm"))
{
    setCaption(QStringLiteral("Struktogramm"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setMouseTracking(true);

    setClientSize(diagram::kClientSize.width(), diagram::kClientSize.height());
    setToolWindowBorder();
    centerInFrame();
    FormCreate();
    showForm();
    activate();
}

TStruktogramm::~TStruktogramm() = default;

QPoint TStruktogramm::cascadeStart(const QSize &screen, const QSize &outer)
{
    // Integer division truncates toward zero, also when the window is wider than the screen.
    return {(screen.width() - outer.width()) / 2 + 30, (screen.height() - outer.height() - 20) / 2 + 30};
}

void TStruktogramm::FormCreate()
{
    const QSize screenSize = screen() ? screen()->size() : QSize(1024, 768);
    frame()->setCascadeStart(cascadeStart(screenSize, outerSize()));
}

void TStruktogramm::FormActivate()
{
    bringToFront();
}

void TStruktogramm::ItemClick(const QString &area)
{
    sendToBack();
    for (const diagram::ClickArea &row : diagram::clickAreas()) {
        if (area != QLatin1String(row.name))
            continue;
        for (const QString &ref : diagram::references(row)) {
            if (ref == QLatin1String("000"))
                continue;
            auto *view = new TPictView(frame(), this);
            view->ShowFigure(ref);
        }
    }
    // A child that loses the activation to a new one is raised by QMdiArea; keep it at the back.
    sendToBack();
    // The reader looks at what now lies in front: that window is the active one, whether the
    // click opened it or not.
    if (MdiForm *front = frame()->frontForm(this))
        frame()->activateForm(front);
}

void TStruktogramm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    diagram::paint(p);
}

// A click is a press and a release on the same area, so that a press dragged off cancels.
void TStruktogramm::mousePressEvent(QMouseEvent *event)
{
    m_pressedArea.clear();
    if (event->button() == Qt::LeftButton) {
        if (const diagram::ClickArea *hit = diagram::areaAt(event->position().toPoint()))
            m_pressedArea = QString::fromLatin1(hit->name);
    }
    MdiForm::mousePressEvent(event);
}

void TStruktogramm::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedArea, QString());
    if (event->button() == Qt::LeftButton && !pressed.isEmpty()) {
        const diagram::ClickArea *hit = diagram::areaAt(event->position().toPoint());
        if (hit && pressed == QLatin1String(hit->name)) {
            ItemClick(pressed);
            return;
        }
    }
    MdiForm::mouseReleaseEvent(event);
}

void TStruktogramm::mouseMoveEvent(QMouseEvent *event)
{
    // A pointing hand over the quantities shows what can be clicked.
    const bool overArea = diagram::areaAt(event->position().toPoint()) != nullptr;
    setCursor(overArea ? Qt::PointingHandCursor : Qt::ArrowCursor);
    MdiForm::mouseMoveEvent(event);
}
