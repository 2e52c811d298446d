#pragma once

#include "options.h"
#include "renders.h"

#include <QImage>
#include <QString>

// What pelarix-render prints and writes: its result lines on standard output (one line a
// result, flushed, for the harness that reads them), its images, and its one message on
// standard error when it cannot go on.
namespace render {

// Prints "pelarix-render: MESSAGE" and ends the program with status 2.
[[noreturn]] void fail(const QString &message);

// "# layer ms: NAME MS, ..." (--layer-times).
void printLayerTimes(const QString &summary);
// "TAG SET first load: open MS ms + first render 1920x1080 full MS ms = MS ms" (or the size and
// label of --first).
void printFirstLoad(const Options &o, const Case &first, double openMs, double firstMs);
// "TAG SET LABEL WxH median MS ms min MS ms n=N".
void printCase(const Options &o, const Case &c, const Timing &timing);
// The case's last image as TAG_SET_LABEL_WxH.png in --out-dir.
void saveCaseImage(const Options &o, const Case &c, const QImage &image);
// The single render's image, to --out.
void saveImage(const QImage &image, const QString &path);
// "load_ms=MS median_ms=MS min_ms=MS".
void printSingle(double loadMs, const Timing &timing);

} // namespace render
