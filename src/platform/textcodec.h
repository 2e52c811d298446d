#pragma once

#include <QByteArray>
#include <QString>

// Text data is read as UTF-8 when the bytes are valid UTF-8 and as Windows-1252 otherwise.
namespace textcodec {

bool isValidUtf8(const QByteArray &bytes);
QString fromWindows1252(const QByteArray &bytes);
QByteArray toWindows1252(const QString &text); // unmappable characters become '?'
QString decode(const QByteArray &bytes);

// One code point of Windows-1252 (0..255) as Unicode.
char16_t windows1252ToUnicode(unsigned char byte);

} // namespace textcodec
