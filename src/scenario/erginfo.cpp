/*
 * Builds a small fixed-size, read-only note: the style's information icon beside a bold, unframed
 * text. The constructor also sizes, centres, shows and activates the window, so constructing it is
 * all a caller does. The window closes itself as soon as it loses activation.
 */
#include "erginfo.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>

TErgInfo::TErgInfo(TWendmark *frame) : MdiForm(frame, nullptr, QStringLiteral("ErgInfo"))
{
    setCaption(QStringLiteral("Info"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(48, 4, 311, 89);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->document()->setDocumentMargin(2);
    // With both scroll bars off, the five lines must fit the 311×89 area at the 13-pixel bold
    // font, or the end of the text is cut off.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = Memo1->palette();
    // The base takes the button colour, so the read-only text reads as a label on the window face
    // rather than as an edit field.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    Memo1->setPalette(pal);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    font.setBold(true);
    Memo1->setFont(font);
    Memo1->setPlainText(QStringLiteral("Hier werden nur die Ergebnisse der im \n"
                                       "Buch diskutierten Szenariorechnungen zur \n"
                                       "Darstellung angeboten. Prinzipiell ist es \n"
                                       "aber bei jedem Szenariotyp möglich, alle \n"
                                       "Berechnungen  durchzuführen!"));

    setClientSize(363, 97);
    setToolWindowBorder();
    centerInFrame();
    showForm();
    activate();
}

void TErgInfo::FormDeactivate()
{
    // Any loss of activation closes the window, so it never lingers behind another form.
    closeForm();
}
