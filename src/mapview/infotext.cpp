/*
 * Decodes a figure's info text into lines, picks the caption, title, info and description out of
 * fixed line positions, and passes each through tidy so that any file content lays out. splitLines
 * accepts CR, LF and CRLF line ends, and both parse and summary build on it. In parse, every tidy
 * call writes to the same damaged flag, so damage in any part marks the whole text.
 */
#include "infotext.h"

#include "textcodec.h"

QStringList InfoText::splitLines(const QByteArray &data)
{
    const QString text = textcodec::decode(data);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CRLF counts as one line end. For example, "a\r\nb" gives ["a", "b"], while "\r\r"
            // gives two empty lines.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // A last line without a line end is kept, and a final line end adds no empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString InfoText::tidy(const QString &text, bool breakParagraphs, bool *damaged)
{
    QString out;
    // This leaves room for one inserted break character per kWord input characters.
    out.reserve(text.size() + text.size() / kWord + 1);
    int word = 0;
    int paragraph = 0;
    bool inControl = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab and line feed pass through; other C0 characters and 0x7f to 0x9f count as control
        // characters.
        const bool control = (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7f && u < 0xa0);
        if (control) {
            // A whole run becomes one U+FFFD, which then counts toward the word and paragraph
            // lengths like a letter.
            if (!inControl) {
                out += QChar(0xfffd);
                ++word;
                ++paragraph;
            }
            inControl = true;
            if (damaged)
                *damaged = true;
            continue;
        }
        inControl = false;
        if (u == u'\n') {
            out += c;
            word = paragraph = 0;
            continue;
        }
        if (c.isSpace()) {
            word = 0;
            // Here the space itself is replaced by the line feed, so no trailing blank is left.
            if (breakParagraphs && paragraph >= kParagraph) {
                out += QLatin1Char('\n');
                paragraph = 0;
                continue;
            }
            out += c;
            ++paragraph;
            continue;
        }
        // A low surrogate never gets a break before it, so a pair stays whole and the break moves
        // one character on. For example, 121 letters give a U+200B before the 121st.
        if (word >= kWord && !c.isLowSurrogate()) {
            if (breakParagraphs && paragraph >= kParagraph) {
                out += QLatin1Char('\n');
                paragraph = 0;
            } else {
                out += QChar(0x200b);
            }
            word = 0;
        }
        out += c;
        ++word;
        ++paragraph;
    }
    return out;
}

InfoText InfoText::parse(const QByteArray &data)
{
    const QStringList lines = splitLines(data);
    InfoText t;
    // Numbers are 1-based. Lines past the end give empty strings, so title always gets 5 entries
    // and info 15, even for a short file.
    const auto line = [&lines, &t](int number) {
        return number <= lines.size() ? tidy(lines.at(number - 1), false, &t.damaged) : QString();
    };
    t.caption = line(1);
    for (int i = 2; i <= 6; ++i)
        t.title.append(line(i));
    for (int i = 8; i <= 22; ++i)
        t.info.append(line(i));
    QString description;
    for (int i = 24; i <= lines.size(); ++i) {
        description += lines.at(i - 1);
        description += QLatin1Char('\n');
    }
    t.description = tidy(description, true, &t.damaged);
    return t;
}

QString InfoText::summary(const QByteArray &data, bool *damaged)
{
    const QStringList lines = splitLines(data);
    QString joined;
    for (int i = 18; i <= lines.size(); ++i)
        joined += lines.at(i - 1);
    return tidy(joined, true, damaged);
}
