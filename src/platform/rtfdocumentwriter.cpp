/*
 * Builds a QTextDocument from parsed RTF paragraphs and table rows through one cursor. A plain
 * paragraph is written at once. Cell paragraphs gather into cells and cells into rows, and rows
 * wait in m_rows until a plain paragraph or finish() makes flushTable lay them out as one
 * QTextTable. Columns come from the union of every row's cell edges; merge flags become Qt spans,
 * and borders, padding and backgrounds are taken from the cell, then its row. After a table, the
 * next paragraph fills the empty block that follows it.
 */
#include "rtfdocumentwriter.h"

#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

namespace rtf {

namespace {

// Above this many columns, flushTable stops aligning by edges and places cells by their index
// instead.
constexpr int maxColumns = 128;
constexpr int defaultCellWidth = 1440;

// Layout units of a QTextDocument are pixels at 96 dpi.
qreal twipsToPixels(int twips) { return twips / 15.0; }

// A cell anchored at row and col and spanning rowSpan by colSpan grid cells; paras is null when
// the row has no content for that position.
struct Placed {
    int row, col, rowSpan, colSpan;
    const CellDef *def;
    const std::vector<Paragraph> *paras;
};

void applyBorder(QTextTableCellFormat &f, Side side, const Border &b)
{
    // An unset border or style None gets width 0. Any other border is at least 1 px, so 10 twips
    // (0.67 px) still shows. A missing color falls back to black.
    const bool none = !b.set || b.style == QTextFrameFormat::BorderStyle_None;
    const qreal width = none ? 0.0 : std::max(1.0, twipsToPixels(b.widthTwips));
    const QTextFrameFormat::BorderStyle style = none ? QTextFrameFormat::BorderStyle_None : b.style;
    const QBrush brush(b.color.isValid() ? b.color : QColor(Qt::black));
    switch (side) {
    case Top:
        f.setTopBorder(width), f.setTopBorderStyle(style), f.setTopBorderBrush(brush);
        break;
    case Left:
        f.setLeftBorder(width), f.setLeftBorderStyle(style), f.setLeftBorderBrush(brush);
        break;
    case Bottom:
        f.setBottomBorder(width), f.setBottomBorderStyle(style), f.setBottomBorderBrush(brush);
        break;
    default:
        f.setRightBorder(width), f.setRightBorderStyle(style), f.setRightBorderBrush(brush);
        break;
    }
}

} // namespace

DocumentWriter::DocumentWriter(QTextDocument *doc) : m_cursor(doc) {}

void DocumentWriter::writeParagraph(QTextCursor &c, const Paragraph &p, Block block)
{
    // New inserts a block. Reuse and CellFirst restyle the block the cursor is in. Only Reuse sets
    // the mark format, because a cell's first block gets its format from cell.setFormat in
    // flushTable.
    if (block != Block::New) {
        c.setBlockFormat(p.format);
        if (block == Block::Reuse) // a cell's first mark holds the cell format, set later
            c.setBlockCharFormat(p.markFormat);
    } else {
        c.insertBlock(p.format, p.markFormat);
    }
    for (const Run &r : p.runs)
        c.insertText(r.text, r.format);
}

void DocumentWriter::writeParagraphs(QTextCursor &c, const std::vector<Paragraph> &paras)
{
    // The first paragraph fills the block Qt puts in every cell; each later one adds a block.
    for (size_t i = 0; i < paras.size(); ++i)
        writeParagraph(c, paras[i], i == 0 ? Block::CellFirst : Block::New);
}

void DocumentWriter::addParagraph(Paragraph &&p)
{
    // A pending table is flushed first so the paragraph lands after it.
    flushTable();
    // m_freshBlock is set by flushTable, so the first paragraph after a table fills the empty
    // block behind the table instead of adding another.
    writeParagraph(m_cursor, p, m_freshBlock ? Block::Reuse : Block::New);
    m_freshBlock = false;
}

void DocumentWriter::addCellParagraph(Paragraph &&p) { m_cell.push_back(std::move(p)); }

void DocumentWriter::endCell()
{
    // Once a row holds maxCellsPerRow cells, further cells' paragraphs are appended to the last
    // cell.
    if (m_rowCells.size() < size_t(maxCellsPerRow)) {
        m_rowCells.push_back(std::move(m_cell));
    } else {
        // Cells beyond the limit are kept as paragraphs of the last cell.
        auto &last = m_rowCells.back();
        std::move(m_cell.begin(), m_cell.end(), std::back_inserter(last));
    }
    m_cell.clear();
}

void DocumentWriter::endRow(const RowDef &def)
{
    // A cell still open at the end of the row is closed, and a row without cells gets one empty
    // cell.
    if (!m_cell.empty())
        endCell();
    if (m_rowCells.empty())
        m_rowCells.emplace_back();
    m_rows.push_back(Row{def, std::move(m_rowCells)});
    m_rowCells.clear();
}

void DocumentWriter::finish(const RowDef &lastDef)
{
    // A row left open at the end is closed with lastDef before the table is written.
    if (!m_cell.empty() || !m_rowCells.empty())
        endRow(lastDef);
    flushTable();
}

void DocumentWriter::flushTable()
{
    if (m_rows.empty())
        return;
    // The rows are moved out so m_rows is empty again on return.
    std::vector<Row> rows = std::move(m_rows);
    m_rows.clear();

    // Cell edges in twips, per row; the union of all edges gives Qt's columns.
    std::vector<std::vector<int>> edges(rows.size());
    std::vector<int> all;
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        // Each row gets n+1 increasing edges: its left edge, then each cell's right edge, or the
        // previous edge plus 1440 for a cell without a definition. With left 0 and rights 2000 and
        // 1500, the edges are 0, 2000 and 2001.
        const size_t n = std::min<size_t>(std::max(row.def.cells.size(), row.cells.size()), maxCellsPerRow);
        auto &e = edges[r];
        e.push_back(row.def.left);
        for (size_t i = 0; i < n; ++i) {
            int right = i < row.def.cells.size() ? row.def.cells[i].right : e.back() + defaultCellWidth;
            e.push_back(std::max(right, e.back() + 1)); // damaged files: edges must grow
        }
        all.insert(all.end(), e.begin(), e.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // With rows whose edges are {0,2000,4000} and {0,3000,4000}, all is {0,2000,3000,4000}, giving
    // 3 columns; the second row's first cell spans columns 0 to 2. Beyond 129 distinct edges the
    // grid is uniform: each cell takes one column by its index, and the widest row sets the count.
    const bool uniform = all.size() > size_t(maxColumns) + 1;
    int columns = 0;
    if (uniform) {
        for (const auto &e : edges)
            columns = std::max(columns, int(e.size()) - 1);
    } else {
        columns = int(all.size()) - 1;
    }
    const int rowCount = int(rows.size());
    auto columnOf = [&](int edge) {
        // Every row edge is in all, so lower_bound finds its exact index, which is the column it
        // starts.
        return int(std::lower_bound(all.begin(), all.end(), edge) - all.begin());
    };

    // Work out which grid cells start a (possibly merged) cell.
    static const CellDef emptyDef;
    std::vector<Placed> placed;
    std::vector<std::vector<bool>> covered(rows.size(), std::vector<bool>(size_t(columns), false));
    // openVertical[c] is the placed cell that began a vertical merge at column c and can still
    // grow downward.
    std::vector<int> openVertical(size_t(columns), -1); // index into placed, by first column
    for (int r = 0; r < rowCount; ++r) {
        const Row &row = rows[size_t(r)];
        const auto &e = edges[size_t(r)];
        int lastInRow = -1;
        for (size_t i = 0; i + 1 < e.size(); ++i) {
            const CellDef &def = i < row.def.cells.size() ? row.def.cells[i] : emptyDef;
            const std::vector<Paragraph> *paras = i < row.cells.size() ? &row.cells[i] : nullptr;
            const int a = uniform ? int(i) : columnOf(e[i]);
            const int b = uniform ? int(i) + 1 : columnOf(e[i + 1]);
            // A horizontally merged cell widens the previous placed cell of this row to its own
            // right edge. The merge flag on a row's first cell starts a new cell.
            if (def.merged && lastInRow >= 0) {
                placed[size_t(lastInRow)].colSpan = b - placed[size_t(lastInRow)].col;
                continue;
            }
            const int open = openVertical[size_t(a)];
            // A continuation joins the open merge only when it has the same width and that merge
            // ends exactly at this row; otherwise a new cell is placed.
            if (def.vmerged && open >= 0 && placed[size_t(open)].colSpan == b - a &&
                placed[size_t(open)].row + placed[size_t(open)].rowSpan == r) {
                placed[size_t(open)].rowSpan++;
                for (int c = a; c < b; ++c)
                    covered[size_t(r)][size_t(c)] = true;
                continue;
            }
            lastInRow = int(placed.size());
            placed.push_back(Placed{r, a, 1, b - a, &def, paras});
            // Placing a cell clears open merges in its columns, so a later continuation cannot
            // join across it. vmergeFirst then opens one at its first column.
            for (int c = a; c < b; ++c) {
                covered[size_t(r)][size_t(c)] = true;
                openVertical[size_t(c)] = -1;
            }
            if (def.vmergeFirst)
                openVertical[size_t(a)] = lastInRow;
        }
    }

    const RowDef &first = rows.front().def;
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    tf.setCellPadding(0);
    // Alignment and left indent come from the first row only, and the indent applies only to
    // left-aligned tables.
    tf.setAlignment(first.alignment);
    if (first.left > 0 && first.alignment == Qt::AlignLeft)
        tf.setLeftMargin(twipsToPixels(first.left));
    if (!uniform) {
        QList<QTextLength> widths;
        for (int c = 0; c < columns; ++c)
            widths.append(QTextLength(QTextLength::FixedLength, twipsToPixels(all[size_t(c) + 1] - all[size_t(c)])));
        tf.setColumnWidthConstraints(widths);
    }

    // At least one column, so a table is inserted even when no row has an edge pair.
    QTextTable *table = m_cursor.insertTable(rowCount, std::max(columns, 1), tf);
    for (const Placed &p : placed) {
        if (p.rowSpan > 1 || p.colSpan > 1)
            table->mergeCells(p.row, p.col, p.rowSpan, p.colSpan);
        const RowDef &rd = rows[size_t(p.row)].def;
        const RowDef &lastRd = rows[size_t(p.row + p.rowSpan - 1)].def;
        QTextTableCellFormat cf;
        // A border set on the cell wins. Otherwise a side on the table's outer edge takes the
        // row's own side, and an inner side takes insideH or insideV. Bottom uses the last row the
        // cell spans.
        const auto sideBorder = [&](Side side, const RowDef &d, bool outer, Side inner) {
            const Border &own = p.def->borders[size_t(side)];
            if (own.set)
                return own;
            return outer ? d.borders[size_t(side)] : d.borders[size_t(inner)];
        };
        applyBorder(cf, Top, sideBorder(Top, rd, p.row == 0, InsideH));
        applyBorder(cf, Bottom, sideBorder(Bottom, lastRd, p.row + p.rowSpan == rowCount, InsideH));
        applyBorder(cf, Left, sideBorder(Left, rd, p.col == 0, InsideV));
        applyBorder(cf, Right, sideBorder(Right, rd, p.col + p.colSpan == columns, InsideV));
        // Without a row gap, left and right padding default to 60 twips (4 px); top and bottom
        // default to 0.
        const int gap = rd.gap >= 0 ? rd.gap : 60;
        const auto padding = [&](Side side, int fallback) {
            const int own = p.def->padding[size_t(side)];
            const int row = rd.padding[size_t(side)];
            return twipsToPixels(own >= 0 ? own : row >= 0 ? row : fallback);
        };
        cf.setLeftPadding(padding(Left, gap));
        cf.setRightPadding(padding(Right, gap));
        cf.setTopPadding(padding(Top, 0));
        cf.setBottomPadding(padding(Bottom, 0));
        // The cell's background wins over the row's.
        const QColor background = p.def->background.isValid() ? p.def->background : rd.background;
        if (background.isValid())
            cf.setBackground(background);
        if (p.def->valign != QTextCharFormat::AlignTop)
            cf.setVerticalAlignment(p.def->valign);
        QTextTableCell cell = table->cellAt(p.row, p.col);
        if (!cell.isValid())
            continue;
        QTextCharFormat cellFormat;
        if (p.paras && !p.paras->empty()) {
            QTextCursor c = cell.firstCursorPosition();
            writeParagraphs(c, *p.paras);
            // The first paragraph's mark format becomes the base of the cell format, because
            // CellFirst left the block's character format unset.
            cellFormat = p.paras->front().markFormat;
        }
        cellFormat.merge(cf);
        cell.setFormat(cellFormat);
    }
    // The cursor goes past the table, and m_freshBlock lets the next paragraph fill the block left
    // there.
    m_cursor.movePosition(QTextCursor::End);
    m_freshBlock = true;
}

} // namespace rtf
