#include "pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace scenario {
namespace {

const QColor kRed(255, 0, 0);

QImage blank()
{
    QImage img(64, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

} // namespace

QImage ellipsePicture()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One stroke a little more than round, drifting so that its ends overshoot like a pen's.
    QPainterPath path;
    const double start = -2.4, end = start + 2 * M_PI + 0.55;
    for (int i = 0; i <= 120; ++i) {
        const double t = start + (end - start) * i / 120.0;
        const double wobble = 1.0 + 0.04 * std::sin(3 * t + 0.7);
        const double drift = (t - start) / (end - start);
        const QPointF pt(32 + 29.0 * wobble * std::cos(t), 16 + (12.5 - 1.8 * drift) * wobble * std::sin(t));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    p.drawPath(path);
    return img;
}

QImage wavePicture()
{
    QImage img = blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRed, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    for (int x = 0; x <= 64 * 4; ++x) {
        const double fx = x / 4.0;
        const QPointF pt(fx, 25 + 2.5 * std::sin(fx * 2 * M_PI / 12.0));
        x == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    p.drawPath(path);
    return img;
}

namespace {

void bevel(QPainter &p, const QRect &r, bool raised)
{
    p.setPen(raised ? Qt::white : QColor(128, 128, 128));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? QColor(64, 64, 64) : Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void button(QPainter &p, const QRect &r, const QString &text)
{
    p.fillRect(r, QColor(212, 208, 200));
    bevel(p, r.adjusted(0, 0, -1, -1), true);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

QImage startFace()
{
    const QColor face(212, 208, 200);
    QImage img(1024, 744, QImage::Format_RGB32);
    img.fill(face);
    QPainter p(&img);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    p.setFont(font);

    // Caption bar, menu bar and the empty work area of the imitated program.
    p.fillRect(0, 0, 1024, 13, QColor(10, 36, 106));
    p.setPen(Qt::white);
    p.drawText(QRect(4, 0, 600, 13), Qt::AlignVCenter, QStringLiteral("Landschaftsmodell - Szenariorechnung"));
    p.setPen(Qt::black);
    const struct { int x, w; const char *text; } titles[] = {
        {4, 48, "Projekt"},         {58, 80, "Status quo"}, {150, 100, "Szenario-Vorgaben"},
        {253, 60, "Ausführen"},     {316, 60, "Ergebnisse"}, {384, 40, "Hilfe"}};
    for (const auto &t : titles)
        p.drawText(QRect(t.x, 16, t.w, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(t.text));
    bevel(p, QRect(0, 38, 1023, 1), false);
    p.fillRect(QRect(2, 42, 1020, 700), QColor(128, 128, 128));

    // The start dialog with its three buttons.
    const QRect dlg(236, 196, 372, 186);
    p.fillRect(dlg, face);
    bevel(p, dlg.adjusted(0, 0, -1, -1), true);
    p.fillRect(QRect(dlg.left() + 3, dlg.top() + 3, dlg.width() - 6, 16), QColor(10, 36, 106));
    p.setPen(Qt::white);
    p.drawText(QRect(dlg.left() + 8, dlg.top() + 3, 300, 16), Qt::AlignVCenter, QStringLiteral("Willkommen"));
    p.setPen(Qt::black);
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRect(dlg.left() + 20, dlg.top() + 34, dlg.width() - 40, 40), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Neues Szenario anlegen oder ein gespeichertes Szenario öffnen?"));
    font.setPixelSize(11);
    p.setFont(font);
    button(p, QRect(272, 332, 84, 27), QStringLiteral("Neu"));
    button(p, QRect(384, 332, 84, 27), QStringLiteral("Öffnen"));
    button(p, QRect(498, 332, 84, 27), QStringLiteral("Beenden"));
    return img;
}

} // namespace scenario
