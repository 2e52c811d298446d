/*
 * Paints the screens of the imitated scenario software in code. Each face is a 1024×744 picture
 * with title strip, menu bar, tool bar and status bar, followed by either the start dialog or a
 * scenario window with a tree, a parameter list and a map of the area. Small helpers draw bevels,
 * buttons, etched text, captions and windows in fixed grey system colours, and scenarioOf supplies
 * the names and parameter rows for each type. drawFace takes a type letter ('.' for the start
 * face), an active flag that colours the captions and an optional thumbnail. toBmp reduces a
 * finished face to an 8-bit indexed image.
 */
#include "faces.h"

#include <QPainter>
#include <QSet>

#include <algorithm>

namespace {

// The Windows 3.x system colours.
const QColor Face(192, 192, 192), Shadow(128, 128, 128), Light(255, 255, 255), Dark(0, 0, 0);
const QColor Navy(0, 0, 128), Teal(0, 128, 128), Desk(128, 128, 128);

// A fixed family and a pixel size, not a point size, keep text at the same size on every screen,
// so it stays aligned with the fixed coordinates of the face.
QFont uiFont(int px, bool bold = false)
{
    QFont f("Liberation Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias); // 1990s screens had no smoothed text
    return f;
}

// A raised bevel has light top and left edges and shadow bottom and right edges; a sunken one
// swaps them. The top and left lines stop one pixel short, so the bottom and right lines own the
// corners. With outer set, only a raised bevel gets a black line one pixel outside its bottom and
// right edges.
void bevel(QPainter &p, const QRect &r, bool raised, bool outer = true)
{
    QColor tl = raised ? Light : Shadow, br = raised ? Shadow : Light;
    p.setPen(tl);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(br);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    if (outer && raised) {
        p.setPen(Dark);
        p.drawLine(r.left(), r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + 1);
    }
}

// The default button gets a second black frame, and its bevel moves one pixel further in. Example:
// for an 84×27 default button, d is 2 and the bevel rectangle is adjusted by (2, 2, -4, -4).
void button(QPainter &p, const QRect &r, const QString &text, bool isDefault = false)
{
    p.fillRect(r, Face);
    p.setPen(Dark);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (isDefault)
        p.drawRect(r.adjusted(1, 1, -2, -2));
    int d = isDefault ? 2 : 1;
    bevel(p, r.adjusted(d, d, -d - 2, -d - 2), true, false);
    p.setFont(uiFont(12));
    p.setPen(Dark);
    p.drawText(r, Qt::AlignCenter, text);
}

// A text that is greyed out the way disabled menu items were: etched.
void etched(QPainter &p, int x, int y, const QString &text)
{
    p.setPen(Light);
    p.drawText(x + 1, y + 1, text);
    p.setPen(Shadow);
    p.drawText(x, y, text);
}

// The active caption is navy with white text and the inactive one is grey with face-coloured text.
// The title starts 4 pixels in and is centred vertically.
void caption(QPainter &p, const QRect &r, const QString &text, bool active, int px = 11)
{
    p.fillRect(r, active ? Navy : Shadow);
    p.setFont(uiFont(px, true));
    p.setPen(active ? Light : Face);
    p.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Draws a raised frame, an 18-pixel caption inset by 3 and two caption buttons counted from the
// right. k = 0 sits 20 pixels from the right edge with a low bar, and k = 1 sits 18 pixels further
// left with a small box.
void window(QPainter &p, const QRect &r, const QString &title, bool active)
{
    p.fillRect(r, Face);
    bevel(p, r, true);
    caption(p, QRect(r.left() + 3, r.top() + 3, r.width() - 6, 18), title, active);
    for (int k = 0; k < 2; ++k) {
        QRect b(r.right() - 20 - 18 * k, r.top() + 5, 15, 14);
        p.fillRect(b, Face);
        bevel(p, b, true, false);
        p.setPen(Dark);
        if (k == 0)
            p.drawLine(b.center().x() - 3, b.center().y() + 2, b.center().x() + 3, b.center().y() + 2);
        else
            p.drawRect(b.adjusted(3, 3, -4, -4));
    }
}

struct Scenario {
    const char *name, *type, *faceTitle;
    std::vector<std::pair<QString, QString>> params;
};

// Only 'P' and 'F' have their own case; 'T' and every other letter, '.' included, fall to the
// default. In params, a key without leading spaces is a heading and an indented key is a sub-row;
// an empty value draws no field.
Scenario scenarioOf(char type)
{
    switch (type) {
    case 'P':
        return {"P-Szenario",
                "Preise/Kosten",
                "Szenario: Preise/Kosten",
                {{"Kosten", ""},
                 {"  Preis für N-Dünger", "? DM/kg N"},
                 {"Prämien MEKA", ""},
                 {"  Mulchsaat", "260 DM/ha"},
                 {"  Zwischenfrucht", "140 DM/ha"},
                 {"Prämien EU", ""},
                 {"  Getreide", "544 DM/ha"},
                 {"  Körnermais", "738 DM/ha"},
                 {"  Ölsaaten", "1064 DM/ha"},
                 {"Preise", ""},
                 {"  Weizen", "28.58 DM/dt"},
                 {"  Futtergerste", "24.09 DM/dt"},
                 {"  Braugerste", "33.67 DM/dt"},
                 {"  Mais", "27.65 DM/dt"}}};
    case 'F':
        return {"F-Szenario",
                "Biotopflächenentwicklung",
                "Szenario: Biotopflächenentwicklung",
                {{"Standortauswahl", ""},
                 {"  Exposition", "SO, S, SW"},
                 {"  Anteil Pararendzina/", ""},
                 {"  Rendzina mindestens", "? (0 - 1)"},
                 {"Flächenentzug", ""},
                 {"  Acker", "ja"},
                 {"  Grünland", "ja"},
                 {"  Ausgleichszahlung", "Prämie EU"},
                 {"Bewertung", ""},
                 {"  Biotopverbund", "Nachbarschaft"},
                 {"  Ökonomie", "GAMS-Modell"}}};
    default:
        return {"T-Szenario",
                "Anbautechnik",
                "Szenario: Anbautechnik (Mulchsaat)",
                {{"Verfahren", ""},
                 {"  Bestellung", "Mulchsaat"},
                 {"  Zwischenfrucht", "Senf, Phacelia"},
                 {"  Kulturen", "Mais, Rüben"},
                 {"Kriterium", ""},
                 {"  tolerierbarer Abtrag", "? t/ha/a"},
                 {"  Berechnung", "ABAG"},
                 {"Prämie", ""},
                 {"  MEKA Mulchsaat", "260 DM/ha"}}};
    }
}

} // namespace

QImage drawFace(char type, bool active, const QImage &thumb)
{
    QImage img(1024, 744, QImage::Format_RGB32);
    img.fill(Desk);
    QPainter p(&img);
    // On the start face the scenario data is computed but not drawn, because the start branch
    // returns before the scenario window.
    const bool start = type == '.';
    const Scenario sc = scenarioOf(type);

    // Title strip and menu bar: the scenario window's image buttons lie over the menu titles.
    QString title = "LAMOS Szenario-Manager";
    // Example: type 'P' gives the title "LAMOS Szenario-Manager - [P-Szenario.SZN]".
    if (!start)
        title += QString(" - [") + sc.name + ".SZN]";
    caption(p, QRect(0, 0, 1024, 13), title, active, 10);
    p.fillRect(QRect(0, 13, 1024, 24), Face);
    p.setPen(Shadow);
    p.drawLine(0, 36, 1023, 36);
    p.setPen(Light);
    p.drawLine(0, 37, 1023, 37);
    p.setFont(uiFont(11));
    struct Item {
        int x;
        const char *text;
        bool enabledAtStart;
    };
    // The x values are fixed pixel offsets for the menu titles. On the start face only "Status
    // quo" and "?" are drawn black; the other titles are etched.
    const Item menu[] = {
        {6, "Projekt", false},     {60, "Status quo", true},   {151, "Szenario-Vorgaben", false},
        {257, "Ausführen", false}, {318, "Ergebnisse", false}, {392, "Fenster", false},
        {448, "?", true}};
    for (const auto &m : menu) {
        if (start && !m.enabledAtStart)
            etched(p, m.x, 29, QString::fromUtf8(m.text));
        else {
            p.setPen(Dark);
            p.drawText(m.x, 29, QString::fromUtf8(m.text));
        }
    }
    // Tool bar.
    p.fillRect(QRect(0, 38, 1024, 28), Face);
    p.setPen(Shadow);
    p.drawLine(0, 65, 1023, 65);
    for (int k = 0; k < 9; ++k) {
        // The tool buttons form three groups of three, with an 8-pixel gap between groups.
        // Example: k = 0 starts at x 6, k = 3 at 6 + 78 + 8 = 92, and k = 6 at 6 + 156 + 16 = 178.
        // The glyph repeats by k % 3: box, ring, cross.
        QRect b(6 + k * 26 + (k >= 3 ? 8 : 0) + (k >= 6 ? 8 : 0), 41, 23, 22);
        bevel(p, b, true, false);
        // On the start face every tool glyph from the third button on is grey, while the first two
        // stay black.
        p.setPen(start && k >= 2 ? Shadow : Dark);
        QRect g = b.adjusted(6, 5, -7, -6);
        switch (k % 3) {
        case 0:
            p.drawRect(g);
            break;
        case 1:
            p.drawEllipse(g);
            break;
        default:
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.bottomLeft(), g.topRight());
        }
    }
    // Status bar.
    p.fillRect(QRect(0, 720, 1024, 24), Face);
    bevel(p, QRect(2, 723, 600, 18), false, false);
    bevel(p, QRect(606, 723, 200, 18), false, false);
    p.setFont(uiFont(11));
    p.setPen(Dark);
    p.drawText(6, 736, start ? "Bereit" : QString::fromUtf8("Szenario geladen: ") + sc.type);
    p.drawText(610, 736, "Gebiet: Wendmark");

    if (start) {
        // The start dialog with its three buttons under the scenario window's start buttons.
        QRect dlg(246, 214, 362, 166);
        window(p, dlg, "LAMOS Szenario-Manager", active);
        p.setPen(Navy);
        p.setBrush(Teal);
        p.drawEllipse(QRect(264, 250, 34, 34));
        p.setPen(Light);
        p.setFont(uiFont(16, true));
        p.drawText(QRect(264, 250, 34, 34), Qt::AlignCenter, "L");
        p.setBrush(Qt::NoBrush);
        p.setPen(Dark);
        p.setFont(uiFont(12, true));
        p.drawText(312, 264, "Landschaftsmodell Wendmark");
        p.setFont(uiFont(12));
        p.drawText(312, 282, QString::fromUtf8("Szenario-Manager, Version 1.2"));
        p.drawText(264, 312, QString::fromUtf8("Bitte wählen Sie: ein neues Szenario anlegen,"));
        p.drawText(264, 326, QString::fromUtf8("ein gespeichertes öffnen oder beenden."));
        button(p, QRect(272, 332, 84, 27), "Neu", true);
        button(p, QRect(384, 332, 84, 27), QString::fromUtf8("Öffnen"));
        button(p, QRect(498, 332, 84, 27), "Beenden");
        // Painting is ended before the image is returned, because the start face leaves the
        // function here.
        p.end();
        return img;
    }

    // The scenario's window: tree, parameters and a map of the area.
    QRect win(8, 74, 770, 456);
    window(p, win, QString::fromUtf8("Szenario ") + sc.name + " (" + sc.type + ")", active);
    QRect tree(16, 102, 230, 418);
    p.fillRect(tree, Light);
    bevel(p, tree, false, false);
    p.setFont(uiFont(12));
    const std::vector<std::pair<int, QString>> nodes = {{0, QString::fromUtf8("Projekt Wendmark")},
                                                        {1, "Status quo 1995"},
                                                        {2, "Nutzung"},
                                                        {2, QString::fromUtf8("Ökonomie (GAMS)")},
                                                        {2, "Stickstoff"},
                                                        {2, "Bodenabtrag"},
                                                        {1, QString::fromUtf8(sc.name)},
                                                        {2, QString::fromUtf8("Typ: ") + sc.type},
                                                        {2, "Nahbereiche: alle"},
                                                        {2, "Vorgaben"},
                                                        {2, "Ergebnisse"},
                                                        {1, "Vergleich"}};
    // Tree rows are 18 pixels apart from baseline 120, and each depth level indents 18 pixels.
    // Levels 0 and 1 get a yellow box, and level 2 a grey one. Row 6 is the scenario's own node,
    // highlighted navy with white text. Example: row 6 at depth 1 sits at x 42 and baseline 228.
    int y = 120;
    for (size_t k = 0; k < nodes.size(); ++k, y += 18) {
        int x = 24 + nodes[k].first * 18;
        p.setPen(Shadow);
        if (nodes[k].first > 0)
            p.drawLine(x - 10, y - 4, x - 2, y - 4);
        p.fillRect(QRect(x, y - 10, 12, 10), nodes[k].first < 2 ? QColor(255, 255, 0) : Face);
        p.setPen(Dark);
        p.drawRect(QRect(x, y - 10, 12, 10));
        if (k == 6) {
            p.fillRect(QRect(x + 16, y - 12, p.fontMetrics().horizontalAdvance(nodes[k].second) + 4, 15),
                       Navy);
            p.setPen(Light);
        }
        p.drawText(x + 18, y, nodes[k].second);
    }
    // Parameters.
    QRect box(254, 102, 250, 418);
    bevel(p, box, false, false);
    p.setPen(Dark);
    p.setFont(uiFont(12, true));
    p.drawText(262, 120, "Vorgaben");
    p.setFont(uiFont(12));
    y = 142;
    // Headings are drawn bold; sub-rows are trimmed and redrawn with three leading spaces, and a
    // key of only spaces is drawn unchanged. Rows step 20 pixels from baseline 142, so the 14 P
    // rows end at baseline 402, inside the box.
    for (auto &[k, val] : sc.params) {
        bool head = !k.startsWith(' ');
        p.setFont(uiFont(12, head));
        p.drawText(262, y, k.trimmed().isEmpty() ? k : (head ? k : "   " + k.trimmed()));
        if (!val.isEmpty()) {
            QRect field(410, y - 12, 86, 16);
            p.fillRect(field, Light);
            bevel(p, field, false, false);
            p.setPen(Dark);
            p.drawText(field.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, val);
        }
        y += 20;
    }
    // The area.
    QRect map(512, 102, 258, 418);
    bevel(p, map, false, false);
    p.setPen(Dark);
    p.setFont(uiFont(12, true));
    p.drawText(520, 120, "Untersuchungsgebiet Wendmark");
    if (!thumb.isNull()) {
        // The thumbnail is scaled to fit 240×288 with its aspect ratio kept and is centred in a
        // 240-pixel column, then framed one pixel outside. Example: a 480×600 image becomes
        // 230×288 and is drawn at x 526.
        QImage t = thumb.scaled(240, 288, Qt::KeepAspectRatio, Qt::FastTransformation);
        p.drawImage(521 + (240 - t.width()) / 2, 130, t);
        p.setPen(Dark);
        p.drawRect(QRect(521 + (240 - t.width()) / 2 - 1, 129, t.width() + 1, t.height() + 1));
    }
    p.setFont(uiFont(11));
    p.drawText(520, 440, "Nutzung Status quo, Raster 50 m");
    p.drawText(520, 458, QString::fromUtf8("29 Nahbereiche"));
    p.end();
    return img;
}

QImage toBmp(const QImage &face)
{
    // Collects every distinct colour with alpha forced opaque and sorts them, so the same face
    // always gets the same palette order despite the set's unordered iteration.
    QSet<QRgb> seen;
    QImage rgb = face.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            seen.insert(line[x] | 0xFF000000u);
    }
    QList<QRgb> table(seen.begin(), seen.end());
    std::sort(table.begin(), table.end());
    // Above 256 colours, Qt chooses the palette itself and avoids dithering. Otherwise the
    // collected colours become the palette exactly, so every pixel keeps its colour.
    if (table.size() > 256)
        return rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    return rgb.convertToFormat(QImage::Format_Indexed8, QVector<QRgb>(table.begin(), table.end()),
                               Qt::ThresholdDither);
}
