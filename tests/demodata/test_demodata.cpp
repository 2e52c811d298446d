// Checks the generated demo data set with GDAL and OGR themselves.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

const QStringList Figures = {"322", "321",  "323",  "324",  "421",  "422",  "524", "525", "442", "443",
                             "444", "445",  "447",  "446",  "521",  "522",  "523", "526", "527", "528",
                             "529", "5210", "5211", "5311", "5312", "5313", "531", "532", "537", "538",
                             "539", "5310", "5314", "001",  "002",  "003",  "009", "010"};

using Dataset = std::unique_ptr<GDALDataset, void (*)(GDALDataset *)>;
Dataset open(const QString &path, unsigned flags)
{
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The figures that the book does not number, with the short titles of their captions.
const QMap<QString, QString> Unnumbered = {{"001", "Nutzung nach Szenariorechnung"},
                                           {"002", "Nitrat mit Mulchsaat, worst case"},
                                           {"003", "Nitrat mit Mulchsaat, best case"},
                                           {"009", "Phosphorabtrag, Ausgangszustand"},
                                           {"010", "Phosphorabtrag mit Mulchsaat"}};

// The info texts are Windows-1252; they use no more of it than Latin-1 and the German quotes.
QString decode1252(const QByteArray &b)
{
    QString s;
    for (char c : b)
        s += c == '\x84' ? QChar(0x201E) : c == '\x93' ? QChar(0x201C) : QChar(uchar(c));
    return s;
}

// The class rasters of all figures, read back with GDAL.
using Cells = std::vector<uint8_t>;

// Percentage of the cells meeting `domain` that also meet `target`, both in the generator's
// condition language: terms joined by '&', each REF=LIST, REF<REF, REF>REF or REF!=REF; "." is
// the figure itself. Negative when a condition cannot be read.
double cellShare(const QMap<QString, Cells> &figs, const QString &self, const QString &target,
                 const QString &domain)
{
    using Test = std::function<bool(size_t)>;
    const auto parse = [&](const QString &text, std::vector<Test> &tests) {
        if (text.trimmed().isEmpty())
            return true;
        static const QRegularExpression term(R"(^\s*(\.|\d+)\s*(=|<|>|!=)\s*(\S+)\s*$)");
        for (const QString &t : text.split('&')) {
            const auto m = term.match(t);
            if (!m.hasMatch())
                return false;
            const QString a = m.captured(1) == "." ? self : m.captured(1);
            if (!figs.contains(a))
                return false;
            const Cells *ca = &*figs.constFind(a);
            if (m.captured(2) == "=") {
                std::vector<bool> in(256, false);
                for (const QString &item : m.captured(3).split(',')) {
                    const QStringList r = item.split('-');
                    bool ok1 = false, ok2 = false;
                    const int lo = r.first().toInt(&ok1), hi = r.last().toInt(&ok2);
                    if (!ok1 || !ok2 || r.size() > 2 || lo > hi || hi > 255)
                        return false;
                    for (int v = lo; v <= hi; ++v)
                        in[size_t(v)] = true;
                }
                tests.push_back([ca, in](size_t i) { return bool(in[(*ca)[i]]); });
                continue;
            }
            const QString b = m.captured(3) == "." ? self : m.captured(3);
            if (!figs.contains(b))
                return false;
            const Cells *cb = &*figs.constFind(b);
            const QString op = m.captured(2);
            tests.push_back([ca, cb, op](size_t i) {
                return op == "<"   ? (*ca)[i] < (*cb)[i]
                       : op == ">" ? (*ca)[i] > (*cb)[i]
                                   : (*ca)[i] != (*cb)[i];
            });
        }
        return true;
    };
    std::vector<Test> t, d;
    if (!figs.contains(self) || !parse(target, t) || !parse(domain, d))
        return -1;
    const Cells &own = *figs.constFind(self);
    double in = 0, all = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        if (!own[i] || !std::all_of(d.begin(), d.end(), [i](const Test &c) { return c(i); }))
            continue;
        ++all;
        in += std::all_of(t.begin(), t.end(), [i](const Test &c) { return c(i); });
    }
    return all > 0 ? 100 * in / all : -1;
}

// Whether a percentage as the text gives it ("32", "unter 1", "über 99") fits the share.
bool percentFits(const QString &said, double p)
{
    if (said == QString::fromUtf8("unter 1"))
        return p > 0 && p < 1;
    if (said == QString::fromUtf8("über 99"))
        return p > 99 && p < 100;
    bool ok = false;
    const int n = said.toInt(&ok);
    return ok && std::abs(p - n) <= 0.5 + 1e-9 && !(p > 0 && p < 1) && !(p > 99 && p < 100);
}

// Whether an adverb fits the share it stands for.
bool adverbFits(const QString &said, double p)
{
    if (said == QString::fromUtf8("fast überall"))
        return p >= 90;
    if (said == "meist")
        return p >= 60 && p < 90;
    if (said == QString::fromUtf8("überwiegend"))
        return p > 50 && p < 60;
    if (said == "nur zum Teil")
        return p >= 10 && p <= 50;
    if (said == "kaum")
        return p < 10;
    return false;
}

int32_t be32(const QByteArray &b, int off)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + off);
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
int32_t le32(const QByteArray &b, int off)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + off);
    return int32_t(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
double led(const QByteArray &b, int off)
{
    double v;
    std::memcpy(&v, b.constData() + off, 8);
    return v;
}

} // namespace

class TestDemodata : public QObject {
    Q_OBJECT

    QString m_data;

    QString path(const QString &rel) const { return m_data + "/" + rel; }

    // Opens a layer and checks its geometry type and fields; returns its feature count.
    int checkLayer(const QString &file, OGRwkbGeometryType type, const QStringList &fields)
    {
        auto ds = open(file, GDAL_OF_VECTOR);
        if (!ds) {
            QTest::qFail(qPrintable("cannot open " + file), __FILE__, __LINE__);
            return -1;
        }
        OGRLayer *l = ds->GetLayer(0);
        if (!l || wkbFlatten(l->GetGeomType()) != type) {
            QTest::qFail(qPrintable("wrong geometry in " + file), __FILE__, __LINE__);
            return -1;
        }
        for (const QString &f : fields)
            if (l->GetLayerDefn()->GetFieldIndex(f.toUtf8().constData()) < 0) {
                QTest::qFail(qPrintable("field " + f + " missing in " + file), __FILE__, __LINE__);
                return -1;
            }
        return int(l->GetFeatureCount());
    }

private slots:
    void initTestCase()
    {
        GDALAllRegister();
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        const QByteArray build = qgetenv("PELARIX_BUILD_DIR");
        QVERIFY2(!build.isEmpty(), "PELARIX_BUILD_DIR is not set");
        m_data = QString::fromLocal8Bit(build) + "/data";
        QVERIFY2(QDir(m_data).exists(), qPrintable(m_data + " does not exist"));
    }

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

    // Every share, adverb and comparison in a description is what the figures' cells give.
    void statements()
    {
        QMap<QString, Cells> figs;
        for (const QString &ref : Figures) {
            auto ds = open(path("tifs/abb" + ref + ".tif"), GDAL_OF_RASTER);
            QVERIFY(ds);
            Cells px(600 * 720);
            QCOMPARE(
                ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 600, 720, px.data(), 600, 720, GDT_Byte, 0, 0),
                CE_None);
            figs[ref] = std::move(px);
        }
        const QByteArray list =
            readAll(QString::fromLocal8Bit(qgetenv("PELARIX_BUILD_DIR")) + "/demodata-statements.tsv");
        QVERIFY(!list.isEmpty());
        QMap<QString, QList<QStringList>> said; // per figure: kind, target, domain, text
        for (const QByteArray &line : list.split('\n')) {
            if (line.isEmpty())
                continue;
            const QStringList f = QString::fromUtf8(line).split('\t');
            QCOMPARE(f.size(), 5);
            said[f[0]].append(f.mid(1));
        }
        static const QRegularExpression pct(QString::fromUtf8(R"((unter 1|über 99|\d+) %)"));
        static const QRegularExpression adv(
            QString::fromUtf8(R"(\b(fast überall|meist|überwiegend|nur zum Teil|kaum)\b)"));
        int checked = 0;
        for (const QString &ref : Figures) {
            const QStringList lines = decode1252(readAll(path("tifs/abb" + ref + ".txt"))).split("\r\n");
            const QString desc = lines.mid(23).join('\n');
            const QList<QStringList> entries = said.value(ref);
            QVERIFY2(!entries.isEmpty(), qPrintable(ref + ": no statement"));
            for (const auto &[re, kind] :
                 {std::pair{&pct, QStringLiteral("pct")}, std::pair{&adv, QStringLiteral("adv")}}) {
                QStringList inText;
                for (auto it = re->globalMatch(desc); it.hasNext();)
                    inText << it.next().captured(1);
                QList<QStringList> ofKind;
                for (const auto &e : entries)
                    if (e[0] == kind)
                        ofKind << e;
                // Every one in the text is a computed one, in the same order.
                QCOMPARE(inText.size(), ofKind.size());
                for (int k = 0; k < inText.size(); ++k) {
                    QCOMPARE(inText[k], ofKind[k][3]);
                    const double p = cellShare(figs, ref, ofKind[k][1], ofKind[k][2]);
                    QVERIFY2(p >= 0, qPrintable(ref + ": " + ofKind[k].join(" | ")));
                    const bool fits = kind == "pct" ? percentFits(inText[k], p) : adverbFits(inText[k], p);
                    QVERIFY2(fits, qPrintable(QString("%1: '%2' for %3 %").arg(ref, inText[k]).arg(p)));
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 80);
    }

    // The words of a text that compare ("mehr als", "vor allem", "am höchsten", "nur", "noch")
    // point the way the cells do: in each row the share in the first group exceeds that in the
    // second.
    void comparisons_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("less");
        const char *rows[][4] = {
            {"422", ".=4-7", "442=1-7,9", "442=10"},            // forest evaporates more than arable land
            {"442", ".=8", "321=1-2&.=1-9", ".=1-9"},           // grassland in the floodplains
            {"442", ".=8", "529=6-7&.=1-9", ".=1-9"},           // and on the steep slopes
            {"447", ".=4-7", "442=4", "442=1,2,5"},             // silage maize gets more than cereals
            {"446", ".=1", "442=3,4,6", "442=1,5"},             // mulch mainly on maize and beet
            {"524", ".=1-2", ".=1-8&529=1-2", ".=1-8&529=5-7"}, // low loss where the LS factor is low
            {"525", ".=5-8", "442=3,4,6", "442=1,2,5"},
            {"521", ".=6", "447=5-7", ".=1-6"}, // highest where much manure falls
            {"523", ".=5-6", "447=5-7", "447=1"},
            {"526", ".=5-8", "446=2&442=3,4,6", "446=1&442=3,4,6"},
            {"5210", ".=6-7", "442=3,4,6", "442=1,2,5"},
            {"5311", ".=5-7", "447=5-7", "447=1"},
            {"5312", "5311=5-7", "5311=1-7", ".=1-7"}, // fewer cells over 75 kg N/ha after the tax
            {"537", ".=1", "442=3,4,6", "442=1,2,5"},
            {"538", "537=1", "537=1-3", ".=1-3"}, // fewer critical sites afterwards
            {"5314", "5211=4-5", "5211=1-5", ".=1-5"},
            {"010", "009=5-6", "009=1-6", ".=1-6"},
            {"009", ".=5-6", "526=5-8", "526=1-2"}, // phosphorus follows the soil loss
            {"528", ".=6", "321=4", "321=6"},
            {"531", ".=4-6", "445=4-6&.=1-6", "445=1-2&.=1-6"},
        };
        int k = 0;
        for (auto &r : rows)
            QTest::newRow(qPrintable(QString("%1 #%2").arg(r[0]).arg(++k))) << r[0] << r[1] << r[2] << r[3];
    }

    void comparisons()
    {
        QFETCH(QString, ref);
        QFETCH(QString, target);
        QFETCH(QString, more);
        QFETCH(QString, less);
        static QMap<QString, Cells> figs;
        if (figs.isEmpty()) {
            for (const QString &r : Figures) {
                auto ds = open(path("tifs/abb" + r + ".tif"), GDAL_OF_RASTER);
                QVERIFY(ds);
                Cells px(600 * 720);
                QCOMPARE(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 600, 720, px.data(), 600, 720,
                                                        GDT_Byte, 0, 0),
                         CE_None);
                figs[r] = std::move(px);
            }
        }
        // A row whose target names another figure compares that figure (the baseline) with
        // this one: the second share takes the same classes in this figure.
        const double a = cellShare(figs, ref, target, more);
        const double b =
            cellShare(figs, ref, QString(target).replace(QRegularExpression("^\\d+"), "."), less);
        QVERIFY(a >= 0 && b >= 0);
        QVERIFY2(a > b, qPrintable(QString("%1 % not above %2 %").arg(a).arg(b)));
    }

    // Each scenario figure differs from its baseline only where its measure acts, and most
    // where its cause is strongest.
    void scenarioPatterns()
    {
        QMap<QString, Cells> figs;
        for (const QString &ref : Figures) {
            auto ds = open(path("tifs/abb" + ref + ".tif"), GDAL_OF_RASTER);
            QVERIFY(ds);
            Cells px(600 * 720);
            QCOMPARE(
                ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 600, 720, px.data(), 600, 720, GDT_Byte, 0, 0),
                CE_None);
            figs[ref] = std::move(px);
        }
        const auto share = [&](const char *self, const char *t, const char *d) {
            return cellShare(figs, self, QString::fromUtf8(t), QString::fromUtf8(d));
        };
        // Mulch seeding: only on critical arable land (over 7.5 t/ha) not yet mulched.
        QCOMPARE(share("539", "537=1&446=2", "539=2-6"), 100.0);
        QVERIFY(share("539", ".=2-6", "537=1&446=2") > 90);
        QCOMPARE(share("539", ".=2-6", "537=2-5"), 0.0);
        const char *mulchPairs[][2] = {
            {"538", "537"}, {"002", "521"}, {"003", "523"}, {"010", "009"}, {"5314", "5211"}};
        for (auto &pr : mulchPairs) {
            const QString changed = QString(".!=") + pr[1];
            QCOMPARE(cellShare(figs, pr[0], "539=2-6", changed), 100.0);
            QVERIFY2(cellShare(figs, pr[0], changed, "539=2-6") > 5, pr[0]);
            // Nothing gets worse (in the critical sites' legend the worst class comes first).
            const QString worse = QString(qstrcmp(pr[0], "538") == 0 ? ".<" : ".>") + pr[1];
            QCOMPARE(cellShare(figs, pr[0], worse, ""), 0.0);
        }
        // N tax: the surplus falls most where livestock and surplus are high.
        const double high = share("5312", ".<5311", "5311=5-7&445=4-6"),
                     low = share("5312", ".<5311", "5311=1-4&445=1-3");
        QVERIFY2(high > 2 * low && high > 50, qPrintable(QString("%1 %2").arg(high).arg(low)));
        QCOMPARE(share("5312", ".>5311", ""), 0.0);
        QVERIFY(share("5313", ".=5-6", "445=4-6&.=1-6") > 2 * share("5313", ".=5-6", "445=1-2&.=1-6"));
        QVERIFY(share("531", ".=4-6", "445=4-6&.=1-6") > 2 * share("531", ".=4-6", "445=1-2&.=1-6"));
        // ... and the crops it displaces grow only where the surplus was high.
        QCOMPARE(share("001", "5311=5-7&442=3,5", ".!=442&.=1-11"), 100.0);
        // Biotope areas: the same cells in both maps, along the streams and on the dialog's sites.
        QCOMPARE(share("532", "001=12", ".=1"), 100.0);
        QCOMPARE(share("001", "532=1", ".=12"), 100.0);
        QVERIFY(share("532", ".=1", "5211=7&.=1,3,4") > 3 * share("532", ".=1", "5211=1-6&.=1,3,4"));
        QVERIFY(share("532", "321=5,9", ".=1&5211=1-6") > 2 * share("532", "321=5,9", ".=3,4&5211=1-6"));
    }

    void noExtraFigures()
    {
        QVERIFY(!QFile::exists(path("tifs/abb000.tif")));
        QCOMPARE(QDir(path("tifs")).entryList({"*.tif"}).size(), Figures.size());
        QVERIFY(readAll(path("tifs/abb532.txt")).startsWith("Abb. CD.5.3.2"));
    }

    void shapes()
    {
        QVERIFY(checkLayer(path("shapes/gre.shp"), wkbLineString, {"NAME"}) == 1);
        QVERIFY(checkLayer(path("shapes/wdmbnd.shp"), wkbLineString, {"NAME"}) == 1);
        QVERIFY(checkLayer(path("shapes/wld.shp"), wkbPolygon, {"KLASSE"}) > 10);
        QVERIFY(checkLayer(path("shapes/sfl.shp"), wkbPolygon, {"KLASSE"}) > 10);
        QCOMPARE(checkLayer(path("shapes/ort1.shp"), wkbPoint, {"GEMEINDE"}), 29);
        for (const char *base : {"gre", "wdmbnd", "wld", "sfl", "ort1"}) {
            QVERIFY(QFile::exists(path(QString("shapes/") + base + ".prj")));
            QCOMPARE(readAll(path(QString("shapes/") + base + ".cpg")), QByteArray("1252"));
            // A fixed date in the dBASE header keeps the files the same from build to build.
            const QByteArray dbf = readAll(path(QString("shapes/") + base + ".dbf"));
            QCOMPARE(int(uint8_t(dbf[1])), 95);
        }
        // The study area lies inside the wider region.
        auto gre = open(path("shapes/gre.shp"), GDAL_OF_VECTOR),
             wdm = open(path("shapes/wdmbnd.shp"), GDAL_OF_VECTOR);
        OGREnvelope eg, ew;
        QCOMPARE(gre->GetLayer(0)->GetExtent(&eg), OGRERR_NONE);
        QCOMPARE(wdm->GetLayer(0)->GetExtent(&ew), OGRERR_NONE);
        QVERIFY(ew.MinX < eg.MinX && ew.MinY < eg.MinY && ew.MaxX > eg.MaxX && ew.MaxY > eg.MaxY);
        QVERIFY(eg.MaxX - eg.MinX > 20000 && eg.MaxY - eg.MinY > 25000);
    }

    void copiedShapes()
    {
        // The program copies these under their shapefile names; they must open there.
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const char *copies[][2] = {{"adf.xdh", "ort2.shp"}, {"dhp.krt", "ort2.shx"}, {"fgj.iza", "ort2.dbf"},
                                   {"okn.hjk", "str.shp"},  {"zza.gdh", "str.shx"},  {"trv.zgh", "str.dbf"},
                                   {"gra.iqw", "gew.shp"},  {"hgs.svr", "gew.shx"},  {"hut.jai", "gew.dbf"}};
        for (auto &c : copies)
            QVERIFY(QFile::copy(path(QString("shapes/") + c[0]), tmp.filePath(c[1])));
        const int places = checkLayer(tmp.filePath("ort2.shp"), wkbPoint, {"STADT_Name"});
        QVERIFY(places >= 120 && places <= 180);
        QVERIFY(checkLayer(tmp.filePath("str.shp"), wkbLineString, {"NAME"}) > 5);
        QVERIFY(checkLayer(tmp.filePath("gew.shp"), wkbLineString, {"NAME"}) > 5);
        // Names with umlauts come through code page 1252.
        auto ds = open(tmp.filePath("ort2.shp"), GDAL_OF_VECTOR);
        bool umlaut = false;
        for (auto &f : *ds->GetLayer(0)) {
            QString n = QString::fromUtf8(f->GetFieldAsString("STADT_Name"));
            QVERIFY(!n.contains(QChar::ReplacementCharacter));
            umlaut = umlaut || n.contains(QRegularExpression("[äöüß]"));
        }
        QVERIFY(umlaut);
    }

    void extentTemplate()
    {
        const QByteArray shp = readAll(path("shapes/mapextnt.shp"));
        QCOMPARE(shp.size(), 236);
        QCOMPARE(be32(shp, 0), 9994);
        QCOMPARE(be32(shp, 24), 118);
        QCOMPARE(le32(shp, 28), 1000);
        QCOMPARE(le32(shp, 32), 3);
        QCOMPARE(be32(shp, 100), 1);
        QCOMPARE(be32(shp, 104), 64);
        QCOMPARE(le32(shp, 108), 3);
        QCOMPARE(le32(shp, 144), 1);
        QCOMPARE(le32(shp, 148), 5);
        QCOMPARE(le32(shp, 152), 0);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(led(shp, 36 + 8 * k), led(shp, 112 + 8 * k));
        // The header box is the extent of the wider region.
        auto wdm = open(path("shapes/wdmbnd.shp"), GDAL_OF_VECTOR);
        OGREnvelope ew;
        QCOMPARE(wdm->GetLayer(0)->GetExtent(&ew), OGRERR_NONE);
        QCOMPARE(led(shp, 36), ew.MinX);
        QCOMPARE(led(shp, 44), ew.MinY);
        QCOMPARE(led(shp, 52), ew.MaxX);
        QCOMPARE(led(shp, 60), ew.MaxY);
        const QByteArray shx = readAll(path("shapes/mapextnt.shx"));
        QCOMPARE(shx.size(), 108);
        QCOMPARE(be32(shx, 100), 50);
        QCOMPARE(be32(shx, 104), 64);
        auto ds = open(path("shapes/mapextnt.shp"), GDAL_OF_VECTOR);
        QVERIFY(ds);
        OGRLayer *l = ds->GetLayer(0);
        QCOMPARE(l->GetFeatureCount(), GIntBig(1));
        OGRFeatureUniquePtr f(l->GetNextFeature());
        QVERIFY(f && f->GetGeometryRef());
        QCOMPARE(wkbFlatten(f->GetGeometryRef()->getGeometryType()), wkbLineString);
        QCOMPARE(f->GetGeometryRef()->toLineString()->getNumPoints(), 5);
    }

    void faces()
    {
        for (const char *n : {"SzenGUI1.BMP", "SzenGUI2.BMP", "SzenGUIp.BMP", "SzenGUIpx.BMP", "SzenGUIf.BMP",
                              "SzenGUIfx.BMP", "SzenGUIt.BMP", "SzenGUItx.BMP"}) {
            QImage img(path(QString("SzenGui/") + n));
            QVERIFY2(!img.isNull(), n);
            QCOMPARE(img.size(), QSize(1024, 744));
            QVERIFY(img.colorCount() > 0 && img.colorCount() <= 256);
        }
        // Active and inactive faces differ in the title bar only.
        QImage a(path("SzenGui/SzenGUIt.BMP")), i(path("SzenGui/SzenGUItx.BMP"));
        QVERIFY(a.pixelColor(300, 5) != i.pixelColor(300, 5));
        QCOMPARE(a.convertToFormat(QImage::Format_RGB32).copy(0, 40, 1024, 30),
                 i.convertToFormat(QImage::Format_RGB32).copy(0, 40, 1024, 30));
    }

    void economics()
    {
        for (const char *n : {"gamsAusg", "gamsPerg", "gamsFerg", "gamsTerg"}) {
            const QByteArray rtf = readAll(path(QString("gams/") + n + ".rtf"));
            QVERIFY2(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"), n);
            QVERIFY(rtf.contains("\\trowd") && rtf.contains("\\cellx") && rtf.contains("\\clbrdr"));
            QCOMPARE(rtf.count('{'), rtf.count('}'));
            for (char c : rtf)
                QVERIFY(uint8_t(c) < 0x80);
        }
    }

    void localAreas()
    {
        const QStringList list =
            QString::fromUtf8(readAll(path("nahbereiche.txt"))).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(list.size(), 29);
        auto ds = open(path("shapes/ort1.shp"), GDAL_OF_VECTOR);
        QStringList names;
        for (auto &f : *ds->GetLayer(0))
            names << QString::fromUtf8(f->GetFieldAsString("GEMEINDE"));
        names.sort();
        QStringList sorted = list;
        sorted.sort();
        QCOMPARE(sorted, names);
        QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), 29);
        auto fold = [](QString s) {
            return s.toLower().replace("ä", "a").replace("ö", "o").replace("ü", "u").replace("ß", "ss");
        };
        for (int k = 1; k < list.size(); ++k)
            QVERIFY2(fold(list[k - 1]) < fold(list[k]), qPrintable(list[k]));
    }
};

QTEST_GUILESS_MAIN(TestDemodata)
#include "test_demodata.moc"
