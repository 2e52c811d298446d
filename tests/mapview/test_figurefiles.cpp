#include "infotext.h"
#include "legendfile.h"

#include <QRegularExpression>
#include <QtTest>

class TestFigureFiles : public QObject {
    Q_OBJECT
private slots:
    void legend_data();
    void legend();
    void legendTextKeepsBlankAndDecodes();
    void infoTextLayout();
    void infoTextShortFile();
    void summaryFromLine18();
    void damagedTextsLayOutAtOnce_data();
    void damagedTextsLayOutAtOnce();
    void legendCutWithinAnEntry();
};

void TestFigureFiles::legend_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("firstText");

    // The error column holds plain ints, so the enum values are cast once here and compared as
    // ints in `legend`.
    const int none = int(LegendFile::Error::None);
    const int range = int(LegendFile::Error::Range);
    const int nan = int(LegendFile::Error::NotANumber);
    QTest::newRow("five entries") << QByteArray("1 255 0 0 A\r\n2 0 255 0 B\r\n3 0 0 255 C\r\n4 1 1 1 D\r\n5 2 2 2 E\r\n")
                                  << none << 5 << " A";
    QByteArray thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen += QByteArray::number(i) + " 10 20 30 K" + QByteArray::number(i) + "\r\n";
    // Thirteen valid lines still end at 12, so index 12 is the highest that gets read.
    QTest::newRow("stops after index 12") << thirteen << none << 12 << " K1";
    QTest::newRow("2 then 1 shows one") << QByteArray("2 0 0 0 zwei\r\n1 0 0 0 eins\r\n") << none << 1 << " eins";
    QTest::newRow("blank line at the end ends the file")
        << QByteArray("1 0 0 0 a\r\n2 0 0 0 b\r\n\r\n  \t\r\n") << none << 2 << " a";
    QTest::newRow("no line end after the last entry") << QByteArray("1 9 9 9 x") << none << 1 << " x";
    QTest::newRow("index 0") << QByteArray("0 0 0 0 null\r\n") << range << 0 << "";
    QTest::newRow("index 13 first") << QByteArray("13 0 0 0 x\r\n") << range << 0 << "";
    // 257 reads as 1 (257 − 256), the same modulo-256 wrap that colour components get.
    QTest::newRow("index 257 wraps to 1") << QByteArray("257 0 0 0 x\r\n") << none << 1 << " x";
    QTest::newRow("letters") << QByteArray("1 rot 0 0 x\r\n") << nan << 0 << "";
    QTest::newRow("digits then letters") << QByteArray("1 12a 0 0 x\r\n") << nan << 0 << "";
    QTest::newRow("empty file") << QByteArray() << none << 0 << "";
    QTest::newRow("numbers across lines") << QByteArray("1\r\n255\r\n0 0 Wald\r\n") << none << 1 << " Wald";
}

void TestFigureFiles::legend()
{
    QFETCH(QByteArray, data);
    QFETCH(int, error);
    QFETCH(int, shown);
    QFETCH(QString, firstText);
    const LegendFile l = LegendFile::parse(data);
    QCOMPARE(int(l.error), error);
    // On an error row only the error code is compared; `shown` and `firstText` are not checked.
    if (error == int(LegendFile::Error::None)) {
        QCOMPARE(l.lastIndex, shown);
        if (!firstText.isEmpty())
            QCOMPARE(l.entries[0].text, firstText);
    }
}

void TestFigureFiles::legendTextKeepsBlankAndDecodes()
{
    // The space after the blue value stays in the text, and entries are stored at index minus one,
    // so index 3 lands in `entries[2]`.
    const LegendFile l = LegendFile::parse("3 255 0 0 Wald\r\n");
    QCOMPARE(l.lastIndex, 3);
    QCOMPARE(l.entries[2].color, QColor(255, 0, 0));
    QCOMPARE(l.entries[2].text, QStringLiteral(" Wald"));
    QVERIFY(!l.entries[0].set);

    // Colour values wrap modulo 256: 300 becomes 44 and −1 becomes 255. Both spaces before the
    // text are kept, and so is the tab inside it.
    const LegendFile cp = LegendFile::parse("1 300 -1 0  Grünland\tnass\r\n");
    QCOMPARE(cp.entries[0].color, QColor(44, 255, 0));
    QCOMPARE(cp.entries[0].text, QStringLiteral("  Grünland\tnass"));

    // The byte 0xFC is read as Latin-1 and comes out as "ü".
    QByteArray latin("1 0 0 0 Gr\xfcnland\r\n");
    QCOMPARE(LegendFile::parse(latin).entries[0].text, QStringLiteral(" Grünland"));
}

// Builds numbered lines "L1", "L2", … each ending in CR LF, so a test can see which line number
// each part of the layout takes.
static QByteArray lines(int count, const char *prefix = "L")
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += prefix + QByteArray::number(i) + "\r\n";
    return out;
}

void TestFigureFiles::infoTextLayout()
{
    const InfoText t = InfoText::parse(lines(26));
    QCOMPARE(t.caption, QStringLiteral("L1"));
    QCOMPARE(t.title, QStringList({"L2", "L3", "L4", "L5", "L6"}));
    QCOMPARE(t.info.size(), 15);
    QCOMPARE(t.info.first(), QStringLiteral("L8"));
    QCOMPARE(t.info.last(), QStringLiteral("L22"));
    QCOMPARE(t.description, QStringLiteral("L24\nL25\nL26\n"));
}

void TestFigureFiles::infoTextShortFile()
{
    const InfoText t = InfoText::parse(lines(23));
    QCOMPARE(t.description, QString());
    // A one-line file still fills the title with five empty strings.
    const InfoText one = InfoText::parse("Abb. CD.4.4.2 Nutzung");
    QCOMPARE(one.caption, QStringLiteral("Abb. CD.4.4.2 Nutzung"));
    QCOMPARE(one.title, QStringList({"", "", "", "", ""}));
}

void TestFigureFiles::summaryFromLine18()
{
    QCOMPARE(InfoText::summary(lines(17)), QString());
    QCOMPARE(InfoText::summary(lines(20)), QStringLiteral("L18L19L20"));
}


// Texts that would keep the layout busy for minutes: one line of a megabyte without a space,
// a file of zeros (what a crash leaves), control garbage. Runs of control characters become
// one mark each and count as damage; long runs without a space get break opportunities and
// long paragraphs are broken, so that no layout meets more than a short unbreakable run.
void TestFigureFiles::damagedTextsLayOutAtOnce_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("marks"); // U+FFFD in the description
    QTest::newRow("one long line") << QByteArray(1 << 20, 'x') << false << 0;
    QTest::newRow("long line of words") << QByteArray("Wort ").repeated(200000) << false << 0;
    // Three mebibytes of zeros form a single control run, so they leave exactly one U+FFFD mark.
    QTest::newRow("zeros") << QByteArray(3 << 20, '\0') << true << 1;
    QTest::newRow("control runs") << QByteArray("a\x01\x02\x03" "b\x7f" "c\x1b") << true << 3;
    QTest::newRow("tabs stay") << QByteArray("a\tb") << false << 0;
}

void TestFigureFiles::damagedTextsLayOutAtOnce()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, damaged);
    QFETCH(int, marks);
    // The 23 leading lines make the body start exactly at the description.
    const InfoText t = InfoText::parse(lines(23) + body);
    QCOMPARE(t.damaged, damaged);
    QCOMPARE(t.description.count(QChar(0xfffd)), marks);
    int run = 0;
    int paragraph = 0;
    for (const QChar c : t.description) {
        QVERIFY(c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t'));
        // A run of characters without a break ends at a space or at an inserted U+200B; the
        // paragraph count restarts only at "\n".
        const bool breaks = c.isSpace() || c.unicode() == 0x200b;
        run = breaks ? 0 : run + 1;
        paragraph = c == QLatin1Char('\n') ? 0 : paragraph + 1;
        QVERIFY(run <= InfoText::kWord);
        QVERIFY(paragraph <= InfoText::kParagraph + InfoText::kWord);
    }
    // Nothing of the text is lost but the control characters.
    QString visible = t.description;
    visible.remove(QChar(0x200b)).remove(QChar(0xfffd)).remove(QLatin1Char('\n'));
    QString expected = QString::fromLatin1(body);
    // The control characters dropped from the body are 0x00–0x08, 0x0A–0x1F and 0x7F, which leaves
    // tab. Spaces are then ignored on both sides, so breaking a line may place spaces anywhere
    // without failing the size check.
    expected.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0a-\\x1f\\x7f]")));
    expected.remove(QLatin1Char(' '));
    visible.remove(QLatin1Char(' '));
    QCOMPARE(visible.size(), expected.size());
    // The book's text view likewise.
    bool summaryDamaged = false;
    const QString summary = InfoText::summary(lines(23) + body, &summaryDamaged);
    QCOMPARE(summaryDamaged, damaged);
    // The summary is held to the same limit: no run of 'x' may be longer than `kParagraph +
    // kWord`.
    QVERIFY(!summary.contains(QString(InfoText::kParagraph + InfoText::kWord + 1, QLatin1Char('x'))));
}

// A legend cut short within its last entry's numbers: that entry is left out and the cut
// is told, instead of a colour of zeros.
void TestFigureFiles::legendCutWithinAnEntry()
{
    // The third entry stops after two of its colour numbers.
    const LegendFile l = LegendFile::parse("1 255 0 0 A\r\n2 0 255 0 B\r\n3 10 20");
    QCOMPARE(l.lastIndex, 2);
    QVERIFY(l.truncated);
    QVERIFY(!l.entries[2].set);
    QVERIFY(!LegendFile::parse("1 255 0 0 A\r\n2 0 255 0 B\r\n").truncated);
}

QTEST_APPLESS_MAIN(TestFigureFiles)
#include "test_figurefiles.moc"
