#pragma once

#include <QString>

// Data lies in data/ beside the executable. File names are matched without regard to
// letter case: the exact name first, then a case-insensitive match in the same folder.
namespace datafiles {

// The program folder, without a trailing slash. Tests may point it elsewhere.
QString programDir();
void setProgramDir(const QString &dir);

// programDir() + "/" + relative, with every path component matched without regard to
// case where the exact name does not exist. Returns the exact-case path when nothing
// matches, so that callers can report the name they looked for.
QString path(const QString &relative);

// Resolves an absolute or relative path the same way (each component of its folder and its
// file name, case-insensitively where the exact one is missing).
QString resolve(const QString &path);

bool exists(const QString &relative);

// A shapefile named by its path without extension, relative to the program folder: the
// path of relativeBase + ".shp" as found on disk, without its extension
// ("data/shapes/gre" gives ".../data/shapes/GRE" when the file is "GRE.SHP").
QString shapeBase(const QString &relativeBase);

} // namespace datafiles
