#pragma once

#include "rtfdocumentwriter.h"
#include "rtfimporter.h"
#include "rtflexer.h"

#include <QHash>
#include <QTextOption>

namespace rtf {

// Interprets the lexer's tokens: group state, destinations, font and colour tables, and hands
// finished paragraphs and rows to a DocumentWriter.
class Reader {
public:
    Reader(const QByteArray &data, QTextDocument *doc);
    ImportResult run();

private:
    // The destination decides how a group's words and text are read: as body text, skipped, as a
    // font or colour table entry, or as a field instruction.
    enum class Dest { Text, Skip, FontTable, ColorTable, FieldInstruction };

    struct CharState {
        int font = -1; // -1: the default font
        // RTF gives sizes in half-points, so the default of 24 is 12 points.
        int halfPoints = 24;
        bool bold = false, italic = false, strike = false, hidden = false;
        int underline = QTextCharFormat::NoUnderline;
        int caps = 0; // QFont::Capitalization
        int foreground = 0, background = 0;
        int verticalPosition = 0; // QTextCharFormat::VerticalAlignment
        QString href;
        // The defaulted equality compares every field, href included, so any difference between
        // two states counts as a change.
        bool operator==(const CharState &) const = default;
    };
    struct ParaState {
        int alignment = 0; // 0 left, 1 right, 2 centre, 3 justified
        int leftIndent = 0, rightIndent = 0, firstIndent = 0, spaceBefore = 0, spaceAfter = 0;
        int lineSpacing = 0;
        bool lineMultiple = false;
        bool inTable = false;
        QList<QTextOption::Tab> tabs;
        // In RTF the tab kind comes before the tab position, so the kind is held here until the
        // position word adds the stop to tabs.
        QTextOption::TabType nextTabType = QTextOption::LeftTab;
        bool operator==(const ParaState &) const = default;
    };
    struct Group {
        Dest dest = Dest::Text;
        CharState chr;
        ParaState para;
        int uc = 1;
    };
    struct Font {
        QString name;
        // 1252 when the table entry names no other charset or code page.
        int codePage = 1252;
        int hint = 0; // QFont::StyleHint
    };

    void handleWord(const Lexer::Token &t);
    void handleSymbol(char c);
    void handleText(std::string_view bytes);
    void handleHexByte(unsigned char byte);
    bool handleDestination(std::string_view word);
    void handleFontTableWord(std::string_view word, const Lexer::Token &t);
    void handleTableWord(int keyword, const Lexer::Token &t);
    void openGroup();
    void closeGroup();

    void appendByte(char byte);
    void appendText(const QString &text);
    void appendChar(char16_t c);
    void flushBytes();
    void endParagraph(bool inCell);
    bool spendBreak();
    int codePage() const;
    const QTextCharFormat &currentCharFormat();
    QTextCharFormat charFormat(const CharState &s) const;
    QTextBlockFormat blockFormat(const ParaState &p) const;
    QColor color(int index) const;
    void commitFont();
    void commitColor();
    void warn(const QString &message);

    // The stack must not be empty: back() on an empty vector is undefined.
    Group &top() { return m_stack.back(); }

    Lexer m_lex;
    QTextDocument *m_doc;
    DocumentWriter m_writer;
    std::vector<Group> m_stack;
    int m_excessDepth = 0;
    bool m_rootClosed = false;
    bool m_star = false;
    int m_ucSkip = 0;

    int m_ansiCodePage = 1252;
    int m_defaultFont = -1;
    int m_defaultTab = -1;
    QHash<int, Font> m_fonts;
    std::vector<QColor> m_colors;

    // the font table entry or colour being read
    int m_fontIndex = -1;
    int m_fontCharset = -1;
    int m_fontCodePage = -1;
    int m_fontHint = 0;
    QByteArray m_fontName;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;

    QString m_fieldInstruction;
    QString m_fieldHref;

    RowDef m_rowDef;
    CellDef m_cellDef;
    Border *m_border = nullptr; // where \brdr* words go

    Paragraph m_para;
    QByteArray m_bytes;
    // The code page the bytes in m_bytes are in; they can only be decoded together when they share
    // one page.
    int m_bytesCodePage = 1252;
    CharState m_formatState;
    QTextCharFormat m_format;
    bool m_formatValid = false;
    bool m_formatChanged = false;
    ParaState m_blockState;
    QTextBlockFormat m_blockFormat;
    bool m_blockFormatValid = false;
    int m_breakBudget; // paragraph, cell and row ends left before they turn into line breaks

    int m_warnings = 0;
    QString m_firstWarning;
};

} // namespace rtf
