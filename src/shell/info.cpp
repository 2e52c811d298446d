/*
 * Builds the fixed-size Info box: a sunken panel holding a read-only, non-interactive text view
 * with the centred credits, an emblem painted by drawEmblem through PaintedPicture, and a default
 * OK button that accepts the dialog. Each time it is shown, showEvent centres the whole window on
 * the available area of the parent's screen before the base class shows it.
 */
#include "info.h"

#include "appicon.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The sponsor's emblem: a tree on a hill inside a ring.
void drawEmblem(QPainter &p, const QRectF &r)
{
    // The emblem is drawn in a 41×37 design grid, scaled to r; for a 82×74 rectangle both factors
    // are 2. save and restore keep this transform and the clip from leaking into the caller's
    // painter.
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width() / 41.0, r.height() / 37.0);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(2.5, 1.5, 36, 34);
    p.setPen(QPen(QColor(128, 128, 0), 2.2));
    p.setBrush(QColor(246, 241, 220));
    p.drawEllipse(ring);

    QPainterPath clip;
    // Clipping 1.2 units inside the ring keeps the hill, band and tree within the ring's 2.2-wide
    // stroke, which reaches 1.1 inward from the outline.
    clip.addEllipse(ring.adjusted(1.2, 1.2, -1.2, -1.2));
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    // The hill curves from the left edge to the right and is closed along the bottom edge, so the
    // filled shape covers the lower part of the ring.
    QPainterPath hill(QPointF(0, 30));
    hill.cubicTo(QPointF(12, 22), QPointF(28, 22), QPointF(41, 29));
    hill.lineTo(41, 37);
    hill.lineTo(0, 37);
    p.setBrush(QColor(90, 160, 60));
    p.drawPath(hill);
    p.setBrush(QColor(47, 111, 208));
    p.drawRect(QRectF(0, 32, 41, 2));
    p.setBrush(QColor(110, 70, 30));
    p.drawRect(QRectF(19.2, 15, 2.6, 10));
    p.setBrush(QColor(0, 128, 0));
    // The crown is drawn after the trunk and covers its top: the trunk spans y 15 to 25 and the
    // crown reaches down to 12.5 + 7 = 19.5.
    p.drawEllipse(QPointF(20.5, 12.5), 8, 7);
    p.setBrush(QColor(60, 160, 60));
    p.drawEllipse(QPointF(17.5, 10.5), 4, 3.5);
    p.restore();
}

} // namespace

QString TInfo::credits()
{
    return QStringLiteral("Dorvandel\n"
                          "Karten zum Buch\n"
                          "\n"
                          "© 1999 Verlag Haselgrund,\n"
                          "Kellbach\n"
                          "\n"
                          "Programm: Jonas Rettberg\n"
                          "\n"
                          "Gefördert von der\n"
                          "Ellinor-Varnhagen-Stiftung\n"
                          "für Landschaftsforschung");
}

TInfo::TInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // A dialog border: caption and close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(271, 297);
    QFont bold = font();
    bold.setBold(true);
    // The bold font on the dialog reaches the OK button; the text view gets its own font below.
    setFont(bold);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(7, 9, 258, 252);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Memo1 = new QTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(15, 10, 219, 164);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTextInteractionFlags(Qt::NoTextInteraction);
    Memo1->setFocusPolicy(Qt::NoFocus);
    QFont memoFont(QStringLiteral("MS Sans Serif"));
    memoFont.setPixelSize(11);
    memoFont.setBold(true);
    Memo1->setFont(memoFont);
    QPalette memoPalette = Memo1->palette();
    // The view's base takes the button colour, so the credits lie on the panel's face rather than
    // on a white field.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(credits());
    // Each line of the plain text is its own block; selecting the whole document and merging the
    // alignment centres every line and keeps the blocks' other formats.
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);

    Image1 = new PaintedPicture(drawEmblem, Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Its size equals the design grid, so the emblem is drawn at scale 1.
    Image1->setGeometry(15, 193, 41, 37);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(112, 269, 52, 21);
    // As default button it takes Enter.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TInfo::Button1Click);
}

void TInfo::Button1Click()
{
    accept();
}

void TInfo::showEvent(QShowEvent *event)
{
    // Without a parent the dialog's own screen is used, and failing that the primary screen; with
    // none at all the position is left as it is.
    QWidget *anchor = parentWidget() ? parentWidget() : this;
    if (QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame size includes the window border, and move places the frame's corner: with an
        // area centred at (960, 520) and a frame of 280×330 the window goes to (820, 355).
        const QSize outer = frameGeometry().size();
        move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    QDialog::showEvent(event);
}
