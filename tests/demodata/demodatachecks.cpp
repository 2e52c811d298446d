/*
 * Shares helpers among the demo data tests: open wraps GDALOpenEx in a unique_ptr whose deleter
 * closes the dataset, readAll reads a whole file, decode1252 turns info text bytes into a QString,
 * and findData registers GDAL's drivers and points m_data, which path() builds on, at the build's
 * data folder. findData must run before any open or path call.
 */
#include "demodatachecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace demodatatest {

const QStringList Figures = {"322", "321",  "323",  "324",  "421",  "422",  "524", "525", "442", "443",
                             "444", "445",  "447",  "446",  "521",  "522",  "523", "526", "527", "528",
                             "529", "5210", "5211", "5311", "5312", "5313", "531", "532", "537", "538",
                             "539", "5310", "5314", "001",  "002",  "003",  "009", "010"};

using Dataset = std::unique_ptr<GDALDataset, void (*)(GDALDataset *)>;
Dataset open(const QString &path, unsigned flags)
{
    // The lambda captures nothing, so it converts to the plain function pointer that the Dataset
    // type holds.
    return Dataset(
        static_cast<GDALDataset *>(GDALOpenEx(path.toUtf8().constData(), flags, nullptr, nullptr, nullptr)),
        [](GDALDataset *d) {
            if (d)
                GDALClose(d);
        });
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The info texts are Windows-1252; they use no more of it than Latin-1 and the German quotes.
QString decode1252(const QByteArray &b)
{
    QString s;
    for (char c : b)
        s += c == '\x84' ? QChar(0x201E) : c == '\x93' ? QChar(0x201C) : QChar(uchar(c));
    return s;
}

void DemodataChecks::findData()
{
    GDALAllRegister();
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    const QByteArray build = qgetenv("PELARIX_BUILD_DIR");
    QVERIFY2(!build.isEmpty(), "PELARIX_BUILD_DIR is not set");
    m_data = QString::fromLocal8Bit(build) + "/data";
    QVERIFY2(QDir(m_data).exists(), qPrintable(m_data + " does not exist"));
}

} // namespace demodatatest
