#pragma once

#include <QByteArray>
#include <QString>

// Data lies in data/ and the help file beside the executable in the build tree, and in
// share/pelarix (as installed, relative to bin/) otherwise. File names are matched without
// regard to letter case: the exact name first, then a case-insensitive match in the same folder.
namespace datafiles {

// The folder holding data/ and the help file, without a trailing slash: the program's own
// folder when they lie beside it, else the installed data folder when that exists, else the
// program's folder. Tests may point it elsewhere.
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

// Info texts and legends are a few kilobytes; beyond this only the start of one is read.
constexpr qint64 kMaxTextBytes = qint64(1) << 20;

struct FileRead {
    bool opened = false; // a regular file that could be opened and read
    QByteArray data;     // at most the limit
    bool cut = false;    // the file is longer: data holds its start
};

// Reads a regular file, at most maxBytes of it; a FIFO, folder or device is not opened. A file
// that exists but cannot be read, or is cut, is logged (pelarix.data) with its name.
FileRead readFile(const QString &path, qint64 maxBytes = kMaxTextBytes);

// The German message that a file was cut: "Die Datei „abb442.txt“ ist größer als 1 MB; ...".
QString cutMessage(const QString &path, qint64 maxBytes = kMaxTextBytes);

// The German message that a text file is damaged (control characters, zeros where text was):
// "Die Datei „abb442.txt“ ist beschädigt; gezeigt wird, was davon lesbar ist."
QString damagedMessage(const QString &path);

// A shapefile named by its path without extension, relative to the program folder: the
// path of relativeBase + ".shp" as found on disk, without its extension
// ("data/shapes/gre" gives ".../data/shapes/GRE" when the file is "GRE.SHP").
QString shapeBase(const QString &relativeBase);

} // namespace datafiles
