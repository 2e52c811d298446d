/*
 * Robustness and real-file tests for the RTF importer. They cover damaged, deeply nested, non-RTF
 * and empty input, a missing file, fixture files from the PELARIX_FIXTURES directory, randomly
 * mutated copies of those fixtures and a generated file of about 50 MB. Input goes through
 * rtf::importRtf or rtf::importRtfFile into a QTextDocument. The checks read the ImportResult
 * fields ok, warnings, firstWarning and error, and read the document through the rtftest helpers.
 * Several slots reuse one document for many imports and expect each import to replace the previous
 * content.
 */
#include "rtfchecks.h"
#include "rtfimporter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>

using namespace rtftest;

// The RTF importer on damaged, deep, foreign, missing and large input, and on other programs'
// files.
class TestRtfFiles : public QObject {
    Q_OBJECT
private slots:
    void damagedInput();
    void deepNesting();
    void notRtf();
    void missingFile();
    void libreOfficeFixtures();
    void wordStyleFixture();
    void mutatedFixturesDoNotCrash();
    void largeFile();
};

// Damaged input still imports with ok set but counts warnings; the checks after each import show
// which text survives.
void TestRtfFiles::damagedInput()
{
    QTextDocument doc;
    rtf::ImportResult r = rtf::importRtf("{\\rtf1 a}}}b", &doc);
    QVERIFY(r.ok);
    QVERIFY(r.warnings > 0);
    QVERIFY(!r.firstWarning.isEmpty());

    r = rtf::importRtf("{\\rtf1{\\b x", &doc);
    QVERIFY(r.warnings > 0);
    QCOMPARE(text(doc), QStringLiteral("x"));

    // Unterminated table row: the cells read so far are kept.
    r = rtf::importRtf("{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl one\\cell tw", &doc);
    // Qt keeps an empty block before and after a table.
    QCOMPARE(doc.toPlainText(), QStringLiteral("\none\ntw\n"));

    // Damaged table definitions: more cells than \cellx, shrinking edges, huge numbers.
    r = rtf::importRtf("{\\rtf1\\trowd\\cellx5000\\cellx10\\cellx-7\\cellx99999999999\\intbl a\\cell b\\cell c\\cell"
                       " d\\cell e\\cell f\\cell\\row\\cell\\row\\row x}",
                       &doc);
    // Six cells against four edges, a shrinking edge, a negative edge, a huge edge and stray \cell
    // and \row words must neither lose the cell text nor stop the import. Only the start of the
    // text is pinned.
    QVERIFY(doc.toPlainText().startsWith(QStringLiteral("\na\nb\nc\nd\ne\nf")));

    // \cell and nested-table words outside any table.
    r = rtf::importRtf("{\\rtf1 a\\cell b\\nestcell c\\nestrow d\\row e}", &doc);
    // Only the trailing text is checked: table words outside a table must not end the import.
    QVERIFY(doc.toPlainText().contains(QStringLiteral("e")));

    // \bin longer than the data.
    r = rtf::importRtf("{\\rtf1 ok\\bin999999 xx", &doc);
    // A \bin length past the end swallows the rest, which leaves the text before it and a warning.
    QCOMPARE(text(doc), QStringLiteral("ok"));
    QVERIFY(r.warnings > 0);

    // Words longer than 32 letters and parameters beyond int.
    r = rtf::importRtf("{\\rtf1 " + QByteArray(100000, 'a').prepend('\\') + "99999999999999999999 z\\fs-999999 y}", &doc);
    // The oversized word with its out-of-range parameter and the out-of-range \fs are both dropped
    // without eating the text after their delimiters, which leaves only z and y.
    QCOMPARE(text(doc), QStringLiteral("zy"));

    // Raw bytes everywhere.
    QByteArray garbage;
    // 7919 is odd, so i*7919 % 256 runs through every byte value once in each 256 steps; the
    // largest product, 4095*7919, still fits in an int.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char(i * 7919 % 256));
    // No result is checked: both imports, with and without an RTF header, only have to return.
    rtf::importRtf("{\\rtf1 " + garbage, &doc);
    rtf::importRtf(garbage, &doc);
}

// Text nested 100000 groups deep is not kept and raises a warning, while the text around it
// survives.
void TestRtfFiles::deepNesting()
{
    QTextDocument doc;
    const QByteArray deep = "{\\rtf1 start" + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + " end}";
    rtf::ImportResult r = rtf::importRtf(deep, &doc);
    QVERIFY(r.ok);
    QVERIFY(r.warnings > 0);
    QCOMPARE(text(doc), QStringLiteral("start end"));

    // Unclosed braces and surplus braces at that scale keep the leading text.
    r = rtf::importRtf("{\\rtf1 x" + QByteArray(100000, '{'), &doc);
    QCOMPARE(text(doc), QStringLiteral("x"));
    r = rtf::importRtf("{\\rtf1 y" + QByteArray(100000, '}'), &doc);
    QCOMPARE(text(doc), QStringLiteral("y"));
}

// Input without an RTF start fails with an error message, yet its bytes still show as plain text;
// empty input fails and leaves the document empty.
void TestRtfFiles::notRtf()
{
    QTextDocument doc;
    rtf::ImportResult r = rtf::importRtf("just text", &doc);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(text(doc), QStringLiteral("just text"));
    r = rtf::importRtf(QByteArray(), &doc);
    QVERIFY(!r.ok);
    QVERIFY(doc.isEmpty());
}

// A failed file open reports an error naming the file and clears the document, so the earlier
// 'old' text does not remain.
void TestRtfFiles::missingFile()
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    const rtf::ImportResult r = rtf::importRtfFile(QStringLiteral("/nonexistent/table.rtf"), &doc);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains(QStringLiteral("table.rtf")));
    QVERIFY(doc.isEmpty());
}

// Fixtures exported by LibreOffice must import with no warnings; the expected text pins the
// decoding of umlauts, the euro sign and the dash.
void TestRtfFiles::libreOfficeFixtures()
{
    QTextDocument doc;
    rtf::ImportResult r = rtf::importRtfFile(QStringLiteral(PELARIX_FIXTURES "/libreoffice-economics.rtf"), &doc);
    QVERIFY(r.ok);
    QCOMPARE(r.warnings, 0);
    QCOMPARE(doc.toPlainText(),
             QString::fromUtf8("Ergebnisse der Szenarien\n"
                               "Gewinn in Euro je Hektar: 12 € – Änderung gegenüber Status quo.\n"
                               "Betrieb\nWert\nGrünland\n1.234,5\nGröße 18 Ende."));
    QCOMPARE(formatOf(doc, "Ergebnisse").fontWeight(), int(QFont::Bold));
    QCOMPARE(blockOf(doc, "Ergebnisse").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(formatOf(doc, "Ergebnisse").fontFamilies().toStringList(), QStringList{"Liberation Serif"});
    QCOMPARE(formatOf(doc, "Status").foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatOf(doc, "Größe").fontPointSize(), 18.0);
    QTextTable *t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);
    // The column width is the first cell's right edge in twips divided by 15.
    QCOMPARE(t->format().columnWidthConstraints()[0], QTextLength(QTextLength::FixedLength, 3708 / 15.0));
    QCOMPARE(t->cellAt(0, 0).format().toTableCellFormat().topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(t->cellAt(0, 0).format().toTableCellFormat().leftPadding(), 4.0);
    QCOMPARE(blockOf(doc, "Wert").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // The same document is reused, and the import replaces its content.
    r = rtf::importRtfFile(QStringLiteral(PELARIX_FIXTURES "/libreoffice-features.rtf"), &doc);
    QVERIFY(r.ok);
    QCOMPARE(r.warnings, 0);
    QCOMPARE(doc.toPlainText(),
             QString::fromUtf8("•\tErster Punkt\n•\tZweiter Punkt\n"
                               "Siehe Tabelle, m2 und H2O, unterstrichen, durch.\n"
                               "Kopf über zwei Spalten\na\nb\nEingerückt"));
    QCOMPARE(formatOf(doc, "Tabelle").anchorHref(), QStringLiteral("https://example.org/tab"));
    // '2 und' finds the superscript digit of m2 rather than the 2 in H2O.
    QCOMPARE(formatOf(doc, "2 und").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QVERIFY(formatOf(doc, "durch").fontStrikeOut());
    // Only a lower bound is set on this indent.
    QVERIFY(blockOf(doc, "Eingerückt").leftMargin() > 90);
    t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->cellAt(0, 0).columnSpan(), 2);
    QCOMPARE(t->cellAt(0, 0).format().background().color(), QColor(255, 255, 0));
}

// A Word-style fixture adds text in several scripts, a justified paragraph, a list item indented
// by 48 and a shaded header cell with a double bottom border.
void TestRtfFiles::wordStyleFixture()
{
    QTextDocument doc;
    const rtf::ImportResult r = rtf::importRtfFile(QStringLiteral(PELARIX_FIXTURES "/word-style.rtf"), &doc);
    QVERIFY(r.ok);
    QCOMPARE(r.warnings, 0);
    QCOMPARE(doc.toPlainText(),
             QString::fromUtf8("Ökonomische Ergebnisse\n"
                               "Der Deckungsbeitrag steigt um 12 € je Hektar (vorläufig)— siehe Beispiel. "
                               "Grüße aus (Łódź, Москва, ł€).\n"
                               "•\tErster Punkt\n\nBetrieb\n€/ha\nGrünland\n1.234,50\nQuelle: Modellrechnung"));
    QCOMPARE(formatOf(doc, "Ökonomische").fontWeight(), int(QFont::Bold));
    QCOMPARE(formatOf(doc, "Ökonomische").fontPointSize(), 14.0);
    QCOMPARE(formatOf(doc, "Ökonomische").fontFamilies().toStringList(), QStringList{"Calibri"});
    QCOMPARE(formatOf(doc, "vorläufig").foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatOf(doc, "Beispiel").anchorHref(), QStringLiteral("https://example.org/"));
    QCOMPARE(blockOf(doc, "Deckungsbeitrag").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QCOMPARE(blockOf(doc, "Erster").leftMargin(), 48.0);
    QCOMPARE(formatOf(doc, "Quelle").fontPointSize(), 9.0);
    QTextTable *t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(t->format().alignment(), Qt::AlignHCenter);
    // The second column's width is the difference of its two cell edges in twips, divided by 15.
    QCOMPARE(t->format().columnWidthConstraints()[1], QTextLength(QTextLength::FixedLength, (7258 - 4423) / 15.0));
    const QTextTableCellFormat head = t->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(head.background().color(), QColor(217, 226, 243));
    QCOMPARE(head.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    QCOMPARE(blockOf(doc, "1.234,50").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

// Each fixture is edited at random 150 times and reimported; only termination and a bounded output
// size are checked.
void TestRtfFiles::mutatedFixturesDoNotCrash()
{
    const QByteArray sources[] = {fixture("word-style.rtf"), fixture("libreoffice-economics.rtf"),
                                  fixture("libreoffice-features.rtf")};
    // A fixed seed makes the edits the same on every run.
    QRandomGenerator rng(20240305);
    const char specials[] = "{}\\';*0123456789 abuc";
    for (const QByteArray &source : sources) {
        QVERIFY(!source.isEmpty());
        for (int round = 0; round < 150; ++round) {
            QByteArray data = source;
            // Each round makes one to eight edits; the loop stops early once a truncation or
            // removal empties the data.
            const int edits = 1 + int(rng.bounded(8));
            for (int e = 0; e < edits && !data.isEmpty(); ++e) {
                const qsizetype at = rng.bounded(int(data.size()));
                switch (rng.bounded(4)) {
                case 0:
                    data[at] = char(rng.bounded(256));
                    break;
                case 1:
                    // sizeof - 1 leaves out the string's terminating NUL.
                    data[at] = specials[rng.bounded(int(sizeof specials - 1))];
                    break;
                case 2:
                    // Removes up to 63 bytes from the chosen position.
                    data.remove(at, rng.bounded(64));
                    break;
                default:
                    data.truncate(at);
                    break;
                }
            }
            QTextDocument doc;
            rtf::importRtf(data, &doc);
            // The document may not outgrow the source by more than 64 characters, so no mutation
            // can make the importer produce runaway text.
            QVERIFY(doc.characterCount() <= source.size() + 64);
        }
    }
}

void TestRtfFiles::largeFile()
{
    // About 50 MB as a real document would have it: formatted paragraphs, tables and pictures.
    QByteArray data = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}{\\colortbl;\\red255\\green0\\blue0;}";
    const QByteArray picture = "{\\pict\\pngblip " + QByteArray(30000, 'a') + "}\n";
    const QByteArray row = "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\cellx2000\\cellx4000"
                           "\\pard\\intbl Zelle\\cell Wert\\cell\\row\n";
    const QByteArray para = "\\pard\\plain\\f1\\fs20 Absatz mit {\\b fett} und {\\cf1 rot} M\\'fcller \\u8364? " +
                            QByteArray(200, 'x') + "\\par\n";
    int paragraphs = 0;
    int rows = 0;
    // Each iteration appends one unit until the data reaches 50,000,000 bytes. Every 100th
    // iteration, starting at i = 0, appends a picture; every other 10th appends a one-row table;
    // all others append a paragraph. Rows and paragraphs are counted for the expected block total.
    for (int i = 0; data.size() < 50'000'000; ++i) {
        if (i % 100 == 0) {
            data += picture;
        } else if (i % 10 == 0) {
            data += row;
            ++rows;
        } else {
            data += para;
            ++paragraphs;
        }
    }
    data += "}";
    QTextDocument doc;
    const rtf::ImportResult r = rtf::importRtf(data, &doc);
    QVERIFY(r.ok);
    QCOMPARE(r.warnings, 0);
    // Every row is a table of its own between paragraphs: two cell blocks, and the block after it
    // takes the next paragraph.
    const QString expectedLine = QString::fromUtf8("Absatz mit fett und rot Müller € ") + QString(200, QLatin1Char('x'));
    // The last block is skipped, and the one before it is compared with a paragraph's text.
    const QTextBlock last = doc.lastBlock().previous();
    QCOMPARE(last.text(), expectedLine);
    // The paragraph text alone sets a lower bound on the character count.
    QCOMPARE(doc.characterCount() >= qsizetype(paragraphs) * expectedLine.size(), true);
    // Each paragraph is one block and each row adds two, one per cell; pictures add none.
    QCOMPARE(doc.blockCount(), paragraphs + rows * 2);
}

QTEST_MAIN(TestRtfFiles)
#include "test_rtf_files.moc"
