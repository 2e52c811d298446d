#pragma once

// One entry point per file reader, shared by the libFuzzer targets (fuzz/fuzz_*.cpp) and the
// regression test (tests/regress), so that a saved crash input is re-run exactly as the fuzzer ran it.
//
// Each function feeds one input to a reader and checks that the result is sane. It returns an
// empty string when it is, else what is wrong. A crash, hang or leak is left to the caller's
// sanitizers and time limits.
//
// Before the first call: a QApplication exists (the RTF importer needs fonts, the map control a
// widget) and, for the map readers, QT_QPA_PLATFORM=offscreen is advisable.

#include <QByteArray>
#include <QString>

#include <vector>

namespace fuzzreaders {

using Run = QString (*)(const QByteArray &input);

struct Target {
    const char *name; // also the folder name under fuzz/corpus/ and tests/regress/cases/
    Run run;
};

const std::vector<Target> &targets();
Run find(const QString &name);

// LegendFile::parse (src/mapview/legendfile.h).
QString legend(const QByteArray &input);
// InfoText::parse and ::summary (src/mapview/infotext.h).
QString infoText(const QByteArray &input);
// rtf::importRtf (src/platform/rtfimporter.h), then lays out and paints the document.
QString rtf(const QByteArray &input);
// The input as the template "mapextnt.shp" of extentwriter::writeExtentShapefile
// (src/overview/extentwriter.h); the result x.shp is read back as the overview does.
QString extentWriter(const QByteArray &input);
// A shapefile triple packed by fuzz/pack-shapefile.py: mapcontrol::VectorLayer::setFile and
// MapControl renders at the full extent and zoomed in.
QString shapefile(const QByteArray &input);
// The input as a GeoTIFF: mapcontrol::ImageLayer::setFile, renders and valueAt.
QString geotiff(const QByteArray &input);

// The private scratch folder the file readers write their inputs to (created on first use).
QString scratchDir();

} // namespace fuzzreaders
