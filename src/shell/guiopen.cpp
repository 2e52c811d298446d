/*
 * Builds the modal start chooser shown over the frame. It holds a read-only explanatory text, a
 * painted landscape logo, three numbered painted buttons and a quit button. Each numbered button
 * calls one entry point of the frame and then accepts. The quit button quits the application only
 * if the frame agrees to close. After the widgets exist, FormCreate formats the plain text by
 * searching it for the section numbers and the editors' block. showEvent centres the dialog each
 * time it is shown.
 */
#include "guiopen.h"

#include "appicon.h"
#include "wendmark.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace {

const QColor olive(128, 128, 0);
const QColor green(0, 128, 0);
const QColor teal(0, 128, 128);

// The formatting looks for its words only in the first 2056 characters of the text.
constexpr int searchStart = 0;
// A match that ends past character 2056 is treated as not found, even though the text continues
// beyond it.
constexpr int searchLength = 2056;

QFont pixelFont(const QString &family, int pixels, bool bold)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// First occurrence of word as a whole word, any letter case, inside the search range.
int findWord(const QTextDocument *doc, const QString &word)
{
    const QTextCursor hit = doc->find(word, searchStart, QTextDocument::FindWholeWords);
    // A null cursor (no match) and a match ending past the range both give -1, so callers handle
    // the two cases alike.
    if (hit.isNull() || hit.selectionEnd() > searchStart + searchLength)
        return -1;
    return hit.selectionStart();
}

void drawNumeral(QPainter &p, const QRectF &r, const QString &digit, const QColor &color)
{
    QPainterPath glyph;
    // The digit is laid out once at 100 px in the path's own coordinates and then fitted to the
    // target, so the outline stays sharp at any size.
    glyph.addText(0, 0, pixelFont(QStringLiteral("Times New Roman"), 100, true), digit);
    const QRectF b = glyph.boundingRect();
    // An empty outline, e.g. from an empty digit string, has zero width and would divide by zero
    // in the scale below, so nothing is drawn.
    if (b.isEmpty())
        return;
    // Fits the glyph into 80 percent of the width and 90 percent of the height, keeping
    // proportions; the smaller of the two factors wins.
    const qreal scale = std::min(r.width() * 0.8 / b.width(), r.height() * 0.9 / b.height());
    QTransform t;
    // Applied to points in reverse order: the glyph's centre moves to the origin, is scaled, then
    // moves to the rect's centre.
    t.translate(r.center().x(), r.center().y());
    t.scale(scale, scale);
    t.translate(-b.center().x(), -b.center().y());
    const QPainterPath shape = t.map(glyph);
    // Shadow offset and outline width are in units of height/44; e.g. a 44 px high rect gives a
    // 1.5 px shadow and a 0.8 px outline, and the outline never drops below half a pixel.
    const qreal unit = r.height() / 44.0;

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawPath(shape.translated(1.5 * unit, 1.5 * unit));
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, color.lighter(125));
    fill.setColorAt(1, color);
    p.setBrush(fill);
    p.setPen(QPen(color.darker(170), std::max(0.8 * unit, 0.5)));
    p.drawPath(shape);
}

// A small landscape: sun, hills with fields, and a river.
void drawLogo(QPainter &p, const QRectF &r)
{
    p.save();
    p.translate(r.topLeft());
    // Drawn in a 117 x 70 design space and stretched separately in x and y to fill the rect, as a
    // stretched image would be; Image1 is exactly 117 x 70, so there the scale is 1:1.
    p.scale(r.width() / 117.0, r.height() / 70.0);
    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, QColor(150, 196, 236));
    sky.setColorAt(1, QColor(228, 240, 248));
    p.fillRect(QRectF(0, 0, 117, 70), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 200, 40));
    p.drawEllipse(QPointF(22, 18), 9, 9);

    QPainterPath back(QPointF(0, 42));
    back.cubicTo(QPointF(25, 24), QPointF(55, 26), QPointF(80, 36));
    back.cubicTo(QPointF(95, 30), QPointF(108, 28), QPointF(117, 32));
    back.lineTo(117, 70);
    back.lineTo(0, 70);
    p.setBrush(QColor(128, 128, 0));
    p.drawPath(back);

    QPainterPath front(QPointF(0, 54));
    front.cubicTo(QPointF(30, 42), QPointF(70, 44), QPointF(117, 50));
    front.lineTo(117, 70);
    front.lineTo(0, 70);
    p.setBrush(QColor(90, 160, 60));
    p.drawPath(front);

    p.setPen(QPen(QColor(60, 120, 40), 0.8));
    // Six furrow lines rising right from the bottom edge to y = 50; e.g. i = 0 runs from (8, 70)
    // to (24, 50), and i = 5 from (98, 70) to (104, 50).
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(8 + 18 * i, 70), QPointF(24 + 16 * i, 50));

    QPainterPath river(QPointF(2, 70));
    river.cubicTo(QPointF(20, 60), QPointF(44, 66), QPointF(60, 56));
    river.cubicTo(QPointF(74, 48), QPointF(96, 52), QPointF(117, 46));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(47, 111, 208), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(river);
    p.restore();
}

QPushButton *numeralButton(QWidget *parent, const QString &name, const QString &digit, const QColor &color,
                           const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setIcon(
        paintedIcon([digit, color](QPainter &p, const QRectF &r) { drawNumeral(p, r, digit, color); }));
    // The numeral is painted by the icon engine at this icon size rather than taken from a stored
    // bitmap.
    button->setIconSize(QSize(44, 46));
    return button;
}

QLabel *boldLabel(QWidget *parent, const QString &name, const QString &text, int pixels, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(pixelFont(QStringLiteral("MS Sans Serif"), pixels, true));
    label->move(at);
    // The label sizes itself to its bold text, so only its top-left corner is fixed by the caller.
    label->adjustSize();
    return label;
}

} // namespace

QString TGUI_open::firstEditor()
{
    // The word that opens the editors' block in the explanatory text; FormCreate searches for it
    // to set that block in bold.
    return QStringLiteral("Brandeis");
}

QString TGUI_open::explanatoryText()
{
    // One line per entry, as the box does not wrap. The editors' block, from "Brandeis" to the
    // closing quotation mark, is exactly editorsLength characters long.
    static const char *const lines[] = {
        "Willkommen bei Pelarix!",
        "",
        "Das Buch druckt seine Karten nur schwarz-weiß.",
        "Die vielfarbigen Karten, die es nicht zeigen",
        "kann, bringt Ihnen dieses Programm auf den",
        "Bildschirm, und zwar auf drei Wegen.",
        "Es begleitet das Buch",
        "",
        "Brandeis, R., F. Hollerbach,",
        "M. Quast-Lindemann und T. Okonek (Hrsg.):",
        "„Dorvandel – ein Landschaftsmodell",
        "für eine Agrarregion“",
        "",
        "1. Über die Abbildungsverweise",
        "Im Buch trägt jede Karte einen Verweis",
        "„Abb. CD.“ mit einer dreistelligen Nummer.",
        "Die ersten beiden Ziffern nennen das",
        "Kapitel. Im Buchinhalt steht jede Karte",
        "unter ihrem Abschnitt; ein Doppelklick",
        "öffnet sie in einem Kartenfenster.",
        "",
        "2. Über das Modell-Strukturdiagramm",
        "Ein interaktiver Überblick zeigt die",
        "wichtigsten Ursache-Wirkungs-Beziehungen",
        "des Modells. Ein Klick auf ein Thema",
        "zeigt die Kartenabbildungen dazu.",
        "",
        "3. Über die Szenario-Benutzeroberfläche",
        "Sie bildet die im Buch beschriebene",
        "Benutzeroberfläche für die Szenario-",
        "rechnungen nach. Eine rote Markierung",
        "führt Sie Schritt für Schritt bis zur",
        "Anzeige der Szenario-Ergebnisse.",
        "",
        "Einen Zugang wählen Sie mit den Knöpfen",
        "rechts oder im Menü „Auswahl“.",
        "Über das Menü „Karten“ finden Sie ein",
        "Kartenfenster schnell wieder, „Hilfe“",
        "gibt Hinweise zum aktiven Fenster, und",
        "über „Ausgabe“ drucken Sie oder beenden",
        "das Programm.",
        "",
        "Und noch zwei Hinweise:",
        "1. Ein Klick in den olivgrünen Hintergrund",
        "holt diesen Dialog jederzeit zurück.",
        "2. Die eingebaute Hilfe (Menü „Hilfe“)",
        "führt Sie wie ein kleiner Lehrgang",
        "durch das Programm.",
    };
    // Lines are read as UTF-8 so the umlauts and typographic quotation marks survive. Joined by
    // newlines, each entry becomes one paragraph.
    QStringList text;
    for (const char *line : lines)
        text << QString::fromUtf8(line);
    return text.join(QLatin1Char('\n'));
}

TGUI_open::TGUI_open(TWendmark *frame) : QDialog(frame), m_frame(frame)
{
    setObjectName(QStringLiteral("GUI_open"));
    // The chooser owns itself once closed; showModal relies on this and keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Sie können wählen ... !"));
    // A dialog border: caption and close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(621, 345);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 10, false));
    // The button face colour is read before any palette change and used as the background of both
    // the title label and the text box, so they blend into the dialog.
    const QColor face = palette().color(QPalette::Button);

    Memo1 = new QLabel(QStringLiteral("Dorvandel"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(337, 22, 224, 61);
    Memo1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Memo1->setMargin(2);
    Memo1->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 16, true));
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    memoPalette.setColor(QPalette::Window, face);
    Memo1->setPalette(memoPalette);
    // Without auto-fill the label would not paint its Window colour.
    Memo1->setAutoFillBackground(true);

    // Above Memo1, which overlaps its scroll bar by a few pixels.
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(8, 22, 335, 313);
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    // With no wrapping, each line of explanatoryText is one visible row; horizontal scrolling is
    // switched off.
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette editPalette = RichEdit1->palette();
    editPalette.setColor(QPalette::Base, face);
    RichEdit1->setPalette(editPalette);
    // Set as plain text; all formatting is added later by FormCreate.
    RichEdit1->setPlainText(explanatoryText());

    // The logo function is stored and called on each repaint of the picture.
    Image1 = new PaintedPicture(drawLogo, this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(576, 8, 117, 70);

    // Digit 1 (olive) opens the book contents, 2 (green) the structure diagram and 3 (teal) the
    // scenario interface. The object names BitBtn3 and BitBtn1 run opposite to their digits. The
    // colours match the numbers coloured in the text.
    BitBtn3 =
        numeralButton(this, QStringLiteral("BitBtn3"), QStringLiteral("1"), olive, QRect(357, 101, 66, 64));
    StaticText1 =
        boldLabel(this, QStringLiteral("StaticText1"), QStringLiteral("Buchinhalt"), 16, {436, 120});
    BitBtn2 =
        numeralButton(this, QStringLiteral("BitBtn2"), QStringLiteral("2"), green, QRect(357, 164, 66, 64));
    StaticText2 =
        boldLabel(this, QStringLiteral("StaticText2"), QStringLiteral("Strukturdiagramm"), 16, {436, 182});
    BitBtn1 =
        numeralButton(this, QStringLiteral("BitBtn1"), QStringLiteral("3"), teal, QRect(357, 225, 66, 64));
    StaticText3 =
        boldLabel(this, QStringLiteral("StaticText3"), QStringLiteral("Benutzeroberfläche"), 17, {436, 244});

    BitBtn4 = new QPushButton(QStringLiteral("Pelarix beenden"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setGeometry(357, 299, 253, 36);
    BitBtn4->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 17, true));

    // Tab order follows the digits from top to bottom, then the quit button, then the text; focus
    // starts on button 1.
    setTabOrder(BitBtn3, BitBtn2);
    setTabOrder(BitBtn2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn4);
    setTabOrder(BitBtn4, RichEdit1);
    BitBtn3->setFocus();

    connect(BitBtn1, &QPushButton::clicked, this, &TGUI_open::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TGUI_open::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TGUI_open::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TGUI_open::BitBtn4Click);

    // Called last, once RichEdit1 holds the text it formats.
    FormCreate();
}

void TGUI_open::showModal(TWendmark *frame)
{
    // exec() deletes a dialog marked WA_DeleteOnClose once it returns.
    auto *chooser = new TGUI_open(frame);
    chooser->exec();
}

void TGUI_open::FormCreate()
{
    QTextDocument *doc = RichEdit1->document();
    const struct {
        const char *number;
        QColor color;
    } numbers[] = {{"1.", olive}, {"2.", green}, {"3.", teal}};
    for (const auto &n : numbers) {
        // Only the first match of each number within the search range is formatted; a number that
        // is not found is skipped.
        const int at = findWord(doc, QString::fromLatin1(n.number));
        if (at < 0)
            continue;
        QTextCursor cursor(doc);
        cursor.setPosition(at);
        // Two characters, digit and point. The end is clamped to characterCount minus one because
        // the count includes the final paragraph separator, which a cursor cannot pass.
        cursor.setPosition(std::min(at + 2, doc->characterCount() - 1), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Arriba")});
        format.setFontPointSize(24);
        format.setForeground(n.color);
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(false);
        format.setFontUnderline(true);
        format.setFontStrikeOut(false);
        // Merging changes only the properties set in format, leaving the rest of the character
        // format as it was.
        cursor.mergeCharFormat(format);
    }

    const int editors = findWord(doc, firstEditor());
    if (editors >= 0) {
        QTextCursor cursor(doc);
        cursor.setPosition(editors);
        // The block runs editorsLength characters from its first word; the clamp keeps the anchor
        // inside the document if the text is shorter.
        cursor.setPosition(std::min(editors + editorsLength, doc->characterCount() - 1),
                           QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(false);
        format.setFontUnderline(false);
        format.setFontStrikeOut(false);
        format.setForeground(QColor(Qt::black));
        cursor.mergeCharFormat(format);
    }

    // The edit's own cursor is placed at position 0 and scrolled into view, so the box opens at
    // the first line.
    QTextCursor home(doc);
    home.setPosition(0);
    RichEdit1->setTextCursor(home);
    RichEdit1->ensureCursorVisible();
}

void TGUI_open::showEvent(QShowEvent *event)
{
    // Centred on the frame's screen when there is a frame, otherwise on the primary screen; with
    // neither, the position is left as Qt chose it.
    QScreen *screen = m_frame ? m_frame->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The outer frame size is used, so the whole window is centred; e.g. a 1920 x 1040 area at
        // the origin and a 629 x 383 window give a top-left of (646, 329).
        const QSize outer = frameGeometry().size();
        move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    QDialog::showEvent(event);
}

void TGUI_open::BitBtn1Click()
{
    // Without a frame, the button only closes the chooser.
    if (m_frame)
        m_frame->Szenarios1Click();
    // The chooser closes only after the frame's action has returned.
    accept();
}

void TGUI_open::BitBtn2Click()
{
    if (m_frame)
        m_frame->Struktogramm1Click();
    accept();
}

void TGUI_open::BitBtn3Click()
{
    if (m_frame)
        m_frame->Buchinhalt1Click();
    accept();
}

void TGUI_open::BitBtn4Click()
{
    if (!m_frame || !m_frame->closeFrame())
        return; // the frame stays, and so does the chooser
    // Ends every running event loop, this dialog's included.
    QCoreApplication::quit();
    // quit only asks the loops to end, so reject still runs, closing the dialog, which then
    // deletes itself.
    reject();
}
