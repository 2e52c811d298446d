// pelarix-bench-remote URL [--size WxH] [--pans N] [--zoom F] [--layer NAME]
//
// A cloud-optimised GeoTIFF served over HTTP in a map control of the given size (default
// 1920x1080), as a map window shows it: opened with /vsicurl/, drawn off the user-interface
// thread. With --layer, URL is a map service (WMS, WMTS) and its layer NAME is shown as
// "Kartendienst hinzufügen..." adds it, with an empty tile cache of its own. Prints
//   open <ms>                the file opened (headers read, a sample of its values), off the
//                            user-interface thread as a map window opens it
//   first image <ms>         from the start of the open until the first image is on screen
//   pan frame median/max     repaints of the map while it is dragged (N drags of 30 moves),
//                            while the tiles of the views left behind arrive
//   release median/max       the repaint when a drag ends (it starts the new draw)
//   longest input wait <ms>  the longest the user-interface thread did not take events during
//                            the whole run (a 2 ms timer's largest gap)

#include "imagelayer.h"
#include "mapcontrol.h"
#include "ownmap.h"
#include "services.h"

#include <cpl_http.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mapcontrol;

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Takes events until the map has drawn what it shows, or `limitMs` passed.
void settle(MapControl &map, int limitMs)
{
    QElapsedTimer t;
    t.start();
    map.currentImage();
    // Waiting as an event loop waits (the run's 2 ms ticker wakes it), not spinning.
    while (map.drawingInBackground() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pelarix-bench-remote URL [--size WxH] [--pans N] [--zoom F] [--layer NAME]\n");
        return 2;
    }
    QSize size(1920, 1080);
    QString path = args[1], serviceLayer;
    int pans = 10;
    double zoom = 0.05;
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args[i] == QLatin1String("--pans")) {
            pans = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--zoom")) {
            zoom = args[i + 1].toDouble();
        } else if (args[i] == QLatin1String("--layer")) {
            serviceLayer = args[i + 1];
        }
    }
    QTemporaryDir cache;
    if (!serviceLayer.isEmpty()) {
        QString error;
        const services::Service s = services::read(args[1], &error);
        path.clear();
        for (const services::ServiceLayer &l : s.layers) {
            if (l.name != serviceLayer)
                continue;
            path = cache.filePath(QStringLiteral("layer") + QLatin1String(services::kSuffix));
            if (!services::writeDescription(s, l, ownmap::kMapEpsg, path, cache.filePath(QStringLiteral("kacheln")),
                                            qint64(512) << 20, &error))
                path.clear();
        }
        if (path.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? QStringLiteral("no layer ") + serviceLayer : error));
            return 1;
        }
    }

    // The user-interface thread's longest gap between two ticks of a 2 ms timer.
    QElapsedTimer sinceTick;
    double longestWait = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestWait = std::max(longestWait, ms(sinceTick));
        sinceTick.restart();
    });

    MapControl map;
    map.resize(size);
    map.show();
    QObject::connect(&map, &MapControl::mouseDown, &map, [&map] { map.pan(); });

    // The map window is on screen, empty, before the file is asked for.
    settle(map, 60000);

    // Opened as a map window opens a URL: off the user-interface thread, which meanwhile
    // takes events (the ticker runs from the start).
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    ticker.start();
    std::shared_ptr<ImageLayer> layer;
    QString error;
    double open = -1;
    ownmap::loadInBackground(path, MapRect{}, &map,
                             [&](std::unique_ptr<ownmap::OwnMap> own, const QString &why) {
                                 open = ms(t);
                                 error = why;
                                 if (own)
                                     layer = own->raster;
                             });
    while (open < 0 && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!layer) {
        std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? QStringLiteral("no raster") : error));
        return 1;
    }
    map.layers().add(layer);
    MapRect view = layer->extent();
    view.scale(zoom);
    map.setExtent(view);
    settle(map, 60000);
    const double first = ms(t);
    // Marks the moment in the server's log: the requests before it made the first image.
    if (args[1].startsWith(QLatin1String("http")) && serviceLayer.isEmpty()) {
        const QString mark = args[1].section(QLatin1Char('/'), 0, -2) + QStringLiteral("/first-image-mark");
        CPLHTTPDestroyResult(CPLHTTPFetch(mark.toUtf8().constData(), nullptr));
    }

    std::vector<double> frames, releases;
    const QPoint centre(size.width() / 2, size.height() / 2);
    for (int p = 0; p < pans; ++p) {
        // Drags in a square, each moving a third of the width in 30 steps.
        const QPoint dir = QList<QPoint>{{-1, 0}, {0, -1}, {1, 0}, {0, 1}}.at(p % 4);
        QTest::mousePress(&map, Qt::LeftButton, {}, centre);
        for (int s = 1; s <= 30; ++s) {
            QTest::mouseMove(&map, centre + dir * (s * size.width() / 90));
            QElapsedTimer f;
            f.start();
            map.repaint();
            frames.push_back(ms(f));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QElapsedTimer r;
        r.start();
        QTest::mouseRelease(&map, Qt::LeftButton, {}, centre + dir * (size.width() / 3));
        map.repaint();
        releases.push_back(ms(r));
        // Tiles arrive while the next drag begins: only a short pause.
        for (int k = 0; k < 20; ++k)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    settle(map, 60000);
    ticker.stop();

    std::printf("open %.1f ms\n", open);
    std::printf("first image %.1f ms\n", first);
    std::printf("pan frame median %.2f ms max %.2f ms (n=%zu)\n", median(frames),
                frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()), frames.size());
    std::printf("release median %.2f ms max %.2f ms\n", median(releases),
                releases.empty() ? 0.0 : *std::max_element(releases.begin(), releases.end()));
    std::printf("longest input wait %.1f ms\n", longestWait);
    return 0;
}
