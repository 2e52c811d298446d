/*
 * Renders one figure's class raster to a PNG at two pixels per cell, optionally shaded by slope
 * and aspect. The outlines, rivers, roads and places are drawn over it, with a 260-pixel legend
 * panel on the right. Class value v takes legend entry v-1. Layers are painted in call order, so
 * later ones cover earlier ones.
 */
#include "preview.h"

#include "figure.h"
#include "landscape.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace wgrid;

void writePreview(const Figure &f, const Landscape &L, const std::string &pngPath, bool hillshade)
{
    const int S = 2; // pixels per cell
    QImage img(W * S + 260, H * S, QImage::Format_RGB32);
    img.fill(QColor(224, 224, 224));
    QImage ras(W, H, QImage::Format_ARGB32);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            uint8_t v = f.data(c, r);
            QColor col(0, 0, 0, 0);
            // Class 0 and values past the legend stay transparent, showing the grey background;
            // with hillshade they turn light grey so the relief shows.
            if (v > 0 && v <= f.legend.size())
                col = QColor(f.legend[v - 1].r, f.legend[v - 1].g, f.legend[v - 1].b);
            if (hillshade) {
                double a = L.aspect(c, r) * M_PI / 180, s = L.slope(c, r) * M_PI / 180;
                // Light comes from azimuth 315°. A flat cell gives 0.7 + 0.3 = 1.0 and keeps its
                // colour. The clamp caps brightening at 1.2, and min(255, …) keeps each channel in
                // range.
                double sh = std::cos(s) * 0.7 + std::sin(s) * std::cos(a - 315 * M_PI / 180) * 0.7 + 0.3;
                sh = std::clamp(sh, 0.2, 1.2);
                if (col.alpha() == 0)
                    col = QColor(200, 200, 200);
                col = QColor(std::min(255, int(col.red() * sh)), std::min(255, int(col.green() * sh)),
                             std::min(255, int(col.blue() * sh)));
            }
            ras.setPixelColor(c, r, col);
        }
    QPainter p(&img);
    p.drawImage(QRect(0, 0, W * S, H * S), ras);
    p.setRenderHint(QPainter::Antialiasing);
    // World to pixel: x counts east from X0; y is flipped because Y0 is the top edge and rows run
    // south. Dividing by Cell gives cells, and multiplying by S gives pixels.
    auto map = [&](const Pt &q) { return QPointF((q.x - X0) / Cell * S, (Y0 - q.y) / Cell * S); };
    auto line = [&](const std::vector<Pt> &pts, QColor col, double w) {
        QPainterPath path;
        for (size_t k = 0; k < pts.size(); ++k)
            k ? path.lineTo(map(pts[k])) : path.moveTo(map(pts[k]));
        p.setPen(QPen(col, w));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    // wdmRing is the wider region's ring and greRing the study area's, as outlines fills them.
    line(L.wdmRing, Qt::black, 2);
    line(L.greRing, QColor(192, 220, 192), 3);
    for (auto &rv : L.rivers)
        line(rv.pts, Qt::blue, rv.order == 1 ? 2 : 1.2);
    for (auto &rd : L.roads)
        line(rd.pts, QColor(128, 0, 0), 1.5);
    p.setFont(QFont("Liberation Sans", 8));
    for (size_t k = 0; k < L.places.size(); ++k) {
        auto &pl = L.places[k];
        // Places sit at their cell centre. Seats get radius 4 and a label; other places get radius
        // 2 and no label.
        QPointF q((pl.c + 0.5) * S, (pl.r + 0.5) * S);
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 255, 208));
        double rr = pl.seat ? 4 : 2;
        p.drawEllipse(q, rr, rr);
        if (pl.seat)
            p.drawText(q + QPointF(5, 4), QString::fromStdString(pl.name));
    }
    p.setFont(QFont("Liberation Sans", 9));
    for (size_t k = 0; k < f.legend.size(); ++k) {
        auto &e = f.legend[k];
        p.fillRect(W * S + 10, 10 + int(k) * 22, 30, 16, QColor(e.r, e.g, e.b));
        p.setPen(Qt::black);
        p.drawText(W * S + 48, 23 + int(k) * 22, QString::fromStdString(e.text));
    }
    // Reference and title are cut to 40 characters so they fit the panel.
    p.drawText(W * S + 10, 300, QString::fromStdString(f.ref + " " + f.title).left(40));
    p.end();
    // QImage picks the file format from the path's suffix.
    img.save(QString::fromStdString(pngPath));
}
