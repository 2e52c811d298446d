// Checks the generated demo data set with GDAL and OGR themselves.

#include "demodatachecks.h"

#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace demodatatest;

namespace {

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

// Cells meeting both `target` and `domain`.
double cellCount(const QMap<QString, Cells> &figs, const QString &self, const QString &target,
                 const QString &domain)
{
    const QString both = domain.isEmpty() ? target : target.isEmpty() ? domain : domain + "&" + target;
    const double share = cellShare(figs, self, both, QString());
    if (share < 0)
        return -1;
    const Cells &own = *figs.constFind(self);
    return share / 100.0 * double(std::count_if(own.begin(), own.end(), [](uint8_t v) { return v != 0; }));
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

} // namespace

// What the info texts say of the figures' cells, and how scenario figures differ from their
// baselines.
class TestDemodataStatements : public DemodataChecks {
    Q_OBJECT

private slots:
    void initTestCase() { findData(); }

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
        // A number and its unit are kept together by a no-break space.
        static const QRegularExpression pct(QString::fromUtf8(R"((unter 1|über 99|\d+)[ \x{00A0}]%)"));
        static const QRegularExpression ha(QString::fromUtf8(R"((\d{1,3}(?:\.\d{3})*)[ \x{00A0}]ha\b)"));
        static const QRegularExpression adv(
            QString::fromUtf8(R"(\b(fast überall|meist|überwiegend|nur zum Teil|kaum)\b)"));
        int checked = 0;
        for (const QString &ref : Figures) {
            const QStringList lines = decode1252(readAll(path("tifs/abb" + ref + ".txt"))).split("\r\n");
            const QString desc = lines.mid(23).join('\n');
            const QList<QStringList> entries = said.value(ref);
            QVERIFY2(!entries.isEmpty(), qPrintable(ref + ": no statement"));
            for (const auto &[re, kind] : {std::pair{&pct, QStringLiteral("pct")}, std::pair{&adv, QStringLiteral("adv")},
                                           std::pair{&ha, QStringLiteral("ha")}}) {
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
                    if (kind == "ha") {
                        // Whole hectares as the page "Flächen" writes them, of cells of 0.25 ha.
                        const double cells = cellCount(figs, ref, ofKind[k][1], ofKind[k][2]);
                        QCOMPARE(inText[k], QLocale(QLocale::German).toString(std::round(cells * 0.25), 'f', 0));
                        ++checked;
                        continue;
                    }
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
    // What a reader compares on the page "Flächen" and in the economics tables agrees: a share
    // that did not change reads as unchanged, no statement is true whatever the map shows, and
    // the area the biotope scenario withdraws is the same in its map and in its table.
    void readerCanCheck()
    {
        static const QRegularExpression same(QString::fromUtf8(R"((\d+)[ \x{00A0}]%[^.]*gegenüber (\d+)[ \x{00A0}]%)"));
        for (const QString &ref : Figures) {
            const QStringList lines = decode1252(readAll(path("tifs/abb" + ref + ".txt"))).split("\r\n");
            const QString desc = lines.mid(23).join('\n');
            for (auto it = same.globalMatch(desc); it.hasNext();) {
                const auto m = it.next();
                QVERIFY2(m.captured(1) != m.captured(2), qPrintable(ref + ": " + m.captured(0)));
            }
            // A share of 100 % of its own base (or a class "fast überall" everywhere) says nothing.
            QVERIFY2(!QRegularExpression(QString::fromUtf8(R"(\b100[ \x{00A0}]%)")).match(desc).hasMatch(),
                     qPrintable(ref));
        }

        // Map 532: the class "Biotopentwicklung" (1), cells of 0.25 ha.
        auto ds = open(path("tifs/abb532.tif"), GDAL_OF_RASTER);
        QVERIFY(ds);
        Cells px(600 * 720);
        QCOMPARE(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 600, 720, px.data(), 600, 720, GDT_Byte, 0, 0),
                 CE_None);
        const double mapHa = double(std::count(px.begin(), px.end(), uint8_t(1))) * 0.25;
        const QString mapText = QLocale(QLocale::German).toString(mapHa, 'f', 0);
        const QString desc = decode1252(readAll(path("tifs/abb532.txt")));
        QVERIFY2(desc.contains(mapText + QChar(0x00A0) + "ha"), qPrintable(mapText));

        // The table: farms of each type times the area each gives up.
        const auto rowValues = [this](const char *table, const QString &label) {
            QString rtf = decode1252(readAll(path(QString("gams/") + table + ".rtf")));
            static const QRegularExpression hex(R"(\\'([0-9a-f]{2}))");
            for (auto m = hex.match(rtf); m.hasMatch(); m = hex.match(rtf))
                rtf.replace(m.capturedStart(), m.capturedLength(), QChar(m.captured(1).toInt(nullptr, 16)));
            QList<double> values;
            const qsizetype at = rtf.indexOf(label + "\\cell");
            if (at < 0)
                return values;
            static const QRegularExpression cell(R"(\\qr\s*(?:\\b\s*)?([-\d.,]+)(?:\\b0)?\\cell)");
            auto it = cell.globalMatch(rtf, at);
            for (int k = 0; k < 4 && it.hasNext(); ++k)
                values << it.next().captured(1).remove('.').replace(',', '.').toDouble();
            return values;
        };
        const QList<double> farms = rowValues("gamsAusg", "Betriebe im Gebiet");
        const QList<double> area = rowValues("gamsFerg", QString::fromUtf8("Entzogene Fläche je Betrieb (ha)"));
        QCOMPARE(farms.size(), 4);
        QCOMPARE(area.size(), 4);
        double tableHa = 0, allFarms = 0;
        for (int k = 0; k < 4; ++k) {
            tableHa += farms[k] * area[k];
            allFarms += farms[k];
        }
        // Each farm's area is rounded to a tenth of a hectare.
        QVERIFY2(std::abs(tableHa - mapHa) <= 0.05 * allFarms,
                 qPrintable(QString("table %1 ha, map %2 ha").arg(tableHa).arg(mapHa)));
        const QString ferg = decode1252(readAll(path("gams/gamsFerg.rtf")));
        QVERIFY2(ferg.contains(mapText + " ha"), qPrintable(mapText));
    }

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
};

QTEST_GUILESS_MAIN(TestDemodataStatements)
#include "test_demodata_statements.moc"
