/*
 * Writes GDAL rasters and vector files around the known point kPx, kPy of the study region, given
 * in EPSG 31467 and reprojected into each file's own system. It reads a drawn pixel from a map
 * control once background drawing has finished. It waits for the shared worker pool to go idle. It
 * also opens and closes one frame per test, into which files are opened through ownmap::openFiles.
 * openFrame must precede open, and closeFrame drops the frame fixture.
 */
#include "ownmapfixtures.h"

#include "ownmap.h"
#include "workers.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QtTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>

namespace ownmaptest {

QPointF transformed(double x, double y, int fromEpsg, int toEpsg)
{
    OGRSpatialReference from, to;
    from.importFromEPSG(fromEpsg);
    to.importFromEPSG(toEpsg);
    // Traditional GIS order keeps x as easting or longitude and y as northing or latitude for
    // every EPSG code, so callers never swap axes.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&from, &to));
    // Transform rewrites x and y in place, and the converted pair is returned.
    t->Transform(1, &x, &y);
    return {x, y};
}

QString writeRaster(const QString &path, const RasterFixture &raster)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    // One band of raster.type, created without creation options.
    GDALDataset *ds =
        driver->Create(path.toUtf8().constData(), raster.width, raster.height, 1, raster.type, nullptr);
    if (raster.geotransform) {
        // North-up geotransform: y falls by cellHeight per row from top.
        double gt[6] = {raster.left, raster.cellWidth, 0, raster.top, 0, -raster.cellHeight};
        ds->SetGeoTransform(gt);
    }
    if (raster.epsg) {
        OGRSpatialReference srs;
        srs.importFromEPSG(raster.epsg);
        ds->SetSpatialRef(&srs);
    }
    GDALRasterBand *band = ds->GetRasterBand(1);
    // Values are handed over as doubles; RasterIO converts them to the band's type. Empty cells
    // default to width * height ones.
    std::vector<double> cells = raster.cells;
    if (cells.empty())
        cells.assign(size_t(raster.width) * size_t(raster.height), 1.0);
    if (band->RasterIO(GF_Write, 0, 0, raster.width, raster.height, cells.data(), raster.width, raster.height,
                       GDT_Float64, 0, 0) != CE_None)
        qWarning("fixture raster not written");
    if (raster.noData)
        band->SetNoDataValue(*raster.noData);
    if (raster.palette) {
        GDALColorTable table(GPI_RGB);
        const GDALColorEntry entries[4] = {
            {0, 0, 0, 255}, {0, 160, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
        for (int i = 0; i < 4; ++i)
            table.SetColorEntry(i, &entries[i]);
        band->SetColorTable(&table);
        band->SetColorInterpretation(GCI_PaletteIndex);
    }
    if (!raster.categories.empty()) {
        std::vector<const char *> names = raster.categories;
        // SetCategoryNames takes a null-terminated list, so the terminator is appended to a copy.
        names.push_back(nullptr);
        band->SetCategoryNames(const_cast<char **>(names.data()));
    }
    // Closing the dataset flushes it to the file.
    GDALClose(ds);
    return path;
}

QString writeMarkedRaster(const QString &path, int epsg, double cell)
{
    const QPointF p = transformed(kPx, kPy, 31467, epsg);
    RasterFixture raster;
    raster.epsg = epsg;
    raster.cellWidth = raster.cellHeight = cell;
    // Half of 41 cells to each side, so cell 20 spans p.x - 0.5 cell to p.x + 0.5 cell. The known
    // point is thus the centre of the middle cell.
    raster.left = p.x() - 20.5 * cell;
    raster.top = p.y() + 20.5 * cell;
    raster.width = raster.height = 41;
    raster.cells.assign(41 * 41, 1.0);
    // Rows and columns 19 to 21: a 3 x 3 square of value 2 around the middle cell.
    for (int r = 19; r <= 21; ++r)
        for (int c = 19; c <= 21; ++c)
            raster.cells[size_t(r * 41 + c)] = 2;
    raster.palette = true;
    // Index 0 has no category; 1 to 3 name the palette entries.
    raster.categories = {"", "Wald", "Acker", "Wasser"};
    return writeRaster(path, raster);
}

QRgb pixelAt(mapcontrol::MapControl *map, double x, double y)
{
    // A layer that took longer than a frame is drawn off the thread: its image is awaited.
    map->currentImage();
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms for at most 20 s. After the timeout the current image is read anyway.
    while (map->drawingInBackground() && waited.elapsed() < 20000)
        QTest::qWait(5);
    const QImage image = map->currentImage();
    const QPointF p = map->toPixel(x, y) * image.devicePixelRatio();
    // Alpha is masked off, leaving 0xRRGGBB.
    return image.pixel(int(p.x()), int(p.y())) & 0xffffff;
}

void settle()
{
    QThreadPool &pool = mapcontrol::workers::waitingThreads();
    do {
        if (!pool.waitForDone(20000))
            qWarning("work on the waiting threads did not end");
        // Results queued by finished work are delivered now. The loop repeats while that delivery
        // has started new work on the pool.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (pool.activeThreadCount() > 0);
}

QString writeVectors(const QString &path, const char *driverName, int epsg,
                     const std::vector<VectorSpec> &layers)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(driverName);
    // Vector drivers take no raster size, so all sizes are zero.
    GDALDataset *ds = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReference srs;
    if (epsg)
        srs.importFromEPSG(epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    for (const VectorSpec &raster : layers) {
        OGRLayer *layer = ds->CreateLayer(raster.layer, epsg ? &srs : nullptr, raster.type, nullptr);
        OGRFieldDefn id("id", OFTInteger);
        layer->CreateField(&id);
        OGRFieldDefn field(raster.labelField, OFTString);
        layer->CreateField(&field);
        for (const auto &[p, label] : raster.points) {
            OGRFeature feature(layer->GetLayerDefn());
            // Field 1 is the label field; field 0, "id", is left unset.
            feature.SetField(1, label);
            // With no EPSG code coordinates are written in EPSG 4326.
            const QPointF a = transformed(p.x(), p.y(), 31467, epsg ? epsg : 4326);
            if (raster.type == wkbPoint) {
                feature.SetGeometry(std::make_unique<OGRPoint>(a.x(), a.y()).get());
            } else {
                // The second point is 400 m east in Gauss-Krüger before reprojection, so in other
                // systems the line need not run due east.
                const QPointF b = transformed(p.x() + 400, p.y(), 31467, epsg ? epsg : 4326);
                OGRLineString line;
                line.addPoint(a.x(), a.y());
                line.addPoint(b.x(), b.y());
                feature.SetGeometry(&line);
            }
            if (layer->CreateFeature(&feature) != OGRERR_NONE)
                qWarning("fixture feature not written");
        }
    }
    GDALClose(ds);
    return path;
}

void OwnMapFixture::openFrame()
{
    m_fx = std::make_unique<FrameFixture>();
    m_frame = m_fx->frame();
    m_work = &m_fx->folder();
    m_messages = &m_fx->messages();
}

void OwnMapFixture::closeFrame()
{
    m_fx.reset();
    m_frame = nullptr;
}

TPictView *OwnMapFixture::open(const QString &path)
{
    const QList<TPictView *> views = ownmap::openFiles(m_frame, {path});
    // Anything other than exactly one opened view counts as failure and yields null.
    return views.size() == 1 ? views.front() : nullptr;
}

} // namespace ownmaptest
