#pragma once

#include <QByteArray>
#include <QString>

// Windows code pages as RTF names them (\ansicpg, \fcharset, \cpg); the decoding itself is
// textcodec's.
namespace rtf {

constexpr int symbolCodePage = 42; // as Windows calls fonts with \fcharset2

// A run of bytes in a code page, double-byte pages included; unknown pages decode as Latin-1.
QString decodeBytes(int codePage, const QByteArray &bytes);
// One byte of a single-byte code page.
char16_t byteToUnicode(int codePage, unsigned char byte);
bool isKnownCodePage(int codePage);
int codePageForCharset(int charset, int ansiCodePage);

} // namespace rtf
