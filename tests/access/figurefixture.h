#pragma once

// A program folder with tiny figures: for each reference a 4 x 4 GeoTIFF, a one-entry legend
// and an info text whose first line, the map window's caption, names the reference.

#include "../common/testsupport.h"
#include "pictview.h"
#include "wendmark.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gdal_priv.h>

namespace accessfixture {

inline bool writeTif(const QString &path)
{
    GDALAllRegister();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!driver)
        return false;
    GDALDataset *ds = driver->Create(QFile::encodeName(path).constData(), 4, 4, 1, GDT_Byte, nullptr);
    if (!ds)
        return false;
    // Inside the demo region: a figure off the map is refused.
    double transform[6] = {3480000.0, 2500.0, 0.0, 5450000.0, 0.0, -2500.0};
    ds->SetGeoTransform(transform);
    GByte cells[16];
    for (int i = 0; i < 16; ++i)
        cells[i] = GByte(i * 16);
    const CPLErr err = ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 4, 4, cells, 4, 4, GDT_Byte, 0, 0);
    GDALClose(ds);
    return err == CE_None;
}

// Lines 1..count of an info text; line 1 is the caption "Abb. CD.<ref>", line n reads "Zn".
inline QByteArray infoText(const QString &ref, int count)
{
    QByteArray out;
    for (int n = 1; n <= count; ++n) {
        out += n == 1 ? QByteArray("Abb. CD.") + ref.toLatin1() : QByteArray("Z") + QByteArray::number(n);
        out += "\r\n";
    }
    return out;
}

inline bool addFigure(const ProgramFolder &folder, const QString &ref)
{
    const QString base = QStringLiteral("data/tifs/abb") + ref;
    if (!writeTif(folder.path() + QLatin1Char('/') + base + QStringLiteral(".tif")))
        return false;
    folder.write(base + QStringLiteral(".leg"), "1 255 0 0 Klasse\r\n");
    folder.write(base + QStringLiteral(".txt"), infoText(ref, 25));
    return true;
}

// The map windows among the frame's children, front-most first.
inline QList<TPictView *> mapWindows(const TWendmark *frame)
{
    QList<TPictView *> out;
    for (MdiForm *f : frame->childForms()) {
        if (auto *v = qobject_cast<TPictView *>(f))
            out << v;
    }
    return out;
}

// The reference in a map window's caption "Abb. CD.<ref>".
inline QString figureOf(const TPictView *view)
{
    return view->caption().mid(QStringLiteral("Abb. CD.").size());
}

} // namespace accessfixture
