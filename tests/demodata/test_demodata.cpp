// Checks the generated demo data set with GDAL and OGR themselves.

#include "demodatachecks.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

using namespace demodatatest;

namespace {

// The figures that the book does not number, with the short titles of their captions.
const QMap<QString, QString> Unnumbered = {{"001", "Nutzung nach Szenariorechnung"},
                                           {"002", "Nitrat mit Mulchsaat, worst case"},
                                           {"003", "Nitrat mit Mulchsaat, best case"},
                                           {"009", "Phosphorabtrag, Ausgangszustand"},
                                           {"010", "Phosphorabtrag mit Mulchsaat"}};

} // namespace

// The figures: raster, legend and info text of each, and no others.
class TestDemodata : public DemodataChecks {
    Q_OBJECT

private slots:
    void initTestCase() { findData(); }

    void figures_data()
    {
        QTest::addColumn<QString>("ref");
        for (const QString &r : Figures)
            QTest::newRow(qPrintable(r)) << r;
    }

    void figures()
    {
        QFETCH(QString, ref);
        const QString base = path("tifs/abb" + ref);
        auto ds = open(base + ".tif", GDAL_OF_RASTER);
        QVERIFY2(ds, qPrintable("cannot open " + base + ".tif"));
        QCOMPARE(ds->GetRasterCount(), 1);
        QCOMPARE(ds->GetRasterXSize(), 600);
        QCOMPARE(ds->GetRasterYSize(), 720);
        double gt[6];
        QCOMPARE(ds->GetGeoTransform(gt), CE_None);
        QCOMPARE(gt[0], 3470000.0);
        QCOMPARE(gt[3], 5460000.0);
        QCOMPARE(gt[1], 50.0);
        QCOMPARE(gt[5], -50.0);
        QCOMPARE(gt[2], 0.0);
        QCOMPARE(gt[4], 0.0);
        const OGRSpatialReference *srs = ds->GetSpatialRef();
        QVERIFY(srs);
        QCOMPARE(QByteArray(srs->GetAuthorityCode(nullptr)), QByteArray("31467"));
        GDALRasterBand *b = ds->GetRasterBand(1);
        QCOMPARE(b->GetRasterDataType(), GDT_Byte);
        int hasNoData = 0;
        QCOMPARE(b->GetNoDataValue(&hasNoData), 0.0);
        QVERIFY(hasNoData);
        const GDALColorTable *ct = b->GetColorTable();
        QVERIFY(ct);
        QCOMPARE(ct->GetColorEntry(0)->c4, short(0));

        // Legend: "<index> <r> <g> <b> <text>", CR LF, 1.. without gaps, at most twelve.
        const QByteArray leg = readAll(base + ".leg");
        QVERIFY(!leg.isEmpty());
        QVERIFY(leg.endsWith("\r\n"));
        QVERIFY(!leg.endsWith("\r\n\r\n"));
        const QList<QByteArray> lines = leg.chopped(2).split('\n');
        QVERIFY(lines.size() >= 1 && lines.size() <= 12);
        for (int k = 0; k < lines.size(); ++k) {
            QByteArray line = lines[k];
            if (k + 1 < lines.size()) {
                QVERIFY(line.endsWith('\r'));
                line.chop(1);
            }
            const QList<QByteArray> parts = line.split(' ');
            QVERIFY(parts.size() >= 5);
            QCOMPARE(parts[0].toInt(), k + 1);
            const GDALColorEntry *e = ct->GetColorEntry(k + 1);
            QVERIFY(e);
            QCOMPARE(int(e->c1), parts[1].toInt());
            QCOMPARE(int(e->c2), parts[2].toInt());
            QCOMPARE(int(e->c3), parts[3].toInt());
            QCOMPARE(int(e->c4), 255);
        }
        // Every value in the raster has a legend entry, and the study area is not empty.
        std::vector<uint8_t> px(600 * 720);
        QCOMPARE(b->RasterIO(GF_Read, 0, 0, 600, 720, px.data(), 600, 720, GDT_Byte, 0, 0), CE_None);
        int filled = 0;
        for (uint8_t v : px) {
            QVERIFY(v <= lines.size());
            filled += v > 0;
        }
        QVERIFY(filled > 100000);
        QCOMPARE(px[0], uint8_t(0));

        // Info text: caption, five title lines, the info block, the summary from line 18 on.
        const QByteArray txt = readAll(base + ".txt");
        QVERIFY(!txt.contains("\n\n"));
        QVERIFY(txt.count("\n") == txt.count("\r\n"));
        const QList<QByteArray> t = txt.split('\n');
        QVERIFY(t.size() >= 25);
        QString caption = decode1252(t[0]).trimmed();
        QString dotted = ref.left(1) + "." + ref.mid(1, 1) + "." + ref.mid(2);
        // "Abb. CD." only where the book numbers the figure; every caption starts with "Abb",
        // by which the frame tells map windows from the other windows.
        if (Unnumbered.contains(ref))
            QCOMPARE(caption, "Abbildung: " + Unnumbered[ref]);
        else
            QVERIFY2(caption.startsWith("Abb. CD." + dotted + " "), qPrintable(caption));
        QVERIFY(caption.startsWith("Abb"));
        for (int k = 1; k <= 5; ++k)
            QVERIFY(t[k].trimmed().size() <= 28);
        QVERIFY(t[6].trimmed().isEmpty());
        QVERIFY(t[7].startsWith("Quelle: "));
        QVERIFY(t[8].startsWith("Einheit: "));
        QVERIFY(t[9].startsWith("Stand: "));
        QVERIFY(!t[17].trimmed().isEmpty());
        QVERIFY(t[17].endsWith(" \r"));
        QVERIFY(t[22].trimmed().isEmpty());
        QVERIFY(!t[23].trimmed().isEmpty());
        // The description is running text, one paragraph a line, each a whole sentence or more
        // and ending in a blank, so that the contents browser can run the lines together.
        for (int k = 23; k < t.size(); ++k) {
            if (k + 1 == t.size() && t[k].isEmpty())
                break; // after the last line end
            QVERIFY2(t[k].endsWith(". \r"), qPrintable(ref + ": " + t[k]));
            QVERIFY(!t[k].chopped(3).contains(". \r"));
        }
    }

    void noExtraFigures()
    {
        QVERIFY(!QFile::exists(path("tifs/abb000.tif")));
        QCOMPARE(QDir(path("tifs")).entryList({"*.tif"}).size(), Figures.size());
        QVERIFY(readAll(path("tifs/abb532.txt")).startsWith("Abb. CD.5.3.2"));
    }
};

QTEST_GUILESS_MAIN(TestDemodata)
#include "test_demodata.moc"
