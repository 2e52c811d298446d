/*
 * Decodes byte strings in Windows code pages to QString. UTF-8 and Latin-1 go to Qt's decoders,
 * each other page that iconvName names goes through an iconv converter to wchar_t, and an unknown
 * page is read as Latin-1. Converters are cached per thread under the page and the target name,
 * and each one is reset every time it is fetched. toWindows1252 works in the other direction one
 * character at a time and turns anything it cannot map into '?'.
 */
#include "textcodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#include <vector>

namespace textcodec {
namespace {

// iconv's name of each Windows code page it decodes.
const char *iconvName(int codePage)
{
    // Any other number gives nullptr, which fromCodePage reads as Latin-1 and isKnownCodePage
    // reports as unknown.
    switch (codePage) {
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1361:
        return "JOHAB";
    case 437:
        return "CP437";
    case 850:
        return "CP850";
    case 10000:
        return "MACINTOSH";
    default:
        return nullptr;
    }
}

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

// One converter per page and thread (a converter carries state and is not shared); null when
// the C library lacks the page.
iconv_t converter(int codePage, const char *to, const char *from)
{
    // The key pairs the page with the target name's pointer, compared by address. So (1252,
    // "WCHAR_T") for decoding and (1252, "CP1252") for toWindows1252 are separate converters.
    thread_local std::map<std::pair<int, const char *>, Converter> open;
    auto &slot = open[{codePage, to}];
    if (!slot) {
        const iconv_t cd = iconv_open(to, from);
        // On failure the slot stays empty, so the next call tries iconv_open again.
        if (cd == iconv_t(-1))
            return nullptr;
        slot.reset(cd);
    }
    // Null input resets the converter and drops any shift state left by its last use.
    iconv(static_cast<iconv_t>(slot.get()), nullptr, nullptr, nullptr, nullptr); // initial state
    return static_cast<iconv_t>(slot.get());
}

QString latin1(const QByteArray &bytes)
{
    return QStringDecoder(QStringConverter::Latin1)(bytes);
}

QString viaIconv(int codePage, const QByteArray &bytes)
{
    const char *name = iconvName(codePage);
    const iconv_t cd = name ? converter(codePage, "WCHAR_T", name) : nullptr;
    if (!cd)
        return latin1(bytes);
    // One wide character for each input byte plus one. If a page still produces more, iconv stops
    // with E2BIG, and the loop takes what it has and goes on.
    std::vector<wchar_t> out(size_t(bytes.size()) + 1);
    QString text;
    text.reserve(bytes.size());
    const auto take = [&](char *end) {
        text += QString::fromWCharArray(out.data(), qsizetype(reinterpret_cast<wchar_t *>(end) - out.data()));
    };
    // Pages that compose letters and accents (1255, 1258) hold the last letter back until
    // they are flushed.
    const auto flush = [&] {
        char *outPtr = reinterpret_cast<char *>(out.data());
        size_t outLeft = out.size() * sizeof(wchar_t);
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        take(outPtr);
    };
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(out.data());
        size_t outLeft = out.size() * sizeof(wchar_t);
        const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        take(outPtr);
        // A result other than -1 means every input byte was converted.
        if (done != size_t(-1) || inLeft == 0)
            break;
        // The output buffer was full. in and inLeft have already advanced, so the buffer is reused
        // for the rest.
        if (errno == E2BIG)
            continue;
        // Undefined byte or a sequence cut short: that byte as Latin-1, then on.
        flush();
        text += QChar(char16_t(static_cast<unsigned char>(*in)));
        ++in;
        --inLeft;
    }
    flush();
    return text;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // more input. The decoded text is only produced so that hasError is set.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

QString fromCodePage(int codePage, const QByteArray &bytes)
{
    // 65001 and 28591 are handled by Qt's own decoders without iconv.
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    if (codePage == 28591)
        return latin1(bytes);
    return viaIconv(codePage, bytes);
}

bool isKnownCodePage(int codePage)
{
    return codePage == 65001 || codePage == 28591 || iconvName(codePage);
}

QString fromWindows1252(const QByteArray &bytes)
{
    return fromCodePage(1252, bytes);
}

char16_t windows1252ToUnicode(unsigned char byte)
{
    // Bytes below 0x80 are ASCII in Windows-1252 and need no conversion.
    return byte < 0x80 ? char16_t(byte) : fromWindows1252(QByteArray(1, char(byte))).at(0).unicode();
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const iconv_t cd = converter(1252, "CP1252", "WCHAR_T");
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 ||
            u == 0x9D) {
            out.append(char(u)); // Latin-1's range, and the five bytes Windows-1252 leaves to it
            continue;
        }
        // Each UTF-16 unit is converted on its own, so a character outside the BMP gives two lone
        // surrogates, which become two '?'.
        wchar_t w = wchar_t(u);
        char *in = reinterpret_cast<char *>(&w);
        size_t inLeft = sizeof w;
        char byte = '?';
        char *outPtr = &byte;
        size_t outLeft = 1;
        // outLeft != 0 means iconv wrote no byte, and that also counts as unmappable.
        if (!cd || iconv(cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 0)
            byte = '?';
        out.append(byte);
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    // Plain ASCII is valid UTF-8 and decodes the same either way.
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return fromWindows1252(bytes);
}

} // namespace textcodec
