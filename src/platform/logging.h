#pragma once

#include <QLoggingCategory>

// Pelarix's logging categories. Only warnings and worse are on by default; the rest is switched
// on through QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="pelarix.*=true" for everything.
Q_DECLARE_LOGGING_CATEGORY(lcMapControl) // pelarix.mapcontrol: layers loaded, refused, not drawn
Q_DECLARE_LOGGING_CATEGORY(lcData)       // pelarix.data: figures, legends, info texts, faces, shapefiles
Q_DECLARE_LOGGING_CATEGORY(lcRtf)        // pelarix.rtf: the RTF importer's errors and warnings
Q_DECLARE_LOGGING_CATEGORY(lcWork)       // pelarix.workfolder: its place, copies, extent writes, removal
