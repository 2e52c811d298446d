#pragma once

// What the checks of the generated demo data set share: the figures it holds, GDAL's datasets,
// and the data folder of the build.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gdal_priv.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace demodatatest {

extern const QStringList Figures;

using Dataset = std::unique_ptr<GDALDataset, void (*)(GDALDataset *)>;
Dataset open(const QString &path, unsigned flags);

QByteArray readAll(const QString &path);

// The info texts are Windows-1252; they use no more of it than Latin-1 and the German quotes.
QString decode1252(const QByteArray &b);

// The class rasters of all figures, read back with GDAL.
using Cells = std::vector<uint8_t>;

class DemodataChecks : public QObject {
protected:
    void findData();
    QString path(const QString &rel) const { return m_data + "/" + rel; }

    QString m_data;
};

} // namespace demodatatest
