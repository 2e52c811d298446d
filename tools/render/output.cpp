/*
 * Writes the tool's result lines and images, and ends the program on failure. Each print function
 * emits one fixed-format line per result, and the save functions write PNGs through QImage,
 * calling fail when writing does not succeed.
 */
#include "output.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace render {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "pelarix-render: %s\n", qPrintable(message));
    // std::exit does not unwind the stack, so no code after a call to fail runs and local objects
    // are not destroyed; callers rely on it never returning.
    std::exit(2);
}

void printLayerTimes(const QString &summary)
{
    std::printf("# layer ms: %s\n", qPrintable(summary));
}

void printFirstLoad(const Options &o, const Case &first, double openMs, double firstMs)
{
    std::printf("%s %s first load: open %.1f ms + first render %dx%d %s %.1f ms = %.1f ms\n",
                qPrintable(o.tag), qPrintable(o.set), openMs, first.size.width(), first.size.height(),
                qPrintable(first.label), firstMs, openMs + firstMs);
    // Flushing after every line lets a reader on a pipe see each result as soon as it is measured,
    // rather than when the buffer fills.
    std::fflush(stdout);
}

void printCase(const Options &o, const Case &c, const Timing &timing)
{
    std::printf("%s %s %s %dx%d median %.1f ms min %.1f ms n=%d\n", qPrintable(o.tag), qPrintable(o.set),
                qPrintable(c.label), c.size.width(), c.size.height(), timing.median, timing.min, o.repeat);
    // The case's first render in this process, after the cases before it: one that reads
    // again what a view needs shows here, not in the medians.
    if (timing.first >= 0)
        std::printf("%s %s %s %dx%d first render %.1f ms\n", qPrintable(o.tag), qPrintable(o.set),
                    qPrintable(c.label), c.size.width(), c.size.height(), timing.first);
    std::fflush(stdout);
}

void saveCaseImage(const Options &o, const Case &c, const QImage &image)
{
    // E.g. tag "pelarix", set "map" and case "full" at 1920x1080 give
    // "pelarix_map_full_1920x1080.png".
    const QString name = QStringLiteral("%1_%2_%3_%4x%5.png")
                             .arg(o.tag, o.set, c.label)
                             .arg(c.size.width())
                             .arg(c.size.height());
    if (!image.save(QDir(o.outDir).filePath(name)))
        fail(QStringLiteral("cannot write %1").arg(name));
}

void saveImage(const QImage &image, const QString &path)
{
    if (!image.save(path))
        fail(QStringLiteral("cannot write %1").arg(path));
}

void printSingle(double loadMs, const Timing &timing)
{
    std::printf("load_ms=%.2f median_ms=%.2f min_ms=%.2f\n", loadMs, timing.median, timing.min);
}

} // namespace render
