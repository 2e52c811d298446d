/*
 * Writes the small raster and vector files that the map control tests read, through GDAL's GTiff
 * and ESRI Shapefile drivers. Each function registers the drivers, creates its dataset, writes the
 * content and calls GDALClose before it returns, so the files are complete on disk when the caller
 * opens them. A failed pixel or feature write only logs a warning.
 */
#include "fixtures.h"

#include <QFile>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

namespace fixtures {

QString writePalettedTiff(const QString &path)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 4, 4, 1, GDT_Byte, nullptr);
    // The origin is (1000, 2000) with 10 units per cell, and y falls row by row. Cell (row 3, col
    // 0) therefore spans x 1000 to 1010 and y 1970 to 1960.
    double gt[6] = {1000, 10, 0, 2000, 0, -10};
    ds->SetGeoTransform(gt);
    GDALRasterBand *band = ds->GetRasterBand(1);
    // The cells are row-major. The last row 3, 1, 2, 0 puts red index 3 at column 0 and nodata 0
    // at column 3.
    GByte cells[16] = {1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 3, 1, 2, 0};
    if (band->RasterIO(GF_Write, 0, 0, 4, 4, cells, 4, 4, GDT_Byte, 0, 0) != CE_None)
        qWarning("fixture raster not written");
    band->SetNoDataValue(0);
    GDALColorTable table(GPI_RGB);
    // Index 0 is black, 1 green, 2 blue and 3 red, all opaque, to match the cell values above.
    const GDALColorEntry entries[4] = {{0, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}};
    for (int i = 0; i < 4; ++i)
        table.SetColorEntry(i, &entries[i]);
    band->SetColorTable(&table);
    band->SetColorInterpretation(GCI_PaletteIndex);
    // Closing writes the dataset out. Without it the caller could find the file incomplete.
    GDALClose(ds);
    return path;
}

QString writeSparseTiff(const QString &path, int width, int height)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    // No pixel is ever written, so with SPARSE_OK every block stays absent and the file stays
    // tiny. BIGTIFF lets the nominal size pass 4 GB.
    const char *options[] = {"TILED=YES", "SPARSE_OK=TRUE", "BIGTIFF=YES", nullptr};
    GDALDataset *ds =
        driver->Create(path.toUtf8().constData(), width, height, 1, GDT_Byte, const_cast<char **>(options));
    // One unit per pixel, with the top edge at y = height. A 100 by 50 raster covers x 0 to 100
    // and y 0 to 50.
    double gt[6] = {0, 1, 0, double(height), 0, -1};
    ds->SetGeoTransform(gt);
    GDALClose(ds);
    return path;
}

QString writeShapefile(const QString &dir, const QString &name, const std::vector<Feature> &features, Cpg cpg)
{
    GDALAllRegister();
    const QString base = dir + QLatin1Char('/') + name;
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    // A vector dataset, hence the zero raster size and GDT_Unknown.
    GDALDataset *ds = driver->Create((base + QStringLiteral(".shp")).toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRGeometry *first = nullptr;
    // Only the first feature decides the layer's geometry type. An empty vector makes at() throw
    // std::out_of_range.
    OGRGeometryFactory::createFromWkt(features.at(0).wkt, nullptr, &first);
    const char *layerOptions[] = {"ENCODING=", nullptr};
    OGRLayer *layer = ds->CreateLayer(name.toUtf8().constData(), nullptr, wkbFlatten(first->getGeometryType()),
                                      const_cast<char **>(layerOptions));
    delete first;
    OGRFieldDefn field("NAME", OFTString);
    field.SetWidth(40);
    layer->CreateField(&field);
    for (const Feature &f : features) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("NAME", f.name.constData());
        OGRGeometry *g = nullptr;
        OGRGeometryFactory::createFromWkt(f.wkt, nullptr, &g);
        // The feature takes ownership of g, so it is not deleted here.
        feature.SetGeometryDirectly(g);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            qWarning("fixture feature not written");
    }
    GDALClose(ds);

    // Any .cpg present is removed, so the only one left is the one cpg chooses, and Cpg::None
    // leaves none.
    QFile::remove(base + QStringLiteral(".cpg"));
    // Indexed by the enum's order: Cpg::Ansi1252 is 2 and writes ANSI 1252, while Cpg::None is 0
    // and writes nothing.
    static const char *const kNames[] = {nullptr, "UTF-8", "ANSI 1252", "CP1252"};
    if (const char *text = kNames[int(cpg)]) {
        QFile f(base + QStringLiteral(".cpg"));
        // If the open fails, no .cpg is written and nothing is reported.
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    return base;
}

QString writePlaces(const QString &dir, const QString &name, const std::vector<Place> &places)
{
    GDALAllRegister();
    const QString base = dir + QLatin1Char('/') + name;
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    GDALDataset *ds =
        driver->Create((base + QStringLiteral(".shp")).toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    // The names are stored as UTF-8 and the layer is declared to be in that encoding.
    const char *layerOptions[] = {"ENCODING=UTF-8", nullptr};
    OGRLayer *layer =
        ds->CreateLayer(name.toUtf8().constData(), nullptr, wkbPoint, const_cast<char **>(layerOptions));
    OGRFieldDefn text("NAME", OFTString);
    text.SetWidth(40);
    layer->CreateField(&text);
    OGRFieldDefn rank("RANG", OFTInteger);
    layer->CreateField(&rank);
    for (const Place &p : places) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("NAME", p.name.constData());
        feature.SetField("RANG", p.rank);
        // The feature takes ownership of the new point.
        feature.SetGeometryDirectly(new OGRPoint(p.x, p.y));
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            qWarning("fixture feature not written");
    }
    GDALClose(ds);
    return base;
}

} // namespace fixtures
