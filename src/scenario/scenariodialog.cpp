/*
 * Supplies the common base for the scenario dialogs and small helpers used to build them.
 * ScenarioDialog creates the OK and Abbrechen buttons and sets the font, and it converts layout
 * pixels through sc with a scale that stays 1 unless the subclass asks for 120-pixels-per-inch
 * scaling. Subclasses build their controls with group, label and edit, then call
 * setDialogClientSize or widenForCaption, and finally centerOnScreen or move. MarkerPicture draws
 * the guide ellipse without taking mouse input. onClick attaches an event filter that reports left
 * clicks on widgets lacking a click signal.
 */
#include "scenariodialog.h"

#include "pictures.h"
#include "titlebar.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

ScenarioDialog::ScenarioDialog(QWidget *parent, const QString &formName, const QString &caption,
                               bool scaledFrom120Dpi)
    : QDialog(parent)
{
    setObjectName(formName);
    setWindowTitle(caption);
    if (scaledFrom120Dpi)
        m_scale = logicalDpiY() / 120.0;
    QFont f(QStringLiteral("Arial Narrow"));
    // Example: at 96 pixels per inch 13 times 0.8 is 10.4, which rounds to a 10-pixel font.
    f.setPixelSize(qRound(13 * m_scale));
    setFont(f);

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    // As the default button, OK responds to Enter.
    OK->setDefault(true);
    Abbr = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbr->setObjectName(QStringLiteral("Abbr"));
    // The lambda calls through the virtual, so a subclass's OKClick override runs.
    connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(Abbr, &QPushButton::clicked, this, &ScenarioDialog::AbbrClick);
}

void ScenarioDialog::OKClick()
{
    accept();
}

void ScenarioDialog::AbbrClick()
{
    reject();
}

int ScenarioDialog::sc(int v) const
{
    return qRound(v * m_scale);
}

QRect ScenarioDialog::sc(int left, int top, int width, int height) const
{
    // Each component is rounded on its own, so a scaled rectangle's right edge can differ by a
    // pixel from sc(left + width).
    return QRect(sc(left), sc(top), sc(width), sc(height));
}

void ScenarioDialog::setDialogClientSize(int width, int height)
{
    // A dialog border: caption and close box, nothing to minimise, maximise or resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The fixed size fits a client area of the scaled layout size inside the dialog border.
    setFixedSize(sc(width), sc(height));
}

int ScenarioDialog::widthForCaption(int layoutWidth) const
{
    // The caption width is measured with this dialog's font and title.
    return std::max(layoutWidth, captionWidth(windowTitle(), this));
}

void ScenarioDialog::widenForCaption()
{
    // Laid out for 120 pixels per inch, "Öffnen" at 96 is narrower than the window manager's
    // title bar needs to show it.
    const int wide = widthForCaption(width());
    if (wide <= width())
        return;
    // Example: width 169 and a needed 200 give dx 15, centring the controls in the wider window.
    const int dx = (wide - width()) / 2;
    // Only direct children move; controls inside group boxes move with their boxes.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->move(child->pos() + QPoint(dx, 0));
    // A fixed-size dialog can't be resized beyond its maximum, so its fixed size is widened
    // instead.
    if (minimumSize() == maximumSize())
        setFixedSize(wide, height());
    else
        resize(wide, height());
}

void ScenarioDialog::centerOnScreen()
{
    // Widening comes first so that the centring uses the final width.
    widenForCaption();
    const QScreen *s = screen();
    // Without a screen the dialog stays where it is.
    if (!s)
        return;
    // The whole screen geometry is used, including any panels.
    const QRect area = s->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

QGroupBox *ScenarioDialog::group(QWidget *parent, const QString &title, int l, int t, int w, int h)
{
    auto *g = new QGroupBox(title, parent);
    g->setGeometry(sc(l, t, w, h));
    return g;
}

QLabel *ScenarioDialog::label(QWidget *parent, const QString &text, int l, int t, int w, int h)
{
    auto *lab = new QLabel(text, parent);
    lab->setGeometry(sc(l, t, w, h));
    return lab;
}

QLineEdit *ScenarioDialog::edit(QWidget *parent, const char *name, const QString &text, int l, int t, int w,
                                int h)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(sc(l, t, w, h));
    return e;
}

MarkerPicture::MarkerPicture(QWidget *parent) : QWidget(parent), m_picture(scenario::ellipsePicture())
{
    // Mouse events pass through to the edit underneath, so a click on the ellipse reaches the
    // field.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarkerPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 64 by 32 picture is stretched to fill the widget, for example 101 by 48 in the fDlg
    // dialog.
    p.drawImage(rect(), m_picture);
}

namespace {

class ClickFilter : public QObject {
public:
    // The widget is the QObject parent, so the filter is deleted with the widget.
    ClickFilter(QWidget *widget, std::function<void()> handler)
        : QObject(widget), m_handler(std::move(handler))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            // A press with any other button resets the flag, so a later left release is not a
            // click.
            m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            const bool click =
                m_pressed && me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint());
            m_pressed = false;
            if (click)
                m_handler();
        }
        // Returning false lets the widget handle the events too, so the edit still places its
        // cursor.
        return false;
    }

private:
    std::function<void()> m_handler;
    bool m_pressed = false;
};

} // namespace

void onClick(QWidget *widget, std::function<void()> handler)
{
    // No pointer is kept; ownership passes to the widget through the parent.
    new ClickFilter(widget, std::move(handler));
}
