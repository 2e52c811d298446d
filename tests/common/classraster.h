#pragma once

#include <QString>
#include <QtGlobal>

#include <gdal_priv.h>

// A small paletted GeoTIFF whose cell counts are known: 10 x 8 cells of 50 m with its top left
// corner at (left, top). Columns 0-2 hold 1, 3-5 hold 2, 6-8 hold 3 and column 9 holds 9, in
// rows 0-6; row 7 is nodata (0). So 21 cells each of 1, 2 and 3, 7 cells of 9 and 10 nodata.
// Colours: 1 green (0, 200, 0), 2 blue, 3 red, 9 yellow. Of another data type than Byte the
// same cells come without colours, row 7 holding the nodata value given.
namespace classraster {

constexpr int kCols = 10, kRows = 8;
constexpr double kCell = 50;

inline void write(const QString &path, double left, double top, bool overviews = false,
                  GDALDataType type = GDT_Byte, double noData = 0)
{
    GDALAllRegister();
    GDALDataset *ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.toUtf8().constData(), kCols, kRows, 1, type, nullptr);
    if (!ds) {
        qWarning("fixture raster not created");
        return;
    }
    double gt[6] = {left, kCell, 0, top, 0, -kCell};
    ds->SetGeoTransform(gt);
    const double nd = type == GDT_Byte ? 0 : noData;
    double cells[kCols * kRows];
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            cells[r * kCols + c] = r == 7 ? nd : c == 9 ? 9 : 1 + c / 3;
    GDALRasterBand *band = ds->GetRasterBand(1);
    if (band->RasterIO(GF_Write, 0, 0, kCols, kRows, cells, kCols, kRows, GDT_Float64, 0, 0) != CE_None)
        qWarning("fixture raster not written");
    band->SetNoDataValue(nd);
    if (type != GDT_Byte) {
        GDALClose(ds);
        return;
    }
    GDALColorTable table(GPI_RGB);
    const GDALColorEntry entries[] = {{0, 0, 0, 255}, {0, 200, 0, 255},  {0, 0, 255, 255}, {255, 0, 0, 255},
                                      {0, 0, 0, 255}, {0, 0, 0, 255},    {0, 0, 0, 255},   {0, 0, 0, 255},
                                      {0, 0, 0, 255}, {255, 255, 0, 255}};
    for (int i = 0; i < 10; ++i)
        table.SetColorEntry(i, &entries[i]);
    band->SetColorTable(&table);
    band->SetColorInterpretation(GCI_PaletteIndex);
    if (overviews) {
        int levels[] = {2};
        if (ds->BuildOverviews("NEAREST", 1, levels, 0, nullptr, nullptr, nullptr) != CE_None)
            qWarning("fixture overviews not built");
    }
    GDALClose(ds);
}

} // namespace classraster
