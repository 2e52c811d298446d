#pragma once

#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "mapcontrol.h"
#include "pictview.h"
#include "wendmark.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QTemporaryDir>

#include <gdal.h>
#include <ogr_core.h>

#include <optional>
#include <utility>
#include <vector>

// What the own-map tests share: rasters and vector files written with GDAL around a known point
// of the study region, a pixel probe that waits for background drawing, and a frame per test.
namespace ownmaptest {

// A point of the study region (Gauss-Krüger zone 3) whose place the tests check.
constexpr double kPx = 3485000, kPy = 5440000;

QPointF transformed(double x, double y, int fromEpsg, int toEpsg);

struct RasterFixture {
    int width = 40, height = 40;
    double left = 0, top = 0, cellWidth = 50, cellHeight = 50;
    int epsg = 31467; // 0: no coordinate system
    bool geotransform = true;
    GDALDataType type = GDT_Byte;
    std::vector<double> cells; // row by row; empty: all 1
    bool palette = false;
    std::vector<const char *> categories;
    std::optional<double> noData;
};

QString writeRaster(const QString &path, const RasterFixture &raster);

// A paletted raster of 50 m cells (in the system epsg, cells of `cell` units) around the known
// point: green (1, "Wald") with a red square (2, "Acker") of three cells' side centred on it.
QString writeMarkedRaster(const QString &path, int epsg, double cell);

QRgb pixelAt(mapcontrol::MapControl *map, double x, double y);

// Waits until the work handed to the waiting threads (opens, draws off the thread, counts) is
// done and what it sent back has been delivered: whatever was still to come has come.
void settle();

struct VectorSpec {
    const char *layer;
    OGRwkbGeometryType type;
    std::vector<std::pair<QPointF, const char *>> points; // one feature per point (lines: pairs)
    const char *labelField = "name";
};

// Points as points, or for lines each point with the point 400 m further east (in GK) as a line.
QString writeVectors(const QString &path, const char *driverName, int epsg,
                     const std::vector<VectorSpec> &layers);

// A frame of its own for each test (openFrame in init, closeFrame in cleanup), the message
// boxes recorded, and own-map files opened in it.
class OwnMapFixture : public QObject {
protected:
    void openFrame();
    void closeFrame();
    TPictView *open(const QString &path);

    std::unique_ptr<FrameFixture> m_fx;
    // The fixture\'s frame, folder and recorder.
    QTemporaryDir *m_work = nullptr;
    TWendmark *m_frame = nullptr;
    MessageRecorder *m_messages = nullptr;
};

} // namespace ownmaptest
