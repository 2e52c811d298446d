/*
 * Opens, probes and styles raster files of the user's own through GDAL. probeOwnFile tells raster
 * from vector. openOwnRaster opens the file and, unless its georeference already matches the map's
 * EPSG and is north-up, puts a warped VRT view in front of it. styleOwnRaster then fills the
 * RasterSource's kind, lookup table and RasterInfo (legend included) from a sample of band 1.
 * Pictures keep their colours. Integer bands with a palette, category names or attribute-table
 * colours become categories. Everything else gets a colour ramp stretched between the 2nd and 98th
 * percentile of the sample. classOf maps a value back to its legend text, and formatNumber writes
 * numbers in German notation.
 */
#include "ownraster.h"
#include "crs.h"
#include "gdalsupport.h"
#include "rasterinfo.h"
#include "rastersource.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gdal.h>
#include <gdal_rat.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace mapcontrol {

namespace {

// GDAL's trapped message, when there is one, is appended in parentheses.
QString withGdalText(const QString &why, const GdalErrorTrap &trap)
{
    return trap.message().isEmpty() ? why : why + QStringLiteral(" (") + trap.message() + QLatin1Char(')');
}

bool hasGeoTransform(GDALDatasetH ds)
{
    double gt[6];
    // A failed read and a transform of exactly these six values both count as no georeference.
    if (GDALGetGeoTransform(ds, gt) != CE_None)
        return false;
    // GDAL's default for files without one.
    return !(gt[0] == 0 && gt[1] == 1 && gt[2] == 0 && gt[3] == 0 && gt[4] == 0 && gt[5] == 1);
}

// Cells outside the file become transparent in the warped view: the file's nodata where it has
// one, an alpha band added behind the data otherwise.
GDALDatasetH warpedView(GDALDatasetH file, const OGRSpatialReference &from, const OGRSpatialReference &to)
{
    // GDAL allocates the WKT texts; they are freed with CPLFree once the view exists.
    char *fromWkt = nullptr, *toWkt = nullptr;
    from.exportToWkt(&fromWkt);
    to.exportToWkt(&toWkt);
    const int bands = GDALGetRasterCount(file);
    int hasNoData = 0;
    // Nodata is looked up on band 1, and an alpha band is looked for as the last band.
    GDALGetRasterNoDataValue(GDALGetRasterBand(file, 1), &hasNoData);
    const bool alpha = GDALGetRasterColorInterpretation(GDALGetRasterBand(file, bands)) == GCI_AlphaBand;
    GDALWarpOptions *options = nullptr;
    // Only without nodata and without an alpha band are options built. They map every band to
    // itself and add the alpha band behind them, so a three-band file gets alpha as band 4.
    // Otherwise GDAL's defaults apply.
    if (!hasNoData && !alpha) {
        options = GDALCreateWarpOptions();
        options->nBandCount = bands;
        options->panSrcBands = static_cast<int *>(CPLMalloc(sizeof(int) * size_t(bands)));
        options->panDstBands = static_cast<int *>(CPLMalloc(sizeof(int) * size_t(bands)));
        for (int i = 0; i < bands; ++i)
            options->panSrcBands[i] = options->panDstBands[i] = i + 1;
        options->nDstAlphaBand = bands + 1;
    }
    // A tenth of a cell: nearest neighbour then picks the same cells as an exact transform.
    GDALDatasetH view = GDALAutoCreateWarpedVRT(file, fromWkt, toWkt, GRA_NearestNeighbour, 0.1, options);
    if (options)
        GDALDestroyWarpOptions(options);
    CPLFree(fromWkt);
    CPLFree(toWkt);
    return view;
}

// Up to about 256 x 256 values of band 1 (nodata and NaN left out), from an overview where
// the file has one: a few blocks' reads, whatever the file's size.
std::vector<double> sample(GDALRasterBandH band, bool hasNoData, double noData, bool *exact = nullptr)
{
    // Every overview is checked, and it replaces the current level when it is narrower and still
    // at least 256 cells each way. The narrowest such overview wins, else the full band.
    GDALRasterBandH level = band;
    const int overviews = GDALGetOverviewCount(band);
    for (int i = 0; i < overviews; ++i) {
        GDALRasterBandH o = GDALGetOverview(band, i);
        if (o && GDALGetRasterBandXSize(o) >= 256 && GDALGetRasterBandYSize(o) >= 256 &&
            GDALGetRasterBandXSize(o) < GDALGetRasterBandXSize(level))
            level = o;
    }
    const int w = GDALGetRasterBandXSize(level), h = GDALGetRasterBandYSize(level);
    std::vector<double> values;
    const auto keep = [&](const std::vector<double> &buf) {
        for (const double v : buf) {
            if (!std::isnan(v) && !(hasNoData && v == noData))
                values.push_back(v);
        }
    };
    if (exact)
        *exact = false;
    // Up to 2048 x 2048 cells, the whole level is read in one call, scaled down by GDAL to at most
    // 256 x 256. `exact` holds only when the full band is read cell for cell: a 200 x 300 band
    // gives 200 x 256 and is not exact.
    if (double(w) * h <= 2048.0 * 2048.0) {
        const int sw = std::min(w, 256), sh = std::min(h, 256);
        if (exact)
            *exact = level == band && sw == w && sh == h;
        std::vector<double> buf(size_t(sw) * size_t(sh));
        if (GDALRasterIO(level, GF_Read, 0, 0, w, h, buf.data(), sw, sh, GDT_Float64, 0, 0) == CE_None)
            keep(buf);
        return values;
    }
    // Too large to sample whole without overviews: 8 x 8 windows of 32 x 32 cells spread over it.
    std::vector<double> buf(32 * 32);
    // Window corners spread evenly: with w = 10000, i = 0 starts at 623 and i = 7 at 9345. Up to
    // 65536 values are read, and a window whose read fails is skipped.
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
            const int x = int((w - 32) * ((i + 0.5) / 8.0)), y = int((h - 32) * ((j + 0.5) / 8.0));
            if (GDALRasterIO(level, GF_Read, x, y, 32, 32, buf.data(), 32, 32, GDT_Float64, 0, 0) == CE_None)
                keep(buf);
        }
    }
    return values;
}

// A colour ramp from dark violet over teal and green to yellow: readable under the map's
// lines, and its order plain without a legend.
QColor rampColor(double t)
{
    static const QColor kStops[] = {QColor(68, 1, 84), QColor(59, 82, 139), QColor(33, 145, 140),
                                    QColor(94, 201, 98), QColor(253, 231, 37)};
    // t is clamped to 0..1 and times 4 picks one of four segments between five stops; i is capped
    // at 3 so t = 1 gives the last stop. For t = 0.6: 2.4, segment 2, f = 0.4, giving (57, 167,
    // 123).
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    const int i = std::min(3, int(t));
    const double f = t - i;
    const QColor &a = kStops[i], &b = kStops[i + 1];
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * f)),
                  int(std::lround(a.green() + (b.green() - a.green()) * f)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * f)));
}

// Distinct colours for categories that come without any.
QColor categoryColor(int i)
{
    static const QColor kColors[] = {{141, 211, 199}, {255, 255, 179}, {190, 186, 218}, {251, 128, 114},
                                     {128, 177, 211}, {253, 180, 98},  {179, 222, 105}, {252, 205, 229},
                                     {217, 217, 217}, {188, 128, 189}, {204, 235, 197}, {255, 237, 111}};
    // The twelve colours repeat: index 13 gets the colour of index 1.
    return kColors[size_t(i) % std::size(kColors)];
}

// Names and colours of a raster attribute table, by cell value.
void readAttributeTable(GDALRasterBandH band, std::map<long long, QString> &names,
                        std::map<long long, QColor> &colors, std::map<long long, double> &pixelCounts)
{
    GDALRasterAttributeTableH rat = GDALGetDefaultRAT(band);
    if (!rat)
        return;
    const int rows = GDALRATGetRowCount(rat);
    const int nameCol = GDALRATGetColOfUsage(rat, GFU_Name);
    // A value comes from the MinMax column, else the Min column. Without either it comes from
    // linear binning (row0 10, bin size 5: row 3 gives 25), else from the row index.
    int valueCol = GDALRATGetColOfUsage(rat, GFU_MinMax);
    if (valueCol < 0)
        valueCol = GDALRATGetColOfUsage(rat, GFU_Min);
    const int r = GDALRATGetColOfUsage(rat, GFU_Red), g = GDALRATGetColOfUsage(rat, GFU_Green),
              b = GDALRATGetColOfUsage(rat, GFU_Blue);
    const int countCol = GDALRATGetColOfUsage(rat, GFU_PixelCount);
    // Names come from the Name column, else from the first string-typed column.
    int stringCol = nameCol;
    for (int c = 0; stringCol < 0 && c < GDALRATGetColumnCount(rat); ++c) {
        if (GDALRATGetTypeOfCol(rat, c) == GFT_String)
            stringCol = c;
    }
    double row0 = 0, binSize = 1;
    const bool linear = GDALRATGetLinearBinning(rat, &row0, &binSize);
    // At most 65536 rows are read. A later row with the same value overwrites the earlier one's
    // count, name or colour.
    for (int i = 0; i < std::min(rows, 65536); ++i) {
        const long long value = valueCol >= 0 ? llround(GDALRATGetValueAsDouble(rat, i, valueCol))
                                : linear      ? llround(row0 + i * binSize)
                                              : i;
        if (countCol >= 0)
            pixelCounts[value] = GDALRATGetValueAsDouble(rat, i, countCol);
        if (stringCol >= 0) {
            const QString name = QString::fromUtf8(GDALRATGetValueAsString(rat, i, stringCol)).trimmed();
            // An empty name leaves any name already held for that value in place.
            if (!name.isEmpty())
                names[value] = name;
        }
        if (r >= 0 && g >= 0 && b >= 0) {
            const auto channel = [&](int col) {
                const double v = GDALRATGetValueAsDouble(rat, i, col);
                // Colours come as 0-255 or as 0-1.
                return std::clamp(
                    int(std::lround(GDALRATGetTypeOfCol(rat, col) == GFT_Real && v <= 1.0 ? v * 255 : v)), 0,
                    255);
            };
            colors[value] = QColor(channel(r), channel(g), channel(b));
        }
    }
}

// The named values that occur in the raster: those of the sample, those the attribute table
// counts cells of, and for a raster small enough to read whole, those of its cells.
std::set<long long> namedValuesPresent(GDALRasterBandH band, const std::map<long long, QString> &names,
                                       const std::map<long long, qint64> &sampled,
                                       const std::map<long long, double> &pixelCounts, bool hasNoData,
                                       double noData)
{
    std::set<long long> present;
    // A named value seen in the sample is present.
    for (const auto &entry : sampled) {
        if (names.count(entry.first))
            present.insert(entry.first);
    }
    // So is a named value the attribute table counts any cells of.
    for (const auto &[v, n] : pixelCounts) {
        if (n > 0 && names.count(v))
            present.insert(v);
    }
    // The full scan below is skipped when the attribute table has counts, or when every name is
    // already found.
    if (!pixelCounts.empty() || present.size() == names.size())
        return present;
    const int w = GDALGetRasterBandXSize(band), h = GDALGetRasterBandYSize(band);
    // Above 4 million cells no full scan is made, and only the sample and table decide.
    if (double(w) * h > 4.0e6)
        return present;
    std::vector<double> row(size_t(w) * 64);
    // The band is read in strips of 64 rows; a failed read ends the scan with what was found so
    // far.
    for (int y = 0; y < h; y += 64) {
        const int rows = std::min(64, h - y);
        if (GDALRasterIO(band, GF_Read, 0, y, w, rows, row.data(), w, rows, GDT_Float64, 0, 0) != CE_None)
            break;
        for (size_t i = 0; i < size_t(w) * size_t(rows); ++i) {
            const double v = row[i];
            if (std::isnan(v) || (hasNoData && v == noData))
                continue;
            // Cell values are rounded to the nearest integer before they are matched with names.
            const long long k = llround(v);
            if (names.count(k))
                present.insert(k);
        }
    }
    return present;
}

QString crsName(const OGRSpatialReference *srs)
{
    if (!srs)
        return {};
    // A system with an authority gives "name (AUTHORITY:code)", such as "(EPSG:4326)". Trimming
    // removes the leading space when the name is empty.
    QString name = QString::fromUtf8(srs->GetName() ? srs->GetName() : "");
    const char *authority = srs->GetAuthorityName(nullptr);
    const char *code = srs->GetAuthorityCode(nullptr);
    if (authority && code)
        name += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(authority), QString::fromUtf8(code));
    return name.trimmed();
}

} // namespace

FileKind probeOwnFile(const QString &path, QString &error)
{
    ensureAllDrivers();
    GdalErrorTrap trap;
    // "/vsi" paths are GDAL's virtual file systems, so local existence and permission checks do
    // not apply to them.
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    if (!remote && !QFileInfo::exists(path)) {
        error = QStringLiteral("Die Datei ist nicht vorhanden.");
        return FileKind::Unreadable;
    }
    if (!remote && !QFileInfo(path).isReadable()) {
        error = QStringLiteral("Die Datei darf nicht gelesen werden.");
        return FileKind::Unreadable;
    }
    // The option is set for this thread only and cleared right after the open, so later opens on
    // the thread list folders again.
    if (remote)
        CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    GDALDatasetH ds =
        GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_VECTOR | GDAL_OF_READONLY,
                   nullptr, nullptr, nullptr);
    if (remote)
        CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
    if (!ds) {
        error = withGdalText(QStringLiteral("Das Format ist unbekannt oder die Datei ist beschädigt."), trap);
        return FileKind::Unreadable;
    }
    // Only the counts are kept, and the dataset is closed at once. A file with both rasters and
    // layers counts as a raster.
    const int rasters = GDALGetRasterCount(ds), layers = GDALDatasetGetLayerCount(ds);
    GDALClose(ds);
    if (rasters > 0)
        return FileKind::Raster;
    if (layers > 0)
        return FileKind::Vector;
    error = QStringLiteral("Die Datei enthält weder Raster- noch Vektordaten.");
    return FileKind::Unreadable;
}

OwnRasterOpen openOwnRaster(const QString &path, int mapEpsg)
{
    ensureAllDrivers();
    GdalErrorTrap trap;
    OwnRasterOpen result;
    const bool remote = path.startsWith(QLatin1String("/vsi"));
    // isFile() refuses folders too, where probeOwnFile only asks whether the path exists.
    if (!remote && !QFileInfo(path).isFile()) {
        result.error = QStringLiteral("Die Datei ist nicht vorhanden.");
        return result;
    }
    if (!remote && !QFileInfo(path).isReadable()) {
        result.error = QStringLiteral("Die Datei darf nicht gelesen werden.");
        return result;
    }
    if (remote) // a URL's folder is not listed to find side-car files: one request less
        CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    result.file = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                             nullptr, nullptr);
    if (remote)
        CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
    if (!result.file) {
        result.error =
            withGdalText(QStringLiteral("Das Format ist unbekannt oder die Datei ist beschädigt."), trap);
        return result;
    }
    // fail closes the file and clears the handle, so an error result never carries an open
    // dataset.
    const auto fail = [&](const QString &why) {
        GDALClose(result.file);
        result.file = nullptr;
        result.error = why;
        return result;
    };
    if (GDALGetRasterCount(result.file) < 1)
        return fail(QStringLiteral("Die Datei enthält kein Rasterbild."));

    OGRSpatialReference target;
    if (!crs::fromEpsg(target, mapEpsg))
        return fail(QStringLiteral("Das Koordinatensystem EPSG:%1 der Karte ist unbekannt.").arg(mapEpsg));
    const bool geo = hasGeoTransform(result.file);
    const OGRSpatialReference *own = OGRSpatialReference::FromHandle(GDALGetSpatialRef(result.file));
    const OGRSpatialReference *gcpSrs = OGRSpatialReference::FromHandle(GDALGetGCPSpatialRef(result.file));
    // A georeference is a real geotransform, or ground control points with their spatial
    // reference.
    if (!geo && !(GDALGetGCPCount(result.file) > 0 && gcpSrs))
        return fail(
            QStringLiteral("Die Datei hat keine Georeferenz: Sie sagt nicht, wo auf der Erde sie liegt."));
    // A geotransform takes precedence over ground control points.
    const OGRSpatialReference *from = geo ? own : gcpSrs;
    // The north-up default stays when no transform can be read.
    double gt[6] = {0, 1, 0, 0, 0, -1};
    GDALGetGeoTransform(result.file, gt);
    // Shear terms, or a positive row step (rows running northwards), need warping even in the
    // map's own system.
    const bool rotated = geo && (gt[2] != 0 || gt[4] != 0 || gt[5] > 0);
    if (geo && !from && !rotated) { // coordinates without their system: the map's own
        result.view = result.file;
        return result;
    }
    // The same system, north-up: the file is drawn as it is.
    if (from && crs::same(*from, target) && !rotated) {
        result.view = result.file;
        return result;
    }
    // Everything else is warped into the map's system. A rotated file without a system takes the
    // map's as its source, so only the rotation is undone.
    result.view = warpedView(result.file, from ? *from : target, target);
    if (!result.view)
        return fail(
            withGdalText(QStringLiteral("Die Daten lassen sich nicht in das Koordinatensystem der Karte "
                                        "umrechnen."),
                         trap));
    return result;
}

void styleOwnRaster(RasterSource &s, GDALDatasetH file)
{
    auto info = std::make_shared<RasterInfo>();
    GdalErrorTrap trap;
    GDALDriverH driver = GDALGetDatasetDriver(file);
    if (driver)
        info->driver = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(GDALGetDriverShortName(driver)),
                                                     QString::fromUtf8(GDALGetDriverLongName(driver)));
    info->width = GDALGetRasterXSize(file);
    info->height = GDALGetRasterYSize(file);
    info->bands = GDALGetRasterCount(file);
    // The raster counts as warped when the source draws from a dataset other than the file, that
    // is, from the view.
    info->warped = s.dataset != file;
    const OGRSpatialReference *srs = OGRSpatialReference::FromHandle(GDALGetSpatialRef(file));
    // The dataset's own system is used, else that of its control points.
    if (!srs)
        srs = OGRSpatialReference::FromHandle(GDALGetGCPSpatialRef(file));
    info->crs = crsName(srs);
    info->geographic = srs && srs->IsGeographic();
    double gt[6];
    if (hasGeoTransform(file) && GDALGetGeoTransform(file, gt) == CE_None) {
        // A cell's size is the length of the transform's column vectors. A 30 m cell gives 30 both
        // ways even when rotated, and a negative row step still gives a positive height.
        info->cellWidth = std::hypot(gt[1], gt[4]);
        info->cellHeight = std::hypot(gt[2], gt[5]);
    }
    GDALRasterBandH band = GDALGetRasterBand(file, 1);
    const GDALDataType type = GDALGetRasterDataType(band);
    info->dataType = QString::fromUtf8(GDALGetDataTypeName(type));
    int ok = 0;
    const double nd = GDALGetRasterNoDataValue(band, &ok);
    info->hasNoData = ok != 0;
    info->noData = nd;

    bool exact = false;
    // Band 1 is sampled once. The range, the first RGB band, the category counts and the stretch
    // all use this one sample, and the range is marked approximate unless every cell was read.
    const std::vector<double> values = sample(band, info->hasNoData, nd, &exact);
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        info->hasRange = true;
        info->minValue = *lo;
        info->maxValue = *hi;
        info->rangeApproximate = !exact;
    }
    // The kind comes in from the caller. Ranges are kept per band for the first three bands at
    // most, and a band with no sampled values gets a pair of NaNs.
    if (s.kind == RasterSource::Kind::Rgb) { // a picture: its own colours, no legend
        info->rgb = true;
        for (int b = 1; b <= std::min(3, info->bands); ++b) {
            GDALRasterBandH each = GDALGetRasterBand(file, b);
            int has = 0;
            const double bandNoData = GDALGetRasterNoDataValue(each, &has);
            const std::vector<double> v = b == 1 ? values : sample(each, has != 0, bandNoData);
            if (v.empty())
                info->bandRanges.emplace_back(std::nan(""), std::nan(""));
            else
                info->bandRanges.emplace_back(*std::min_element(v.begin(), v.end()),
                                              *std::max_element(v.begin(), v.end()));
        }
        s.info = std::move(info);
        return;
    }

    const bool integral = !GDALDataTypeIsFloating(type) && !GDALDataTypeIsComplex(type);
    std::map<long long, QColor> ratColors;
    std::map<long long, double> pixelCounts; // of the attribute table, where it has them
    if (integral) {
        if (char **names = GDALGetRasterCategoryNames(band)) {
            // Category names are indexed by position, which stands for the cell value. At most
            // 65536 are read, and empty ones are skipped.
            for (int i = 0; names[i] && i < 65536; ++i) {
                const QString name = QString::fromUtf8(names[i]).trimmed();
                if (!name.isEmpty())
                    info->names[i] = name;
            }
        }
        // Attribute-table names come after, so they overwrite category names of the same value.
        readAttributeTable(band, info->names, ratColors, pixelCounts);
    }
    GDALColorTableH table = GDALGetRasterColorTable(band);
    // A colour table counts only when the band is interpreted as palette indices.
    const bool paletted = table && GDALGetRasterColorInterpretation(band) == GCI_PaletteIndex;

    if (integral && (paletted || !info->names.empty() || !ratColors.empty())) {
        // Categories: colours from the table, else the attribute table, else made up.
        s.kind = RasterSource::Kind::Paletted;
        // The table covers 0 up to the larger of 255 and the rounded sampled maximum, capped at
        // 65536 entries: a maximum of 1000 gives 1001 entries. Entries start at 0, transparent.
        const long long top = std::max<long long>(255, info->hasRange ? llround(info->maxValue) : 0);
        const size_t size = size_t(std::min<long long>(top + 1, 65536));
        s.lut.assign(size, 0u);
        s.colors.clear();
        // Colours are taken in this order: the palette entry (with its alpha only for an RGB
        // palette), then the attribute-table colour. Only when neither exists is a colour made up.
        // A named value gets it by its rank among the names: with names for 3 and 17, value 17
        // gets colour 1. An unnamed value gets it by the value itself.
        const auto colorOf = [&](long long v) -> std::optional<QColor> {
            if (paletted && v >= 0 && v < GDALGetColorEntryCount(table)) {
                GDALColorEntry e;
                if (GDALGetColorEntryAsRGB(table, int(v), &e))
                    return QColor(e.c1, e.c2, e.c3,
                                  GDALGetPaletteInterpretation(table) == GPI_RGB ? e.c4 : 255);
            }
            if (const auto it = ratColors.find(v); it != ratColors.end())
                return it->second;
            if (!paletted && ratColors.empty()) {
                const auto it = info->names.find(v);
                return categoryColor(it == info->names.end() ? int(v)
                                                             : int(std::distance(info->names.begin(), it)));
            }
            return std::nullopt;
        };
        for (size_t v = 0; v < size; ++v) {
            if (const std::optional<QColor> c = colorOf(qint64(v)))
                s.lut[v] = qPremultiply(c->rgba());
        }
        // The palette's colours, opaque, in entry order.
        if (paletted) {
            for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
                GDALColorEntry e;
                if (GDALGetColorEntryAsRGB(table, i, &e))
                    s.colors.append(QColor(e.c1, e.c2, e.c3));
            }
        }
        // The legend: every named value (a rare class may be missing from the sample), then
        // while there is room the most frequent unnamed values of the sample, in the order of
        // their values.
        std::map<long long, qint64> counts;
        for (const double v : values)
            ++counts[llround(v)];
        std::vector<std::pair<long long, qint64>> ranked;
        const std::set<long long> present = namedValuesPresent(band, info->names, counts, pixelCounts,
                                                               info->hasNoData, nd);
        // Named values found present come first, in value order, up to kMaxNamedClasses. A value
        // not in the sample counts 0.
        for (const auto &[v, name] : info->names) {
            if (present.count(v) && ranked.size() < size_t(RasterInfo::kMaxNamedClasses))
                ranked.emplace_back(v, counts.count(v) ? counts[v] : 0);
        }
        std::vector<std::pair<long long, qint64>> unnamed;
        for (const auto &[v, n] : counts) {
            if (!info->names.count(v))
                unnamed.emplace_back(v, n);
        }
        // The stable sort by frequency, descending, keeps equal counts in value order. Unnamed
        // values are added until kMaxClasses in all.
        std::stable_sort(unnamed.begin(), unnamed.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        for (const auto &entry : unnamed) {
            if (ranked.size() >= size_t(RasterInfo::kMaxClasses))
                break;
            ranked.push_back(entry);
        }
        // Pairs sort by value first, so the legend runs in value order.
        std::sort(ranked.begin(), ranked.end());
        for (const auto &[v, n] : ranked) {
            // The nodata value is left out of the legend here, after the cap, so the legend can
            // hold one class fewer.
            if (info->hasNoData && double(v) == nd)
                continue;
            RasterInfo::LegendClass c;
            c.low = c.high = double(v);
            c.color = colorOf(v).value_or(QColor(Qt::transparent));
            const auto it = info->names.find(v);
            c.text = it != info->names.end() ? it->second : QString::number(v);
            info->classes.push_back(c);
        }
        info->legend = RasterInfo::Legend::Categories;
        s.info = std::move(info);
        return;
    }

    // Continuous values: a ramp between the robust minimum and maximum.
    double low = 0, high = 255;
    if (!values.empty()) {
        std::vector<double> sorted = values;
        const auto at = [&](double q) {
            // nth_element puts the k-th smallest value at k, with k = q * (n - 1) rounded: for
            // 1001 values, 0.02 gives k = 20 and 0.98 gives k = 980. The partial order one call
            // leaves does not matter to the next.
            const size_t k = std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5));
            std::nth_element(sorted.begin(), sorted.begin() + qsizetype(k), sorted.end());
            return sorted[k];
        };
        low = at(0.02);
        high = at(0.98);
        // Equal percentiles fall back to the sampled minimum and maximum. If those are equal too,
        // the range is one unit wide, so the division below is never by zero.
        if (!(high > low)) {
            low = info->minValue;
            high = info->maxValue;
        }
        if (!(high > low))
            high = low + 1;
    }
    s.kind = RasterSource::Kind::Grey;
    s.minValue = low;
    s.maxValue = high;
    s.lut.assign(256, 0u);
    s.colors.clear();
    // Byte values index the table directly: with low 20 and high 220, value 120 gets t = 0.5.
    // Values outside the range get the ramp's end colours.
    if (s.byteData) { // read by value: the stretch goes into the table
        for (int v = 0; v < 256; ++v)
            s.lut[size_t(v)] = rampColor((v - low) / (high - low)).rgba();
    } else { // read stretched to 0..255
        for (int g = 0; g < 256; ++g)
            s.lut[size_t(g)] = rampColor(g / 255.0).rgba();
    }
    // Five equal classes: low 0 and high 100 give 0-20 up to 80-100, with the first and last
    // labelled as open-ended. The last class ends exactly at `high`.
    const double step = (high - low) / 5;
    for (int i = 0; i < 5; ++i) {
        RasterInfo::LegendClass c;
        c.low = low + i * step;
        c.high = i == 4 ? high : low + (i + 1) * step;
        c.color = rampColor((i + 0.5) / 5);
        if (i == 0)
            c.text = QStringLiteral("bis ") + formatNumber(c.high, 4);
        else if (i == 4)
            c.text = QStringLiteral("über ") + formatNumber(c.low, 4);
        else
            c.text = formatNumber(c.low, 4) + QStringLiteral(" – ") + formatNumber(c.high, 4);
        info->classes.push_back(c);
    }
    info->legend = RasterInfo::Legend::Stretch;
    for (int i = 0; i <= 4; ++i) // the ramp's own stops: linear between them, as drawn
        info->ramp.push_back(rampColor(i / 4.0));
    s.info = std::move(info);
}

QString RasterInfo::classOf(double value) const
{
    // A category's name is looked up by the rounded value. Otherwise the legend class whose low
    // equals the rounded value gives its text, and with none the result is empty.
    if (legend == Legend::Categories) {
        if (const auto it = names.find(llround(value)); it != names.end())
            return it->second;
        // Without a name a value is its own class, as the legend shows it.
        for (const LegendClass &c : classes) {
            if (c.low == double(llround(value)))
                return c.text;
        }
        return {};
    }
    if (legend == Legend::Stretch && !classes.empty()) {
        // The first class whose upper bound exceeds the value wins: with bounds 20, 40, ..., 25
        // gives the second. Values below `low` get the first class and values at or above the
        // fourth bound get the last.
        for (size_t i = 0; i + 1 < classes.size(); ++i) {
            if (value < classes[i].high)
                return classes[i].text;
        }
        return classes.back().text;
    }
    // Other legend types, or a stretch without classes, have no class.
    return {};
}

QString formatNumber(double value, int digits)
{
    // Infinities and NaN are written by QString::number.
    if (!std::isfinite(value))
        return QString::number(value);
    // Decimal comma and no thousands separator.
    QLocale german(QLocale::German);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    const double magnitude = std::abs(value);
    // Scientific notation is used at 1e15 and above, and for non-zero values below 1e-6.
    if (magnitude >= 1e15 || (magnitude > 0 && magnitude < 1e-6)) {
        // Mantissa to `digits` significant digits (the zeros after them dropped), exponent raised.
        int exponent = int(std::floor(std::log10(magnitude)));
        double mantissa = magnitude / std::pow(10.0, exponent);
        QString m = german.toString(mantissa, 'f', std::max(0, digits - 1));
        // For 9.99996e-7 with 4 digits the mantissa 9.99996 prints as "10,000". The exponent then
        // rises to -6 and the mantissa prints as "1,000".
        if (m.startsWith(QLatin1String("10"))) { // rounded up to the next power
            ++exponent;
            mantissa /= 10;
            m = german.toString(mantissa, 'f', std::max(0, digits - 1));
        }
        // Trailing zeros and then a bare comma are dropped: "1,000" becomes "1".
        if (m.contains(QLatin1Char(','))) {
            while (m.endsWith(QLatin1Char('0')))
                m.chop(1);
            if (m.endsWith(QLatin1Char(',')))
                m.chop(1);
        }
        // Each digit of the exponent is replaced by its superscript, with a superscript minus
        // before a negative exponent and a true minus sign before a negative value.
        static const QChar kSuperscript[] = {QChar(0x2070), QChar(0x00B9), QChar(0x00B2), QChar(0x00B3),
                                             QChar(0x2074), QChar(0x2075), QChar(0x2076), QChar(0x2077),
                                             QChar(0x2078), QChar(0x2079)};
        QString power;
        for (const QChar c : QString::number(std::abs(exponent)))
            power += kSuperscript[c.digitValue()];
        if (exponent < 0)
            power.prepend(QChar(0x207B));
        return (value < 0 ? QString(QChar(0x2212)) : QString()) + m + QChar(0x00B7) + QStringLiteral("10") + power;
    }
    int decimals = 0;
    // The decimals give `digits` significant digits, held to 0..8. With 4 digits, 123.456 gets 1
    // decimal ("123,5"), 0.001234 gets 6 ("0,001234") and 123456 gets none.
    if (magnitude > 0 && magnitude < 1e15)
        decimals = std::clamp(digits - 1 - int(std::floor(std::log10(magnitude))), 0, 8);
    QString text = german.toString(value, 'f', decimals);
    if (text.contains(QLatin1Char(','))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    // Negative zero prints as "-0" (magnitude 0 gives no decimals) and is written as "0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace mapcontrol
