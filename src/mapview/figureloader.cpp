/*
 * Builds and fills the figure panels of a map window: the navy title box, the legend page and the
 * info page. The legend page holds twelve fixed class rows, the scale, the cell size and a north
 * arrow; the info page holds the figure numbers, the info lines and the description. load fills
 * them for a book figure by reference: it reads its raster, checks it against the "gre" layer's
 * extent and adds it to the map, then reads its legend and text files. show fills the same panels
 * for a user's own map, with a scrolling legend of any length and an optional colour ramp bar.
 * buildLegendPage and buildInfoPage must run before load, show or the getters, since those use the
 * widgets they create.
 */
#include "figureloader.h"

#include "booktree.h"
#include "datafiles.h"
#include "imagelayer.h"
#include "infotext.h"
#include "legendfile.h"
#include "logging.h"
#include "mapcontrol.h"
#include "messages.h"
#include "panelwidgets.h"
#include "textflow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTextEdit>

#include <algorithm>

using namespace panelwidgets;

namespace {
// Top y of each of the twelve fixed legend boxes (first table) and their texts (second) on the
// legend page.
constexpr int kShapeTops[12] = {22, 45, 68, 91, 114, 137, 160, 183, 206, 228, 252, 275};
constexpr int kTextTops[12] = {20, 43, 67, 89, 113, 134, 158, 181, 204, 227, 250, 273};
} // namespace

FigureLoader::FigureLoader(QWidget *window, mapcontrol::MapControl *map, Hooks hooks)
    : m_map(map), m_hooks(std::move(hooks))
{
    m_title = new QTextEdit(window);
    m_title->setGeometry(424, 3, 206, 84);
    m_title->setFrameStyle(QFrame::NoFrame);
    m_title->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setFont(sansFont(15, true));
    m_title->setTextColor(QColor(0, 0, 128));
    m_title->document()->setDocumentMargin(1);
    makeFlat(m_title);
    {
        // Disabled, yet the title keeps its navy colour.
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 0, 128));
        // The disabled background takes the palette's button colour in place of the usual disabled
        // base colour.
        pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Button));
        m_title->setPalette(pal);
    }
    // Placeholder lines until a figure is loaded; the widget stays disabled, so it takes no
    // keyboard or mouse input.
    m_title->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    m_title->setEnabled(false);
}

namespace {

// A legend text that would run past the page is cut with "…"; the whole is its tool tip.
void setLegendText(QLabel *label, const QString &text)
{
    // Width left right of the label on its page. For a page 204 wide and a label at x 47 that is
    // 153 pixels; it is never below 60, and a label with no parent assumes a 200-wide page.
    const int room = std::max(60, (label->parentWidget() ? label->parentWidget()->width() : 200) - label->x() - 4);
    const QString shown = label->fontMetrics().elidedText(text.left(1000), Qt::ElideRight, room);
    label->setText(shown);
    // A tooltip appears only when the text was shortened. A text over 1000 characters always
    // differs from what is shown, so it gets a tooltip of up to 2000 characters.
    label->setToolTip(shown == text ? QString() : text.left(2000));
    label->adjustSize();
}

} // namespace

void FigureLoader::buildLegendPage(QWidget *page)
{
    m_legendPage = page;
    for (int i = 0; i < 12; ++i) {
        auto *shape = new QFrame(page);
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        shape->setLineWidth(1);
        shape->setAutoFillBackground(true);
        // Rows 3 and 10 (index 2 and 9) are one pixel taller than the others.
        shape->setGeometry(7, kShapeTops[i], 33, (i == 2 || i == 9) ? 17 : 16);
        shape->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        // Each slot's box and text are kept for load, hideLegend, legendItem, legendWidgets and
        // markPicked.
        m_shapes[size_t(i)] = shape;
        auto *text = new QLabel(page);
        text->setFont(sansFont(13));
        text->move((i == 7 || i == 10) ? 48 : 47, kTextTops[i]);
        text->setObjectName(QStringLiteral("legtxt%1").arg(i + 1));
        m_texts[size_t(i)] = text;
    }
    m_scale = staticText(page, QStringLiteral("M"), -1, 294, sansFont(11, true));
    m_scale->setObjectName(QStringLiteral("mstab"));
    auto *raster = staticText(page, QStringLiteral("Rastergröße: 50m*50m"), -1, 313, sansFont(11, true));
    // At least 132 by 17 pixels, whatever the text measures.
    raster->resize(std::max(132, raster->width()), 17);
    m_cellSize = raster;

    // North arrow: a Greek capital delta with the letter N in front of it.
    auto *delta = new QLabel(QString(QChar(0x0394)), page);
    delta->setFont(sansFont(32, true, QStringLiteral("Liberation Serif")));
    delta->setAlignment(Qt::AlignCenter);
    QPalette pal = delta->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
    delta->setPalette(pal);
    delta->setGeometry(166, 291, 25, 43);
    auto *n = new QLabel(QStringLiteral("N"), page);
    n->setFont(sansFont(12, true, QStringLiteral("Arial Narrow")));
    n->setAlignment(Qt::AlignCenter);
    // The N overlaps the right part of the delta's area; raise keeps it drawn above the delta.
    n->setGeometry(179 - 1, 313, 13, 20);
    n->raise();
}

void FigureLoader::buildInfoPage(QWidget *page)
{
    m_info = new QPlainTextEdit(page);
    m_info->setGeometry(2, 13, 195, 54);
    m_info->setFrameStyle(QFrame::NoFrame);
    m_info->setFont(sansFont(10, true));
    m_info->setReadOnly(true);
    m_info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_info->document()->setDocumentMargin(1);
    makeFlat(m_info);
    // load replaces only as many lines as this text holds, so these three placeholder lines cap
    // the info lines a book figure can show.
    m_info->setPlainText(QStringLiteral("1\n2\n3"));

    // The figure's two numbers: the CD reference of the caption and the book's own.
    m_numbers = new QLabel(page);
    m_numbers->setObjectName(QStringLiteral("abbNummern"));
    m_numbers->setGeometry(3, 0, 194, 13);
    m_numbers->setFont(sansFont(10));
    // Stays hidden until showNumbers finds both numbers for the figure.
    m_numbers->hide();

    m_description = new QTextEdit(page);
    m_description->setGeometry(1, 64, 199, 265);
    m_description->setFrameStyle(QFrame::NoFrame);
    m_description->setReadOnly(true);
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_description->setFont(sansFont(11));
    makeFlat(m_description);
    m_description->setPlainText(QStringLiteral("memo1"));
}

void FigureLoader::hideLegend()
{
    for (int i = 0; i < 12; ++i) {
        m_shapes[size_t(i)]->hide();
        m_texts[size_t(i)]->hide();
    }
    // The own legend's area is hidden too. Clearing m_ownLegend sends legendItem, legendWidgets
    // and markPicked back to the twelve fixed slots.
    if (m_ownArea)
        m_ownArea->hide();
    m_ownLegend = false;
}

void FigureLoader::setLegendClickFilter(QObject *filter)
{
    // Kept so that the rows showOwnLegend creates later get the same filter and cursor.
    m_clickFilter = filter;
    for (int i = 0; i < 12; ++i) {
        for (QWidget *w : {static_cast<QWidget *>(m_shapes[size_t(i)]), static_cast<QWidget *>(m_texts[size_t(i)])}) {
            w->installEventFilter(filter);
            w->setCursor(Qt::PointingHandCursor);
        }
    }
}

// A continuous raster's colours from its lowest value (top) to its highest, in one bar whose
// parts line up with the rows of the classes, marked where one class ends and the next begins.
class RampBar : public QWidget {
public:
    explicit RampBar(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("legendRamp")); }

    // rowEdges are y positions within the bar, one per class boundary; paintEvent needs exactly as
    // many as the ramp has stops. update schedules the repaint.
    void set(const LegendRamp &ramp, std::vector<int> rowEdges)
    {
        m_ramp = ramp;
        m_edges = std::move(rowEdges);
        update();
    }
    // The colour of the ramp at fraction f of the way from its lowest value to its highest.
    QColor colourAt(double f) const
    {
        const std::vector<QColor> &c = m_ramp.colours;
        // Linear interpolation between neighbouring colours. With three colours, f = 0.75 gives t
        // = 1.5, i = 1 and u = 0.5: halfway between c[1] and c[2]. f = 1 gives t = 2, clamped to i
        // = 1 with u = 1, so c[2] exactly.
        const double t = std::clamp(f, 0.0, 1.0) * double(c.size() - 1);
        // The clamp keeps i + 1 inside the list; this needs at least two colours.
        const size_t i = std::min(c.size() - 2, size_t(t));
        const double u = t - double(i);
        const QColor &a = c[i], &b = c[i + 1];
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * u),
                                float(a.greenF() + (b.greenF() - a.greenF()) * u),
                                float(a.blueF() + (b.blueF() - a.blueF()) * u));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is painted unless there are at least two edges and one ramp stop per edge.
        if (m_ramp.empty() || m_edges.size() < 2 || m_ramp.stops.size() != m_edges.size())
            return;
        QPainter p(this);
        const int barWidth = width() - 5; // room for the marks on the right
        const double top = m_edges.front(), bottom = m_edges.back();
        // Each class's part of the bar shows its range of the ramp.
        QLinearGradient g(0, top, 0, bottom);
        for (size_t i = 0; i + 1 < m_edges.size(); ++i) {
            const double from = m_ramp.stops[i], to = m_ramp.stops[i + 1];
            for (int k = 0; k <= 8; ++k) {
                // Nine gradient stops per class, spread evenly between its two edges. With edges 1
                // and 24 and stops 0 and 0.3, y 1 gets the ramp colour at 0 and y 24 the colour at
                // 0.3.
                const double y = m_edges[i] + (m_edges[i + 1] - m_edges[i]) * k / 8.0;
                // Gradient positions run 0..1 over the whole bar; the max keeps a bar of zero
                // height from dividing by zero.
                g.setColorAt((y - top) / std::max(1.0, bottom - top), colourAt(from + (to - from) * k / 8.0));
            }
        }
        p.fillRect(QRectF(0, top, barWidth, bottom - top), g);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(QRectF(0.5, top + 0.5, barWidth - 1, bottom - top - 1));
        // Marks only at the inner boundaries; the outer ones are the frame's own edges.
        for (size_t i = 1; i + 1 < m_edges.size(); ++i)
            p.drawLine(QPointF(barWidth - 4, m_edges[i] + 0.5), QPointF(width(), m_edges[i] + 0.5));
    }

private:
    LegendRamp m_ramp;
    std::vector<int> m_edges;
};

QWidget *FigureLoader::rampBar() const
{
    // The bar counts only while the own legend is current and the last show left the bar visible.
    return m_ownLegend && m_rampBar && !m_rampBar->isHidden() ? m_rampBar : nullptr;
}

void FigureLoader::showOwnLegend(const std::vector<LegendItem> &classes, const LegendRamp &ramp)
{
    // Where a figure's twelve classes stand, above the scale and the north arrow.
    constexpr int kTop = 16, kBottom = 290, kRow = 23, kTextLeft = 47;
    if (!m_ownArea) {
        m_ownArea = new QScrollArea(m_legendPage);
        m_ownArea->setObjectName(QStringLiteral("ownLegend"));
        m_ownArea->setFrameShape(QFrame::NoFrame);
        m_ownArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_ownArea->setWidgetResizable(false);
        m_ownArea->verticalScrollBar()->setFixedWidth(10);
        m_ownArea->setWidget(new QWidget);
        m_ownArea->widget()->setAutoFillBackground(false);
        m_ownArea->viewport()->setAutoFillBackground(false);
    }
    // The page's width (one not laid out yet has a default size of its own).
    const int pageWidth = std::clamp(m_legendPage->width(), 150, 204);
    m_ownArea->setGeometry(0, kTop, pageWidth, kBottom - kTop);
    QWidget *content = m_ownArea->widget();
    // Rows only ever grow and are reused by later calls; rows beyond the current classes are
    // hidden in the loop below.
    while (m_ownShapes.size() < classes.size()) {
        auto *shape = new QFrame(content);
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        shape->setLineWidth(1);
        shape->setAutoFillBackground(true);
        auto *text = new QLabel(content);
        text->setFont(sansFont(13));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (QWidget *w : {static_cast<QWidget *>(shape), static_cast<QWidget *>(text)}) {
            if (m_clickFilter) {
                w->installEventFilter(m_clickFilter);
                w->setCursor(Qt::PointingHandCursor);
            }
        }
        m_ownShapes.push_back(shape);
        m_ownTexts.push_back(text);
    }
    // Room for the scroll bar whenever the rows need it.
    const bool withRamp = !ramp.empty() && ramp.stops.size() == classes.size() + 1;
    const int endHeight = withRamp ? QFontMetrics(sansFont(11)).height() + 2 : 0;
    // The view is 274 pixels tall. Twelve rows of 23 (276) already scroll. Eleven rows (253)
    // scroll only once the two ramp end labels add more than 21 between them.
    const bool scrolls = int(classes.size()) * kRow + 2 * endHeight > kBottom - kTop;
    const int textWidth = pageWidth - kTextLeft - 3 - (scrolls ? 10 : 0);
    m_ownNames.assign(classes.size(), QString());
    if (withRamp && !m_rampBar) {
        m_rampBar = new RampBar(content);
        for (QLabel *&end : m_rampEnds) {
            end = new QLabel(content);
            end->setFont(sansFont(11));
        }
        m_rampEnds[0]->setObjectName(QStringLiteral("legendRampLow"));
        m_rampEnds[1]->setObjectName(QStringLiteral("legendRampHigh"));
    }
    std::vector<int> rowEdges;
    // The first row starts below the low end label when there is a ramp.
    int y = 4 + endHeight;
    for (size_t i = 0; i < m_ownShapes.size(); ++i) {
        QFrame *shape = m_ownShapes[i];
        QLabel *text = m_ownTexts[i];
        if (i >= classes.size()) {
            shape->hide();
            text->hide();
            continue;
        }
        const QString name = classes[i].text;
        m_ownNames[i] = name;
        QPalette pal = shape->palette();
        pal.setColor(QPalette::Window, classes[i].colour);
        shape->setPalette(pal);
        // Up to two lines; a longer name, or a word wider than the page, is cut and shown whole
        // in the tooltip.
        const QFontMetrics fm(text->font());
        QString shown = name;
        const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool wordTooWide = false;
        for (const QString &word : words)
            wordTooWide = wordTooWide || fm.horizontalAdvance(word) > textWidth;
        text->setText(shown);
        text->setFixedWidth(textWidth);
        // Cut to one elided line when a word is wider than the row, or the wrapped text needs more
        // than two lines.
        if (wordTooWide || text->heightForWidth(textWidth) > 2 * fm.lineSpacing() + 2) {
            shown = fm.elidedText(name.simplified(), Qt::ElideRight, textWidth);
            text->setText(shown);
        }
        // The tooltip depends only on whether the full name fits on one line, so a name that wraps
        // onto two lines shows it too.
        text->setToolTip(fm.horizontalAdvance(name.trimmed()) > textWidth ? name.trimmed() : QString());
        const int textHeight = std::max(fm.height(), text->heightForWidth(textWidth));
        text->setGeometry(kTextLeft, y, textWidth, textHeight);
        shape->setGeometry(7, y + 2, 33, 16);
        // A line without a colour of its own has no box, nor has a class of a ramp's bar.
        shape->setVisible(classes[i].colour.isValid() && !withRamp);
        text->show();
        rowEdges.push_back(y);
        // Rows are at least 23 pixels apart, more when the text wraps, with 6 pixels of gap below
        // it.
        y += std::max(kRow, textHeight + 6);
    }
    if (withRamp) {
        // The bar runs from the top of the first row to the bottom of the last, without gaps.
        rowEdges.push_back(y - 4);
        const int first = rowEdges.front();
        for (int &edge : rowEdges)
            edge -= first - 1;
        m_rampBar->setGeometry(7, first - 1, 38, rowEdges.back() + 2);
        m_rampBar->set(ramp, rowEdges);
        m_rampBar->setToolTip(QStringLiteral("Farbverlauf von %1 bis %2").arg(ramp.low, ramp.high));
        m_rampBar->show();
        m_rampEnds[0]->setText(ramp.low);
        m_rampEnds[1]->setText(ramp.high);
        for (QLabel *end : m_rampEnds)
            end->adjustSize();
        m_rampEnds[0]->move(7, first - 1 - endHeight);
        m_rampEnds[1]->move(7, first + rowEdges.back() + 1);
        for (QLabel *end : m_rampEnds)
            end->show();
        // y moves past the high end label, so the content height below includes it.
        y = first + rowEdges.back() + 1 + endHeight + 4;
    } else if (m_rampBar) {
        m_rampBar->hide();
        for (QLabel *end : m_rampEnds)
            end->hide();
    }
    // The content is 10 pixels narrower when a scroll bar takes that room; its height is where the
    // last row, or the high label, ends.
    content->resize(pageWidth - (scrolls ? 10 : 0), y);
    m_ownArea->verticalScrollBar()->setValue(0);
    m_ownArea->show();
    m_ownArea->raise();
    m_ownLegend = true;
}

void FigureLoader::load(const QString &ref)
{
    // All three files of a figure share this base. For ref "526" they are abb526.tif, .leg and
    // .txt under data/tifs.
    const QString base = QStringLiteral("data/tifs/abb") + ref;
    const QString tif = datafiles::path(base + QStringLiteral(".tif"));
    if (!QFileInfo(tif).isFile()) {
        qCDebug(lcData, "%s: no such file", qPrintable(QDir::toNativeSeparators(tif)));
        messages::information(QStringLiteral("Abbildung noch nicht eingefügt!"));
        return;
    }
    auto image = std::make_shared<mapcontrol::ImageLayer>();
    if (!image->setFile(tif)) {
        qCWarning(lcData, "%s", qPrintable(image->errorString()));
        messages::error(
            QStringLiteral("Die Abbildung „%1“ kann nicht gelesen werden.").arg(QFileInfo(tif).fileName()));
        return;
    }
    // Without its georeference (or with a wrong one) the figure would lie off the map.
    const mapcontrol::Layer *gre = m_map->layers().item(QStringLiteral("gre"));
    const mapcontrol::MapRect f = image->extent(), g = gre ? gre->extent() : mapcontrol::MapRect{};
    // The test only rejects a figure whose extent shares no area with the "gre" layer's extent.
    // Here top is the larger y, so f.bottom() >= g.top means the figure lies wholly above it.
    // Without a valid "gre" extent no check is made.
    if (g.isValid() &&
        (f.right() <= g.left || f.left >= g.right() || f.bottom() >= g.top || f.top <= g.bottom())) {
        qCWarning(lcData, "%s: lies outside the study area", qPrintable(QDir::toNativeSeparators(tif)));
        messages::error(QStringLiteral("Die Abbildung „%1“ hat keine passende Georeferenz.")
                            .arg(QFileInfo(tif).fileName()));
        return;
    }
    m_map->layers().add(image);
    m_map->layers().moveToBottom(0);
    m_hooks.showWhole();
    m_map->refresh();

    // Files cut at their size limit show their start; the user hears of it once all is shown.
    QStringList cut;
    QStringList damaged;
    // The guard fires on every return from here on, including the early ones for a missing legend
    // or text, so cut and damaged files are still reported after what could be shown.
    const auto sayCut = qScopeGuard([&cut, &damaged] {
        for (const QString &file : cut)
            messages::information(datafiles::cutMessage(file));
        for (const QString &file : damaged)
            messages::information(datafiles::damagedMessage(file));
    });

    // Unreadable is as good as missing.
    const QString leg = datafiles::path(base + QStringLiteral(".leg"));
    const datafiles::FileRead legendFile = datafiles::readFile(leg);
    // The raster is already on the map, so a missing legend leaves the figure shown without legend
    // or texts.
    if (!legendFile.opened) {
        messages::information(QStringLiteral("Legende noch nicht erstellt!"));
        return;
    }
    if (legendFile.cut)
        cut << leg;
    const LegendFile legend = LegendFile::parse(legendFile.data);
    if (legend.error == LegendFile::Error::Range) {
        qCWarning(lcData, "%s: a legend index outside 1 to 12", qPrintable(QDir::toNativeSeparators(leg)));
        messages::rangeError();
        return;
    }
    if (legend.error == LegendFile::Error::NotANumber) {
        qCWarning(lcData, "%s: a legend number that is not a whole number",
                  qPrintable(QDir::toNativeSeparators(leg)));
        messages::ioError(106);
        return;
    }
    for (int i = 0; i < 12; ++i) {
        const LegendFile::Slot &slot = legend.entries[size_t(i)];
        QPalette pal = m_shapes[size_t(i)]->palette();
        // A skipped index has no colour of its own; it stays the window's colour.
        pal.setColor(QPalette::Window, slot.set ? slot.color : pal.color(QPalette::Button));
        m_shapes[size_t(i)]->setPalette(pal);
        setLegendText(m_texts[size_t(i)], slot.text);
    }
    // Only the first lastIndex slots are made visible.
    m_legendCount = legend.lastIndex;
    if (legend.truncated) {
        qCWarning(lcData, "%s: the last legend entry is cut short", qPrintable(QDir::toNativeSeparators(leg)));
        damaged << leg;
    } else if (m_legendCount == 0) {
        // A legend file without one entry tells the reader as little as none; the texts still come.
        qCWarning(lcData, "%s: a legend without entries", qPrintable(QDir::toNativeSeparators(leg)));
        messages::information(QStringLiteral("Legende noch nicht erstellt!"));
    }
    for (int i = 0; i < m_legendCount; ++i) {
        m_shapes[size_t(i)]->show();
        m_texts[size_t(i)]->show();
    }

    const QString txt = datafiles::path(base + QStringLiteral(".txt"));
    const datafiles::FileRead text = datafiles::readFile(txt);
    if (!text.opened) {
        messages::information(QStringLiteral("Textinformation noch nicht erstellt!"));
        return;
    }
    if (text.cut)
        cut << txt;
    const InfoText info = InfoText::parse(text.data);
    if (info.damaged) {
        qCWarning(lcData, "%s: control characters in the text", qPrintable(QDir::toNativeSeparators(txt)));
        damaged << txt;
    }
    m_hooks.setCaption(info.caption);
    showNumbers(ref, info.caption);
    m_title->setPlainText(info.title.join(QLatin1Char('\n')));
    QStringList infoLines = m_info->toPlainText().split(QLatin1Char('\n'));
    // Lines beyond the current text's count are dropped, and current lines beyond info.info keep
    // their old text.
    for (int i = 0; i < infoLines.size() && i < info.info.size(); ++i)
        infoLines[i] = info.info.at(i);
    m_info->setPlainText(infoLines.join(QLatin1Char('\n')));
    m_description->setPlainText(textflow::keepTogether(info.description));
}

void FigureLoader::showNumbers(const QString &ref, const QString &caption)
{
    bool ok = false;
    const int reference = ref.toInt(&ok);
    // A reference that is not a number leaves book empty, so the label is hidden below.
    const QString book = ok ? booktree::bookNumber(reference) : QString();
    const QString cd = booktree::cdNumber(reference);
    // Only where the caption carries the CD reference and the book prints the figure.
    if (book.isEmpty() || !textflow::plain(caption).simplified().startsWith(QStringLiteral("Abb. CD.") + cd)) {
        m_numbers->clear();
        m_numbers->hide();
        return;
    }
    m_numbers->setText(QStringLiteral("Abb.\u00A0CD.%1, im Buch: %2").arg(cd, book));
    m_numbers->setToolTip(QStringLiteral("Die Überschrift nennt die Nummer der Abbildung auf der CD "
                                         "(Abb.\u00A0CD.%1), der Buchinhalt die Nummer im Buch (%2).")
                              .arg(cd, book));
    m_numbers->show();
}

QString FigureLoader::numbersText() const
{
    return m_numbers->isHidden() ? QString() : m_numbers->text();
}

void FigureLoader::show(const std::vector<LegendItem> &classes, const QString &title, const QString &info,
                        const QString &description, const QString &cellSize, const LegendRamp &ramp)
{
    hideLegend();
    m_numbers->hide();
    // legendItem and legendWidgets treat indexes from 0 up to this count as valid.
    m_legendCount = int(classes.size());
    if (!classes.empty())
        showOwnLegend(classes, ramp);
    if (!cellSize.isEmpty()) {
        m_cellSize->setText(QStringLiteral("Rastergröße: ") + cellSize);
        m_cellSize->adjustSize();
    }
    // Vectors alone have no cells, and while a file loads its cell size is not known yet.
    m_cellSize->setHidden(cellSize.isEmpty());
    m_title->setPlainText(title);
    m_info->setPlainText(info);
    m_description->setPlainText(description);
}

LegendItem FigureLoader::legendItem(int i) const
{
    if (m_ownLegend) {
        // Own legend: the index must be below the class count and within the stored names. The
        // name is the full one, not the elided text of the label.
        if (i < 0 || i >= m_legendCount || size_t(i) >= m_ownNames.size())
            return {};
        const size_t row = size_t(i);
        return {m_ownShapes[row]->palette().color(QPalette::Window), m_ownNames[row],
                !m_ownShapes[row]->isHidden(), !m_ownTexts[row]->isHidden()};
    }
    if (i < 0 || i >= 12)
        return {};
    const size_t slot = size_t(i);
    // Fixed slots return the label's text, which setLegendText may have cut with "…".
    return {m_shapes[slot]->palette().color(QPalette::Window), m_texts[slot]->text(),
            !m_shapes[slot]->isHidden(), !m_texts[slot]->isHidden()};
}

std::array<QWidget *, 2> FigureLoader::legendWidgets(int i) const
{
    if (m_ownLegend)
        return i >= 0 && i < m_legendCount && size_t(i) < m_ownShapes.size()
                   ? std::array<QWidget *, 2>{m_ownShapes[size_t(i)], m_ownTexts[size_t(i)]}
                   : std::array<QWidget *, 2>{};
    if (i < 0 || i >= 12)
        return {};
    return {m_shapes[size_t(i)], m_texts[size_t(i)]};
}

void FigureLoader::markPicked(const QList<int> &items)
{
    // For an own legend this counts every created row, hidden ones included.
    const int rows = m_ownLegend ? int(m_ownTexts.size()) : 12;
    for (int i = 0; i < rows; ++i) {
        QLabel *text = m_ownLegend ? m_ownTexts[size_t(i)] : m_texts[size_t(i)];
        const bool picked = items.contains(i);
        QFont f = text->font();
        f.setBold(picked);
        text->setFont(f);
        QPalette pal = text->palette();
        const QPalette &window = text->parentWidget()->palette();
        // An empty list leaves every row in the normal colour; otherwise unpicked rows take the
        // disabled text colour.
        pal.setColor(QPalette::WindowText, items.isEmpty() || picked
                                               ? window.color(QPalette::WindowText)
                                               : window.color(QPalette::Disabled, QPalette::WindowText));
        text->setPalette(pal);
        if (!m_ownLegend) // an own legend's rows keep the width they wrap in
            text->adjustSize();
    }
}

QString FigureLoader::titleText() const
{
    return m_title->toPlainText();
}

QString FigureLoader::infoText() const
{
    return m_info->toPlainText();
}

QString FigureLoader::descriptionText() const
{
    return m_description->toPlainText().remove(textflow::WordJoiner);
}

QString FigureLoader::scaleText() const
{
    return m_scale->text();
}

void FigureLoader::showScale(double extentWidth, int pixels, double dpi)
{
    // Ground width in centimetres over screen width in centimetres. An extent 10000 wide over 500
    // pixels at 96 dpi gives 10000 × 96 × 100 / (500 × 2.54) ≈ 75590.55, shown as "M = 1 :
    // 75.591". A pixel count below 1 counts as 1.
    const double d = extentWidth * dpi * 100.0 / (std::max(1, pixels) * 2.54);
    m_scale->setText(QStringLiteral("M = 1 : ") + QString::number(d / 1000.0, 'f', 3));
    m_scale->adjustSize();
}
