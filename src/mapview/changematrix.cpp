/*
 * Compares two classified rasters cell by cell. readGrid() reads a GDAL band into a ClassGrid of
 * class indices, downsampled to a cell limit and with halved copies when large, and sameClasses()
 * pairs the class names of the two grids. crossTable() counts the hectares of each class pair over
 * the overlap or a chosen rectangle, and tableText() writes that matrix as text. changeMap() and
 * pairMap() instead build a new grid of change codes with colours, texts and legend order. Every
 * comparison walks the finer grid's cell centres and reads the other grid's cell under each
 * centre, so results come in the finer grid's cells.
 */
#include "changematrix.h"

#include "rastersource.h"

#include <QLocale>
#include <QRegularExpression>

#include <gdal.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace changematrix {

namespace {

constexpr double kSquareMetresPerHectare = 10'000.0;

// The cells of `g` whose centres lie inside `r`: [c0, c1) x [r0, r1).
struct Span {
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    bool empty() const { return c0 >= c1 || r0 >= r1; }
};

Span cellsIn(const ClassGrid &g, const mapcontrol::MapRect &r)
{
    // A centre at left + (c + 0.5) * cw lies inside when left <= it < right.
    const auto first = [](double edge, double origin, double cell) {
        // Index of the first cell whose centre lies at or past the edge: with cells 10 wide from
        // 0, edge 12 gives ceil(1.2 - 0.5) = 1 (centre 15), and edge 15 also gives 1, so a centre
        // on the left edge counts as inside and one on the right edge as outside.
        return int(std::ceil((edge - origin) / cell - 0.5));
    };
    Span s;
    s.c0 = std::clamp(first(r.left, g.left, g.cellWidth), 0, g.width);
    s.c1 = std::clamp(first(r.right(), g.left, g.cellWidth), 0, g.width);
    // Rows are counted down from the grid top, so the rectangle's top gives r0 and its bottom r1;
    // clamping keeps the span inside the grid.
    s.r0 = std::clamp(first(g.top - r.top, 0.0, g.cellHeight), 0, g.height);
    s.r1 = std::clamp(first(g.top - r.bottom(), 0.0, g.cellHeight), 0, g.height);
    return s;
}

mapcontrol::MapRect intersect(const mapcontrol::MapRect &a, const mapcontrol::MapRect &b)
{
    // The top lies above the bottom here; rectangles that only touch or do not meet give an empty
    // default rectangle.
    const double l = std::max(a.left, b.left), r = std::min(a.right(), b.right());
    const double t = std::min(a.top, b.top), bo = std::max(a.bottom(), b.bottom());
    if (r <= l || t <= bo)
        return {};
    return {l, t, r - l, t - bo};
}

// Visits every cell of the finer grid inside `area` and both figures with its class on
// the finer grid and the nearest cell's class on the other: f(classFine, classOther).
template <class F>
void visit(const ClassGrid &fine, const ClassGrid &other, const mapcontrol::MapRect &area, F &&f)
{
    const mapcontrol::MapRect both = intersect(fine.extent(), other.extent());
    // Only the part covered by both grids and the requested area is walked.
    const mapcontrol::MapRect r = intersect(both, area);
    if (!r.isValid())
        return;
    const Span s = cellsIn(fine, r);
    if (s.empty())
        return;
    // Identical geometry, compared as exact doubles, needs no lookup: one index addresses the same
    // cell in both grids.
    if (sameGrid(fine, other)) {
        for (int row = s.r0; row < s.r1; ++row) {
            const qint16 *a = fine.cells.data() + size_t(row) * size_t(fine.width);
            const qint16 *b = other.cells.data() + size_t(row) * size_t(other.width);
            for (int col = s.c0; col < s.c1; ++col)
                f(a[col], b[col]);
        }
        return;
    }
    // The other grid's column and row under each centre, worked out once per column and row.
    std::vector<int> cols(size_t(s.c1 - s.c0));
    for (int col = s.c0; col < s.c1; ++col) {
        const double x = fine.left + (col + 0.5) * fine.cellWidth;
        // Clamped so a centre on the far edge maps to the last cell and not past it.
        cols[size_t(col - s.c0)] = std::clamp(int(std::floor((x - other.left) / other.cellWidth)), 0, other.width - 1);
    }
    for (int row = s.r0; row < s.r1; ++row) {
        const double y = fine.top - (row + 0.5) * fine.cellHeight;
        const int orow = std::clamp(int(std::floor((other.top - y) / other.cellHeight)), 0, other.height - 1);
        const qint16 *a = fine.cells.data() + size_t(row) * size_t(fine.width);
        const qint16 *b = other.cells.data() + size_t(orow) * size_t(other.width);
        for (int col = s.c0; col < s.c1; ++col)
            f(a[col], b[cols[size_t(col - s.c0)]]);
    }
}

// Hectares as a table shows them: to the hundredth below 10, the tenth below 100.
QString number(double v)
{
    // Zero is written bare, not "0,00"; in German form 1234.5 gives "1.235", 12.34 gives "12,3"
    // and 3.456 gives "3,46".
    if (v == 0)
        return QStringLiteral("0");
    return QLocale(QLocale::German).toString(v, 'f', v >= 100 ? 0 : v >= 10 ? 1 : 2);
}

} // namespace

int ClassGrid::classAt(double x, double y) const
{
    const double c = std::floor((x - left) / cellWidth), r = std::floor((top - y) / cellHeight);
    // Outside the grid on any side gives -1, the same value as a cell without class; with left 0
    // and cellWidth 10, x = 25 falls in column 2.
    if (c < 0 || r < 0 || c >= width || r >= height)
        return -1;
    return cells[size_t(r) * size_t(width) + size_t(c)];
}

ClassGrid readGrid(const mapcontrol::RasterSource &source, int classCount, const std::function<int(double)> &classOf,
                   QString *error, qint64 maxCells)
{
    ClassGrid g;
    g.classCount = classCount;
    // On failure the grid has width and height 0, and the error is set only when a pointer is
    // given.
    if (!source.dataset || source.width <= 0 || source.height <= 0) {
        if (error)
            *error = QStringLiteral("Das Raster ist nicht geöffnet.");
        return g;
    }
    // The coarsest step that keeps the cells within maxCells.
    int step = 1;
    // Smallest step whose reduced grid fits: 10000 by 10000 with maxCells 25 000 000 gives step 2,
    // 5000 by 5000, exactly the limit.
    while (qint64(source.width / step) * qint64(source.height / step) > maxCells)
        ++step;
    g.width = std::max(1, source.width / step);
    g.height = std::max(1, source.height / step);
    g.approximate = step > 1;
    g.left = source.left;
    g.top = source.top;
    // Cell size comes from the full extent so the reduced grid covers the same area: 1001 columns
    // of 10 at step 2 become 500 columns of 20.02.
    g.cellWidth = source.cellWidth * source.width / g.width;
    g.cellHeight = source.cellHeight * source.height / g.height;

    const size_t n = size_t(g.width) * size_t(g.height);
    std::vector<double> values(n);
    GDALRasterBandH band = GDALGetRasterBand(source.dataset, 1);
    // The whole band is read into the smaller buffer, so GDAL resamples it, and values arrive as
    // doubles whatever the band type.
    if (!band || GDALRasterIO(band, GF_Read, 0, 0, source.width, source.height, values.data(), g.width, g.height,
                              GDT_Float64, 0, 0) != CE_None) {
        if (error)
            *error = QStringLiteral("Das Raster ließ sich nicht lesen: %1").arg(QString::fromUtf8(CPLGetLastErrorMsg()));
        g.width = g.height = 0;
        return g;
    }
    std::vector<quint8> alpha;
    // If the alpha read fails, alpha is left empty and every cell then counts as opaque.
    if (source.alphaBand > 0) {
        alpha.resize(n);
        GDALRasterBandH a = GDALGetRasterBand(source.dataset, source.alphaBand);
        if (!a || GDALRasterIO(a, GF_Read, 0, 0, source.width, source.height, alpha.data(), g.width, g.height,
                               GDT_Byte, 0, 0) != CE_None)
            alpha.clear();
    }
    // Values repeat: classify each distinct byte value once.
    std::array<int, 256> byClass;
    // -2 marks a byte value not yet classified, kept apart from -1 and from real classes that
    // classOf may return.
    byClass.fill(-2);
    g.cells.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double v = values[i];
        int c = -1;
        // NoData, a zero alpha and NaN or infinite values leave the cell at -1 without calling
        // classOf.
        if (!(source.hasNoData && v == source.noData) && !(i < alpha.size() && alpha[i] == 0) && std::isfinite(v)) {
            // Only whole values from 0 to 255 are cached; any other value calls classOf each time.
            if (v >= 0 && v < 256 && v == std::floor(v)) {
                int &known = byClass[size_t(v)];
                if (known == -2)
                    known = classOf(v);
                c = known;
            } else {
                c = classOf(v);
            }
        }
        // Results outside 0..classCount-1 become -1 as well.
        g.cells[i] = qint16(c >= 0 && c < classCount ? c : -1);
    }
    // Grids above 4 000 000 cells get halved copies for crossTable() to fall back on.
    if (qint64(g.width) * g.height > 4'000'000)
        addCoarserLevels(g);
    return g;
}

void addCoarserLevels(ClassGrid &grid, qint64 minCells)
{
    // Stops at minCells or when a side is below 2; otherwise it builds a half-size grid and
    // recurses, so the chain ends at the first level at or below minCells.
    if (qint64(grid.width) * grid.height <= minCells || grid.width < 2 || grid.height < 2)
        return;
    auto half = std::make_shared<ClassGrid>();
    // Odd sizes drop the last row or column: 5001 by 5001 becomes 2500 by 2500 with doubled cells,
    // covering 5000 of the 5001 source cells per side.
    half->width = grid.width / 2;
    half->height = grid.height / 2;
    half->left = grid.left;
    half->top = grid.top;
    half->cellWidth = grid.cellWidth * 2;
    half->cellHeight = grid.cellHeight * 2;
    half->classCount = grid.classCount;
    half->approximate = true;
    half->cells.resize(size_t(half->width) * size_t(half->height));
    // The cell nearest the centre of each two by two.
    for (int r = 0; r < half->height; ++r) {
        // Takes source cell (2r+1, 2c+1), the lower right of each two-by-two block.
        const qint16 *from = grid.cells.data() + size_t(2 * r + 1) * size_t(grid.width);
        qint16 *to = half->cells.data() + size_t(r) * size_t(half->width);
        for (int c = 0; c < half->width; ++c)
            to[c] = from[2 * c + 1];
    }
    addCoarserLevels(*half, minCells);
    grid.coarser = std::move(half);
}

std::vector<int> sameClasses(const std::vector<QString> &a, const std::vector<QString> &b)
{
    // For each class of A, the index of the first B class with the same name, ignoring surrounding
    // spaces and case; empty names never match, and unmatched classes keep -1.
    std::vector<int> same(a.size(), -1);
    bool any = false;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            if (a[i].trimmed().compare(b[j].trimmed(), Qt::CaseInsensitive) == 0 && !a[i].trimmed().isEmpty()) {
                same[i] = int(j);
                any = true;
                break;
            }
        }
    }
    // When no name matched at all but the counts agree, classes pair by position: ["Wald",
    // "Acker"] against ["Forest", "Field"] gives [0, 1].
    if (!any && a.size() == b.size()) {
        for (size_t i = 0; i < a.size(); ++i)
            same[i] = int(i);
    }
    return same;
}

QString overlapError(const ClassGrid &a, const ClassGrid &b, const QString &nameA, const QString &nameB)
{
    // Empty grids and extents that only touch count as not overlapping; an empty string means the
    // two can be compared.
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0 || !intersect(a.extent(), b.extent()).isValid())
        return QStringLiteral("„%1“ und „%2“ überdecken sich nicht: Sie zeigen verschiedene Gebiete "
                              "und lassen sich nicht vergleichen.")
            .arg(nameA, nameB);
    return {};
}

bool sameGrid(const ClassGrid &a, const ClassGrid &b)
{
    return a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top &&
           a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight;
}

bool aIsFiner(const ClassGrid &a, const ClassGrid &b)
{
    // Equal cell areas count A as the finer grid.
    return a.cellArea() <= b.cellArea();
}

Matrix crossTable(const ClassGrid &a0, const ClassGrid &b0, const std::vector<int> &same,
                  const std::optional<mapcontrol::MapRect> &area, qint64 maxCells)
{
    // Many more cells than asked for: the finer grid's coarser levels, while they have them.
    const ClassGrid *pa = &a0, *pb = &b0;
    // A maxCells of zero or less keeps the full grids. Each round, while the finer grid's cells
    // inside the area exceed maxCells, it steps down to its coarser level; finer is a reference to
    // pa or pb, so the assignment replaces that pointer, and the finer side is judged anew each
    // round.
    while (maxCells > 0) {
        const ClassGrid *&finer = aIsFiner(*pa, *pb) ? pa : pb;
        if (!finer->coarser)
            break;
        const Span cells = cellsIn(*finer, area ? intersect(*area, finer->extent()) : finer->extent());
        if (qint64(cells.c1 - cells.c0) * qint64(cells.r1 - cells.r0) <= maxCells)
            break;
        finer = finer->coarser.get();
    }
    const ClassGrid &a = *pa, &b = *pb;
    Matrix m;
    m.rows = a.classCount;
    m.cols = b.classCount;
    // Approximate when either grid was read at reduced resolution or is a coarser level.
    m.approximate = a.approximate || b.approximate;
    // Cell counts by class pair; the last row and column gather cells without a class.
    const int w = m.cols + 1;
    std::vector<qint64> counts(size_t(m.rows + 1) * size_t(w), 0);
    // A class of -1 goes to the extra last row or column, so cells without class on a side are
    // counted but kept out of the table.
    const auto slot = [&](int ca, int cb) -> qint64 & {
        return counts[size_t(ca < 0 ? m.rows : ca) * size_t(w) + size_t(cb < 0 ? m.cols : cb)];
    };
    const bool finerA = aIsFiner(a, b);
    const ClassGrid &fine = finerA ? a : b;
    const ClassGrid &other = finerA ? b : a;
    const mapcontrol::MapRect r = area ? *area : fine.extent();
    // visit() passes the finer grid's class first; the second lambda swaps the arguments, so
    // slot() always receives A's class and then B's.
    if (finerA)
        visit(fine, other, r, [&](int ca, int cb) { ++slot(ca, cb); });
    else
        visit(fine, other, r, [&](int cb, int ca) { ++slot(ca, cb); });

    // Every count is of finer-grid cells: 25 m cells are 625 m², or 0.0625 ha each.
    const double ha = fine.cellArea() / kSquareMetresPerHectare;
    m.hectares.assign(size_t(m.rows) * size_t(m.cols), 0.0);
    m.rowSums.assign(size_t(m.rows), 0.0);
    m.colSums.assign(size_t(m.cols), 0.0);
    for (int i = 0; i <= m.rows; ++i) {
        for (int j = 0; j <= m.cols; ++j) {
            const double v = double(counts[size_t(i) * size_t(w) + size_t(j)]) * ha;
            // Cells lacking a class on either side add only to leftOut, never to the sums or the
            // total.
            if (i == m.rows || j == m.cols) {
                m.leftOut += v;
                continue;
            }
            m.hectares[size_t(i) * size_t(m.cols) + size_t(j)] = v;
            m.rowSums[size_t(i)] += v;
            m.colSums[size_t(j)] += v;
            m.total += v;
            // Unchanged is the diagonal set by same: B's class is the one paired with A's class.
            if (size_t(i) < same.size() && same[size_t(i)] == j)
                m.unchanged += v;
        }
    }
    return m;
}

int changeCode(int classA, int classB, int sameB, bool ordered, int colsB, bool rankA, bool rankB)
{
    // B's class paired with A's class means unchanged, whether or not the classes are ordered.
    if (classB == sameB)
        return kUnchanged;
    // One code per class pair: with 4 B classes, A class 2 to B class 3 gives 1 + 2·4 + 3 = 12.
    if (!ordered)
        return 1 + classA * colsB + classB;
    // An ordered map where either class name is not on a scale: kOffScale.
    if (!rankA || !rankB)
        return kOffScale;
    const int d = classB - classA;
    if (d == 0) // no match in B for this class: still a change, the smallest one
        return 1 + kMaxSteps;
    // Three shades are told apart on a map: three classes and more share the darkest.
    const int steps = std::min(std::abs(d), kShades);
    // A move to a lower B index gives codes 1..kShades, a move to a higher one kMaxSteps plus
    // 1..kShades; moves of more than kShades classes share the last code.
    return d < 0 ? steps : kMaxSteps + steps;
}

QColor unchangedColour()
{
    return {225, 225, 225};
}

QColor changeColour(int code, bool ordered, int colsB)
{
    if (code == kUnchanged)
        return unchangedColour();
    // Off-scale changes get a blue-grey, set apart from both the greens and the reds.
    if (ordered && code == kOffScale)
        return {120, 140, 200};
    if (ordered) {
        // Greens for better, reds for worse, darker the more classes moved (three shades).
        static const QColor better[] = {{161, 217, 155}, {65, 171, 93}, {0, 109, 44}};
        static const QColor worse[] = {{252, 146, 114}, {239, 59, 44}, {165, 15, 21}};
        const bool isBetter = code <= kMaxSteps;
        const int steps = isBetter ? code : code - kMaxSteps;
        // Step counts above 3 share the darkest shade.
        const int shade = std::clamp(steps, 1, 3) - 1;
        return isBetter ? better[shade] : worse[shade];
    }
    // Each change pair a hue of its own, spread by the golden angle so neighbours differ.
    const int pair = code - 1;
    // Code 12 with 4 B classes: pair 11, a = 2, b = 3, hue (10 + 9)·137.508 mod 360 ≈ 92,
    // saturation 230, value 235.
    const int a = pair / std::max(1, colsB), b = pair % std::max(1, colsB);
    const int hue = int(std::fmod((a * 5 + b * 3) * 137.508, 360.0));
    return QColor::fromHsv(hue, 170 + (a % 3) * 30, 235 - (b % 3) * 35);
}

ChangeMap changeMap(const ClassGrid &a, const ClassGrid &b, const std::vector<int> &same, bool ordered,
                    const std::vector<QString> &textsA, const std::vector<QString> &textsB)
{
    ChangeMap out;
    const bool finerA = aIsFiner(a, b);
    const ClassGrid &fine = finerA ? a : b;
    const ClassGrid &other = finerA ? b : a;
    out.grid = fine;
    out.grid.classCount = 0;
    // The change grid takes the finer grid's geometry, and every cell is reset to -1, so cells
    // outside the overlap or without class on a side stay empty.
    std::fill(out.grid.cells.begin(), out.grid.cells.end(), qint16(-1));
    // The largest code is kOffScale for ordered maps and classCount(A)·classCount(B) for unordered
    // ones; present counts the cells of each code.
    const int maxCode = ordered ? kOffScale : a.classCount * b.classCount;
    std::vector<bool> rankA(size_t(a.classCount)), rankB(size_t(b.classCount));
    // A class with no text counts as off the scale.
    for (int i = 0; i < a.classCount; ++i)
        rankA[size_t(i)] = size_t(i) < textsA.size() && rankable(textsA[size_t(i)]);
    for (int i = 0; i < b.classCount; ++i)
        rankB[size_t(i)] = size_t(i) < textsB.size() && rankable(textsB[size_t(i)]);
    std::vector<qint64> present(size_t(maxCode + 1), 0);
    // The visit gives cells in row order; keep the index alongside.
    const mapcontrol::MapRect both = intersect(fine.extent(), other.extent());
    const Span s = cellsIn(fine, both);
    for (int row = s.r0; row < s.r1; ++row) {
        const double y = fine.top - (row + 0.5) * fine.cellHeight;
        for (int col = s.c0; col < s.c1; ++col) {
            const double x = fine.left + (col + 0.5) * fine.cellWidth;
            const size_t i = size_t(row) * size_t(fine.width) + size_t(col);
            // classAt() gives -1 for a centre outside the other grid, and such cells are skipped.
            const int cf = fine.cells[i], co = other.classAt(x, y);
            const int ca = finerA ? cf : co, cb = finerA ? co : cf;
            if (ca < 0 || cb < 0)
                continue;
            // An A class beyond the size of same has no paired class (-1).
            const int code = changeCode(ca, cb, size_t(ca) < same.size() ? same[size_t(ca)] : -1, ordered,
                                        b.classCount, rankA[size_t(ca)], rankB[size_t(cb)]);
            out.grid.cells[i] = qint16(code);
            ++present[size_t(code)];
        }
    }
    out.grid.classCount = maxCode + 1;
    out.colours.resize(size_t(maxCode + 1));
    out.texts.resize(size_t(maxCode + 1));
    const auto text = [](const std::vector<QString> &t, int i) {
        // Classes beyond the texts given are named "Klasse" with their 1-based number.
        return size_t(i) < t.size() ? t[size_t(i)] : QStringLiteral("Klasse %1").arg(i + 1);
    };
    for (int code = 0; code <= maxCode; ++code) {
        out.colours[size_t(code)] = changeColour(code, ordered, b.classCount);
        if (code == kUnchanged) {
            out.texts[size_t(code)] = QStringLiteral("unverändert");
        } else if (ordered && code == kOffScale) {
            out.texts[size_t(code)] = QStringLiteral("andere Änderung");
        } else if (ordered) {
            const bool better = code <= kMaxSteps;
            const int steps = better ? code : code - kMaxSteps;
            // One step gives "besser um 1 Klasse"; a step count of kShades or more reads "… und
            // mehr Klassen".
            out.texts[size_t(code)] = QStringLiteral("%1 um %2")
                                          .arg(better ? QStringLiteral("besser") : QStringLiteral("schlechter"),
                                               steps == 1        ? QStringLiteral("1 Klasse")
                                               : steps < kShades ? QStringLiteral("%1 Klassen").arg(steps)
                                                                 : QStringLiteral("%1 und mehr Klassen").arg(steps));
        } else {
            const int pair = code - 1;
            out.texts[size_t(code)] = text(textsA, pair / b.classCount) + QStringLiteral(" → ") +
                                      text(textsB, pair % b.classCount);
        }
    }
    // Unchanged first, then: ordered by direction and steps, unordered by area.
    out.legendOrder.push_back(kUnchanged);
    std::vector<int> codes;
    // Only codes with at least one cell enter the legend; ordered codes stay ascending, so all
    // "besser" entries precede all "schlechter".
    for (int code = 1; code <= maxCode; ++code)
        if (present[size_t(code)] > 0)
            codes.push_back(code);
    if (!ordered)
        std::stable_sort(codes.begin(), codes.end(),
                         [&](int x, int y) { return present[size_t(x)] > present[size_t(y)]; });
    out.legendOrder.insert(out.legendOrder.end(), codes.begin(), codes.end());
    return out;
}

ChangeMap pairMap(const ClassGrid &a, const ClassGrid &b, int classA, int classB, const QColor &colour,
                  const QString &text)
{
    ChangeMap out;
    const bool finerA = aIsFiner(a, b);
    const ClassGrid &fine = finerA ? a : b;
    const ClassGrid &other = finerA ? b : a;
    out.grid = fine;
    // Code 1 for cells matching the pair, 0 for other cells with a class on both sides, -1
    // elsewhere.
    out.grid.classCount = 2;
    std::fill(out.grid.cells.begin(), out.grid.cells.end(), qint16(-1));
    const Span s = cellsIn(fine, intersect(fine.extent(), other.extent()));
    for (int row = s.r0; row < s.r1; ++row) {
        const double y = fine.top - (row + 0.5) * fine.cellHeight;
        for (int col = s.c0; col < s.c1; ++col) {
            const size_t i = size_t(row) * size_t(fine.width) + size_t(col);
            const int cf = fine.cells[i], co = other.classAt(fine.left + (col + 0.5) * fine.cellWidth, y);
            const int ca = finerA ? cf : co, cb = finerA ? co : cf;
            if (ca < 0 || cb < 0)
                continue;
            // A negative classA or classB matches any class on that side.
            out.grid.cells[i] = qint16((classA < 0 || ca == classA) && (classB < 0 || cb == classB) ? 1 : 0);
        }
    }
    out.colours = {unchangedColour(), colour};
    out.texts = {QStringLiteral("übrige Zellen"), text};
    // The legend lists the highlighted cells first.
    out.legendOrder = {1, 0};
    return out;
}

bool rankable(const QString &text)
{
    // A digit or a common German scale word marks a class name as a rank; "kein" and "keine" count
    // only as whole words.
    static const QRegularExpression scale(
        QStringLiteral("\\d|sehr|gering|mittel|hoch|niedrig|stark|schwach|mäßig|\\bkeine?\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return scale.match(text).hasMatch();
}

bool looksOrdered(const std::vector<QString> &texts)
{
    int hits = 0;
    for (const QString &t : texts)
        if (rankable(t))
            ++hits;
    // At least half the names must look rankable: 3 of 5 gives 6 >= 5, ordered, while 2 of 5 does
    // not; an empty list is never ordered.
    return !texts.empty() && hits * 2 >= int(texts.size());
}

QString tableText(const Matrix &m, const std::vector<QString> &textsA, const std::vector<QString> &textsB,
                  QChar sep)
{
    const auto text = [](const std::vector<QString> &t, int i) {
        QString s = size_t(i) < t.size() ? t[size_t(i)] : QStringLiteral("Klasse %1").arg(i + 1);
        // A field must not break the table it is in.
        s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Fields with a semicolon or a quote are wrapped in quotes with inner quotes doubled,
        // whatever sep is.
        if (s.contains(QLatin1Char(';')) || s.contains(QLatin1Char('"')))
            s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        return s;
    };
    QStringList lines;
    // A header of B's classes and "Summe", one row per A class ending in its row sum, a "Summe"
    // row of column sums ending in the total, and a last line with the unchanged share in percent
    // to one decimal.
    QStringList head{QStringLiteral("A \\ B (ha)")};
    for (int j = 0; j < m.cols; ++j)
        head << text(textsB, j);
    head << QStringLiteral("Summe");
    lines << head.join(sep);
    for (int i = 0; i < m.rows; ++i) {
        QStringList row{text(textsA, i)};
        for (int j = 0; j < m.cols; ++j)
            row << number(m.at(i, j));
        row << number(m.rowSums[size_t(i)]);
        lines << row.join(sep);
    }
    QStringList sums{QStringLiteral("Summe")};
    for (int j = 0; j < m.cols; ++j)
        sums << number(m.colSums[size_t(j)]);
    sums << number(m.total);
    lines << sums.join(sep);
    lines << QStringLiteral("unverändert") + sep +
                 QLocale(QLocale::German).toString(100.0 * m.unchangedShare(), 'f', 1) + QStringLiteral(" %");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace changematrix
