// pelarix-icon OUTDIR: writes the program's icon as OUTDIR/hicolor/NxN/apps/pelarix.png.
// No scalable SVG: Qt's SVG writer drops the clipping the icon is drawn with.

#include "appicon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelarix-icon OUTDIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor");

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            drawPelarixIcon(p, QRectF(0, 0, size, size));
        }
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/pelarix.png"))) {
            std::fprintf(stderr, "pelarix-icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}

