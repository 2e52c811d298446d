/*
 * Reads the data folder into a Catalogue and copies the files the mapfile names into the output
 * folder. collect uses GDAL for the extents of the rasters and shapefiles, the legend reader for
 * the classes and the info text for captions; each figure it cannot publish is skipped and
 * reported in problems. copyData follows the catalogue's relative paths, so it must be given the
 * catalogue that collect returned for the same data folder. kOverlays fixes the orientation layers
 * and their styles, and kRenamed supplies three of their shapefiles from the names they are stored
 * under.
 */
#include "publish.h"

#include "infotext.h"
#include "legendfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <array>

namespace publish {

// An empty box adds nothing, and an empty target takes the other box as it is, so a
// default-constructed box never pulls the union towards the origin: uniting (0,0,10,10) with
// (5,5,20,8) gives (0,0,20,10).
void Box::unite(const Box &o)
{
    if (o.isEmpty())
        return;
    if (isEmpty()) {
        *this = o;
        return;
    }
    minX = std::min(minX, o.minX), minY = std::min(minY, o.minY);
    maxX = std::max(maxX, o.maxX), maxY = std::max(maxY, o.maxY);
}

namespace {

// One row of kOverlays. labelField is null for layers without labels; collect turns that into an
// empty string, which writeOverlay reads as "no LABELITEM and no LABEL".
struct OverlayRow {
    const char *name;
    const char *title;
    Overlay::Kind kind;
    QColor color;
    int size;
    const char *labelField;
};

// The switchable orientation layers with the colours and sizes of the map windows.
const OverlayRow kOverlays[] = {
    {"wld", "Wald", Overlay::Kind::Polygon, QColor(0, 128, 0), 1, nullptr},
    {"sfl", "Siedlungsfläche", Overlay::Kind::Polygon, QColor(128, 128, 128), 1, nullptr},
    {"gre", "Gebietsgrenze", Overlay::Kind::Line, QColor(192, 220, 192), 3, nullptr},
    {"str", "Fernverkehrsstraßen", Overlay::Kind::Line, QColor(128, 0, 0), 1, nullptr},
    {"gew", "große Fließgewässer", Overlay::Kind::Line, QColor(0, 0, 255), 1, nullptr},
    {"ort1", "Ortsnamen (Gemeinden)", Overlay::Kind::Point, QColor(255, 255, 208), 3, "GEMEINDE"},
    {"ort2", "Ortsnamen (Orte)", Overlay::Kind::Point, QColor(255, 255, 208), 3, "STADT_Name"},
};

// Three layers are kept in the data folder under other names; the viewer copies them into its
// working folder at start-up, the server gets them under their own.
struct Renamed {
    const char *stored;
    const char *name;
};
// Each stored file is copied into data/shapes under the name beside it, which completes the ort2,
// str and gew shapefiles; copyData skips a pair whose stored file is missing.
const Renamed kRenamed[] = {
    {"adf.xdh", "ort2.shp"}, {"dhp.krt", "ort2.shx"}, {"fgj.iza", "ort2.dbf"},
    {"okn.hjk", "str.shp"},  {"zza.gdh", "str.shx"},  {"trv.zgh", "str.dbf"},
    {"gra.iqw", "gew.shp"},  {"hgs.svr", "gew.shx"},  {"hut.jai", "gew.dbf"},
};

// The box spans the raster's corners from its geotransform: the origin plus the pixel size times
// the pixel count on each axis, sorted with min and max because the y pixel size is negative for a
// north-up image. A raster 200 by 100 cells with 50 m cells and its origin at (3500000, 5600000)
// gives x from 3500000 to 3510000 and y from 5595000 to 5600000.
Box rasterExtent(const QString &path, QString *why)
{
    Box b;
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                 nullptr, nullptr, nullptr);
    if (!ds) {
        *why = QStringLiteral("nicht lesbar: %1").arg(QString::fromUtf8(CPLGetLastErrorMsg()));
        return b;
    }
    std::array<double, 6> gt{};
    // gt[2] and gt[4] are the rotation terms. A missing, rotated or sheared transform leaves the
    // box empty and sets why, and collect reports it.
    if (GDALGetGeoTransform(ds, gt.data()) != CE_None || gt[2] != 0 || gt[4] != 0) {
        *why = QStringLiteral("ohne Georeferenz");
    } else {
        const double x0 = gt[0], x1 = gt[0] + gt[1] * GDALGetRasterXSize(ds);
        const double y0 = gt[3], y1 = gt[3] + gt[5] * GDALGetRasterYSize(ds);
        b = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    GDALClose(ds);
    return b;
}

// Uses the extent of the file's first layer, computed in full if it has to be. A file that does
// not open or has no layer gives an empty box and no message.
Box vectorExtent(const QString &path)
{
    Box b;
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                 nullptr, nullptr, nullptr);
    if (!ds)
        return b;
    OGREnvelope e;
    if (OGRLayerH l = GDALDatasetGetLayer(ds, 0); l && OGR_L_GetExtent(l, &e, TRUE) == OGRERR_NONE)
        b = {e.MinX, e.MinY, e.MaxX, e.MaxY};
    GDALClose(ds);
    return b;
}

// Legend text as one line: a map server's file format ends a string at a line end.
QString oneLine(QString s)
{
    // Each run of control characters, line breaks included, becomes one space, and the ends are
    // trimmed: "Wald\r\nForst" gives "Wald Forst".
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f]+"));
    return s.replace(controls, QStringLiteral(" ")).trimmed();
}

} // namespace

Catalogue collect(const QString &dataDir, QStringList *problems)
{
    // Registers GDAL's drivers, which every GDALOpenEx call in rasterExtent and vectorExtent
    // needs.
    GDALAllRegister();
    Catalogue c;
    const QDir tifs(dataDir + QStringLiteral("/tifs"));
    static const QRegularExpression figureName(QStringLiteral("^abb(\\d+)\\.tif$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Two patterns cover both spellings on case-sensitive file systems; elsewhere both can list
    // the same file, hence removeDuplicates. The case-insensitive sort orders references as text,
    // so abb100 comes before abb25.
    QStringList names = tifs.entryList({QStringLiteral("abb*.tif"), QStringLiteral("ABB*.TIF")}, QDir::Files);
    names.removeDuplicates();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &name : names) {
        // The regex drops names that the wildcards let through but that have no plain number, such
        // as abb12a.tif.
        const QRegularExpressionMatch m = figureName.match(name);
        if (!m.hasMatch())
            continue;
        Figure f;
        f.reference = m.captured(1);
        f.file = QStringLiteral("tifs/abb%1.tif").arg(f.reference);
        // base is the tif's path without ".tif", so the legend and the info text are looked for
        // beside it, with the file's own spelling: abb525.leg and abb525.txt.
        const QString base = tifs.filePath(name.left(name.size() - 4));
        QString why;
        f.extent = rasterExtent(tifs.filePath(name), &why);
        if (f.extent.isEmpty()) {
            problems->append(QStringLiteral("%1: %2").arg(name, why));
            continue;
        }
        bool opened = false;
        const LegendFile legend = LegendFile::read(base + QStringLiteral(".leg"), &opened);
        // With lastIndex 0 the loop below would give no class, so such a legend is treated like an
        // unreadable one.
        if (!opened || legend.error != LegendFile::Error::None || legend.lastIndex == 0) {
            problems->append(QStringLiteral("%1: keine lesbare Legende, nicht veröffentlicht").arg(name));
            continue;
        }
        // Only slots that are set become classes, and each class's value is the slot's position
        // plus one: if slots 0 and 2 are set, the classes have pixel values 1 and 3, and no class
        // has 2.
        for (int i = 0; i < legend.lastIndex; ++i) {
            const LegendFile::Slot &s = legend.entries[size_t(i)];
            if (s.set)
                f.classes.push_back({i + 1, s.color, oneLine(s.text)});
        }
        // If the .txt file is missing or cannot be opened, or its caption is empty, the caption
        // falls back to "Abb. " plus the reference.
        QFile text(base + QStringLiteral(".txt"));
        if (text.open(QIODevice::ReadOnly))
            f.caption = oneLine(InfoText::parse(text.readAll()).caption);
        if (f.caption.isEmpty())
            f.caption = QStringLiteral("Abb. %1").arg(f.reference);
        // Only figures that passed every check above widen the region.
        c.region.unite(f.extent);
        c.figures.push_back(std::move(f));
    }

    const QString shapes = dataDir + QStringLiteral("/shapes/");
    // The width of the boundary layer gre sets where the place names switch. If gre.shp cannot be
    // read, the width is 0 and neither place-name layer gets a limit.
    const double regionWidth = vectorExtent(shapes + QStringLiteral("gre.shp")).maxX -
                               vectorExtent(shapes + QStringLiteral("gre.shp")).minX;
    // Every row of kOverlays becomes an overlay whether or not its files exist; copyData copies
    // only the files it finds.
    for (const OverlayRow &row : kOverlays) {
        Overlay o;
        o.name = QString::fromLatin1(row.name);
        o.title = QString::fromUtf8(row.title);
        o.file = QStringLiteral("shapes/%1.shp").arg(o.name);
        o.kind = row.kind;
        o.color = row.color;
        o.size = row.size;
        o.labelField = row.labelField ? QString::fromLatin1(row.labelField) : QString();
        // ort1, the municipalities, is drawn from half the region's width upward, and ort2, the
        // places, below it: a region 60000 m wide switches at a view width of 30000 m.
        if (regionWidth > 0 && o.name == QLatin1String("ort1"))
            o.minGeoWidth = regionWidth * 0.5;
        if (regionWidth > 0 && o.name == QLatin1String("ort2"))
            o.maxGeoWidth = regionWidth * 0.5;
        c.overlays.push_back(o);
    }
    // The region is empty only when no figure was published; then it is taken from the boundary
    // layer's extent.
    if (c.region.isEmpty())
        c.region = vectorExtent(shapes + QStringLiteral("gre.shp"));
    return c;
}

namespace {

// QFile::copy does not overwrite, so an existing target is removed first. The copy is then made
// readable by all and writable by its owner, so that a server process running under another user
// can read it.
bool copyFile(const QString &from, const QString &to, QString *error)
{
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("%1 kann nicht nach %2 kopiert werden").arg(from, to);
        return false;
    }
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
    return true;
}

// A font for labels, close to the map windows' Arial.
QString labelFont()
{
    // Takes the first file found under /usr/share/fonts for the first name that exists there, so
    // Liberation Sans is chosen over DejaVu Sans; an empty result means neither was found.
    for (const char *name : {"LiberationSans-Regular.ttf", "DejaVuSans.ttf"}) {
        QDirIterator it(QStringLiteral("/usr/share/fonts"), {QString::fromLatin1(name)}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    return {};
}

} // namespace

bool copyData(const Catalogue &c, const QString &dataDir, const QString &outDir, QString *error)
{
    const QDir out(outDir);
    // mkpath also succeeds for folders that already exist, so a second run writes over the earlier
    // output.
    for (const char *sub : {"data/tifs", "data/shapes", "fonts"}) {
        if (!out.mkpath(QString::fromLatin1(sub))) {
            *error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(out.filePath(QString::fromLatin1(sub)));
            return false;
        }
    }
    for (const Figure &f : c.figures) {
        if (!copyFile(dataDir + QLatin1Char('/') + f.file, out.filePath(QStringLiteral("data/") + f.file), error))
            return false;
    }
    const QString shapes = dataDir + QStringLiteral("/shapes/");
    const QString outShapes = out.filePath(QStringLiteral("data/shapes/"));
    for (const Overlay &o : c.overlays) {
        // Files such as .prj or .cpg are optional and are copied only when present; a missing file
        // is not an error.
        for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
            const QString name = o.name + QString::fromLatin1(ext);
            if (QFileInfo::exists(shapes + name) && !copyFile(shapes + name, outShapes + name, error))
                return false;
        }
    }
    // Runs after the overlays' own files, and copyFile removes an existing target, so a stored
    // file replaces a copy of the same name made just before.
    for (const Renamed &r : kRenamed) {
        if (QFileInfo::exists(shapes + QString::fromLatin1(r.stored)) &&
            !copyFile(shapes + QString::fromLatin1(r.stored), outShapes + QString::fromLatin1(r.name), error))
            return false;
    }
    const QString font = labelFont();
    if (font.isEmpty()) {
        *error = QStringLiteral("Keine Schrift für die Beschriftung gefunden (fonts-liberation oder fonts-dejavu-core)");
        return false;
    }
    // The font is always published as sans.ttf, and fonts.list maps the name sans, which every
    // LABEL in the mapfile uses, to that file.
    if (!copyFile(font, out.filePath(QStringLiteral("fonts/sans.ttf")), error))
        return false;
    QFile list(out.filePath(QStringLiteral("fonts/fonts.list")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write("sans sans.ttf\n") < 0) {
        *error = QStringLiteral("%1: %2").arg(list.fileName(), list.errorString());
        return false;
    }
    return true;
}

} // namespace publish
