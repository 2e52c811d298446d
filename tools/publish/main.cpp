// pelarix-publish: writes what a map server needs to serve the book's figures.
//
//   pelarix-publish [--wms-url URL] [--seed-levels N] DATA OUT
//
// DATA is the program's data folder (with tifs/ and shapes/). OUT receives:
//   pelarix.map    MapServer's mapfile: every figure a WMS layer styled from its legend,
//                  the orientation layers styled as in the map windows
//   mapserver.conf MapServer's configuration (MAPSERVER_CONFIG_FILE): this mapfile only
//   data/, fonts/  the files it serves and the labels' font
//   mapproxy.yaml  MapProxy in front of that MapServer (at URL, by default
//                  http://127.0.0.1:8080/wms): WMS, WMTS and TMS/XYZ tiles, cached in OUT/cache
//   seed.yaml      the seeding configuration for the region
// scripts/serve runs both on this machine.

#include "mapfile.h"
#include "publish.h"
#include "tilecache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("Aufruf: pelarix-publish [--wms-url URL] [--seed-levels N] DATENORDNER ZIELORDNER\n", stderr);
    return 2;
}

bool writeText(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        std::fprintf(stderr, "pelarix-publish: %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString wmsUrl = QStringLiteral("http://127.0.0.1:8080/wms");
    int seedLevels = 4;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (args.isEmpty())
            return usage();
        if (opt == QLatin1String("--wms-url")) {
            wmsUrl = args.takeFirst();
        } else if (opt == QLatin1String("--seed-levels")) {
            bool ok = false;
            seedLevels = args.takeFirst().toInt(&ok);
            if (!ok || seedLevels < 1 || seedLevels > 6)
                return usage();
        } else {
            return usage();
        }
    }
    if (args.size() != 2)
        return usage();
    const QString dataDir = QDir(args[0]).absolutePath();
    const QString outDir = QDir(args[1]).absolutePath();
    if (!QFileInfo(dataDir + QStringLiteral("/tifs")).isDir()) {
        std::fprintf(stderr, "pelarix-publish: %s enthält keinen Ordner tifs\n", qPrintable(dataDir));
        return 1;
    }

    QStringList problems;
    const publish::Catalogue c = publish::collect(dataDir, &problems);
    for (const QString &p : problems)
        std::fprintf(stderr, "pelarix-publish: %s\n", qPrintable(p));
    if (c.figures.empty()) {
        std::fprintf(stderr, "pelarix-publish: keine Abbildung mit Legende in %s\n", qPrintable(dataDir));
        return 1;
    }
    QString error;
    if (!QDir().mkpath(outDir) || !publish::copyData(c, dataDir, outDir, &error)) {
        std::fprintf(stderr, "pelarix-publish: %s\n", qPrintable(error.isEmpty() ? outDir : error));
        return 1;
    }
    const QDir out(outDir);
    const QString map = out.filePath(QStringLiteral("pelarix.map"));
    if (!writeText(map, publish::mapfile(c)) ||
        !writeText(out.filePath(QStringLiteral("mapserver.conf")), publish::mapserverConfig(map)) ||
        !writeText(out.filePath(QStringLiteral("mapproxy.yaml")),
                   publish::mapproxyConfig(c, wmsUrl, out.filePath(QStringLiteral("cache")))) ||
        !writeText(out.filePath(QStringLiteral("seed.yaml")), publish::seedConfig(c, seedLevels)))
        return 1;
    std::printf("%zu Abbildungen und %zu Orientierungsebenen nach %s geschrieben\n", c.figures.size(),
                c.overlays.size(), qPrintable(outDir));
    return 0;
}
