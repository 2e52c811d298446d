// pelarix-ownmaps-data DIR: writes the data of the own-maps benchmarks into DIR.
//
//   huge.tif       100 000 x 100 000 paletted Byte, EPSG:25832, 2.5 m cells over the study region
//                  and far around it, tiled, deflate, overviews down to 390 x 390; land-use-like
//                  patches made of a few dozen tile patterns (writing ten billion distinct cells
//                  would take an hour)
//   native.tif     8 000 x 8 000 paletted Byte in EPSG:31467 over the study region
//   lines.shp      1 000 000 line features (20 vertices each) over the study region, EPSG:31467
// The GeoPackage of the same lines, the COG and the reprojected copy of native.tif are made by
// bench/ownmaps/bench.sh with ogr2ogr, gdal_translate and gdalwarp.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes three synthetic benchmark datasets with GDAL: two paletted Byte GeoTIFFs and a line
// shapefile. Raster cells are not computed per cell: patterns renders a fixed set of 256 x 256
// tiles from sine waves, and writeTiled stamps those tiles across a band in a repeating order, so
// huge.tif costs only compression and disk writes. palette gives both rasters the same colour
// table. main writes native.tif, lines.shp and huge.tif in that order and stops at the first one
// that fails.
constexpr double kRegionLeft = 3470000, kRegionTop = 5460000; // Gauss-Krueger zone 3

// Nine entries, indices 0-8: classes 1-8 from patterns, plus index 0, which huge.tif declares as
// nodata.
void palette(GDALRasterBand *band)
{
    GDALColorTable table(GPI_RGB);
    const GDALColorEntry entries[] = {{255, 255, 255, 0},   {56, 168, 0, 255},    {255, 235, 175, 255},
                                      {230, 152, 0, 255},   {0, 112, 255, 255},   {168, 112, 0, 255},
                                      {215, 215, 158, 255}, {115, 178, 115, 255}, {255, 0, 0, 255}};
    for (int i = 0; i < int(std::size(entries)); ++i)
        table.SetColorEntry(i, &entries[i]);
    band->SetColorTable(&table);
    band->SetColorInterpretation(GCI_PaletteIndex);
}

// Tile patterns: smooth patches of classes 1-8.
std::vector<std::vector<GByte>> patterns(int size, int count)
{
    std::vector<std::vector<GByte>> out;
    // A fixed seed yields the same patterns on every run and in both rasters, so timings stay
    // comparable between runs.
    std::mt19937 rng(7);
    for (int p = 0; p < count; ++p) {
        std::vector<GByte> t(size_t(size) * size_t(size));
        // fx and fy fall in [0.01, 0.0496]; ph falls in [0, 6.27].
        const double fx = 0.01 + 0.04 * (rng() % 100) / 100.0, fy = 0.01 + 0.04 * (rng() % 100) / 100.0;
        const double ph = (rng() % 628) / 100.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double v = std::sin(x * fx + ph) + std::cos(y * fy - ph) + std::sin((x + y) * 0.013);
                // v lies in [-3, 3], which maps to classes 1-8: v = -3 gives 1 + int(0) = 1, and v
                // = 3 gives 1 + int(7.999) = 8. Class 0, the nodata value, is never written.
                t[size_t(y) * size_t(size) + size_t(x)] = GByte(1 + int((v + 3) / 6 * 7.999));
            }
        out.push_back(std::move(t));
    }
    return out;
}

// Walks the band tile by tile, row by row. Edge tiles are clipped while the line stride stays
// `tile`. For example, with w = 100000 the last column is tx = 390 and cw = 100000 - 99840 = 160,
// so only the first 160 bytes of each pattern row are written.
bool writeTiled(GDALRasterBand *band, const std::vector<std::vector<GByte>> &tiles, int tile)
{
    const int w = band->GetXSize(), h = band->GetYSize();
    for (int ty = 0; ty * tile < h; ++ty)
        for (int tx = 0; tx * tile < w; ++tx) {
            const int cw = std::min(tile, w - tx * tile), ch = std::min(tile, h - ty * tile);
            // Picks a pattern per tile. For example, tx = 5 and ty = 3 gives 35 + 39 + 1 * 1 = 75,
            // and 75 % 24 = 3. The product term changes every 5 columns and 3 rows, so the order
            // is not a plain linear repeat.
            const auto &t = tiles[size_t((tx * 7 + ty * 13 + (tx / 5) * (ty / 3)) % int(tiles.size()))];
            // RasterIO takes a non-const buffer; with GF_Write it only reads from it.
            if (band->RasterIO(GF_Write, tx * tile, ty * tile, cw, ch, const_cast<GByte *>(t.data()), cw, ch,
                               GDT_Byte, 1, tile) != CE_None)
                return false;
        }
    return true;
}

bool hugeRaster(const std::string &path)
{
    GDALDriver *gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    // Needs BIGTIFF because 100 000 x 100 000 Byte cells are 10^10 bytes uncompressed, beyond
    // classic TIFF's 32-bit offsets.
    const char *options[] = {"TILED=YES",        "BLOCKXSIZE=256", "BLOCKYSIZE=256",
                             "COMPRESS=DEFLATE", "BIGTIFF=YES",    nullptr};
    GDALDataset *ds = gtiff->Create(path.c_str(), 100000, 100000, 1, GDT_Byte, const_cast<char **>(options));
    if (!ds)
        return false;
    // The study region lies in the middle; 250 km square in ETRS89 / UTM 32N.
    double gt[6] = {360000, 2.5, 0, 5565000, 0, -2.5};
    ds->SetGeoTransform(gt);
    OGRSpatialReference srs;
    srs.importFromEPSG(25832);
    ds->SetSpatialRef(&srs);
    GDALRasterBand *band = ds->GetRasterBand(1);
    palette(band);
    band->SetNoDataValue(0);
    const auto tiles = patterns(256, 24);
    std::fprintf(stderr, "huge.tif: full resolution\n");
    if (!writeTiled(band, tiles, 256))
        return false;
    int levels[] = {2, 4, 8, 16, 32, 64, 128, 256};
    // Makes the internal overviews built below deflate-compressed as well.
    CPLSetConfigOption("COMPRESS_OVERVIEW", "DEFLATE");
    std::fprintf(stderr, "huge.tif: overviews\n");
    // With "NONE" the eight levels are only allocated, not resampled from 10^10 cells. The loop
    // then fills each level with the same patterns, so overviews do not match a downsampled full
    // resolution. The smallest level is 100000 / 256, about 390 cells across.
    if (ds->BuildOverviews("NONE", int(std::size(levels)), levels, 0, nullptr, nullptr, nullptr) != CE_None)
        return false;
    for (int i = 0; i < band->GetOverviewCount(); ++i) {
        if (!writeTiled(band->GetOverview(i), tiles, 256))
            return false;
    }
    GDALClose(ds);
    return true;
}

bool nativeRaster(const std::string &path)
{
    GDALDriver *gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    const char *options[] = {"TILED=YES", "COMPRESS=DEFLATE", nullptr};
    GDALDataset *ds = gtiff->Create(path.c_str(), 8000, 8000, 1, GDT_Byte, const_cast<char **>(options));
    if (!ds)
        return false;
    // 5 m x 8000 cells spans 40 km each way, from 5 km west of kRegionLeft and 2 km north of
    // kRegionTop, so the start points of lines.shp lie inside it.
    double gt[6] = {kRegionLeft - 5000, 5, 0, kRegionTop + 2000, 0, -5};
    ds->SetGeoTransform(gt);
    OGRSpatialReference srs;
    srs.importFromEPSG(31467);
    ds->SetSpatialRef(&srs);
    GDALRasterBand *band = ds->GetRasterBand(1);
    palette(band);
    const auto tiles = patterns(256, 24);
    if (!writeTiled(band, tiles, 256))
        return false;
    int levels[] = {2, 4, 8, 16};
    // NEAREST computes these overviews from the written cells, unlike huge.tif.
    if (ds->BuildOverviews("NEAREST", 4, levels, 0, nullptr, nullptr, nullptr) != CE_None)
        return false;
    GDALClose(ds);
    return true;
}

bool lines(const std::string &path)
{
    GDALDriver *shp = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *ds = shp->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRSpatialReference srs;
    srs.importFromEPSG(31467);
    OGRLayer *layer = ds->CreateLayer("lines", &srs, wkbLineString, nullptr);
    OGRFieldDefn name("name", OFTString);
    // A width of 12 holds the longest name written, "L999999".
    name.SetWidth(12);
    layer->CreateField(&name);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ux(kRegionLeft, kRegionLeft + 30000),
        uy(kRegionTop - 36000, kRegionTop);
    std::normal_distribution<double> step(0, 30);
    // One transaction wraps all one million CreateFeature calls.
    if (layer->StartTransaction() != OGRERR_NONE)
        return false;
    for (int i = 0; i < 1000000; ++i) {
        OGRFeature f(layer->GetLayerDefn());
        OGRLineString line;
        // Each line is a random walk of 20 vertices, each step about 20 m east plus normal noise
        // with a standard deviation of 30 m in both axes.
        double x = ux(rng), y = uy(rng);
        for (int v = 0; v < 20; ++v) {
            line.addPoint(x, y);
            x += 20 + step(rng);
            y += step(rng);
        }
        f.SetGeometry(&line);
        f.SetField(0, ("L" + std::to_string(i)).c_str());
        if (layer->CreateFeature(&f) != OGRERR_NONE)
            return false;
    }
    if (layer->CommitTransaction() != OGRERR_NONE)
        return false;
    GDALClose(ds);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    GDALAllRegister();
    const std::string dir = argv[1];
    // The && chain stops at the first failure, leaving later files unwritten.
    const bool ok =
        nativeRaster(dir + "/native.tif") && lines(dir + "/lines.shp") && hugeRaster(dir + "/huge.tif");
    if (!ok)
        std::fprintf(stderr, "failed: %s\n", CPLGetLastErrorMsg());
    return ok ? 0 : 1;
}
