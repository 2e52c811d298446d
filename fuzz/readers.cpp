/*
 * Holds one check function per file reader. Each one takes a raw fuzzer input and hands it to a
 * reader, either directly as bytes or by writing it into a fresh subfolder of a process-wide
 * temporary folder. It returns an empty string when every check holds, or the text of the first
 * check that failed. The file-based checks first cut GDAL down to the GeoTIFF and shapefile
 * drivers, once per process, then load the written file into a layer of a MapControl and render it
 * through renderAround at several extents. targets() lists the functions by name and find() looks
 * one up by that name.
 */
#include "readers.h"

#include "datacache.h"
#include "extentwriter.h"
#include "gdalsupport.h"
#include "imagelayer.h"
#include "infotext.h"
#include "legendfile.h"
#include "mapcontrol.h"
#include "rtfimporter.h"
#include "vectorlayer.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>

#include <cpl_conv.h>
#include <gdal.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace fuzzreaders {

namespace {

// Returns the message from the enclosing function at the first failed condition, so every check
// function stops there. The do/while(0) lets the macro stand as a single statement after an
// unbraced if, as in the legend's lastIndex check.
#define CHECK(cond, what)                                                                                              \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            return QStringLiteral(what);                                                                               \
    } while (0)

// The demo data's extent template companions (tools/demodata): the overview copies them to
// x.shx and x.dbf once, and only x.shp is rewritten.
const unsigned char kExtentShx[108] = {
    0x00, 0x00, 0x27, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0xe8, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x59, 0x26, 0xda, 0x6c, 0xa4, 0x7e, 0x4a, 0x41, 0x9e, 0xb5, 0x4e, 0xb6, 0x59, 0xb5, 0x54, 0x41, 0xe8, 0xd5,
    0x02, 0xa7, 0xa7, 0xb2, 0x4a, 0x41, 0x79, 0xde, 0x73, 0x63, 0xbd, 0xd0, 0x54, 0x41, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x40};
// Its length must stay equal to the 76 passed where extentWriter writes x.dbf, just as
// kExtentShx's length must equal the 108 passed there.
const unsigned char kExtentDbf[76] = {
    0x03, 0x5f, 0x06, 0x1e, 0x01, 0x00, 0x00, 0x00, 0x41, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x49, 0x44,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0d, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x31, 0x1a};

// GDAL with the drivers the program meets: GeoTIFF figures and shapefiles. Any other format a
// mutated input happens to look like would fuzz GDAL, not Pelarix. PAM sidecars (.aux.xml)
// stay off so that one input cannot leave state for the next.
void prepareGdal()
{
    // A function-local flag: every call after the first returns at once, so the options are set
    // and the driver list is trimmed only once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    mapcontrol::ensureGdal();
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    // Walks the drivers from the last index down, because deregistering one shifts the indices of
    // all drivers after it. A forward loop would skip the driver that slides into the freed slot.
    for (int i = GDALGetDriverCount() - 1; i >= 0; --i) {
        GDALDriverH driver = GDALGetDriver(i);
        const char *name = GDALGetDriverShortName(driver);
        if (std::strcmp(name, "GTiff") != 0 && std::strcmp(name, "ESRI Shapefile") != 0) {
            GDALDeregisterDriver(driver);
            GDALDestroyDriver(driver);
        }
    }
}

// A fresh, empty subfolder of the scratch folder for one reader.
QString cleanDir(const QString &name)
{
    // Removing and recreating the folder means that files from an earlier input, such as a .cpg or
    // .shx the shapefile packing may leave out, never sit beside the next input's files.
    QDir dir(scratchDir() + QLatin1Char('/') + name);
    if (dir.exists())
        dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only when the open works and every byte is written; a short write counts as
    // failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, which the extent checks then compare
    // like any other content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool finite(const mapcontrol::MapRect &r)
{
    // Only the corner must be finite. Width and height may be infinite, and only NaN fails them.
    return std::isfinite(r.left) && std::isfinite(r.top) && !std::isnan(r.width) && !std::isnan(r.height);
}

// The symbol of the packed input's symbol byte: bits 0-2 pick the style of every kind of
// geometry at once (fill, line, marker), bits 3-5 the size less one.
mapcontrol::Symbol symbolOf(quint8 byte)
{
    // Example: byte 0x5B is 01011011, giving style 3, size 1 + 3 = 4, and label bits 01.
    const int style = byte & 7;
    mapcontrol::Symbol s;
    s.color = QColor(255, 0, 0);
    s.size = 1 + ((byte >> 3) & 7);
    s.fill = mapcontrol::FillStyle(style);
    // Styles past the last line style fall back to Solid, while FillStyle is cast directly from
    // the same 0-7 value.
    s.line = style <= int(mapcontrol::LineStyle::DashDotDot) ? mapcontrol::LineStyle(style)
                                                             : mapcontrol::LineStyle::Solid;
    // Only style 1 gives square markers; every other style draws circles.
    s.marker = style == 1 ? mapcontrol::MarkerStyle::Square : mapcontrol::MarkerStyle::Circle;
    return s;
}

// Bits 6-7 of the symbol byte: 1 left, 2 below, others right.
mapcontrol::LabelAlignment labelAlignmentOf(quint8 byte)
{
    // Example: 0x5B gives (0x5B >> 6) & 3 = 1, which is Left. The value 3 falls to the default,
    // Right, the same as 0.
    switch ((byte >> 6) & 3) {
    case 1:
        return mapcontrol::LabelAlignment::Left;
    case 2:
        return mapcontrol::LabelAlignment::Below;
    default:
        return mapcontrol::LabelAlignment::Right;
    }
}

// Renders the control at its full extent, then zoomed in deep at the centre and at a corner, as
// the map windows do. Returns an empty string or what was wrong with an image.
QString renderAround(mapcontrol::MapControl &map, const mapcontrol::MapRect &full)
{
    // Each render checks only the image size. The drawing itself is exercised for crashes and
    // hangs, which the caller's sanitizers catch.
    const QSize size(64, 48);
    QImage image = map.renderImage(size);
    CHECK(image.size() == size, "render at full extent: wrong image size");
    // At device pixel ratio 2 the returned image holds twice the pixels in each direction, 128 by
    // 96.
    image = map.renderImage(size, 2.0);
    CHECK(image.size() == size * 2, "render at device pixel ratio 2: wrong image size");
    // An extent that is not finite, or has no positive side, stops here after the two full-extent
    // renders, because the zoomed views need a centre and a size.
    if (!finite(full) || !(full.width > 0 || full.height > 0))
        return {};
    // The square's side comes from the longer of the two sides, so a line-shaped extent of zero
    // height still zooms. Example: a full extent of 20000 by 0 gives w 20000. Zoom 1e-3 then makes
    // a square 40 units wide around the centre, and 1e-9 one 4e-5 units wide.
    const double w = std::max(full.width, full.height);
    for (const double zoom : {1e-3, 1e-9}) {
        // top lies above the centre by half the square's side: in these map coordinates y grows
        // upward.
        map.setExtent(mapcontrol::MapRect{full.centerX() - w * zoom, full.centerY() + w * zoom, 2 * w * zoom,
                                          2 * w * zoom});
        image = map.renderImage(size);
        CHECK(image.size() == size, "zoomed render: wrong image size");
    }
    // Centres a square half as wide as the longer side on the top-left corner, so three quarters
    // of the view lie outside the data.
    map.setExtent(mapcontrol::MapRect{full.left - w * 0.25, full.top + w * 0.25, w * 0.5, w * 0.5});
    image = map.renderImage(size);
    CHECK(image.size() == size, "corner render: wrong image size");
    // Drawing a layer into an image of its own, as printing does.
    QImage print(QSize(40, 30), QImage::Format_ARGB32_Premultiplied);
    print.fill(Qt::white);
    // The painter ends in its destructor at return, after render has drawn into the 30 by 20
    // target inside the 40 by 30 image.
    QPainter painter(&print);
    map.render(painter, QRectF(5, 5, 30, 20));
    return {};
}

} // namespace

QString scratchDir()
{
    // Created on the first call and kept until exit, when QTemporaryDir removes it together with
    // the inputs. Every later call returns the same path.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pelarix-fuzz-XXXXXX"));
    return dir.path();
}

QString legend(const QByteArray &input)
{
    const LegendFile l = LegendFile::parse(input);
    CHECK(l.lastIndex >= 0 && l.lastIndex <= 12, "lastIndex outside 0..12");
    // Only when lastIndex is above zero is there an entry to check. Example: lastIndex 3 means
    // entry 2 must be set.
    if (l.lastIndex > 0)
        CHECK(l.entries[size_t(l.lastIndex - 1)].set, "the last shown entry is not set");
    for (const LegendFile::Slot &s : l.entries) {
        CHECK(!s.set || s.color.isValid(), "a set entry has an invalid colour");
        CHECK(s.set || s.text.isEmpty(), "an unset entry has text");
        // Text decoded from the file cannot hold more characters than the file has bytes, so a
        // longer text means the parser produced text the input does not contain.
        CHECK(s.text.size() <= input.size(), "entry text longer than the file");
    }
    // Parsing the same bytes twice must agree. This catches results that depend on uninitialised
    // memory or on state kept between calls.
    const LegendFile again = LegendFile::parse(input);
    CHECK(again.lastIndex == l.lastIndex && again.error == l.error, "parsing twice differs");
    return {};
}

QString infoText(const QByteArray &input)
{
    const InfoText t = InfoText::parse(input);
    CHECK(t.title.size() == 5, "title is not five lines");
    CHECK(t.info.size() == 15, "info is not fifteen lines");
    CHECK(t.description.isEmpty() || t.description.endsWith(QLatin1Char('\n')), "description without its line end");
    const QStringList lines = InfoText::splitLines(input);
    qsizetype total = 0;
    for (const QString &line : lines) {
        CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')), "a line holds a line end");
        total += line.size();
    }
    // Line ends are dropped from the lines, so together they can be at most as long as the input.
    CHECK(total <= input.size(), "lines longer than the file");
    const QString summary = InfoText::summary(input);
    CHECK(summary.size() <= total, "summary longer than the lines");
    CHECK(lines.size() >= 18 || summary.isEmpty(), "summary of a file shorter than 18 lines");
    return {};
}

QString rtf(const QByteArray &input)
{
    QTextDocument doc;
    const rtf::ImportResult r = rtf::importRtf(input, &doc);
    // ok must be true exactly when error is empty. Both ok with an error text and a failure
    // without one fail the check.
    CHECK(r.ok == r.error.isEmpty(), "ok and error disagree");
    CHECK(r.warnings >= 0, "negative warning count");
    CHECK(r.warnings == 0 || !r.firstWarning.isEmpty(), "warnings without a first warning");
    // A few characters of document for each byte read: anything far beyond is a blow-up.
    CHECK(doc.characterCount() <= 64 * qsizetype(input.size()) + 64, "document much larger than the file");
    // Laid out and painted as the help window and the results windows show it.
    doc.setTextWidth(300);
    // The document is laid out at the 300-unit text width set just above. A width or height of
    // infinity or NaN fails.
    const QSizeF size = doc.documentLayout()->documentSize();
    CHECK(std::isfinite(size.width()) && std::isfinite(size.height()), "document size not finite");
    QImage image(QSize(120, 80), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.drawContents(&painter, QRectF(0, 0, 120, 80));
    painter.end();
    (void)doc.toPlainText();
    return {};
}

QString extentWriter(const QByteArray &input)
{
    prepareGdal();
    const QString dir = cleanDir(QStringLiteral("extent"));
    // The input becomes the template the writer reads. x.shp starts with a known marker, so a
    // failed write can be told apart from one that changed the file.
    CHECK(writeFile(dir + QStringLiteral("/mapextnt.shp"), input), "cannot write the template");
    const QByteArray previous("previous x.shp");
    CHECK(writeFile(dir + QStringLiteral("/x.shp"), previous), "cannot write x.shp");
    CHECK(writeFile(dir + QStringLiteral("/x.shx"), QByteArray(reinterpret_cast<const char *>(kExtentShx), 108)),
          "cannot write x.shx");
    CHECK(writeFile(dir + QStringLiteral("/x.dbf"), QByteArray(reinterpret_cast<const char *>(kExtentDbf), 76)),
          "cannot write x.dbf");

    // The extent: the bytes past the template's 144 if there are enough of them (the writer
    // ignores those), else the demo's.
    mapcontrol::MapRect ext{3500000, 5500000, 20000, 20000};
    // Example: with kTemplateBytes at 144, an input of 176 bytes or more supplies four
    // little-endian doubles at offsets 144, 152, 160 and 168, used as left, top, width and height.
    if (input.size() >= extentwriter::kTemplateBytes + 32) {
        double v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = qFromLittleEndian<double>(input.constData() + extentwriter::kTemplateBytes + 8 * i);
        ext = mapcontrol::MapRect{v[0], v[1], v[2], v[3]};
    }

    // Starts at -1, so a writer that never sets the code fails both the short-template check and
    // the full-template check.
    int code = -1;
    const bool ok = extentwriter::writeExtentShapefile(dir, ext, &code);
    const QByteArray written = readFile(dir + QStringLiteral("/x.shp"));
    // An input shorter than the template must fail with the short-template code and leave x.shp
    // exactly as written above.
    if (input.size() < extentwriter::kTemplateBytes) {
        CHECK(!ok && code == extentwriter::kShortTemplateError, "a short template did not fail with code 100");
        CHECK(written == previous, "a failed write changed x.shp");
        return {};
    }
    // A template of full length must succeed whatever its bytes hold. The written file must also
    // equal what buildExtentShp makes from the same input and extent, so the file writer and the
    // byte builder stay in step.
    CHECK(ok && code == 0, "a full template failed");
    CHECK(written.size() == extentwriter::kFileBytes, "x.shp is not 236 bytes");
    CHECK(written == extentwriter::buildExtentShp(input, ext), "x.shp differs from buildExtentShp");
    // Four files means mapextnt.shp, x.shp, x.shx and x.dbf; a fifth would be a temporary file the
    // writer left behind.
    CHECK(QDir(dir).entryList(QDir::Files).size() == 4, "a temporary file was left behind");

    // Read back as the overview does: a layer of x over the map, at the extent.
    mapcontrol::MapControl map;
    auto layer = std::make_shared<mapcontrol::VectorLayer>();
    layer->setFile(dir + QStringLiteral("/x"));
    mapcontrol::Symbol symbol = layer->symbol();
    symbol.color = QColor(255, 0, 0);
    symbol.size = 2;
    layer->setSymbol(symbol);
    map.layers().add(layer);
    // Only a layer that loaded has an extent to check. A failed load still renders below.
    if (layer->isValid())
        CHECK(finite(layer->extent()), "x.shp's extent is not finite");
    // The view is set to the extent read from the input, not the layer's, so NaN or infinite
    // extents from the bytes reach the renderer too.
    map.setExtent(ext);
    const QImage image = map.renderImage(QSize(64, 64));
    CHECK(image.size() == QSize(64, 64), "wrong image size");
    return {};
}

QString shapefile(const QByteArray &input)
{
    // Packing (fuzz/pack-shapefile.py): u32 LE length of .shp, u32 LE length of .shx, a flag
    // byte, a symbol byte, then .shp, .shx and the rest as .dbf. Lengths past the end are cut.
    constexpr int kHeader = 10;
    // Inputs shorter than the ten header bytes pass without being read.
    if (input.size() < kHeader)
        return {};
    prepareGdal();
    const quint32 shpLen = qFromLittleEndian<quint32>(input.constData());
    const quint32 shxLen = qFromLittleEndian<quint32>(input.constData() + 4);
    const quint8 flags = quint8(input.at(8)), symbol = quint8(input.at(9));
    qsizetype pos = kHeader;
    // Takes up to len bytes from pos and advances pos; a length past the end is cut to what
    // remains. Example: for a 30-byte input with shpLen 100, shp gets the 20 bytes after the
    // header, and shx and dbf are empty.
    const auto take = [&](quint32 len) {
        const qsizetype n = std::min<qsizetype>(len, input.size() - pos);
        const QByteArray part = input.mid(pos, n);
        pos += n;
        return part;
    };
    const QByteArray shp = take(shpLen), shx = take(shxLen), dbf = input.mid(pos);

    const QString dir = cleanDir(QStringLiteral("shape"));
    const QString base = dir + QStringLiteral("/s");
    CHECK(writeFile(base + QStringLiteral(".shp"), shp), "cannot write .shp");
    // Flag bits 1 and 2 leave out the .shx and the .dbf. Bit 4 adds a .cpg, and bit 8 picks its
    // text.
    if (!(flags & 1))
        CHECK(writeFile(base + QStringLiteral(".shx"), shx), "cannot write .shx");
    if (!(flags & 2))
        CHECK(writeFile(base + QStringLiteral(".dbf"), dbf), "cannot write .dbf");
    if (flags & 4)
        CHECK(writeFile(base + QStringLiteral(".cpg"), (flags & 8) ? "UTF-8" : "1252"), "cannot write .cpg");
    mapcontrol::invalidateCachedFile(base);

    mapcontrol::MapControl map;
    auto layer = std::make_shared<mapcontrol::VectorLayer>();
    const bool loaded = layer->setFile(base);
    CHECK(loaded == layer->isValid(), "setFile and isValid disagree");
    CHECK(loaded || !layer->errorString().isEmpty(), "a failed load without an error text");
    layer->setSymbol(symbolOf(symbol));
    layer->setLabelAlignment(labelAlignmentOf(symbol));
    const QStringList fields = layer->fieldNames();
    // Bit 16 picks a label field by the symbol byte modulo the field count. Example: symbol 0x5B
    // (91) with 4 fields takes field 3.
    if (!fields.isEmpty() && (flags & 16))
        layer->setLabelField(fields.at(int(symbol) % fields.size()));
    map.layers().add(layer);
    // A failed load still goes through the full-extent renders with a default extent, so drawing a
    // layer that did not load is exercised too.
    if (!loaded)
        return renderAround(map, {});

    const int features = layer->featureCount();
    CHECK(features >= 0, "negative feature count");
    // Reads every field of at most the first 50 features, which bounds the time per input. The
    // indices -1 and features then step just outside both ends. fields.value(0) gives an empty
    // name when there are no fields.
    for (int i = 0; i < std::min(features, 50); ++i) {
        for (const QString &field : fields)
            (void)layer->attribute(i, field);
    }
    (void)layer->attribute(-1, fields.value(0));
    (void)layer->attribute(features, fields.value(0));
    const mapcontrol::MapRect ext = layer->extent();
    CHECK(finite(ext), "extent not finite");
    CHECK(ext.width >= 0 && ext.height >= 0, "negative extent");
    // The zoomed renders are centred on the map's full extent.
    return renderAround(map, map.fullExtent());
}

QString geotiff(const QByteArray &input)
{
    prepareGdal();
    const QString dir = cleanDir(QStringLiteral("tif"));
    const QString path = dir + QStringLiteral("/f.tif");
    CHECK(writeFile(path, input), "cannot write the file");
    mapcontrol::invalidateCachedFile(path);

    mapcontrol::MapControl map;
    auto layer = std::make_shared<mapcontrol::ImageLayer>();
    const bool loaded = layer->setFile(path);
    CHECK(loaded == layer->isValid(), "setFile and isValid disagree");
    CHECK(loaded || !layer->errorString().isEmpty(), "a failed load without an error text");
    map.layers().add(layer);
    if (!loaded)
        return renderAround(map, {});

    // A loaded raster must have at least one cell, every cell must have a positive size, and the
    // colour table may hold at most 65536 entries.
    CHECK(layer->rasterWidth() > 0 && layer->rasterHeight() > 0, "a loaded raster without cells");
    CHECK(layer->cellWidth() > 0 && layer->cellHeight() > 0, "cells of no size");
    CHECK(layer->colorTable().size() <= 65536, "colour table too long");
    const mapcontrol::MapRect e = layer->extent();
    // The extent must be finite before it is probed. Only the far point's result is checked; the
    // centre, the corners, a point just inside and a NaN coordinate need only not crash. Example:
    // left 1000 and width 200 put the far x at 1000 - 1201 = -201.
    CHECK(finite(e), "extent not finite");
    // Far enough out that the origin cannot absorb the step (a cell far below its precision).
    CHECK(!layer->valueAt(e.left - (std::abs(e.left) + e.width + 1), e.top + (std::abs(e.top) + e.height + 1)),
          "a value outside the raster");
    (void)layer->valueAt(e.centerX(), e.centerY());
    (void)layer->valueAt(e.left, e.top);
    (void)layer->valueAt(e.right(), e.bottom());
    (void)layer->valueAt(std::nextafter(e.right(), e.left), std::nextafter(e.bottom(), e.top));
    (void)layer->valueAt(std::nan(""), 0);
    return renderAround(map, map.fullExtent());
}

const std::vector<Target> &targets()
{
    // A function-local static, built on first use and shared by find and by any caller listing the
    // readers.
    static const std::vector<Target> all{
        {"legend", legend},           {"infotext", infoText}, {"rtf", rtf},
        {"extentwriter", extentWriter}, {"shapefile", shapefile}, {"geotiff", geotiff},
    };
    return all;
}

Run find(const QString &name)
{
    // Linear search by exact, case-sensitive name. An unknown name returns nullptr, on which
    // fuzz_main aborts.
    for (const Target &t : targets()) {
        if (name == QLatin1String(t.name))
            return t.run;
    }
    return nullptr;
}

} // namespace fuzzreaders
