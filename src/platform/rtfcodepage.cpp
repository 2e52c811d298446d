/*
 * Turns RTF code pages and charsets into text. decodeBytes hands every page except the symbol page
 * to textcodec and decodes the symbol page itself, and byteToUnicode decodes one byte through
 * decodeBytes. codePageForCharset maps an \fcharset number to the code page that decodeBytes
 * takes.
 */
#include "rtfcodepage.h"

#include "textcodec.h"

namespace rtf {

QString decodeBytes(int codePage, const QByteArray &bytes)
{
    // For the symbol page, 0xB7 becomes U+2022 and 0xA7 becomes U+25AA; every other byte is read
    // as Windows-1252.
    if (codePage != symbolCodePage)
        return textcodec::fromCodePage(codePage, bytes);
    // Symbol fonts hold glyphs, not letters; the bullets that list text uses are mapped.
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        text += u == 0xB7   ? QChar(0x2022)
                : u == 0xA7 ? QChar(0x25AA)
                            : QChar(textcodec::windows1252ToUnicode(u));
    }
    return text;
}

char16_t byteToUnicode(int codePage, unsigned char byte)
{
    // Bytes below 0x80 are returned unchanged. A byte that does not decode to exactly one UTF-16
    // unit keeps its own value as the character.
    if (byte < 0x80)
        return byte;
    const QString text = decodeBytes(codePage, QByteArray(1, char(byte)));
    return text.size() == 1 ? text.at(0).unicode() : char16_t(byte);
}

bool isKnownCodePage(int codePage)
{
    return codePage == symbolCodePage || textcodec::isKnownCodePage(codePage);
}

int codePageForCharset(int charset, int ansiCodePage)
{
    // Charsets 0 and 1 and any number not listed use the document's ANSI code page; charset 2
    // selects the symbol page.
    switch (charset) {
    case 0: // ANSI
    case 1: // default
        return ansiCodePage;
    case 2:
        return symbolCodePage;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return ansiCodePage;
    }
}

} // namespace rtf
