#pragma once

#include "maprect.h"

#include <QByteArray>
#include <QString>

namespace os {
class HeldFolder;
}

// The extent outline shapefile "x.shp": a one-record PolyLine whose header parts come from
// the template "mapextnt.shp" in the working folder and whose five points trace the extent.
namespace extentwriter {

constexpr int kTemplateBytes = 144; // the template is read up to its record's bounding box
constexpr int kFileBytes = 236;
constexpr int kShortTemplateError = 100; // I/O error number shown for a template cut short (read past end)

// The 236 bytes of the new file from the template's first 144 bytes (more are ignored).
// Returns an empty array when the template is shorter.
QByteArray buildExtentShp(const QByteArray &templateBytes, const mapcontrol::MapRect &ext);

// Rewrites x.shp in the working folder from its mapextnt.shp. The whole file is built first
// and then replaces the old one in one step, so a failure leaves the previous file as it was.
// On failure returns false and sets *errorCode to the operating system's error code
// (or kShortTemplateError; ENOENT for a folder that is not held). The companions "x.shx" and
// "x.dbf" are never touched.
bool writeExtentShapefile(os::HeldFolder &workFolder, const mapcontrol::MapRect &ext,
                          int *errorCode = nullptr);
// The same for the folder at workDir, held for this one rewrite.
bool writeExtentShapefile(const QString &workDir, const mapcontrol::MapRect &ext, int *errorCode = nullptr);

} // namespace extentwriter
