/*
 * Builds a program folder's data/shapes directory with GDAL so tests have real shapefiles to load.
 * writeShapefile creates one layer with a GEMEINDE text field and hands it to a callback, which
 * fills it through addLine or addPlace. writeProgramData first writes the extent template from
 * shapefixture.h, then six layers placed by offsets from the kXmin..kYmax box, and finally renames
 * three of the triples with moveTriple. Every step is chained with &&, so the first failure stops
 * the chain and nothing after it is written or renamed.
 */
#pragma once

// A small program folder: data/shapes with the base-map shapefiles that the frame copies
// into its working folder (under their stored names) and those the overview reads directly.

#include "overview/shapefixture.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <functional>

namespace fixture {

// Writes base.shp/.shx/.dbf in dir; fill adds the features.
inline bool writeShapefile(const QString &dir, const QString &base, OGRwkbGeometryType type,
                           const std::function<void(OGRLayer *)> &fill)
{
    // Registers GDAL's drivers before the lookup; without this, the shapefile driver is not found
    // and the function returns false. Calling it again is harmless.
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    if (!driver)
        return false;
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(base + ".shp"));
    // The dataset is owned by the unique_ptr, so the files are closed and flushed when ds is
    // destroyed on return. The feature count is taken while the dataset is still open.
    std::unique_ptr<GDALDataset> ds(driver->Create(path.constData(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds)
        return false;
    OGRLayer *layer = ds->CreateLayer(QFile::encodeName(base).constData(), nullptr, type, nullptr);
    if (!layer)
        return false;
    OGRFieldDefn name("GEMEINDE", OFTString);
    name.SetWidth(30);
    layer->CreateField(&name);
    fill(layer);
    // A fill that adds nothing, or whose features all fail to be written, makes the whole write
    // report failure.
    return layer->GetFeatureCount() > 0;
}

inline void addLine(OGRLayer *layer, std::initializer_list<std::pair<double, double>> pts)
{
    OGRFeature f(layer->GetLayerDefn());
    OGRLineString line;
    for (const auto &[x, y] : pts)
        line.addPoint(x, y);
    f.SetGeometry(&line);
    // A failed write only warns; the caller learns of it through writeShapefile's feature count.
    if (layer->CreateFeature(&f) != OGRERR_NONE)
        qWarning("fixture: feature not written");
}

inline void addPlace(OGRLayer *layer, double x, double y, const char *name)
{
    OGRFeature f(layer->GetLayerDefn());
    OGRPoint p(x, y);
    f.SetGeometry(&p);
    // Every layer has the field, but only point features set it. Line features leave it empty.
    f.SetField("GEMEINDE", name);
    if (layer->CreateFeature(&f) != OGRERR_NONE)
        qWarning("fixture: feature not written");
}

inline bool moveTriple(const QString &dir, const QString &base, const char *shp, const char *shx, const char *dbf)
{
    const QDir d(dir);
    // QFile::rename fails when the target already exists, so running this twice in the same folder
    // returns false. A failure part way leaves the earlier files already renamed.
    return QFile::rename(d.filePath(base + ".shp"), d.filePath(shp))
        && QFile::rename(d.filePath(base + ".shx"), d.filePath(shx))
        && QFile::rename(d.filePath(base + ".dbf"), d.filePath(dbf));
}

// The region spans kXmin..kXmax, kYmin..kYmax (30 km by 40 km).
inline bool writeProgramData(const QString &programDir)
{
    const QString shapes = programDir + "/data/shapes";
    if (!QDir().mkpath(shapes))
        return false;
    const QDir d(shapes);
    bool ok = writeFile(d.filePath("mapextnt.shp"), templateShp()) && writeFile(d.filePath("mapextnt.shx"), templateShx())
        && writeFile(d.filePath("mapextnt.dbf"), templateDbf());
    // Worked numbers: x1 - x0 = 3530000 - 3500000 = 30000 map units and y1 - y0 = 40000, the 30 km
    // by 40 km the comment above gives.
    const double x0 = kXmin, y0 = kYmin, x1 = kXmax, y1 = kYmax;
    ok = ok && writeShapefile(shapes, "str", wkbLineString, [&](OGRLayer *l) {
        addLine(l, {{x0 + 2000, y0 + 3000}, {x0 + 15000, y0 + 20000}, {x1 - 3000, y1 - 4000}});
        addLine(l, {{x0 + 1000, y1 - 10000}, {x1 - 1000, y0 + 12000}});
    });
    ok = ok && writeShapefile(shapes, "gew", wkbLineString, [&](OGRLayer *l) {
        addLine(l, {{x0 + 500, y0 + 30000}, {x0 + 9000, y0 + 26000}, {x0 + 18000, y0 + 28000}, {x1 - 500, y0 + 21000}});
    });
    ok = ok && writeShapefile(shapes, "ort2", wkbPoint, [&](OGRLayer *l) { addPlace(l, x0 + 5000, y0 + 5000, "Kleinort"); });
    // Boundaries as lines, so that they do not hide the layers below.
    ok = ok && writeShapefile(shapes, "wdmbnd", wkbLineString, [&](OGRLayer *l) {
        // A closed ring, with its first point repeated last, lying 1000 units outside the box on
        // every side.
        addLine(l, {{x0 - 1000, y0 - 1000}, {x0 - 1000, y1 + 1000}, {x1 + 1000, y1 + 1000}, {x1 + 1000, y0 - 1000},
                    {x0 - 1000, y0 - 1000}});
    });
    ok = ok && writeShapefile(shapes, "gre", wkbLineString, [&](OGRLayer *l) {
        // Also closed, with its first point repeated last, but lying just inside the box.
        addLine(l, {{x0 + 500, y0 + 800}, {x0 + 200, y1 - 900}, {x0 + 16000, y1 - 200}, {x1 - 300, y1 - 2000},
                    {x1 - 800, y0 + 400}, {x0 + 500, y0 + 800}});
    });
    ok = ok && writeShapefile(shapes, "ort1", wkbPoint, [&](OGRLayer *l) {
        addPlace(l, x0 + 8000, y0 + 9000, "Dorvandel");
        addPlace(l, x0 + 21000, y0 + 31000, "Ulmbach");
        addPlace(l, x0 + 24000, y0 + 12000, "Westerau");
    });
    // Only str, gew and ort2 are given stored names. wdmbnd, gre and ort1 keep their
    // .shp/.shx/.dbf names.
    return ok && moveTriple(shapes, "str", "okn.hjk", "zza.gdh", "trv.zgh")
        && moveTriple(shapes, "gew", "gra.iqw", "hgs.svr", "hut.jai")
        && moveTriple(shapes, "ort2", "adf.xdh", "dhp.krt", "fgj.iza");
}

} // namespace fixture
