/*
 * Turns per-value cell counts of a raster into hectares and shares per legend class, once for the
 * whole figure and once for the visible extent, and shows them in a widget as a table. It has one
 * row per legend class: a colour box, the class name, a share bar and four German-formatted
 * values, with a wrapped note under the rows giving the areas left out. The widget keeps the
 * legend, the computed areas and the picked class values. setLegend() resets the areas to fit the
 * new legend, so setAreas() must follow it. Height follows width through the note, and a left
 * click on a row emits that class's legend value.
 */
#include "classareas.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// One German locale, built on first use and shared by every formatter here, so numbers read
// "1.234,5".
const QLocale &german()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

QString approx(bool approximate)
{
    return approximate ? QStringLiteral("≈ ") : QString();
}

constexpr int kBox = 14;      // colour box width
constexpr int kBarWidth = 44; // share bar at the right of a row's first line
constexpr int kMargin = 3;

} // namespace

// The number of decimals shrinks as the magnitude grows. Zero and 100 or more get none, 10 up to
// 100 get one, and anything smaller gets two: 13863.4 gives "13.863 ha" and 4.567 gives "4,57 ha".
// The sign is kept; abs() only chooses the decimals.
QString formatHectares(double hectares, bool approximate)
{
    const double a = std::abs(hectares);
    const int decimals = a == 0 || a >= 100 ? 0 : a >= 10 ? 1 : 2;
    return approx(approximate) + german().toString(hectares, 'f', decimals) + QStringLiteral(" ha");
}

// `share` is a fraction 0..1. A nonzero share below 0.05 % would round to "0,0 %", so it shows as
// "< 0,1 %" instead. Exactly zero shows as "0 %", and anything else gets one decimal: 0.1234 gives
// "12,3 %".
QString formatShare(double share, bool approximate)
{
    const double percent = share * 100.0;
    if (percent > 0 && percent < 0.05)
        return approx(approximate) + QStringLiteral("< ") + german().toString(0.1, 'f', 1) +
               QStringLiteral(" %");
    return approx(approximate) + german().toString(percent, 'f', percent == 0 ? 0 : 1) + QStringLiteral(" %");
}

// Hectares per cell are cellArea / 10 000. The shares divide by the counted cells only, so nodata
// and unclassified cells never lower them.
ClassAreas::Column ClassAreas::column(const std::vector<LegendClass> &legend,
                                      const mapcontrol::CellCounts &counts)
{
    Column c;
    c.approximate = counts.approximate;
    const double cellHa = counts.cellArea / 10000.0;
    qint64 counted = 0;
    std::vector<qint64> cells;
    std::vector<bool> named(256, false);
    // A classes list with one count per legend entry is taken as it stands. Otherwise each entry
    // is built from the 256 per-value counts below.
    if (!counts.classes.empty() && counts.classes.size() == legend.size()) {
        // Counted by the legend's own classes (a stretched legend): every value has its class.
        for (const qint64 n : counts.classes) {
            c.hectares.push_back(double(n) * cellHa);
            counted += n;
        }
        for (const qint64 n : counts.classes)
            c.shares.push_back(counted > 0 ? double(n) / double(counted) : 0.0);
        c.countedHectares = double(counted) * cellHa;
        c.noDataHectares = double(counts.noData) * cellHa;
        c.unclassifiedHectares = double(counts.other) * cellHa;
        return c;
    }
    for (const LegendClass &entry : legend) {
        qint64 n = 0;
        // A value named by two entries counts once, for the first.
        for (int v = std::max(0, entry.value); v <= std::min(255, std::max(entry.value, entry.last)); ++v) {
            if (!named[size_t(v)])
                n += counts.values[size_t(v)];
            named[size_t(v)] = true;
        }
        cells.push_back(n);
        counted += n;
    }
    // Values that no entry names join counts.other as unclassified.
    qint64 unclassified = counts.other;
    for (int v = 0; v < 256; ++v) {
        if (!named[size_t(v)])
            unclassified += counts.values[size_t(v)];
    }
    // Shares sum to 1 whenever anything was counted; with nothing counted, every share is 0.
    for (const qint64 n : cells) {
        c.hectares.push_back(double(n) * cellHa);
        c.shares.push_back(counted > 0 ? double(n) / double(counted) : 0.0);
    }
    c.countedHectares = double(counted) * cellHa;
    c.noDataHectares = double(counts.noData) * cellHa;
    c.unclassifiedHectares = double(unclassified) * cellHa;
    return c;
}

// Both columns use the same legend, so row i means the same class in the whole figure and in the
// extent.
ClassAreas ClassAreas::compute(const std::vector<LegendClass> &legend, const mapcontrol::CellCounts &whole,
                               const mapcontrol::CellCounts &extent)
{
    ClassAreas a;
    a.whole = column(legend, whole);
    a.extent = column(legend, extent);
    return a;
}

// Zero parts are left out, e.g. "Nicht gezählt: Abbildung 12 ha ohne Daten; Ausschnitt 3,5 ha ohne
// Legendenklasse.". When both columns have nothing left out, it returns a sentence saying every
// cell has a class.
QString ClassAreas::leftOutText() const
{
    const auto part = [](const Column &c) {
        QStringList parts;
        if (c.noDataHectares > 0)
            parts << formatHectares(c.noDataHectares, c.approximate) + QStringLiteral(" ohne Daten");
        if (c.unclassifiedHectares > 0)
            parts << formatHectares(c.unclassifiedHectares, c.approximate) +
                         QStringLiteral(" ohne Legendenklasse");
        return parts.join(QStringLiteral(", "));
    };
    const QString w = part(whole), e = part(extent);
    if (w.isEmpty() && e.isEmpty())
        return QStringLiteral("Alle Zellen gehören zu einer Legendenklasse.");
    QStringList out;
    if (!w.isEmpty())
        out << QStringLiteral("Abbildung ") + w;
    if (!e.isEmpty())
        out << QStringLiteral("Ausschnitt ") + e;
    return QStringLiteral("Nicht gezählt: ") + out.join(QStringLiteral("; ")) + QLatin1Char('.');
}

ClassAreaView::ClassAreaView(QWidget *parent) : QWidget(parent)
{
    // The note under the table wraps: its height follows the page's width, and the scroll
    // area gives the page all of it.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QFont f = font();
    // Row and header heights come from this font's metrics, so it is set before any size is
    // computed.
    f.setPixelSize(11);
    setFont(f);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    // The note is a child label positioned by hand in updateFooter(), not by a layout.
    m_footer = new QLabel(this);
    m_footer->setWordWrap(true);
    m_footer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The note keeps the arrow cursor; the pointing hand set above is for the class rows.
    m_footer->setCursor(Qt::ArrowCursor);
    m_footer->setObjectName(QStringLiteral("flaechenHinweis"));
    updateFooter();
}

// Areas are recomputed from empty counts, so the values shown never belong to the previous legend.
// updateGeometry() is needed because the row count, and with it the height, may change.
void ClassAreaView::setLegend(const std::vector<LegendClass> &legend)
{
    m_legend = legend;
    m_areas = ClassAreas::compute(m_legend, {}, {});
    updateFooter();
    updateGeometry();
    update();
}

// The legend, and so the row count, stays the same here; only the note's height can change, and
// updateFooter() handles that.
void ClassAreaView::setAreas(const ClassAreas &areas)
{
    m_areas = areas;
    updateFooter();
    update();
}

// `values` are legend values (LegendClass::value), not row indices. An unchanged list skips the
// repaint.
void ClassAreaView::setPicked(const QList<int> &values)
{
    if (values == m_picked)
        return;
    m_picked = values;
    update();
}

int ClassAreaView::headerHeight() const
{
    // Two text lines: the column title and "Fläche, Anteil".
    return fontMetrics().height() * 2 + 4;
}

int ClassAreaView::rowHeight() const
{
    // A row is the name line plus the value line, with 5 px of spacing.
    return fontMetrics().height() * 2 + 5;
}

QRect ClassAreaView::rowRect(int row) const
{
    return QRect(0, headerHeight() + row * rowHeight(), width(), rowHeight());
}

// -1 for the header, for points outside the width, and for anything below the last row, including
// the note.
int ClassAreaView::rowAt(const QPoint &pos) const
{
    if (pos.y() < headerHeight() || pos.x() < 0 || pos.x() >= width())
        return -1;
    const int row = (pos.y() - headerHeight()) / rowHeight();
    return row < int(m_legend.size()) ? row : -1;
}

int ClassAreaView::footerTop() const
{
    return headerHeight() + int(m_legend.size()) * rowHeight() + 4;
}

// The note's geometry is set again on every call because the width may have changed.
// updateGeometry() runs only when the text changed.
void ClassAreaView::updateFooter()
{
    QString text = m_areas.leftOutText();
    if (m_areas.whole.approximate || m_areas.extent.approximate)
        text += QStringLiteral("\n≈: aus einer gröberen Übersichtsstufe des Rasters gezählt.");
    const bool changed = text != m_footer->text();
    m_footer->setText(text);
    m_footer->setGeometry(kMargin, footerTop(), std::max(1, width() - 2 * kMargin),
                          m_footer->heightForWidth(std::max(1, width() - 2 * kMargin)));
    if (changed)
        updateGeometry();
    // Never shorter than the note needs at this width: a page that grows (a longer note, a
    // narrower page) makes the scroll area around it give it the room at once.
    if (const int needed = heightForWidth(width()); minimumHeight() != needed)
        setMinimumHeight(needed);
}

bool ClassAreaView::hasHeightForWidth() const
{
    return true;
}

// The rows, then the label's wrapped height at this width less both margins, then a bottom margin.
int ClassAreaView::heightForWidth(int width) const
{
    return footerTop() + m_footer->heightForWidth(std::max(1, width - 2 * kMargin)) + kMargin;
}

// Area whole, share whole, area extent, share extent. The list is empty for rows beyond the legend
// or when the areas have fewer rows than that; the extent column is indexed as if it had as many
// entries as the whole column.
QStringList ClassAreaView::rowTexts(int row) const
{
    if (row < 0 || row >= int(m_legend.size()) || size_t(row) >= m_areas.whole.hectares.size())
        return {};
    const ClassAreas::Column &w = m_areas.whole, &e = m_areas.extent;
    return {formatHectares(w.hectares[size_t(row)], w.approximate),
            formatShare(w.shares[size_t(row)], w.approximate),
            formatHectares(e.hectares[size_t(row)], e.approximate),
            formatShare(e.shares[size_t(row)], e.approximate)};
}

QSize ClassAreaView::sizeHint() const
{
    const int w = 190;
    return QSize(w, heightForWidth(w));
}

QSize ClassAreaView::minimumSizeHint() const
{
    return QSize(150, sizeHint().height());
}

void ClassAreaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateFooter();
}

// Draws the header, then each row: a highlight when picked, the colour box, the name elided before
// the bar (bold when picked), the bar, and the four values on the row's second line.
void ClassAreaView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int lh = fm.height();
    const int w = width();
    const int half = w / 2;
    const QColor text = palette().color(QPalette::WindowText);

    // Header: the two columns.
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(text);
    p.drawText(QRect(kMargin, 1, half - kMargin, lh), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Abbildung"));
    p.drawText(QRect(half, 1, w - half - kMargin, lh), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Ausschnitt"));
    p.setFont(font());
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(QRect(kMargin, 1 + lh, half - kMargin, lh), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Fläche, Anteil"));
    p.drawText(QRect(half, 1 + lh, w - half - kMargin, lh), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Fläche, Anteil"));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(kMargin, headerHeight() - 2, w - kMargin, headerHeight() - 2);

    // Computed once per paint, because it measures the texts of every row.
    const ValueLayout layout = valueLayout();
    for (int row = 0; row < int(m_legend.size()); ++row) {
        const LegendClass &c = m_legend[size_t(row)];
        const QRect r = rowRect(row);
        const bool picked = m_picked.contains(c.value);
        if (picked) {
            QColor bg = palette().color(QPalette::Highlight);
            bg.setAlpha(50);
            p.fillRect(r, bg);
        }
        const int y0 = r.top() + 2;
        p.setPen(Qt::black);
        p.fillRect(QRect(kMargin, y0 + 1, kBox, lh - 3), c.color);
        p.drawRect(QRect(kMargin, y0 + 1, kBox, lh - 3));
        const int textLeft = kMargin + kBox + 5;
        const int barLeft = w - kMargin - kBarWidth;
        p.setFont(picked ? bold : font());
        p.setPen(text);
        p.drawText(
            QRect(textLeft, y0, barLeft - textLeft - 4, lh), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p.font()).elidedText(c.text.trimmed(), Qt::ElideRight, barLeft - textLeft - 4));
        p.setFont(font());

        // The bar: the share in the extent, a tick at the share in the whole figure.
        const QRect bar(barLeft, y0 + 3, kBarWidth, lh - 6);
        p.fillRect(bar, palette().color(QPalette::Base));
        const QStringList values = rowTexts(row);
        // A share of 0.25 fills 11 of the 44 px. The tick may lie left or right of the fill's end.
        if (size_t(row) < m_areas.extent.shares.size()) {
            const double se = std::clamp(m_areas.extent.shares[size_t(row)], 0.0, 1.0);
            const double sw = std::clamp(m_areas.whole.shares[size_t(row)], 0.0, 1.0);
            p.fillRect(QRectF(bar.left(), bar.top(), kBarWidth * se, bar.height()), c.color);
            p.setPen(QPen(Qt::black, 1));
            const double tx = bar.left() + kBarWidth * sw;
            p.drawLine(QPointF(tx, bar.top() - 2), QPointF(tx, bar.bottom() + 2));
        }
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(bar);

        if (values.size() == 4) {
            p.setPen(text);
            p.setFont(layout.font);
            for (int i = 0; i < 4; ++i)
                p.drawText(valueRect(row, i, layout), Qt::AlignRight | Qt::AlignVCenter, values[i]);
            p.setFont(font());
        }
    }
}

// Tries the default split of 55 % area and the rest share. Failing that, it moves the split to fit
// the widest texts. Failing that too, it shrinks the font by 7 % and measures again, for at most
// 12 rounds, after which it returns the last, smallest try. Example: colW 80, areaW 50, shareW 20,
// gap 4. The default areaWidth is 44, which is under 50. But 50 + 4 + 20 = 74 ≤ 80, so areaWidth
// becomes 50 + 6 / 2 = 53.
ClassAreaView::ValueLayout ClassAreaView::valueLayout() const
{
    // Large areas counted approximately ("≈ 13.863 ha") outgrow the page's narrow columns:
    // the values then move apart as far as the column allows, and shrink if even that is
    // not enough, rather than run into each other.
    // The narrower of the two columns as valueRect() lays them out; between area and share
    // at least a blank's width, so that "12,0 ha" and "< 0,1 %" never read as one.
    const int half = width() / 2;
    const int colW = std::min(half - 3 - kMargin, width() - kMargin - half);
    const int gap = std::max(3, QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')));
    ValueLayout layout{font(), colW * 11 / 20};
    for (int step = 0; step < 12; ++step) {
        const QFontMetrics fm(layout.font);
        int areaW = 0, shareW = 0;
        for (int row = 0; row < int(m_legend.size()); ++row) {
            const QStringList values = rowTexts(row);
            if (values.size() != 4)
                continue;
            areaW = std::max({areaW, fm.horizontalAdvance(values[0]), fm.horizontalAdvance(values[2])});
            shareW = std::max({shareW, fm.horizontalAdvance(values[1]), fm.horizontalAdvance(values[3])});
        }
        if (areaW <= layout.areaWidth && shareW <= colW - layout.areaWidth - gap)
            return layout; // as the page was laid out for
        if (areaW + gap + shareW <= colW) {
            layout.areaWidth = areaW + (colW - areaW - gap - shareW) / 2;
            return layout;
        }
        // A font set by pixel size reports pointSizeF() as -1, so its pixel size is shrunk
        // instead; the constructor sets a pixel size, and clamping at 1 keeps it valid.
        if (layout.font.pointSizeF() > 0)
            layout.font.setPointSizeF(layout.font.pointSizeF() * 0.93);
        else
            layout.font.setPixelSize(std::max(1, int(layout.font.pixelSize() * 0.93)));
    }
    return layout;
}

QFont ClassAreaView::valueFont() const
{
    return valueLayout().font;
}

QRect ClassAreaView::valueRect(int row, int index) const
{
    return valueRect(row, index, valueLayout());
}

// Index 0 and 1 fall in the left (figure) column and 2 and 3 in the right (extent) column. An even
// index is the area, areaWidth wide from the column's left; an odd index is the share, filling the
// rest to the column's right. Both sit on the row's second text line.
QRect ClassAreaView::valueRect(int row, int index, const ValueLayout &layout) const
{
    const int lh = fontMetrics().height();
    const int y1 = rowRect(row).top() + 2 + lh + 1;
    const int half = width() / 2;
    const int left = index < 2 ? kMargin : half;
    const int right = index < 2 ? half - 3 : width() - kMargin;
    return index % 2 == 0 ? QRect(left, y1, layout.areaWidth, lh)
                          : QRect(left + layout.areaWidth, y1, right - left - layout.areaWidth, lh);
}

// The full name is returned only when its bold width exceeds the space paintEvent() gives it, that
// is, when a row could show it elided.
QString ClassAreaView::rowToolTip(int row) const
{
    if (row < 0 || row >= int(m_legend.size()))
        return {};
    const QString text = m_legend[size_t(row)].text.trimmed();
    const int textLeft = kMargin + kBox + 5, barLeft = width() - kMargin - kBarWidth;
    QFont bold = font();
    bold.setBold(true); // a picked row's name is bold: as wide as it gets
    return QFontMetrics(bold).horizontalAdvance(text) > barLeft - textLeft - 4 ? text : QString();
}

// Tooltip events are consumed here; passing rowRect() makes the tip close once the pointer leaves
// that row.
bool ClassAreaView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        const QString tip = rowToolTip(row);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, rowRect(row));
        return true;
    }
    return QWidget::event(event);
}

// Only a left click on a class row emits, with that class's legend value and the keyboard
// modifiers; anything else goes to QWidget.
void ClassAreaView::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit classClicked(m_legend[size_t(row)].value, event->modifiers());
}
