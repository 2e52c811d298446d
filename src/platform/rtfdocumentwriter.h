#pragma once

#include <QColor>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextFrameFormat>
#include <array>
#include <vector>

class QTextDocument;

namespace rtf {

struct Run {
    QString text;
    QTextCharFormat format;
};

struct Paragraph {
    QTextBlockFormat format;
    QTextCharFormat markFormat; // the paragraph mark's format sets the height of an empty line
    std::vector<Run> runs;
};

struct Border {
    bool set = false;
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
    int widthTwips = 0;
    QColor color;
};

enum Side { Top, Left, Bottom, Right, InsideH, InsideV };

// Positions in twips are kept within this, so that sums of them cannot overflow.
constexpr int maxTwips = 1000000;

struct CellDef {
    int right = 0; // twips from the left edge, as \cellx gives it
    std::array<Border, 4> borders;
    QColor background;
    std::array<int, 4> padding{-1, -1, -1, -1}; // twips; -1: the row's
    bool mergeFirst = false, merged = false;   // \clmgf \clmrg
    bool vmergeFirst = false, vmerged = false; // \clvmgf \clvmrg
    QTextCharFormat::VerticalAlignment valign = QTextCharFormat::AlignTop;
};

struct RowDef {
    std::vector<CellDef> cells;
    int left = 0;
    int gap = -1; // \trgaph: half the space between cells
    std::array<int, 4> padding{-1, -1, -1, -1};
    Qt::Alignment alignment = Qt::AlignLeft;
    std::array<Border, 6> borders;
    QColor background;
};

// Puts paragraphs and table rows into a QTextDocument in order. Rows are held until the table
// ends, because Qt needs the number of columns up front.
class DocumentWriter {
public:
    static constexpr int maxCellsPerRow = 63; // what Word allows

    explicit DocumentWriter(QTextDocument *doc);

    void addParagraph(Paragraph &&p);
    void addCellParagraph(Paragraph &&p);
    void endCell();
    void endRow(const RowDef &def);
    // Ends an unterminated row and table.
    void finish(const RowDef &lastDef);
    QTextCursor &cursor() { return m_cursor; }

private:
    struct Row {
        RowDef def;
        std::vector<std::vector<Paragraph>> cells;
    };

    void flushTable();
    enum class Block { New, Reuse, CellFirst };
    void writeParagraphs(QTextCursor &c, const std::vector<Paragraph> &paras);
    static void writeParagraph(QTextCursor &c, const Paragraph &p, Block block);

    QTextCursor m_cursor;
    bool m_freshBlock = true; // the cursor's block is empty and unused
    std::vector<Paragraph> m_cell;
    std::vector<std::vector<Paragraph>> m_rowCells;
    std::vector<Row> m_rows;
};

} // namespace rtf
