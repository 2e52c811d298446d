#pragma once

#include <QByteArray>
#include <string_view>

namespace rtf {

// Splits RTF bytes into tokens. Never allocates per token: words and text point into the data.
class Lexer {
public:
    enum class Type { End, GroupOpen, GroupClose, Word, Symbol, Text, HexByte };

    struct Token {
        Type type = Type::End;
        std::string_view word; // Word: the letters; Text: the bytes
        bool hasParam = false;
        int param = 0;
        char symbol = 0;            // Symbol: the character after the backslash
        unsigned char hexByte = 0; // HexByte: the value of \'hh
    };

    explicit Lexer(const QByteArray &data) : m_data(data.constData()), m_size(data.size()) {}

    Token next();
    // Skips raw bytes after \binN; returns how many were really there.
    qsizetype skipBytes(qsizetype count);
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_size; }
    // True when only whitespace and NUL bytes remain.
    bool onlyWhitespaceLeft() const;

private:
    Token readControl();

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace rtf
