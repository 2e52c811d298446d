/*
 * Turns RTF bytes into tokens one at a time, with words and text kept as views into the caller's
 * QByteArray, which must outlive the Lexer. next() drops CR, LF and NUL between tokens, returns
 * braces singly, hands backslashes to readControl, and otherwise gathers a text run up to the next
 * brace, backslash or ignorable byte. skipBytes lets the reader jump over \bin data, and
 * onlyWhitespaceLeft lets it recognise a harmless tail after the document.
 */
#include "rtflexer.h"

#include <algorithm>
#include <climits>

namespace rtf {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit, which readControl uses to end a \'hh escape
// early.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes that are not text: CR and LF are line breaks of the file only, NUL is padding.
bool isIgnorable(char c) { return c == '\r' || c == '\n' || c == '\0'; }

} // namespace

Lexer::Token Lexer::next()
{
    while (m_pos < m_size && isIgnorable(m_data[m_pos]))
        ++m_pos;
    Token t;
    if (m_pos >= m_size)
        return t;
    const char c = m_data[m_pos];
    if (c == '{') {
        ++m_pos;
        t.type = Type::GroupOpen;
        return t;
    }
    if (c == '}') {
        ++m_pos;
        t.type = Type::GroupClose;
        return t;
    }
    if (c == '\\')
        return readControl();
    const qsizetype start = m_pos;
    // Spaces and tabs stay inside a text run; only braces, backslashes and ignorable bytes end
    // one.
    while (m_pos < m_size) {
        const char d = m_data[m_pos];
        if (d == '{' || d == '}' || d == '\\' || isIgnorable(d))
            break;
        ++m_pos;
    }
    t.type = Type::Text;
    t.word = std::string_view(m_data + start, size_t(m_pos - start));
    return t;
}

Lexer::Token Lexer::readControl()
{
    Token t;
    ++m_pos; // backslash
    // A lone backslash at the end returns the default End token, which stops the reader as the end
    // of data does.
    if (m_pos >= m_size)
        return t; // a lone backslash at the end
    const char c = m_data[m_pos];
    // Any non-letter after a backslash is a symbol, CR and LF included, because ignorable bytes
    // are only skipped between tokens.
    if (!isLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            // Takes at most two hex digits. With fewer, the value comes from what was there, so
            // \'zz gives 0 and leaves zz for the next text token.
            while (digits < 2 && m_pos < m_size) {
                const int h = hexValue(m_data[m_pos]);
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++digits;
                ++m_pos;
            }
            t.type = Type::HexByte;
            t.hexByte = static_cast<unsigned char>(value);
            return t;
        }
        t.type = Type::Symbol;
        t.symbol = c;
        return t;
    }
    const qsizetype start = m_pos;
    // All letters are consumed even when the view keeps only 32, so the rest of a long garbage
    // word never leaks into the text.
    while (m_pos < m_size && isLetter(m_data[m_pos]))
        ++m_pos;
    // Words are at most 32 letters; longer runs are garbage and are cut, not rejected.
    t.type = Type::Word;
    t.word = std::string_view(m_data + start, size_t(std::min<qsizetype>(m_pos - start, 32)));
    bool negative = false;
    // A minus counts only before a digit; otherwise it stays for the next token.
    if (m_pos + 1 < m_size && m_data[m_pos] == '-' && isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < m_size && isDigit(m_data[m_pos])) {
        long long value = 0;
        while (m_pos < m_size && isDigit(m_data[m_pos])) {
            // Digits stop adding once value passes INT_MAX but are still consumed. Since at most
            // one digit is added past that point, value fits in long long. Example: \fs99999999999
            // gives INT_MAX, and with a minus sign -INT_MAX, never INT_MIN.
            if (value <= INT_MAX)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        value = std::min<long long>(value, INT_MAX);
        t.hasParam = true;
        t.param = int(negative ? -value : value);
    }
    if (m_pos < m_size && m_data[m_pos] == ' ')
        ++m_pos; // the delimiting space belongs to the word
    return t;
}

qsizetype Lexer::skipBytes(qsizetype count)
{
    // Negative counts skip nothing, and counts past the end stop at the end. The return value lets
    // the caller see that \bin promised more bytes than remain.
    const qsizetype n = std::clamp<qsizetype>(count, 0, m_size - m_pos);
    m_pos += n;
    return n;
}

bool Lexer::onlyWhitespaceLeft() const
{
    // Spaces and tabs count as whitespace here, though next() treats them as text.
    for (qsizetype i = m_pos; i < m_size; ++i) {
        const char c = m_data[i];
        if (c != ' ' && c != '\t' && !isIgnorable(c))
            return false;
    }
    return true;
}

} // namespace rtf
