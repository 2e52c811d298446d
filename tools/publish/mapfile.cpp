/*
 * Builds the MapServer mapfile and MapServer's configuration file as text from a Catalogue.
 * mapfile writes the header (the region's extent, the output formats, the circle symbol and the
 * legend style), then one raster layer per figure and one OGR layer per overlay in the catalogue's
 * order, and then closes the MAP block. All the writers append to the same QTextStream, so the
 * order of calls is the order of blocks in the file. Text that comes from the data passes through
 * quoted, while fixed names are written inside literal quotes.
 */
#include "mapfile.h"

#include <QTextStream>

namespace publish {

namespace {

// The coordinate systems offered besides the figures' own Gauß-Krüger zone.
const char *const kServedCrs = "EPSG:31467 EPSG:3857 EPSG:4326 EPSG:25832 EPSG:4258";

// Writes a colour as MapServer's space-separated red, green and blue, and leaves out alpha:
// QColor(0, 128, 0) becomes "0 128 0".
QString rgb(const QColor &c)
{
    return QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Fixed notation with three decimals, so coordinates never come out in exponent form: 3500000
// becomes "3500000.000".
QString number(double v)
{
    return QString::number(v, 'f', 3);
}

// Writes everything up to the end of LEGEND but leaves the MAP block open for the layers, which
// mapfile closes. EXTENT is the catalogue's region, so the default view covers it all. SHAPEPATH
// and FONTSET are relative to the mapfile and match the data/ and fonts/ folders that copyData
// fills. The symbol kreis is the one the point overlays use.
void writeHeader(QTextStream &s, const Catalogue &c)
{
    const Box &r = c.region;
    s << "# Written by pelarix-publish: the figures of the book \"Dorvandel\" and their\n"
         "# orientation layers, for MapServer 8. Edit the data folder, not this file.\n"
         "MAP\n"
         "  NAME \"dorvandel\"\n"
         "  STATUS ON\n"
      << "  EXTENT " << number(r.minX) << ' ' << number(r.minY) << ' ' << number(r.maxX) << ' ' << number(r.maxY)
      << "\n"
         "  SIZE 600 720\n"
         "  MAXSIZE 4096\n"
         "  UNITS METERS\n"
         "  IMAGECOLOR 255 255 255\n"
         "  SHAPEPATH \"data\"\n"
         "  FONTSET \"fonts/fonts.list\"\n"
         "  PROJECTION\n"
         "    \"init=epsg:31467\"\n"
         "  END\n"
         "  OUTPUTFORMAT\n"
         "    NAME \"png\"\n"
         "    DRIVER \"AGG/PNG\"\n"
         "    MIMETYPE \"image/png\"\n"
         "    IMAGEMODE RGBA\n"
         "    EXTENSION \"png\"\n"
         "    TRANSPARENT ON\n"
         "  END\n"
         "  OUTPUTFORMAT\n"
         "    NAME \"jpeg\"\n"
         "    DRIVER \"AGG/JPEG\"\n"
         "    MIMETYPE \"image/jpeg\"\n"
         "    IMAGEMODE RGB\n"
         "    EXTENSION \"jpg\"\n"
         "  END\n"
         "  SYMBOL\n"
         "    NAME \"kreis\"\n"
         "    TYPE ELLIPSE\n"
         "    FILLED TRUE\n"
         "    POINTS 1 1 END\n"
         "  END\n"
         "  WEB\n"
         "    METADATA\n"
         "      \"ows_title\" \"Dorvandel: Karten der Wendmark\"\n"
         "      \"ows_abstract\" \"Die Abbildungen des Buches Dorvandel mit ihren Legenden und die Orientierungsebenen.\"\n"
      << "      \"ows_srs\" \"" << kServedCrs << "\"\n"
      << "      \"ows_enable_request\" \"*\"\n"
         "      \"wms_feature_info_mime_type\" \"text/html\"\n"
         "      \"wms_getmap_formatlist\" \"image/png,image/jpeg\"\n"
         "    END\n"
         "  END\n"
         "  LEGEND\n"
         "    KEYSIZE 33 16\n"
         "    LABEL\n"
         "      FONT \"sans\"\n"
         "      SIZE 9\n"
         "      COLOR 0 0 0\n"
         "    END\n"
         "  END\n";
}

// One raster layer named abb plus the reference, in the group abbildungen, so a client can ask for
// one figure or for all of them at once. Each legend entry becomes a class that matches cells
// equal to its value. With legend values 1 and 3, a cell of 2 matches no class. Nearest resampling
// takes whole cell values and does not blend them, so each shown pixel still has a class's value.
void writeFigure(QTextStream &s, const Figure &f)
{
    s << "\n  LAYER\n"
      << "    NAME \"abb" << f.reference << "\"\n"
      << "    GROUP \"abbildungen\"\n"
         "    TYPE RASTER\n"
         "    STATUS ON\n"
      << "    DATA " << quoted(f.file) << "\n"
      << "    PROJECTION\n"
         "      \"init=epsg:31467\"\n"
         "    END\n"
         "    PROCESSING \"RESAMPLE=NEAREST\"\n"
         "    TEMPLATE \"ttt\"\n"
         "    METADATA\n"
      << "      \"wms_title\" " << quoted(f.caption) << "\n"
      << "      \"wms_extent\" \"" << number(f.extent.minX) << ' ' << number(f.extent.minY) << ' '
      << number(f.extent.maxX) << ' ' << number(f.extent.maxY) << "\"\n"
      << "      \"wms_include_items\" \"all\"\n"
         "      \"wms_group_title\" \"Abbildungen\"\n"
         "    END\n";
    // The class NAME is the text the legend shows beside each colour key; oneLine has already
    // turned its line breaks into spaces, and quoted escapes its quotes and backslashes.
    for (const LegendClass &c : f.classes) {
        s << "    CLASS\n"
          << "      NAME " << quoted(c.text) << "\n"
          << "      EXPRESSION ([pixel] = " << c.value << ")\n"
          << "      STYLE\n"
          << "        COLOR " << rgb(c.color) << "\n"
          << "      END\n"
             "    END\n";
    }
    s << "  END\n";
}

void writeOverlay(QTextStream &s, const Overlay &o)
{
    // kType is indexed by the enum's value, so its order has to follow Overlay::Kind: Polygon,
    // Line, Point.
    static const char *const kType[] = {"POLYGON", "LINE", "POINT"};
    s << "\n  LAYER\n"
      << "    NAME \"" << o.name << "\"\n";
    // Layers whose names start with ort share the group ortsnamen, so both place-name layers can
    // be requested as one; the width limits below divide the views between them.
    if (o.name.startsWith(QLatin1String("ort")))
        s << "    GROUP \"ortsnamen\"\n";
    s << "    TYPE " << kType[int(o.kind)] << "\n"
      << "    STATUS ON\n"
      << "    CONNECTIONTYPE OGR\n"
      << "    CONNECTION " << quoted(o.file) << "\n"
      << "    PROJECTION\n"
         "      \"init=epsg:31467\"\n"
         "    END\n";
    // A width of 0 means no limit, so only the place-name layers get these lines, and only when
    // collect could measure the region. For a region 80000 m wide, ort1 gets MINGEOWIDTH 40000.000
    // and ort2 gets MAXGEOWIDTH 40000.000.
    if (o.minGeoWidth > 0)
        s << "    MINGEOWIDTH " << number(o.minGeoWidth) << "\n";
    if (o.maxGeoWidth > 0)
        s << "    MAXGEOWIDTH " << number(o.maxGeoWidth) << "\n";
    if (!o.labelField.isEmpty())
        s << "    LABELITEM " << quoted(o.labelField) << "\n";
    // Served as features too (WFS), with every attribute.
    s << "    METADATA\n"
      << "      \"wms_title\" " << quoted(o.title) << "\n"
      << "      \"wfs_title\" " << quoted(o.title) << "\n"
      << "      \"gml_include_items\" \"all\"\n";
    if (o.name.startsWith(QLatin1String("ort")))
        s << "      \"wms_group_title\" \"Ortsnamen\"\n";
    s << "    END\n"
      << "    CLASS\n"
      << "      NAME " << quoted(o.title) << "\n"
      << "      STYLE\n";
    // Polygons are filled with the colour. Lines take the size as their width. Points use the
    // kreis symbol from the header at that size, with a black outline.
    switch (o.kind) {
    case Overlay::Kind::Polygon:
        s << "        COLOR " << rgb(o.color) << "\n";
        break;
    case Overlay::Kind::Line:
        s << "        COLOR " << rgb(o.color) << "\n"
          << "        WIDTH " << o.size << "\n";
        break;
    case Overlay::Kind::Point:
        s << "        SYMBOL \"kreis\"\n"
          << "        SIZE " << o.size << "\n"
          << "        COLOR " << rgb(o.color) << "\n"
          << "        OUTLINECOLOR 0 0 0\n";
        break;
    }
    s << "      END\n";
    if (!o.labelField.isEmpty()) {
        // The map windows' labels: right of the point, 11 px, with a white halo.
        s << "      LABEL\n"
             "        FONT \"sans\"\n"
             "        SIZE 8\n"
             "        COLOR 0 0 0\n"
             "        OUTLINECOLOR 255 255 255\n"
             "        OUTLINEWIDTH 1\n"
             "        POSITION CR\n"
             "        OFFSET 5 0\n"
             "        PARTIALS FALSE\n"
             "      END\n";
    }
    s << "    END\n"
         "  END\n";
}

} // namespace

// Puts a backslash before each double quote and each backslash, and turns every character below
// 0x20 into a space, so no value can end the string or the line too early: the text a"b followed
// by a line break comes out as "a\"b " in quotes.
QString quoted(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : s) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += ch.unicode() < 0x20 ? QChar(QLatin1Char(' ')) : ch;
    }
    out += QLatin1Char('"');
    return out;
}

// MS_MAPFILE makes this mapfile the one used when a request names no map. MS_MAP_NO_PATH stops a
// request from naming a mapfile by its path. MAPS lets a request name it by the key DORVANDEL. The
// absolute path goes through quoted because it may contain spaces.
QString mapserverConfig(const QString &mapfilePath)
{
    return QStringLiteral("# Written by pelarix-publish: point MAPSERVER_CONFIG_FILE here.\n"
                          "CONFIG\n"
                          "  ENV\n"
                          "    MS_MAPFILE %1\n"
                          "    MS_MAP_NO_PATH \"1\"\n"
                          "  END\n"
                          "  MAPS\n"
                          "    \"DORVANDEL\" %1\n"
                          "  END\n"
                          "END\n")
        .arg(quoted(mapfilePath));
}

// Header first, then figures, then overlays. MapServer draws layers in file order, so when they
// are requested together the overlays lie on top of the figures.
QString mapfile(const Catalogue &c)
{
    QString text;
    QTextStream s(&text);
    writeHeader(s, c);
    for (const Figure &f : c.figures)
        writeFigure(s, f);
    for (const Overlay &o : c.overlays)
        writeOverlay(s, o);
    s << "END\n";
    // QTextStream buffers its output, so without this flush the returned text could lack the last
    // writes.
    s.flush();
    return text;
}

} // namespace publish
