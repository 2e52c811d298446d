/*
 * Paints the red guide pictures onto transparent 64 by 32 images with antialiased round-capped
 * pens. Each picture is a polyline of many short segments that follow a formula.
 */
#include "pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace scenario {
namespace {

const QColor kRed(255, 0, 0);

QImage blank()
{
    // Premultiplied alpha filled with transparency, so only the stroke is opaque.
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
    // The sweep covers a full turn plus 0.55 radians, so the stroke overlaps itself instead of
    // closing.
    const double start = -2.4, end = start + 2 * M_PI + 0.55;
    for (int i = 0; i <= 120; ++i) {
        const double t = start + (end - start) * i / 120.0;
        // Varies the radius between 0.96 and 1.04 times, three times around, for an uneven hand.
        const double wobble = 1.0 + 0.04 * std::sin(3 * t + 0.7);
        const double drift = (t - start) / (end - start);
        // The centre is (32, 16) and the horizontal radius is at most about 30.2; the vertical
        // radius shrinks from 12.5 to 10.7 over the sweep, so the two ends pass each other.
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
    // There are 257 samples at quarter-pixel steps, from x 0 to 64.
    for (int x = 0; x <= 64 * 4; ++x) {
        const double fx = x / 4.0;
        // Baseline y 25, amplitude 2.5 and a 12-pixel period give a little over five waves across
        // the image.
        const QPointF pt(fx, 25 + 2.5 * std::sin(fx * 2 * M_PI / 12.0));
        x == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    p.drawPath(path);
    return img;
}

} // namespace scenario
