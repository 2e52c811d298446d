#include "legendfile.h"

#include "textcodec.h"

#include <QFile>

namespace {

bool isSpaceOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isTerminator(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

struct Reader {
    const QByteArray &data;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= data.size(); }

    bool onlyWhiteSpaceLeft() const
    {
        for (qsizetype i = pos; i < data.size(); ++i) {
            if (!isSpaceOrLineEnd(data.at(i)))
                return false;
        }
        return true;
    }

    // A whole-number token as the data files are written: blanks and line ends before
    // it are skipped; the token ends at the first blank or control character; at the end
    // of the data the number is 0.
    bool readNumber(long long *value)
    {
        while (!atEnd() && isSpaceOrLineEnd(data.at(pos)))
            ++pos;
        const qsizetype start = pos;
        while (!atEnd() && !isTerminator(data.at(pos)))
            ++pos;
        const QByteArray token = data.mid(start, pos - start);
        if (token.isEmpty()) {
            *value = 0;
            return true;
        }
        qsizetype i = 0;
        bool negative = false;
        if (token.at(0) == '+' || token.at(0) == '-') {
            negative = token.at(0) == '-';
            ++i;
        }
        int base = 10;
        if (i < token.size() && token.at(i) == '$') {
            base = 16;
            ++i;
        }
        if (i >= token.size())
            return false;
        long long v = 0;
        for (; i < token.size(); ++i) {
            const char c = token.at(i);
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            v = v * base + digit;
            if (v > 0xFFFFFFFFLL)
                return false;
        }
        if (base == 10 && v > 2147483647LL + (negative ? 1 : 0))
            return false;
        *value = negative ? -v : v;
        return true;
    }

    // The rest of the line, without its line end; then past the line end.
    QByteArray readRestOfLine()
    {
        const qsizetype start = pos;
        while (!atEnd() && data.at(pos) != '\r' && data.at(pos) != '\n')
            ++pos;
        const QByteArray text = data.mid(start, pos - start);
        if (!atEnd() && data.at(pos) == '\r')
            ++pos;
        if (!atEnd() && data.at(pos) == '\n')
            ++pos;
        return text;
    }
};

int asByte(long long v)
{
    return int(((v % 256) + 256) % 256);
}

} // namespace

LegendFile LegendFile::parse(const QByteArray &data)
{
    LegendFile legend;
    Reader in{data};
    const bool utf8 = textcodec::isValidUtf8(data);
    while (!in.atEnd() && legend.lastIndex < 12) {
        if (in.onlyWhiteSpaceLeft())
            break;
        long long values[4];
        for (long long &v : values) {
            // A file cut short within an entry would give it a colour of zeros.
            if (&v != values && in.onlyWhiteSpaceLeft()) {
                legend.truncated = true;
                return legend;
            }
            if (!in.readNumber(&v)) {
                legend.error = Error::NotANumber;
                return legend;
            }
        }
        const QByteArray rawText = in.readRestOfLine();
        const int index = asByte(values[0]);
        if (index < 1 || index > 12) {
            legend.error = Error::Range;
            return legend;
        }
        Slot &slot = legend.entries[size_t(index - 1)];
        slot.color = QColor(asByte(values[1]), asByte(values[2]), asByte(values[3]));
        slot.text = utf8 ? QString::fromUtf8(rawText) : textcodec::fromWindows1252(rawText);
        slot.set = true;
        legend.lastIndex = index;
    }
    return legend;
}

LegendFile LegendFile::read(const QString &path, bool *opened)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (opened)
            *opened = false;
        return {};
    }
    if (opened)
        *opened = true;
    // A legend is a few hundred bytes; a huge file is not one, and twelve lines suffice.
    return parse(file.read(1 << 20));
}
