#include "rtfimporter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

namespace {

// The document's text with paragraph and table boundaries as '\n'; unlike toPlainText() it keeps
// no-break spaces and line separators as they are.
QString text(const QTextDocument &doc)
{
    QString s = doc.toRawText();
    for (QChar &c : s) {
        if (c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QLatin1Char('\n');
    }
    return s;
}

// The format of the first character of the first occurrence of needle.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &needle)
{
    const QTextCursor found = doc.find(needle, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return {};
    QTextCursor at(const_cast<QTextDocument *>(&doc));
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

QTextBlockFormat blockOf(const QTextDocument &doc, const QString &needle)
{
    return doc.find(needle, 0, QTextDocument::FindCaseSensitively).block().blockFormat();
}

QTextTable *firstTable(const QTextDocument &doc)
{
    for (QTextFrame *f : doc.rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    }
    return nullptr;
}

QString cellText(QTextTable *t, int row, int col)
{
    const QTextTableCell cell = t->cellAt(row, col);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(PELARIX_FIXTURES "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class TestRtf : public QObject {
    Q_OBJECT

private slots:
    void plainText_data();
    void plainText();
    void characterFormats();
    void groupsRestoreState();
    void fontsAndColours();
    void paragraphFormats();
    void table();
    void mergedCellsAndShading();
    void hyperlink();
    void damagedInput();
    void deepNesting();
    void notRtf();
    void missingFile();
    void libreOfficeFixtures();
    void wordStyleFixture();
    void mutatedFixturesDoNotCrash();
    void largeFile();
};

void TestRtf::plainText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("simple") << QByteArray("{\\rtf1 Hello}") << "Hello";
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 A\\par B}") << "A\nB";
    QTest::newRow("final par") << QByteArray("{\\rtf1 A\\par}") << "A";
    QTest::newRow("empty paragraphs") << QByteArray("{\\rtf1 A\\par\\par B}") << "A\n\nB";
    QTest::newRow("section end") << QByteArray("{\\rtf1 A\\sect B}") << "A\nB";
    QTest::newRow("delimiter space") << QByteArray("{\\rtf1\\b bold\\b0  x}") << "bold x";
    QTest::newRow("delimiter other") << QByteArray("{\\rtf1\\b0;x\\fs20-y}") << ";x-y";
    QTest::newRow("negative parameter") << QByteArray("{\\rtf1\\li-360 a}") << "a";
    QTest::newRow("line breaks of the file") << QByteArray("{\\rtf1 a\r\nb\nc}") << "abc";
    QTest::newRow("backslash newline") << QByteArray("{\\rtf1 a\\\nb}") << "a\nb";
    QTest::newRow("escaped") << QByteArray("{\\rtf1 a\\{b\\}c\\\\d}") << "a{b}c\\d";
    QTest::newRow("symbols") << QByteArray("{\\rtf1 a\\~b\\-c\\_d}") << QString::fromUtf8("a\u00a0b\u00adc\u2011d");
    QTest::newRow("tab") << QByteArray("{\\rtf1 a\\tab b\tc}") << "a\tb\tc";
    QTest::newRow("line") << QByteArray("{\\rtf1 a\\line b}") << QString::fromUtf8("a\u2028b");
    QTest::newRow("quotes and dashes")
        << QByteArray("{\\rtf1\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}")
        << QString::fromUtf8("—–•‘’“”");
    QTest::newRow("hex 1252") << QByteArray("{\\rtf1\\ansi M\\'fcller \\'80\\'96}") << QString::fromUtf8("Müller €–");
    QTest::newRow("hex upper case") << QByteArray("{\\rtf1\\ansi \\'DC}") << QString::fromUtf8("Ü");
    QTest::newRow("ansicpg 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c0}") << QString::fromUtf8("А");
    QTest::newRow("fcharset 238")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f0 \\'9a\\f1 \\'9a}")
        << QString::fromUtf8("šš");
    QTest::newRow("ansicpg 932 double-byte") << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}")
                                             << QString::fromUtf8("あい");
    QTest::newRow("fcharset 134 double-byte")
        << QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset134 SimSun;}}\\f1 \\'c4\\'e3}") << QString::fromUtf8("你");
    QTest::newRow("fcharset 204") << QByteArray("{\\rtf1{\\fonttbl{\\f2\\fcharset204 Arial Cyr;}}\\f2 \\'e4\\'e0}")
                                  << QString::fromUtf8("да");
    QTest::newRow("unicode") << QByteArray("{\\rtf1\\u8364?}") << QString::fromUtf8("€");
    QTest::newRow("unicode negative") << QByteArray("{\\rtf1\\u-10179?\\u-8704?}") << QString::fromUtf8("😀");
    QTest::newRow("unicode skips hex") << QByteArray("{\\rtf1\\uc1\\u252\\'fcx}") << QString::fromUtf8("üx");
    QTest::newRow("uc2") << QByteArray("{\\rtf1\\uc2\\u8364\\'80\\'80x}") << QString::fromUtf8("€x");
    QTest::newRow("uc0") << QByteArray("{\\rtf1\\uc0\\u8364 x}") << QString::fromUtf8("€x");
    QTest::newRow("uc scoped") << QByteArray("{\\rtf1{\\uc2\\u8364xx}\\u8364?y}") << QString::fromUtf8("€€y");
    QTest::newRow("brace ends fallback") << QByteArray("{\\rtf1\\uc3\\u8364{}ab}") << QString::fromUtf8("€ab");
    QTest::newRow("fonttbl colortbl") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}\\f1 Times;}"
                                                    "{\\colortbl;\\red255\\green0\\blue0;}Text}")
                                      << "Text";
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\generator W;}"
                      "{\\header H}{\\footer F}{\\pict\\pngblip 89504e47}{\\*\\rsidtbl\\rsid1}"
                      "{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'01\\u-3913 ?;}}}}"
                      "{\\*\\themedata 504b}{\\*\\datastore 0105}{\\*\\latentstyles{\\lsdlockedexcept Normal;}}Body}")
        << "Body";
    QTest::newRow("unknown starred destination") << QByteArray("{\\rtf1 a{\\*\\madeup secret {nested} more}b}") << "ab";
    QTest::newRow("unknown word") << QByteArray("{\\rtf1 a\\madeup12 b}") << "ab";
    QTest::newRow("unknown plain group shown") << QByteArray("{\\rtf1 a{\\madeup b}c}") << "abc";
    QTest::newRow("field") << QByteArray("{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}") << "3";
    QTest::newRow("field without star") << QByteArray("{\\rtf1{\\field{\\fldinst PAGE}{\\fldrslt 3}}}") << "3";
    QTest::newRow("bin in picture") << QByteArray("{\\rtf1 a{\\pict\\bin5 {}\\}x}b}") << "ab";
    QTest::newRow("bin in text") << QByteArray("{\\rtf1 a\\bin3 }}}b}") << "ab";
    QTest::newRow("bin as fallback") << QByteArray("{\\rtf1\\u8364\\bin2 xyz}") << QString::fromUtf8("€z");
    QTest::newRow("hidden") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << "abd";
    QTest::newRow("list text shown")
        << QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}{\\listtext\\f1\\'b7\\tab}Item}")
        << QString::fromUtf8("•\tItem");
    QTest::newRow("pictures skipped") << QByteArray("{\\rtf1 a{\\*\\shppict{\\pict 00ff}}{\\nonshppict{\\pict 00}}b}")
                                      << "ab";
    QTest::newRow("par in nested groups") << QByteArray("{\\rtf1{a{\\par}b}}") << "a\nb";
    QTest::newRow("truncated") << QByteArray("{\\rtf1 Hello\\par Wor") << "Hello\nWor";
    QTest::newRow("truncated in word") << QByteArray("{\\rtf1 Hi\\") << "Hi";
    QTest::newRow("truncated hex") << QByteArray("{\\rtf1 Hi\\'f") << "Hi";
    QTest::newRow("missing closing") << QByteArray("{\\rtf1{\\b bold") << "bold";
    QTest::newRow("extra closing") << QByteArray("{\\rtf1 a}}b}") << "a\nb";
    QTest::newRow("trailing whitespace") << QByteArray("{\\rtf1 a}\r\n\0\0", 14) << "a";
    QTest::newRow("nul bytes") << QByteArray("{\\rtf1 a\0b}", 11) << "ab";
}

void TestRtf::plainText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    const rtf::ImportResult r = rtf::importRtf(rtf, &doc);
    QVERIFY(r.ok);
    QCOMPARE(text(doc), expected);
}

void TestRtf::characterFormats()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1 n{\\b bold}{\\i it}{\\ul un}{\\ul under\\ulnone no}{\\strike st}{\\fs36 big}"
                   "{\\super sup}{\\sub sub}{\\caps cap}}",
                   &doc);
    QCOMPARE(formatOf(doc, "n").fontWeight(), int(QFont::Normal));
    QCOMPARE(formatOf(doc, "n").fontPointSize(), 12.0);
    QCOMPARE(formatOf(doc, "bold").fontWeight(), int(QFont::Bold));
    QVERIFY(!formatOf(doc, "it").fontWeight() || formatOf(doc, "it").fontWeight() == QFont::Normal);
    QVERIFY(formatOf(doc, "it").fontItalic());
    QVERIFY(formatOf(doc, "un").fontUnderline());
    QVERIFY(!formatOf(doc, "no").fontUnderline());
    QVERIFY(formatOf(doc, "st").fontStrikeOut());
    QCOMPARE(formatOf(doc, "big").fontPointSize(), 18.0);
    QCOMPARE(formatOf(doc, "sup").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(formatOf(doc, "sub").verticalAlignment(), QTextCharFormat::AlignSubScript);
    QCOMPARE(formatOf(doc, "cap").fontCapitalization(), QFont::AllUppercase);
}

void TestRtf::groupsRestoreState()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1\\b A{\\i B{\\b0\\fs40 C}D}E\\plain F}", &doc);
    QCOMPARE(text(doc), QStringLiteral("ABCDEF"));
    const auto check = [&](const char *s, bool bold, bool italic, qreal size) {
        const QTextCharFormat f = formatOf(doc, QLatin1String(s));
        QCOMPARE(f.fontWeight() == QFont::Bold, bold);
        QCOMPARE(f.fontItalic(), italic);
        QCOMPARE(f.fontPointSize(), size);
    };
    check("A", true, false, 12);
    check("B", true, true, 12);
    check("C", false, true, 20);
    check("D", true, true, 12);
    check("E", true, false, 12);
    check("F", false, false, 12);
}

void TestRtf::fontsAndColours()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}"
                   "Times New Roman{\\*\\falt Times};}{\\f1\\fswiss Arial;}}"
                   "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                   "dflt \\f1 arial\\f0 times {\\cf1 red}{\\cf2\\highlight1 blue}\\cf0 auto{\\cb2 back}}",
                   &doc);
    QCOMPARE(text(doc), QStringLiteral("dflt arialtimes redblueautoback"));
    QCOMPARE(formatOf(doc, "dflt").fontFamilies().toStringList(), QStringList{"Times New Roman"});
    QCOMPARE(formatOf(doc, "arial").fontFamilies().toStringList(), QStringList{"Arial"});
    QCOMPARE(formatOf(doc, "arial").fontStyleHint(), QFont::SansSerif);
    QCOMPARE(formatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatOf(doc, "blue").foreground().color(), QColor(0, 0, 255));
    QCOMPARE(formatOf(doc, "blue").background().color(), QColor(255, 0, 0));
    QVERIFY(!formatOf(doc, "auto").hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(formatOf(doc, "back").background().color(), QColor(0, 0, 255));
}

void TestRtf::paragraphFormats()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1\\qc centre\\par\\pard\\qr right\\par\\pard\\qj just\\par\\pard left\\par"
                   "\\pard\\li720\\ri360\\fi-360\\sb240\\sa120 indented\\par"
                   "\\pard\\tqr\\tx2880\\tx4320 tabs}",
                   &doc);
    QCOMPARE(doc.blockCount(), 6);
    QCOMPARE(blockOf(doc, "centre").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(blockOf(doc, "right").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(blockOf(doc, "just").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QCOMPARE(blockOf(doc, "left").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    const QTextBlockFormat ind = blockOf(doc, "indented");
    QCOMPARE(ind.leftMargin(), 48.0);
    QCOMPARE(ind.rightMargin(), 24.0);
    QCOMPARE(ind.textIndent(), -24.0);
    QCOMPARE(ind.topMargin(), 16.0);
    QCOMPARE(ind.bottomMargin(), 8.0);
    const QList<QTextOption::Tab> tabs = blockOf(doc, "tabs").tabPositions();
    QCOMPARE(tabs.size(), 2);
    QCOMPARE(tabs[0].position, 192.0);
    QCOMPARE(tabs[0].type, QTextOption::RightTab);
    QCOMPARE(tabs[1].type, QTextOption::LeftTab);
}

void TestRtf::table()
{
    QTextDocument doc;
    const QByteArray row =
        "\\trowd\\trgaph108\\trqc"
        "\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clbrdrl\\brdrs\\brdrw30\\clbrdrb\\brdrdb\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\cellx1440"
        "\\clbrdrt\\brdrs\\brdrw30\\clbrdrl\\brdrnone\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrdot\\brdrw15\\cellx4320";
    rtf::importRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}before\\par" + row +
                       "\\pard\\intbl a1\\cell a2\\cell\\row" + row +
                       "\\pard\\intbl b1\\cell\\qr b2\\par more\\cell\\row\\pard after}",
                   &doc);
    QCOMPARE(doc.toPlainText(), QStringLiteral("before\na1\na2\nb1\nb2\nmore\nafter"));
    QTextTable *t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(cellText(t, 0, 0), QStringLiteral("a1"));
    QCOMPARE(cellText(t, 1, 0), QStringLiteral("b1"));
    QCOMPARE(cellText(t, 1, 1), QString(QStringLiteral("b2") + QChar::ParagraphSeparator + QStringLiteral("more")));

    const QTextTableFormat tf = t->format();
    QCOMPARE(tf.alignment(), Qt::AlignHCenter);
    QCOMPARE(tf.columnWidthConstraints().size(), 2);
    QCOMPARE(tf.columnWidthConstraints()[0], QTextLength(QTextLength::FixedLength, 96));
    QCOMPARE(tf.columnWidthConstraints()[1], QTextLength(QTextLength::FixedLength, 192));

    const QTextTableCellFormat c00 = t->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(c00.topBorder(), 2.0);
    QCOMPARE(c00.topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(c00.topBorderBrush().color(), QColor(255, 0, 0));
    QCOMPARE(c00.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    QCOMPARE(c00.leftPadding(), 7.2);
    const QTextTableCellFormat c01 = t->cellAt(0, 1).format().toTableCellFormat();
    QCOMPARE(c01.leftBorderStyle(), QTextFrameFormat::BorderStyle_None);
    QCOMPARE(c01.rightBorderStyle(), QTextFrameFormat::BorderStyle_Dotted);
    QCOMPARE(c01.rightBorder(), 1.0);
    QCOMPARE(blockOf(doc, "b2").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

void TestRtf::mergedCellsAndShading()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}"
                   "\\trowd\\trbrdrt\\brdrs\\brdrw15\\trbrdrh\\brdrs\\brdrw15\\clcbpat1\\cellx4320"
                   "\\intbl head\\cell\\row"
                   "\\trowd\\trbrdrt\\brdrs\\brdrw15\\trbrdrh\\brdrs\\brdrw15\\cellx1440\\clvmgf\\cellx4320"
                   "\\intbl x\\cell tall\\cell\\row"
                   "\\trowd\\cellx1440\\clvmrg\\cellx4320\\intbl y\\cell\\cell\\row}",
                   &doc);
    QTextTable *t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->rows(), 3);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(t->cellAt(0, 0).columnSpan(), 2);
    QCOMPARE(t->cellAt(1, 1).rowSpan(), 2);
    QCOMPARE(cellText(t, 1, 1), QStringLiteral("tall"));
    QCOMPARE(t->cellAt(0, 0).format().background().color(), QColor(255, 255, 0));
    // Row borders reach the cells that set none of their own.
    QCOMPARE(t->cellAt(0, 0).format().toTableCellFormat().topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(t->cellAt(1, 0).format().toTableCellFormat().topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
}

void TestRtf::hyperlink()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1 see {\\field{\\*\\fldinst{ HYPERLINK \"https://example.org/a\" }}"
                   "{\\fldrslt{\\ul link}}} end}",
                   &doc);
    QCOMPARE(text(doc), QStringLiteral("see link end"));
    QVERIFY(formatOf(doc, "link").isAnchor());
    QCOMPARE(formatOf(doc, "link").anchorHref(), QStringLiteral("https://example.org/a"));
    QVERIFY(!formatOf(doc, "end").isAnchor());
}

void TestRtf::damagedInput()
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
    QVERIFY(doc.toPlainText().startsWith(QStringLiteral("\na\nb\nc\nd\ne\nf")));

    // \cell and nested-table words outside any table.
    r = rtf::importRtf("{\\rtf1 a\\cell b\\nestcell c\\nestrow d\\row e}", &doc);
    QVERIFY(doc.toPlainText().contains(QStringLiteral("e")));

    // \bin longer than the data.
    r = rtf::importRtf("{\\rtf1 ok\\bin999999 xx", &doc);
    QCOMPARE(text(doc), QStringLiteral("ok"));
    QVERIFY(r.warnings > 0);

    // Words longer than 32 letters and parameters beyond int.
    r = rtf::importRtf("{\\rtf1 " + QByteArray(100000, 'a').prepend('\\') + "99999999999999999999 z\\fs-999999 y}", &doc);
    QCOMPARE(text(doc), QStringLiteral("zy"));

    // Raw bytes everywhere.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char(i * 7919 % 256));
    rtf::importRtf("{\\rtf1 " + garbage, &doc);
    rtf::importRtf(garbage, &doc);
}

void TestRtf::deepNesting()
{
    QTextDocument doc;
    const QByteArray deep = "{\\rtf1 start" + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + " end}";
    rtf::ImportResult r = rtf::importRtf(deep, &doc);
    QVERIFY(r.ok);
    QVERIFY(r.warnings > 0);
    QCOMPARE(text(doc), QStringLiteral("start end"));

    r = rtf::importRtf("{\\rtf1 x" + QByteArray(100000, '{'), &doc);
    QCOMPARE(text(doc), QStringLiteral("x"));
    r = rtf::importRtf("{\\rtf1 y" + QByteArray(100000, '}'), &doc);
    QCOMPARE(text(doc), QStringLiteral("y"));
}

void TestRtf::notRtf()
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

void TestRtf::missingFile()
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    const rtf::ImportResult r = rtf::importRtfFile(QStringLiteral("/nonexistent/table.rtf"), &doc);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains(QStringLiteral("table.rtf")));
    QVERIFY(doc.isEmpty());
}

void TestRtf::libreOfficeFixtures()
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
    QCOMPARE(t->format().columnWidthConstraints()[0], QTextLength(QTextLength::FixedLength, 3708 / 15.0));
    QCOMPARE(t->cellAt(0, 0).format().toTableCellFormat().topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(t->cellAt(0, 0).format().toTableCellFormat().leftPadding(), 4.0);
    QCOMPARE(blockOf(doc, "Wert").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    r = rtf::importRtfFile(QStringLiteral(PELARIX_FIXTURES "/libreoffice-features.rtf"), &doc);
    QVERIFY(r.ok);
    QCOMPARE(r.warnings, 0);
    QCOMPARE(doc.toPlainText(),
             QString::fromUtf8("•\tErster Punkt\n•\tZweiter Punkt\n"
                               "Siehe Tabelle, m2 und H2O, unterstrichen, durch.\n"
                               "Kopf über zwei Spalten\na\nb\nEingerückt"));
    QCOMPARE(formatOf(doc, "Tabelle").anchorHref(), QStringLiteral("https://example.org/tab"));
    QCOMPARE(formatOf(doc, "2 und").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QVERIFY(formatOf(doc, "durch").fontStrikeOut());
    QVERIFY(blockOf(doc, "Eingerückt").leftMargin() > 90);
    t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->cellAt(0, 0).columnSpan(), 2);
    QCOMPARE(t->cellAt(0, 0).format().background().color(), QColor(255, 255, 0));
}

void TestRtf::wordStyleFixture()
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
    QCOMPARE(t->format().columnWidthConstraints()[1], QTextLength(QTextLength::FixedLength, (7258 - 4423) / 15.0));
    const QTextTableCellFormat head = t->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(head.background().color(), QColor(217, 226, 243));
    QCOMPARE(head.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    QCOMPARE(blockOf(doc, "1.234,50").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

void TestRtf::mutatedFixturesDoNotCrash()
{
    const QByteArray sources[] = {fixture("word-style.rtf"), fixture("libreoffice-economics.rtf"),
                                  fixture("libreoffice-features.rtf")};
    QRandomGenerator rng(20240305);
    const char specials[] = "{}\\';*0123456789 abuc";
    for (const QByteArray &source : sources) {
        QVERIFY(!source.isEmpty());
        for (int round = 0; round < 150; ++round) {
            QByteArray data = source;
            const int edits = 1 + int(rng.bounded(8));
            for (int e = 0; e < edits && !data.isEmpty(); ++e) {
                const qsizetype at = rng.bounded(int(data.size()));
                switch (rng.bounded(4)) {
                case 0:
                    data[at] = char(rng.bounded(256));
                    break;
                case 1:
                    data[at] = specials[rng.bounded(int(sizeof specials - 1))];
                    break;
                case 2:
                    data.remove(at, rng.bounded(64));
                    break;
                default:
                    data.truncate(at);
                    break;
                }
            }
            QTextDocument doc;
            rtf::importRtf(data, &doc);
            QVERIFY(doc.characterCount() <= source.size() + 64);
        }
    }
}

void TestRtf::largeFile()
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
    const QTextBlock last = doc.lastBlock().previous();
    QCOMPARE(last.text(), expectedLine);
    QCOMPARE(doc.characterCount() >= qsizetype(paragraphs) * expectedLine.size(), true);
    QCOMPARE(doc.blockCount(), paragraphs + rows * 2);
}

QTEST_MAIN(TestRtf)
#include "test_rtf.moc"
