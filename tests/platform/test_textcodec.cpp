// The codec layer: UTF-8 validity and every family of code pages the program reads.
#include "rtfcodepage.h"
#include "textcodec.h"

#include <QtTest>

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void utf8Validity_data();
    void utf8Validity();
    void codePages_data();
    void codePages();
    void dataFilesFallBackTo1252();
    void windows1252RoundTrip();
    void symbolFont();
};

// Each row pairs raw bytes with whether isValidUtf8 must accept them. The rows cover valid one-,
// two- and four-byte sequences, and each rejected form: a lone Latin-1 byte, an overlong encoding,
// an encoded surrogate, a code point past U+10FFFF, and a sequence cut off at the end.
void TestTextCodec::utf8Validity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ASCII") << QByteArray("Wendmark") << true;
    QTest::newRow("umlauts") << QByteArray("M\xC3\xBCller") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true;
    QTest::newRow("Latin-1 byte") << QByteArray("M\xFCller") << false;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    // The last two bytes open a three-byte sequence that never gets its third byte, so the array
    // as a whole must be rejected even though "ab" on its own is valid.
    QTest::newRow("cut short") << QByteArray("ab\xE2\x82") << false;
}

void TestTextCodec::utf8Validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(textcodec::isValidUtf8(bytes), valid);
}

// Each row gives a code page number, the input bytes and the exact QString that fromCodePage must
// return for them.
void TestTextCodec::codePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Windows single-byte pages
    QTest::newRow("1250") << 1250 << QByteArray("\x9A\xB9") << QString::fromUtf8("šą");
    QTest::newRow("1251") << 1251 << QByteArray("\xC0\xE4") << QString::fromUtf8("Ад");
    QTest::newRow("1252") << 1252 << QByteArray("\x80\x96\xFC") << QString::fromUtf8("€–ü");
    // A byte the page leaves undefined, here 0x81, must come through as the code point of the same
    // value, U+0081, rather than being dropped or replaced.
    QTest::newRow("1252 undefined") << 1252 << QByteArray("a\x81z") << QString::fromUtf8("a\u0081z");
    QTest::newRow("1253") << 1253 << QByteArray("\xE1") << QString::fromUtf8("α");
    QTest::newRow("1254") << 1254 << QByteArray("\xF0") << QString::fromUtf8("ğ");
    QTest::newRow("1255") << 1255 << QByteArray("\xE0") << QString::fromUtf8("א");
    // The undefined byte 0xFF must fall back to U+00FF without disturbing the letter decoded just
    // before it.
    QTest::newRow("1255 letter before undefined")
        << 1255 << QByteArray("\xE0\xFF") << QString::fromUtf8("א\u00FF");
    QTest::newRow("1256") << 1256 << QByteArray("\xC7") << QString::fromUtf8("ا");
    QTest::newRow("1257") << 1257 << QByteArray("\xE0") << QString::fromUtf8("ą");
    QTest::newRow("874") << 874 << QByteArray("\xA1") << QString::fromUtf8("ก");
    // DOS and Mac pages
    QTest::newRow("437") << 437 << QByteArray("\x81\xE1") << QString::fromUtf8("üß");
    QTest::newRow("850") << 850 << QByteArray("\x9B") << QString::fromUtf8("ø");
    QTest::newRow("10000") << 10000 << QByteArray("\x8A\xA7") << QString::fromUtf8("äß");
    // East Asian double-byte pages
    QTest::newRow("932") << 932 << QByteArray("\x82\xA0x") << QString::fromUtf8("あx");
    QTest::newRow("936") << 936 << QByteArray("\xC4\xE3") << QString::fromUtf8("你");
    QTest::newRow("949") << 949 << QByteArray("\xB0\xA1") << QString::fromUtf8("가");
    QTest::newRow("950") << 950 << QByteArray("\xA4\xA4") << QString::fromUtf8("中");
    // A lead byte with nothing after it at the end of the input falls back to the code point of
    // the same value, like an undefined single byte.
    QTest::newRow("932 cut short") << 932 << QByteArray("a\x82") << QString::fromUtf8("a\u0082");
    // Unicode and Latin-1, and a page nobody knows
    QTest::newRow("65001") << 65001 << QByteArray("\xE2\x82\xAC") << QString::fromUtf8("€");
    QTest::newRow("28591") << 28591 << QByteArray("\x80\xFC") << QString::fromUtf8("\u0080ü");
    // 4711 is expected to be reported as unknown, yet its input must still decode, here 0xFC to ü.
    QTest::newRow("unknown") << 4711 << QByteArray("\xFC") << QString::fromUtf8("ü");
}

void TestTextCodec::codePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(textcodec::fromCodePage(codePage, bytes), text);
    // Every row except 4711 must also count as a known page, so a row for another unknown page
    // would need this check changed.
    QCOMPARE(textcodec::isKnownCodePage(codePage), codePage != 4711);
}

void TestTextCodec::dataFilesFallBackTo1252()
{
    // Valid UTF-8 is read as UTF-8; the split literal keeps "e" from being read as more hex digits
    // of the \x escape.
    QCOMPARE(textcodec::decode("Stra\xC3\x9F"
                               "e"),
             QString::fromUtf8("Straße"));
    // Bytes that are not valid UTF-8 are read as Windows-1252 instead, so 0xDF gives ß and 0x80
    // gives €.
    QCOMPARE(textcodec::decode("Stra\xDF"
                               "e \x80"),
             QString::fromUtf8("Straße €"));
}

void TestTextCodec::windows1252RoundTrip()
{
    QByteArray all;
    // Every byte value from 1 to 255, including the undefined ones such as 0x81, must survive
    // decoding and re-encoding unchanged.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(textcodec::toWindows1252(textcodec::fromWindows1252(all)), all);
    // Each UTF-16 unit with no Windows-1252 byte becomes one '?'; the emoji is a surrogate pair
    // and so becomes two.
    QCOMPARE(textcodec::toWindows1252(QString::fromUtf8("€ α 😀")), QByteArray("\x80 ? ??"));
    QCOMPARE(textcodec::windows1252ToUnicode(0x80), u'€');
}

void TestTextCodec::symbolFont()
{
    // The symbol font's page maps 0xB7 and 0xA7 to a bullet and a small square, while plain 'a'
    // passes through unchanged.
    QCOMPARE(rtf::decodeBytes(rtf::symbolCodePage, "\xB7\xA7"
                                                   "a"),
             QString::fromUtf8("•▪a"));
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "test_textcodec.moc"
