/*
 * Qt tests that feed short RTF byte strings to rtf::importRtf, which fills a QTextDocument, and
 * then inspect the result through the rtftest helpers text, formatOf, blockOf, firstTable and
 * cellText. plainText runs once per row registered in plainText_data and compares only the
 * document's text. The other slots each import one string and check character, paragraph, table or
 * link formats at named pieces of text. Each slot builds its own document, so no state passes
 * between them. The expected values also pin the unit conversions: twips come out divided by 15,
 * and \fs half-points divided by 2.
 */
#include "rtfchecks.h"
#include "rtfimporter.h"

#include <QTest>

using namespace rtftest;

// What the RTF importer makes of text, character and paragraph formats, fonts and colours,
// tables and links.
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
};

// Each row pairs raw RTF bytes with the plain text the import must produce. The QByteArray column
// keeps the embedded NUL bytes that the rows built with an explicit length rely on.
void TestRtf::plainText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("simple") << QByteArray("{\\rtf1 Hello}") << "Hello";
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 A\\par B}") << "A\nB";
    QTest::newRow("final par") << QByteArray("{\\rtf1 A\\par}") << "A";
    QTest::newRow("empty paragraphs") << QByteArray("{\\rtf1 A\\par\\par B}") << "A\n\nB";
    QTest::newRow("section end") << QByteArray("{\\rtf1 A\\sect B}") << "A\nB";
    // The single space after \b0 ends the control word and is dropped, so only the second space
    // reaches the text.
    QTest::newRow("delimiter space") << QByteArray("{\\rtf1\\b bold\\b0  x}") << "bold x";
    // Only a space is swallowed as a delimiter: the ';' after \b0 and the '-' after \fs20's digits
    // stay as text.
    QTest::newRow("delimiter other") << QByteArray("{\\rtf1\\b0;x\\fs20-y}") << ";x-y";
    // -360 is read as a negative parameter, so neither the sign nor the digits leak into the text.
    QTest::newRow("negative parameter") << QByteArray("{\\rtf1\\li-360 a}") << "a";
    // Raw CR and LF bytes in the file are ignored and are not turned into breaks.
    QTest::newRow("line breaks of the file") << QByteArray("{\\rtf1 a\r\nb\nc}") << "abc";
    // A backslash followed by a line feed acts as a paragraph break.
    QTest::newRow("backslash newline") << QByteArray("{\\rtf1 a\\\nb}") << "a\nb";
    QTest::newRow("escaped") << QByteArray("{\\rtf1 a\\{b\\}c\\\\d}") << "a{b}c\\d";
    // \~, \- and \_ become a no-break space, a soft hyphen and a non-breaking hyphen.
    QTest::newRow("symbols") << QByteArray("{\\rtf1 a\\~b\\-c\\_d}") << QString::fromUtf8("a\u00a0b\u00adc\u2011d");
    QTest::newRow("tab") << QByteArray("{\\rtf1 a\\tab b\tc}") << "a\tb\tc";
    // \line gives a line separator inside the block, not a new paragraph.
    QTest::newRow("line") << QByteArray("{\\rtf1 a\\line b}") << QString::fromUtf8("a\u2028b");
    QTest::newRow("quotes and dashes")
        << QByteArray("{\\rtf1\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}")
        << QString::fromUtf8("—–•‘’“”");
    // Under \ansi the hex escapes go through code page 1252, which also supplies the euro sign and
    // en dash expected here.
    QTest::newRow("hex 1252") << QByteArray("{\\rtf1\\ansi M\\'fcller \\'80\\'96}") << QString::fromUtf8("Müller €–");
    QTest::newRow("hex upper case") << QByteArray("{\\rtf1\\ansi \\'DC}") << QString::fromUtf8("Ü");
    // \ansicpg sets the code page used by the hex escapes that follow it.
    QTest::newRow("ansicpg 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c0}") << QString::fromUtf8("А");
    // Each \'9a is decoded in the code page of the font current at that point, chosen through \f
    // and that font's \fcharset; for this byte both fonts give the same letter.
    QTest::newRow("fcharset 238")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f0 \\'9a\\f1 \\'9a}")
        << QString::fromUtf8("šš");
    // Under a double-byte code page two escapes form one character, so four escapes yield two
    // characters.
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
    // A brace ends the fallback skip early even though three units were due, so 'ab' survives.
    QTest::newRow("brace ends fallback") << QByteArray("{\\rtf1\\uc3\\u8364{}ab}") << QString::fromUtf8("€ab");
    QTest::newRow("fonttbl colortbl") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}\\f1 Times;}"
                                                    "{\\colortbl;\\red255\\green0\\blue0;}Text}")
                                      << "Text";
    // Destinations for metadata, styles, headers, footers, pictures and list definitions produce
    // no text.
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\generator W;}"
                      "{\\header H}{\\footer F}{\\pict\\pngblip 89504e47}{\\*\\rsidtbl\\rsid1}"
                      "{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'01\\u-3913 ?;}}}}"
                      "{\\*\\themedata 504b}{\\*\\datastore 0105}{\\*\\latentstyles{\\lsdlockedexcept Normal;}}Body}")
        << "Body";
    // \* marks a destination to drop, together with all its nested groups, when its word is
    // unknown.
    QTest::newRow("unknown starred destination") << QByteArray("{\\rtf1 a{\\*\\madeup secret {nested} more}b}") << "ab";
    QTest::newRow("unknown word") << QByteArray("{\\rtf1 a\\madeup12 b}") << "ab";
    // An unknown word without \* is ignored, but the text of its group is kept.
    QTest::newRow("unknown plain group shown") << QByteArray("{\\rtf1 a{\\madeup b}c}") << "abc";
    // For a field only the result text is kept, with or without \* on the instruction.
    QTest::newRow("field") << QByteArray("{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}") << "3";
    QTest::newRow("field without star") << QByteArray("{\\rtf1{\\field{\\fldinst PAGE}{\\fldrslt 3}}}") << "3";
    // \binN takes the N bytes after its delimiter as raw data, so the braces and backslash among
    // them do not change nesting.
    QTest::newRow("bin in picture") << QByteArray("{\\rtf1 a{\\pict\\bin5 {}\\}x}b}") << "ab";
    QTest::newRow("bin in text") << QByteArray("{\\rtf1 a\\bin3 }}}b}") << "ab";
    QTest::newRow("bin as fallback") << QByteArray("{\\rtf1\\u8364\\bin2 xyz}") << QString::fromUtf8("€z");
    // \v hides text until \v0 or until its group ends.
    QTest::newRow("hidden") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << "abd";
    // \listtext is kept, unlike the other list destinations; under the Symbol font's \fcharset2
    // the \'b7 gives a bullet.
    QTest::newRow("list text shown")
        << QByteArray("{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}{\\listtext\\f1\\'b7\\tab}Item}")
        << QString::fromUtf8("•\tItem");
    QTest::newRow("pictures skipped") << QByteArray("{\\rtf1 a{\\*\\shppict{\\pict 00ff}}{\\nonshppict{\\pict 00}}b}")
                                      << "ab";
    // \par in a nested group still ends the document's paragraph.
    QTest::newRow("par in nested groups") << QByteArray("{\\rtf1{a{\\par}b}}") << "a\nb";
    // Truncated input keeps the text read so far.
    QTest::newRow("truncated") << QByteArray("{\\rtf1 Hello\\par Wor") << "Hello\nWor";
    QTest::newRow("truncated in word") << QByteArray("{\\rtf1 Hi\\") << "Hi";
    QTest::newRow("truncated hex") << QByteArray("{\\rtf1 Hi\\'f") << "Hi";
    QTest::newRow("missing closing") << QByteArray("{\\rtf1{\\b bold") << "bold";
    // Text after the outermost group has closed is still imported, in a new paragraph.
    QTest::newRow("extra closing") << QByteArray("{\\rtf1 a}}b}") << "a\nb";
    // The explicit length keeps the trailing NUL bytes in the array; whitespace and NULs after the
    // closing brace add no text.
    QTest::newRow("trailing whitespace") << QByteArray("{\\rtf1 a}\r\n\0\0", 14) << "a";
    // In the same way, a NUL inside the text is dropped.
    QTest::newRow("nul bytes") << QByteArray("{\\rtf1 a\0b}", 11) << "ab";
}

// Runs once per data row; every row, damaged ones included, must import with ok set.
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
    // 'n' shows the defaults: normal weight and 12 pt.
    QCOMPARE(formatOf(doc, "n").fontWeight(), int(QFont::Normal));
    QCOMPARE(formatOf(doc, "n").fontPointSize(), 12.0);
    QCOMPARE(formatOf(doc, "bold").fontWeight(), int(QFont::Bold));
    // An italic run may leave the weight unset (0) or set it to normal.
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

// Closing a group restores the formatting from before it opened, while \plain resets character
// formatting without any group.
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
    // For C, \b0 and \fs40 (20 pt) apply only inside the inner group, and italic is inherited from
    // the group around it.
    check("C", false, true, 20);
    // For D the inner group has closed, so bold and 12 pt return.
    check("D", true, true, 12);
    check("E", true, false, 12);
    // \plain clears the bold that E still had.
    check("F", false, false, 12);
}

void TestRtf::fontsAndColours()
{
    QTextDocument doc;
    // \deff0 gives text before any \f the font 0; the nested groups inside a font-table entry
    // (\*\panose, \*\falt) do not join the family name.
    rtf::importRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}"
                   "Times New Roman{\\*\\falt Times};}{\\f1\\fswiss Arial;}}"
                   "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                   "dflt \\f1 arial\\f0 times {\\cf1 red}{\\cf2\\highlight1 blue}\\cf0 auto{\\cb2 back}}",
                   &doc);
    QCOMPARE(text(doc), QStringLiteral("dflt arialtimes redblueautoback"));
    QCOMPARE(formatOf(doc, "dflt").fontFamilies().toStringList(), QStringList{"Times New Roman"});
    QCOMPARE(formatOf(doc, "arial").fontFamilies().toStringList(), QStringList{"Arial"});
    // \fswiss maps to a sans-serif style hint.
    QCOMPARE(formatOf(doc, "arial").fontStyleHint(), QFont::SansSerif);
    // Colour-table index 0 is the empty entry before the first ';', so \cf1 is the first listed
    // colour, red.
    QCOMPARE(formatOf(doc, "red").foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatOf(doc, "blue").foreground().color(), QColor(0, 0, 255));
    // \highlight takes the background from the same colour table.
    QCOMPARE(formatOf(doc, "blue").background().color(), QColor(255, 0, 0));
    // \cf0 selects the automatic colour, which leaves no foreground property instead of setting
    // black.
    QVERIFY(!formatOf(doc, "auto").hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(formatOf(doc, "back").background().color(), QColor(0, 0, 255));
}

// Paragraph properties persist across \par until \pard resets them. Twips are divided by 15: 720
// gives 48, 360 gives 24, 240 gives 16 and 120 gives 8.
void TestRtf::paragraphFormats()
{
    QTextDocument doc;
    rtf::importRtf("{\\rtf1\\qc centre\\par\\pard\\qr right\\par\\pard\\qj just\\par\\pard left\\par"
                   "\\pard\\li720\\ri360\\fi-360\\sb240\\sa120 indented\\par"
                   "\\pard\\tqr\\tx2880\\tx4320 tabs}",
                   &doc);
    // The text after the last \par makes the sixth block, with no empty block after it.
    QCOMPARE(doc.blockCount(), 6);
    // The first paragraph has no \pard before it; \qc alone centres it.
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
    // \tqr types only the tab stop set by the \tx after it, so 2880 twips becomes a right tab at
    // 192 while 4320 stays a left tab.
    const QList<QTextOption::Tab> tabs = blockOf(doc, "tabs").tabPositions();
    QCOMPARE(tabs.size(), 2);
    QCOMPARE(tabs[0].position, 192.0);
    QCOMPARE(tabs[0].type, QTextOption::RightTab);
    QCOMPARE(tabs[1].type, QTextOption::LeftTab);
}

void TestRtf::table()
{
    QTextDocument doc;
    // Each row carries its own definition, so this one is spliced in before both rows. \cellx
    // values are right edges, so the widths are differences: 1440/15 = 96 and (4320 − 1440)/15 =
    // 192.
    const QByteArray row =
        "\\trowd\\trgaph108\\trqc"
        "\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clbrdrl\\brdrs\\brdrw30\\clbrdrb\\brdrdb\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\cellx1440"
        "\\clbrdrt\\brdrs\\brdrw30\\clbrdrl\\brdrnone\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrdot\\brdrw15\\cellx4320";
    // The colour table makes index 1 red for \brdrcf1; \intbl marks the paragraphs that follow as
    // cell content.
    rtf::importRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}before\\par" + row +
                       "\\pard\\intbl a1\\cell a2\\cell\\row" + row +
                       "\\pard\\intbl b1\\cell\\qr b2\\par more\\cell\\row\\pard after}",
                   &doc);
    // The cells appear one per line in the plain text, between the text before and after the
    // table.
    QCOMPARE(doc.toPlainText(), QStringLiteral("before\na1\na2\nb1\nb2\nmore\nafter"));
    QTextTable *t = firstTable(doc);
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);
    QCOMPARE(cellText(t, 0, 0), QStringLiteral("a1"));
    QCOMPARE(cellText(t, 1, 0), QStringLiteral("b1"));
    // \par inside a cell splits it into two blocks, joined here by a paragraph separator; the \qr
    // set in that cell applies to b2's block.
    QCOMPARE(cellText(t, 1, 1), QString(QStringLiteral("b2") + QChar::ParagraphSeparator + QStringLiteral("more")));

    const QTextTableFormat tf = t->format();
    QCOMPARE(tf.alignment(), Qt::AlignHCenter);
    QCOMPARE(tf.columnWidthConstraints().size(), 2);
    QCOMPARE(tf.columnWidthConstraints()[0], QTextLength(QTextLength::FixedLength, 96));
    QCOMPARE(tf.columnWidthConstraints()[1], QTextLength(QTextLength::FixedLength, 192));

    const QTextTableCellFormat c00 = t->cellAt(0, 0).format().toTableCellFormat();
    // \brdrw is in twips, so 30/15 = 2.0 and 15/15 = 1.0; \brdrdb gives a double border.
    QCOMPARE(c00.topBorder(), 2.0);
    QCOMPARE(c00.topBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    QCOMPARE(c00.topBorderBrush().color(), QColor(255, 0, 0));
    QCOMPARE(c00.bottomBorderStyle(), QTextFrameFormat::BorderStyle_Double);
    // \trgaph108 becomes the cell's left padding: 108/15 = 7.2.
    QCOMPARE(c00.leftPadding(), 7.2);
    const QTextTableCellFormat c01 = t->cellAt(0, 1).format().toTableCellFormat();
    // \brdrnone and \brdrdot map to no border and a dotted border.
    QCOMPARE(c01.leftBorderStyle(), QTextFrameFormat::BorderStyle_None);
    QCOMPARE(c01.rightBorderStyle(), QTextFrameFormat::BorderStyle_Dotted);
    QCOMPARE(c01.rightBorder(), 1.0);
    QCOMPARE(blockOf(doc, "b2").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

// The first row's single cell reaches edge 4320, which the later rows split at 1440, so it spans
// both columns. \clvmgf opens a vertical merge that \clvmrg in the next row continues, so cell
// (1,1) is two rows tall and holds the text of its first cell.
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
    // \clcbpat1 shades the cell with colour-table entry 1, which is yellow.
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
    // The quoted URL in the HYPERLINK instruction becomes the anchor of the field result's text.
    QVERIFY(formatOf(doc, "link").isAnchor());
    QCOMPARE(formatOf(doc, "link").anchorHref(), QStringLiteral("https://example.org/a"));
    // Text after the field does not continue the link.
    QVERIFY(!formatOf(doc, "end").isAnchor());
}

// QTEST_MAIN supplies a main() that runs every private slot; the .moc include provides the
// meta-object code for a QObject class defined in a .cpp file.
QTEST_MAIN(TestRtf)
#include "test_rtf.moc"
