#pragma once

// Single-byte Windows code pages as RTF uses them (\ansicpg, \fcharset, \cpg).
namespace rtf {

constexpr int symbolCodePage = 42; // as Windows calls fonts with \fcharset2

// One byte of the code page as UTF-16. Unknown code pages (the East Asian double-byte ones among
// them) fall back to Latin-1.
char16_t byteToUnicode(int codePage, unsigned char byte);
bool isKnownCodePage(int codePage);
int codePageForCharset(int charset, int ansiCodePage);

} // namespace rtf
