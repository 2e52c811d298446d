// The built-in start face: the same picture as the start face bitmap of the data set, so
// that nothing jumps when the first activation loads the file.
#include "pictures.h"

#include <QPainter>

namespace scenario {
namespace {

const QColor Face(192, 192, 192), Shadow(128, 128, 128), Light(255, 255, 255), Dark(0, 0, 0);
const QColor Navy(0, 0, 128), Teal(0, 128, 128);

QFont uiFont(int px, bool bold = false)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(px);
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void bevel(QPainter &p, const QRect &r, bool raised, bool outer = true)
{
    p.setPen(raised ? Light : Shadow);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(raised ? Shadow : Light);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    if (outer && raised) {
        p.setPen(Dark);
        p.drawLine(r.left(), r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + 1);
    }
}

void button(QPainter &p, const QRect &r, const QString &text, bool isDefault = false)
{
    p.fillRect(r, Face);
    p.setPen(Dark);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (isDefault)
        p.drawRect(r.adjusted(1, 1, -2, -2));
    const int d = isDefault ? 2 : 1;
    bevel(p, r.adjusted(d, d, -d - 2, -d - 2), true, false);
    p.setFont(uiFont(12));
    p.setPen(Dark);
    p.drawText(r, Qt::AlignCenter, text);
}

void caption(QPainter &p, const QRect &r, const QString &text, int px)
{
    p.fillRect(r, Navy);
    p.setFont(uiFont(px, true));
    p.setPen(Light);
    p.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace

QImage startFace()
{
    QImage img(1024, 744, QImage::Format_RGB32);
    img.fill(Shadow);
    QPainter p(&img);

    // Caption strip and menu bar; only "Status quo" and "?" are enabled at the start.
    caption(p, QRect(0, 0, 1024, 13), QStringLiteral("LAMOS Szenario-Manager"), 10);
    p.fillRect(QRect(0, 13, 1024, 24), Face);
    p.setPen(Shadow);
    p.drawLine(0, 36, 1023, 36);
    p.setPen(Light);
    p.drawLine(0, 37, 1023, 37);
    p.setFont(uiFont(11));
    const struct {
        int x;
        const char *text;
        bool enabled;
    } menu[] = {{6, "Projekt", false},      {60, "Status quo", true},  {151, "Szenario-Vorgaben", false},
                {257, "Ausführen", false}, {318, "Ergebnisse", false}, {392, "Fenster", false},
                {448, "?", true}};
    for (const auto &m : menu) {
        const QString text = QString::fromUtf8(m.text);
        if (!m.enabled) {
            p.setPen(Light);
            p.drawText(m.x + 1, 30, text);
        }
        p.setPen(m.enabled ? Dark : Shadow);
        p.drawText(m.x, 29, text);
    }

    // Tool bar and status bar.
    p.fillRect(QRect(0, 38, 1024, 28), Face);
    p.setPen(Shadow);
    p.drawLine(0, 65, 1023, 65);
    for (int k = 0; k < 9; ++k) {
        const QRect b(6 + k * 26 + (k >= 3 ? 8 : 0) + (k >= 6 ? 8 : 0), 41, 23, 22);
        bevel(p, b, true, false);
        p.setPen(k >= 2 ? Shadow : Dark);
        const QRect g = b.adjusted(6, 5, -7, -6);
        switch (k % 3) {
        case 0: p.drawRect(g); break;
        case 1: p.drawEllipse(g); break;
        default:
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.bottomLeft(), g.topRight());
        }
    }
    p.fillRect(QRect(0, 720, 1024, 24), Face);
    bevel(p, QRect(2, 723, 600, 18), false, false);
    bevel(p, QRect(606, 723, 200, 18), false, false);
    p.setFont(uiFont(11));
    p.setPen(Dark);
    p.drawText(6, 736, QStringLiteral("Bereit"));
    p.drawText(610, 736, QStringLiteral("Gebiet: Wendmark"));

    // The start dialog; its buttons lie under the window's start buttons.
    const QRect dlg(246, 214, 362, 166);
    p.fillRect(dlg, Face);
    bevel(p, dlg, true);
    caption(p, QRect(dlg.left() + 3, dlg.top() + 3, dlg.width() - 6, 18), QStringLiteral("LAMOS Szenario-Manager"), 11);
    p.setPen(Navy);
    p.setBrush(Teal);
    p.drawEllipse(QRect(264, 250, 34, 34));
    p.setBrush(Qt::NoBrush);
    p.setPen(Light);
    p.setFont(uiFont(16, true));
    p.drawText(QRect(264, 250, 34, 34), Qt::AlignCenter, QStringLiteral("L"));
    p.setPen(Dark);
    p.setFont(uiFont(12, true));
    p.drawText(312, 264, QStringLiteral("Landschaftsmodell Wendmark"));
    p.setFont(uiFont(12));
    p.drawText(312, 282, QStringLiteral("Szenario-Manager, Version 1.2"));
    p.drawText(264, 312, QStringLiteral("Bitte wählen Sie: ein neues Szenario anlegen,"));
    p.drawText(264, 326, QStringLiteral("ein gespeichertes öffnen oder beenden."));
    button(p, QRect(272, 332, 84, 27), QStringLiteral("Neu"), true);
    button(p, QRect(384, 332, 84, 27), QStringLiteral("Öffnen"));
    button(p, QRect(498, 332, 84, 27), QStringLiteral("Beenden"));
    return img;
}

} // namespace scenario
