#pragma once

#include <QByteArray>
#include <QString>

// All decoding of text bytes: Qt's decoders for UTF-8 and Latin-1, the C library's iconv for
// the Windows, DOS and Mac code pages, the East Asian double-byte ones among them.
//
// Data files are read as UTF-8 when the bytes are valid UTF-8 and as Windows-1252 otherwise.
namespace textcodec {

bool isValidUtf8(const QByteArray &bytes);
QString fromWindows1252(const QByteArray &bytes);
QByteArray toWindows1252(const QString &text); // unmappable characters become '?'
QString decode(const QByteArray &bytes);

// One byte of Windows-1252 as Unicode.
char16_t windows1252ToUnicode(unsigned char byte);

// Bytes in a Windows code page by number: 1250-1258, 874, 932, 936, 949, 950, 1361 (Johab),
// 437, 850, 10000 (Mac Roman), 28591 (Latin-1), 65001 (UTF-8). A byte that the page leaves
// undefined, or a double-byte sequence cut short, comes out as the Latin-1 character of its
// value, as Windows shows it; an unknown page decodes as Latin-1.
QString fromCodePage(int codePage, const QByteArray &bytes);
bool isKnownCodePage(int codePage);

} // namespace textcodec
