/*
 * Compares the figure shown on the map (A) with a second raster figure (B), either one of the
 * book's figures or one the caller supplies. compareWith reads both rasters into class grids,
 * checks that they overlap, and builds two area matrices: one over the whole figure up front, and
 * one over the visible extent, which updateExtent refreshes after each draw of layer 0. On the map
 * it shows either B to the right of a swipe divider or a change map. That change map, like a
 * picked matrix cell, is written to a temporary paletted GeoTIFF and shown through ComparedLayer.
 * setView and pickCell always clear the comparison layers with removeLayers before placing new
 * ones; end undoes all of it, and m_active gates nearly every entry point.
 */
#include "comparison.h"

#include "classareas.h"
#include "datafiles.h"
#include "dialogs.h"
#include "imagelayer.h"
#include "infotext.h"
#include "legendfile.h"
#include "mapreading.h"
#include "messages.h"
#include "rasterinfo.h"
#include "rastersource.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gdal.h>

#include <algorithm>
#include <cmath>

namespace {

// The figures the book sets side by side: a scenario and its baseline.
const QList<QPair<QString, QString>> kBookPairs = {
    {QStringLiteral("525"), QStringLiteral("526")},   {QStringLiteral("5311"), QStringLiteral("5312")},
    {QStringLiteral("521"), QStringLiteral("002")},   {QStringLiteral("523"), QStringLiteral("003")},
    {QStringLiteral("009"), QStringLiteral("010")},   {QStringLiteral("537"), QStringLiteral("538")},
};

// Grabbing the divider: this many pixels either side of it.
constexpr int kGrip = 6;
// Ctrl+Left/Right move the divider by this share of the map's width.
constexpr double kKeyStep = 0.05;

// Resolves a book figure's file through datafiles::path. For ref "525" and ".tif" the relative
// path is data/tifs/abb525.tif; the same stem carries the .txt caption and the .leg legend.
QString figurePath(const QString &ref, const QString &suffix)
{
    return datafiles::path(QStringLiteral("data/tifs/abb") + ref + suffix);
}

// Falls back to "Abb. <ref>" both when the .txt cannot be opened and when its parsed caption is
// blank after trimming.
QString captionOf(const QString &ref)
{
    const datafiles::FileRead text = datafiles::readFile(figurePath(ref, QStringLiteral(".txt")));
    const QString caption = text.opened ? InfoText::parse(text.data).caption.trimmed() : QString();
    return caption.isEmpty() ? QStringLiteral("Abb. %1").arg(ref) : caption;
}

// Returns the trimmed texts of the entries before lastIndex. An empty result means the figure has
// no usable legend; comparisonCandidates then leaves it out, and it can never rank as "same
// legend".
std::vector<QString> legendTexts(const QString &ref)
{
    std::vector<QString> texts;
    const LegendFile legend = LegendFile::read(figurePath(ref, QStringLiteral(".leg")));
    for (int i = 0; i < legend.lastIndex; ++i)
        texts.push_back(legend.entries[size_t(i)].text.trimmed());
    return texts;
}

// Looks the pair up in both directions, so 526 gives 525 and 525 gives 526. The first pair that
// names ref wins, and a ref in no pair gives an empty string.
QString partnerOf(const QString &ref)
{
    for (const auto &pair : kBookPairs) {
        if (pair.first == ref)
            return pair.second;
        if (pair.second == ref)
            return pair.first;
    }
    return {};
}

// Draws a layer (B's raster, the change map) in the map's place for it; not an ImageLayer,
// so the page "Flächen" and the tip keep to A. The map itself shows B's raster only right of
// the swipe's divider (MapControl::setSwipe).
class ComparedLayer : public mapcontrol::Layer {
public:
    // Copies the inner layer's file, validity and error text at construction, so the map reports
    // B's raster as this layer's own.
    explicit ComparedLayer(std::shared_ptr<mapcontrol::ImageLayer> inner)
        : Layer(Type::Image), m_inner(std::move(inner))
    {
        setLoaded(m_inner->file(), m_inner->isValid(), m_inner->errorString());
        setFindable(false);
    }
    // Refuses any new file: the raster is fixed by the inner layer it wraps.
    bool setFile(const QString &) override { return false; }
    mapcontrol::MapRect extent() const override { return m_inner->extent(); }
    void draw(QPainter &painter, const mapcontrol::RenderContext &ctx) const override { m_inner->draw(painter, ctx); }

private:
    std::shared_ptr<mapcontrol::ImageLayer> m_inner;
};

// Maps a raster value to a zero-based class index for book figures, whose values 1..count are the
// legend's classes. With count 4: 3.0 gives 2, while 0, 2.5 and 5 give -1. A NaN fails every
// comparison and also gives -1.
std::function<int(double)> figureClasses(int count)
{
    return [count](double v) { return v >= 1 && v <= count && v == std::floor(v) ? int(v) - 1 : -1; };
}

} // namespace

// Builds B from the figure's files even when something is missing; the problem is reported through
// error, and only when the caller passes one. A missing .tif is reported before an empty legend.
// Texts and colours are taken pairwise from the .leg entries, so the two vectors have the same
// length.
ComparedFigure ComparedFigure::book(const QString &ref, QString *error)
{
    ComparedFigure f;
    f.ref = ref;
    f.path = figurePath(ref, QStringLiteral(".tif"));
    f.name = captionOf(ref);
    const LegendFile legend = LegendFile::read(figurePath(ref, QStringLiteral(".leg")));
    for (int i = 0; i < legend.lastIndex; ++i) {
        f.texts.push_back(legend.entries[size_t(i)].text.trimmed());
        f.colours.push_back(legend.entries[size_t(i)].color);
    }
    f.classOf = figureClasses(int(f.texts.size()));
    if (error) {
        if (!QFileInfo::exists(f.path))
            *error = QStringLiteral("Abbildung noch nicht eingefügt!");
        else if (f.texts.empty())
            *error = QStringLiteral("Legende noch nicht erstellt!");
    }
    return f;
}

// Describes A from the map's image layer. Without a valid layer it returns an empty figure, whose
// empty path compareWith rejects. A raster with RasterInfo counts as the user's own and gets no
// ref. Otherwise a file named like "abb525.tif" yields ref "525", so candidate ranking can find
// its partner.
ComparedFigure ComparedFigure::shown(const MapReading &reading, const QString &caption)
{
    ComparedFigure f;
    const mapcontrol::ImageLayer *image = reading.imageLayer();
    if (!image || !image->isValid())
        return f;
    f.path = image->file();
    f.name = caption;
    const mapcontrol::RasterInfo *info = image->info();
    f.own = info != nullptr;
    if (!f.own) {
        const QString base = QFileInfo(f.path).completeBaseName();
        if (base.startsWith(QStringLiteral("abb"), Qt::CaseInsensitive))
            f.ref = base.mid(3);
    }
    const std::vector<LegendClass> classes = reading.legendClasses();
    for (const LegendClass &c : classes) {
        f.texts.push_back(c.text.trimmed());
        f.colours.push_back(c.color);
    }
    // Uses the raster info's value ranges only when they line up one to one with the legend
    // classes; in every other case the legend's own value/last rule decides.
    if (info && info->classes.size() == classes.size() && !classes.empty()) {
        // A raster of the user's own: categories by value, a stretch by ranges (the last one
        // taking its upper bound).
        const auto ranges = info->classes;
        // The ranges are captured by value, so classOf keeps working after the layer and its info
        // are gone.
        const bool stretch = info->legend == mapcontrol::RasterInfo::Legend::Stretch;
        f.classOf = [ranges, stretch](double v) {
            for (size_t i = 0; i < ranges.size(); ++i) {
                const auto &r = ranges[i];
                // Categories match low exactly. A stretch matches the half-open range low..high,
                // except that the last range also takes its upper bound. With ranges 0..10 and
                // 10..20: 10 gives 1, 20 gives 1, and 20.5 gives -1.
                if (!stretch ? v == r.low : (v >= r.low && (v < r.high || (i + 1 == ranges.size() && v <= r.high))))
                    return int(i);
            }
            return -1;
        };
    } else {
        f.classOf = [classes](double v) {
            for (size_t i = 0; i < classes.size(); ++i) {
                const LegendClass &c = classes[i];
                // last below value means a single value, so value 3 with last -1 matches only 3,
                // while value 3 with last 5 matches 3, 4 and 5. With overlapping classes the first
                // in legend order wins.
                if (c.last < c.value ? v == c.value : v >= c.value && v <= c.last)
                    return int(i);
            }
            return -1;
        };
    }
    return f;
}

// Offers every abb*.tif in data/tifs except ref itself and figures without a legend. mid(3, size -
// 7) strips "abb" and ".tif", so "abb5311.tif" gives "5311". The list is then ordered by rank: the
// book's partner first, then figures with exactly A's legend texts, then the rest. stable_sort
// keeps the directory's name order within each rank.
QList<QPair<QString, QString>> comparisonCandidates(const QString &ref)
{
    QStringList refs;
    const QDir dir(datafiles::path(QStringLiteral("data/tifs")));
    for (const QString &file : dir.entryList({QStringLiteral("abb*.tif")}, QDir::Files, QDir::Name)) {
        const QString r = file.mid(3, file.size() - 7);
        if (r != ref && !legendTexts(r).empty())
            refs << r;
    }
    const std::vector<QString> own = legendTexts(ref);
    const QString partner = partnerOf(ref);
    const auto rank = [&](const QString &r) { return r == partner ? 0 : !own.empty() && legendTexts(r) == own ? 1 : 2; };
    std::stable_sort(refs.begin(), refs.end(), [&](const QString &x, const QString &y) { return rank(x) < rank(y); });
    QList<QPair<QString, QString>> out;
    for (const QString &r : refs)
        out.append({r, captionOf(r)});
    return out;
}

// Parented to the window, so it is destroyed with it. The page is built at once but is only added
// as a tab when a comparison starts.
Comparison::Comparison(mapcontrol::MapControl *map, QTabWidget *pages, QWidget *legendPage, MapReading *reading,
                       QWidget *window, std::function<ComparedFigure()> figureA)
    : QObject(window), m_map(map), m_mapAlive(map), m_pages(pages), m_legendPage(legendPage), m_reading(reading),
      m_window(window), m_figureA(std::move(figureA))
{
    buildPage();
    window->installEventFilter(this);
    map->installEventFilter(this);
    // A redraw of the bottom layer follows every pan or zoom, so the extent column follows the
    // map. updateExtent returns early when the extent has not moved.
    connect(map, &mapcontrol::MapControl::afterLayerDraw, this, [this](int index) {
        if (index == 0 && m_active)
            updateExtent();
    });
    // The Copy shortcut works anywhere inside the window but stays disabled until compareWith
    // succeeds; end disables it again.
    m_copy = new QShortcut(QKeySequence::Copy, window, [this] { copy(); });
    m_copy->setContext(Qt::WidgetWithChildrenShortcut);
    m_copy->setEnabled(false);
}

// The map state is only undone when a comparison is running and m_mapAlive says the map still
// exists.
Comparison::~Comparison()
{
    // The window's map usually goes first; when it is still there it must not keep our parts.
    if (m_active && m_mapAlive) {
        m_map->removeOverlay(this);
        m_map->setSwipe(nullptr, m_divider);
        removeLayers();
        hideLegendOfB();
    }
}

// Builds the comparison page: a title, a note, two radio pairs, the cross table, a share line, the
// change legend and three buttons.
void Comparison::buildPage()
{
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("vergleich"));
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    m_title = new QLabel(m_page);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_note = new QLabel(m_page);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #555"));
    layout->addWidget(m_note);

    // Each radio pair gets ids 0 and 1 with the first button checked. setView and
    // setTableShowsExtent rely on these ids to check the right button.
    const auto radios = [&](QButtonGroup *&group, const QString &first, const QString &second) {
        group = new QButtonGroup(m_page);
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        auto *a = new QRadioButton(first, m_page);
        auto *b = new QRadioButton(second, m_page);
        a->setChecked(true);
        group->addButton(a, 0);
        group->addButton(b, 1);
        row->addWidget(a);
        row->addWidget(b);
        row->addStretch();
        layout->addLayout(row);
    };
    radios(m_viewButtons, QStringLiteral("Wischen"), QStringLiteral("Änderungen"));
    connect(m_viewButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setView(id == 1 ? View::Changes : View::Swipe); });
    radios(m_columnButtons, QStringLiteral("Abbildung"), QStringLiteral("Ausschnitt"));
    // Column id 0 shows the whole figure and id 1 the visible extent.
    connect(m_columnButtons, &QButtonGroup::idClicked, this, [this](int id) { setTableShowsExtent(id == 1); });

    // Rows are A's classes and columns B's, each followed by a Σ row or column; a click on a cell
    // goes to pickCell.
    m_table = new QTableWidget(m_page);
    m_table->setObjectName(QStringLiteral("matrix"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setMinimumSectionSize(10);
    layout->addWidget(m_table, 3);
    connect(m_table, &QTableWidget::cellClicked, this, &Comparison::pickCell);
    m_share = new QLabel(m_page);
    m_share->setWordWrap(true);
    layout->addWidget(m_share);

    // The change legend stays hidden until the change view or a picked cell shows it.
    m_legend = new QListWidget(m_page);
    m_legend->setObjectName(QStringLiteral("aenderungen"));
    m_legend->setSelectionMode(QAbstractItemView::NoSelection);
    m_legend->setIconSize(QSize(14, 10));
    m_legend->hide();
    layout->addWidget(m_legend, 2);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    auto *copyBtn = new QPushButton(QStringLiteral("Kopieren"), m_page);
    copyBtn->setToolTip(QStringLiteral("Die Tabelle tabulatorgetrennt kopieren (Strg+C)"));
    connect(copyBtn, &QPushButton::clicked, this, &Comparison::copy);
    auto *csv = new QPushButton(QStringLiteral("CSV..."), m_page);
    csv->setToolTip(QStringLiteral("Als CSV speichern..."));
    connect(csv, &QPushButton::clicked, this, &Comparison::saveCsvClick);
    auto *endBtn = new QPushButton(QStringLiteral("Beenden"), m_page);
    endBtn->setToolTip(QStringLiteral("Vergleich beenden (Esc)"));
    connect(endBtn, &QPushButton::clicked, this, &Comparison::end);
    buttons->addWidget(copyBtn);
    buttons->addWidget(csv);
    buttons->addWidget(endBtn);
    layout->addLayout(buttons);
}

// A's layer is whatever image layer the reading currently holds, so it may be null; callers check
// for that.
mapcontrol::ImageLayer *Comparison::figureLayer() const
{
    return m_reading->imageLayer();
}

// Book figures with a missing raster or legend are reported and refused before any raster is read.
bool Comparison::compareWith(const QString &ref)
{
    QString error;
    ComparedFigure b = ComparedFigure::book(ref, &error);
    if (!error.isEmpty()) {
        messages::information(error);
        return false;
    }
    return compareWith(b);
}

// Every check runs before the running comparison is touched: A must have a path and classes, both
// grids must read, and they must overlap. A failed attempt therefore leaves any earlier comparison
// on screen. B is read only when A read without error, so the message names the first problem
// found.
bool Comparison::compareWith(const ComparedFigure &b)
{
    ComparedFigure a = m_figureA ? m_figureA() : ComparedFigure();
    if (a.path.isEmpty() || a.texts.empty()) {
        messages::information(QStringLiteral("Diese Karte hat keine Legendenklassen, die sich vergleichen lassen."));
        return false;
    }
    // The user's own rasters and book rasters are opened by different routines. A source that
    // fails without an error text gets a message naming the figure.
    const auto read = [](const ComparedFigure &f, QString *error) {
        const mapcontrol::RasterLoad load =
            f.own ? mapcontrol::openOwnRasterSource(f.path, 31467) : mapcontrol::openRaster(f.path);
        if (!load.source) {
            *error = load.error.isEmpty() ? QStringLiteral("„%1“ ließ sich nicht lesen.").arg(f.name) : load.error;
            return changematrix::ClassGrid();
        }
        return changematrix::readGrid(*load.source, int(f.texts.size()), f.classOf, error);
    };
    QString error;
    changematrix::ClassGrid gridA = read(a, &error);
    changematrix::ClassGrid gridB = error.isEmpty() ? read(b, &error) : changematrix::ClassGrid();
    if (error.isEmpty())
        error = changematrix::overlapError(gridA, gridB, a.name, b.name);
    if (!error.isEmpty()) {
        messages::information(error);
        return false;
    }
    if (m_active)
        end();

    m_a = std::move(a);
    m_b = b;
    m_gridA = std::move(gridA);
    m_gridB = std::move(gridB);
    // m_same maps each A class to the B class of the same legend; fillTable shades the cells where
    // m_same[i] == j as unchanged. The whole-figure matrix and the change map are computed once
    // here.
    m_same = changematrix::sameClasses(m_a.texts, m_b.texts);
    m_ordered = changematrix::looksOrdered(m_a.texts) && changematrix::looksOrdered(m_b.texts);
    m_whole = changematrix::crossTable(m_gridA, m_gridB, m_same);
    m_changes = changematrix::changeMap(m_gridA, m_gridB, m_same, m_ordered, m_a.texts, m_b.texts);
    // Clearing the counted extent forces updateExtent to count the new pair even if the map has
    // not moved.
    m_extentCounted = {};
    m_active = true;

    // The swipe layer is built here but only placed on the map by setView; the divider starts in
    // the middle.
    auto swipe = std::make_shared<mapcontrol::ImageLayer>();
    swipe->setFile(m_b.path);
    m_swipeLayer = std::make_shared<ComparedLayer>(swipe);
    m_divider = 0.5;

    m_title->setText(QStringLiteral("<b>A</b> (links): %1<br><b>B</b> (rechts): %2")
                         .arg(m_a.name.toHtmlEscaped(), m_b.name.toHtmlEscaped()));
    // When the grids differ, the note gives the finer grid's cell width, formatted in German with
    // four significant digits.
    const changematrix::ClassGrid &fine = changematrix::aIsFiner(m_gridA, m_gridB) ? m_gridA : m_gridB;
    QStringList notes;
    if (!changematrix::sameGrid(m_gridA, m_gridB))
        notes << QStringLiteral("Verglichen auf dem feineren Raster (%1 m), jede Zelle mit der nächsten des anderen.")
                     .arg(QLocale(QLocale::German).toString(fine.cellWidth, 'g', 4));
    if (m_whole.approximate)
        notes << QStringLiteral("≈ Auf einer gröberen Übersicht gezählt.");
    m_note->setText(notes.join(QLatin1Char(' ')));
    m_note->setVisible(!notes.isEmpty());

    // The tab is added only when missing, since end removes it and later comparisons reuse the
    // same page.
    if (m_pages->indexOf(m_page) < 0)
        m_pages->addTab(m_page, QStringLiteral("Vergleich"));
    m_pages->setCurrentWidget(m_page);
    m_copy->setEnabled(true);
    m_map->addOverlay(this);
    // The view is reset to swipe: the radio button, then setView to place the layers, then the
    // extent count, then B's legend.
    m_view = View::Swipe;
    m_viewButtons->button(0)->setChecked(true);
    setView(View::Swipe);
    updateExtent();
    showLegendOfB();
    return true;
}

// Lists only those B classes whose text and colour pair does not occur in A. Colours are compared
// by rgb(), so alpha plays no part. A B class without a colour is shown in white.
void Comparison::showLegendOfB()
{
    hideLegendOfB();
    if (!m_legendPage)
        return;
    QString rows;
    for (size_t j = 0; j < m_b.texts.size(); ++j) {
        const QColor colour = j < m_b.colours.size() ? m_b.colours[j] : QColor(Qt::white);
        bool inA = false;
        for (size_t i = 0; i < m_a.texts.size() && !inA; ++i)
            inA = m_a.texts[i] == m_b.texts[j] && i < m_a.colours.size() && m_a.colours[i].rgb() == colour.rgb();
        if (!inA)
            rows += QStringLiteral("<tr><td bgcolor=\"%1\" width=\"30\" style=\"border:1px solid #000\">&nbsp;</td>"
                                   "<td>&nbsp;%2</td></tr>")
                        .arg(colour.name(), m_b.texts[j].toHtmlEscaped());
    }
    if (rows.isEmpty())
        return; // the same legend: A's says it all
    // Beneath A's legend and scale, on the page made to scroll.
    const int top = m_legendPage->childrenRect().bottom() + 10;
    const int index = m_pages->indexOf(m_legendPage);
    if (index < 0)
        return;
    const QString tab = m_pages->tabText(index);
    const bool current = m_pages->currentIndex() == index;
    const int width = m_legendPage->width();
    // To let the page scroll, its tab is taken out, the page is wrapped in a scroll area, and the
    // area is put back at the same index with the same text. If that tab was the current one, it
    // stays current.
    m_pages->removeTab(index);
    m_legendArea = new QScrollArea;
    m_legendArea->setObjectName(QStringLiteral("legendeMitB"));
    m_legendArea->setFrameShape(QFrame::NoFrame);
    m_legendArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_legendArea->setWidgetResizable(true);
    m_legendB = new QLabel(m_legendPage);
    m_legendB->setObjectName(QStringLiteral("legendeB"));
    m_legendB->setWordWrap(true);
    m_legendB->setTextFormat(Qt::RichText);
    m_legendB->setText(QStringLiteral("<b>B</b> (rechts): %1, wo die Legende abweicht:"
                                      "<table cellspacing=\"2\" cellpadding=\"0\">%2</table>")
                           .arg(m_b.name.toHtmlEscaped(), rows));
    // Width is the page width less 24, but never under 120; a 300 px page gives 276. The page's
    // minimum height then grows to the label's bottom, so the scroll area can reach it.
    const int labelWidth = std::max(120, width - 24);
    m_legendB->setGeometry(6, top, labelWidth, m_legendB->heightForWidth(labelWidth));
    m_legendB->show();
    m_legendPage->setMinimumHeight(m_legendB->geometry().bottom() + 6);
    m_legendArea->setWidget(m_legendPage);
    m_pages->insertTab(index, m_legendArea, tab);
    if (current)
        m_pages->setCurrentIndex(index);
}

// Reverses showLegendOfB. takeWidget hands the legend page back before the scroll area is deleted,
// so the page survives. Its minimum height is reset, and it returns to its old tab index and
// current state.
void Comparison::hideLegendOfB()
{
    delete m_legendB;
    m_legendB = nullptr;
    if (!m_legendArea)
        return;
    const int index = m_pages->indexOf(m_legendArea);
    const QString tab = m_pages->tabText(index);
    const bool current = m_pages->currentIndex() == index;
    if (index >= 0)
        m_pages->removeTab(index);
    if (QWidget *legend = m_legendArea->takeWidget()) {
        legend->setMinimumHeight(0);
        if (index >= 0) {
            m_pages->insertTab(index, legend, tab);
            if (current)
                m_pages->setCurrentIndex(index);
        }
    }
    delete m_legendArea;
}

// The new layer is added, and only when A's figure is in the layer list is it reordered by moving
// layer 0 to the bottom and swapping the last two. The figure's index serves only as a presence
// test.
void Comparison::placeAboveFigure(const mapcontrol::LayerPtr &layer)
{
    mapcontrol::Layers &layers = m_map->layers();
    const int figure = layers.indexOf(figureLayer());
    layers.add(layer);
    if (figure < 0)
        return;
    // Just above the figure, beneath the orientation layers.
    layers.moveToBottom(0);
    layers.swap(layers.count() - 1, layers.count() - 2);
}

// Removes whichever comparison layers are on the map, skipping null ones and ones not present. The
// pointers themselves are kept, so setView can place the swipe or change layer again. A is made
// visible again because the change and pick views hide it.
void Comparison::removeLayers()
{
    mapcontrol::Layers &layers = m_map->layers();
    for (const mapcontrol::LayerPtr &l : {m_swipeLayer, m_changeLayer, m_pickLayer}) {
        const int i = l ? layers.indexOf(l.get()) : -1;
        if (i >= 0)
            layers.remove(i);
    }
    if (mapcontrol::ImageLayer *a = figureLayer())
        a->setVisible(true);
}

// The change layer is built on the first change view of a comparison and reused after that. If
// writing it fails, it stays null and is tried again next time.
void Comparison::showChangeLayer()
{
    if (!m_changeLayer)
        m_changeLayer = changeLayer(m_changes);
}

// Writes the codes as one byte band, so code c from 0 to 254 becomes byte c + 1, and anything else
// becomes 0, the transparent nodata entry. Code 3 is stored as 4 and drawn with palette entry 4,
// which is colours[3]. The temporary directory is made on first use, and every layer gets its own
// numbered file, so change and pick layers can coexist.
mapcontrol::LayerPtr Comparison::changeLayer(const changematrix::ChangeMap &changes)
{
    if (!m_files)
        m_files = std::make_unique<QTemporaryDir>();
    // A paletted GeoTIFF of the codes, so that the map draws, prints and exports it like a figure.
    const changematrix::ClassGrid &g = changes.grid;
    const QString path = m_files->filePath(QStringLiteral("aenderungen-%1.tif").arg(++m_changeFiles));
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    GDALDatasetH ds = driver ? GDALCreate(driver, path.toUtf8().constData(), g.width, g.height, 1, GDT_Byte, nullptr)
                             : nullptr;
    if (!ds) {
        messages::error(QStringLiteral("Die Änderungskarte ließ sich nicht anlegen: %1")
                            .arg(QString::fromUtf8(CPLGetLastErrorMsg())));
        return {};
    }
    // North-up geotransform: the grid's top-left corner, the cell width, and a negative cell
    // height, because rows run downward.
    double gt[6] = {g.left, g.cellWidth, 0, g.top, 0, -g.cellHeight};
    GDALSetGeoTransform(ds, gt);
    std::vector<quint8> bytes(g.cells.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = quint8(g.cells[i] < 0 || g.cells[i] > 254 ? 0 : g.cells[i] + 1);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    const bool written = GDALRasterIO(band, GF_Write, 0, 0, g.width, g.height, bytes.data(), g.width, g.height,
                                      GDT_Byte, 0, 0) == CE_None;
    GDALSetRasterNoDataValue(band, 0);
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    const GDALColorEntry none{0, 0, 0, 0};
    GDALSetColorEntry(table, 0, &none);
    for (size_t code = 0; code < changes.colours.size() && code < 255; ++code) {
        const QColor c = changes.colours[code];
        const GDALColorEntry e{short(c.red()), short(c.green()), short(c.blue()), 255};
        GDALSetColorEntry(table, int(code + 1), &e);
    }
    GDALSetRasterColorTable(band, table);
    // Destroying the table here is fine, since GDAL copies the colour table into the band. Closing
    // the dataset flushes the file before ImageLayer opens it.
    GDALDestroyColorTable(table);
    GDALSetRasterColorInterpretation(band, GCI_PaletteIndex);
    GDALClose(ds);
    auto layer = std::make_shared<mapcontrol::ImageLayer>();
    if (!written || !layer->setFile(path)) {
        messages::error(QStringLiteral("Die Änderungskarte ließ sich nicht anlegen: %1").arg(layer->errorString()));
        return {};
    }
    return std::make_shared<ComparedLayer>(layer);
}

// One item per code in legendOrder, each with a 14 × 10 swatch of its colour.
void Comparison::fillLegend(const changematrix::ChangeMap &changes)
{
    m_legend->clear();
    for (int code : changes.legendOrder) {
        QPixmap swatch(14, 10);
        swatch.fill(changes.colours[size_t(code)]);
        m_legend->addItem(new QListWidgetItem(QIcon(swatch), changes.texts[size_t(code)]));
    }
}

// Shows the cells that went from one class of A to one class of B. Clicking the same cell again,
// or outside the table, returns to the current view through setView, which drops the pick. Row
// index rows and column index cols are the Σ entries and mean any class. With three A classes, row
// 3 reads "jede Klasse". If the layer cannot be written, the map is left as it was.
void Comparison::pickCell(int row, int col)
{
    if (!m_active)
        return;
    const changematrix::Matrix &m = m_whole;
    if (row < 0 || col < 0 || row > m.rows || col > m.cols || m_pickedCell == QPoint(col, row)) {
        setView(m_view);
        return;
    }
    const int classA = row < m.rows ? row : -1, classB = col < m.cols ? col : -1;
    const auto name = [](const std::vector<QString> &t, int i) {
        return i < 0 ? QStringLiteral("jede Klasse") : size_t(i) < t.size() ? t[size_t(i)] : QString::number(i + 1);
    };
    const changematrix::ChangeMap picked = changematrix::pairMap(
        m_gridA, m_gridB, classA, classB, QColor(200, 0, 160), name(m_a.texts, classA) + QStringLiteral(" → ") + name(m_b.texts, classB));
    mapcontrol::LayerPtr layer = changeLayer(picked);
    if (!layer)
        return;
    // Earlier comparison layers, including a previous pick, come off first. The pick then shows
    // alone, with A hidden and swiping off.
    removeLayers();
    m_pickLayer = layer;
    m_pickedCell = QPoint(col, row);
    placeAboveFigure(m_pickLayer);
    if (mapcontrol::ImageLayer *a = figureLayer())
        a->setVisible(false);
    fillLegend(picked);
    m_legend->setVisible(true);
    m_map->setSwipe(nullptr, m_divider);
    m_map->refresh();
}

// Always rebuilds from scratch: all comparison layers are removed, any pick is dropped, and the
// legend is refilled with the full change map. A is hidden only when the change layer actually
// exists.
void Comparison::setView(View view)
{
    if (!m_active)
        return;
    m_view = view;
    m_viewButtons->button(view == View::Changes ? 1 : 0)->setChecked(true);
    removeLayers();
    m_pickLayer.reset();
    m_pickedCell = QPoint(-1, -1);
    fillLegend(m_changes);
    if (view == View::Changes) {
        showChangeLayer();
        if (m_changeLayer) {
            placeAboveFigure(m_changeLayer);
            // Cells nodata in B only show nothing, not A beneath.
            if (mapcontrol::ImageLayer *a = figureLayer())
                a->setVisible(false);
        }
    } else {
        placeAboveFigure(m_swipeLayer);
    }
    m_legend->setVisible(view == View::Changes);
    // The map gets the swipe layer only in the swipe view; passing null turns swiping off and
    // keeps the divider position.
    m_map->setSwipe(view == View::Swipe ? m_swipeLayer.get() : nullptr, m_divider);
    m_map->refresh();
}

// Clamps to 0..1, so 0.97 plus a key step of 0.05 stops at 1.0. An unchanged share skips the map's
// recomposition.
void Comparison::setDivider(double share)
{
    share = std::clamp(share, 0.0, 1.0);
    if (share == m_divider)
        return;
    m_divider = share;
    // Both sides are kept as images: the map only composes them anew.
    m_map->setSwipeDivider(share);
}

// The layers are removed before their pointers are released, because removeLayers finds them by
// pointer. A cursor swapped for the grip is restored. The page widget is kept for the next
// comparison.
void Comparison::end()
{
    if (!m_active)
        return;
    removeLayers();
    m_active = false;
    m_dragging = false;
    m_swipeLayer.reset();
    m_changeLayer.reset();
    m_pickLayer.reset();
    m_pickedCell = QPoint(-1, -1);
    m_map->setSwipe(nullptr, m_divider);
    m_map->removeOverlay(this);
    hideLegendOfB();
    m_copy->setEnabled(false);
    const int tab = m_pages->indexOf(m_page);
    if (tab >= 0)
        m_pages->removeTab(tab);
    if (m_gripCursor)
        m_map->setCursor(m_cursorBefore);
    m_gripCursor = false;
    m_map->refresh();
}

// Counts again only when the extent moved or nothing has been counted. The sample limit is twice
// the device pixels, but at least one million. An 800 × 600 map at ratio 2 gives 1 920 000 pixels
// and a limit of 3 840 000. At ratio 1 it gives 480 000 pixels, so the floor of 1 000 000 applies.
void Comparison::updateExtent()
{
    const mapcontrol::MapRect extent = m_map->extent();
    if (extent == m_extentCounted && !m_extent.hectares.empty())
        return;
    m_extentCounted = extent;
    // Counting more cells than the screen has pixels tells nothing more: a large raster's
    // extent is counted on a coarser level of its cells (≈).
    const double dpr = m_map->devicePixelRatioF();
    const qint64 pixels = qint64(m_map->width() * dpr) * qint64(m_map->height() * dpr);
    m_extent = changematrix::crossTable(m_gridA, m_gridB, m_same, extent, std::max<qint64>(1'000'000, 2 * pixels));
    fillTable();
}

void Comparison::setTableShowsExtent(bool extent)
{
    m_tableExtent = extent;
    m_columnButtons->button(extent ? 1 : 0)->setChecked(true);
    fillTable();
}

// Fills the table from whichever matrix the toggle selects. Headers show the class's 1-based
// number with its colour and the full legend text as a tooltip. The extra row and column hold the
// Σ sums in bold.
void Comparison::fillTable()
{
    const changematrix::Matrix &m = m_tableExtent ? m_extent : m_whole;
    const bool approx = m.approximate;
    m_table->clear();
    m_table->setRowCount(m.rows + 1);
    m_table->setColumnCount(m.cols + 1);
    const auto header = [](const std::vector<QString> &texts, const std::vector<QColor> &colours, int i) {
        QPixmap swatch(10, 10);
        swatch.fill(size_t(i) < colours.size() ? colours[size_t(i)] : Qt::white);
        auto *item = new QTableWidgetItem(QIcon(swatch), QString::number(i + 1));
        item->setToolTip(size_t(i) < texts.size() ? texts[size_t(i)] : QString());
        return item;
    };
    for (int i = 0; i < m.rows; ++i)
        m_table->setVerticalHeaderItem(i, header(m_a.texts, m_a.colours, i));
    for (int j = 0; j < m.cols; ++j)
        m_table->setHorizontalHeaderItem(j, header(m_b.texts, m_b.colours, j));
    m_table->setVerticalHeaderItem(m.rows, new QTableWidgetItem(QStringLiteral("Σ")));
    m_table->setHorizontalHeaderItem(m.cols, new QTableWidgetItem(QStringLiteral("Σ")));
    // Zero or less stays empty. Under half a hectare reads "< 1". Anything else is rounded to
    // whole hectares in German format, so 1234.6 shows as "1.235". The tooltip gives both classes
    // and the exact area, marked ≈ when approximate.
    const auto cell = [&](int r, int c, double ha, bool diagonal, bool sum) {
        // An area under half a hectare would read as 0 where there is something.
        const QString text = ha <= 0     ? QString()
                             : ha < 0.5 ? QStringLiteral("< 1")
                                        : QLocale(QLocale::German).toString(ha, 'f', 0);
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (diagonal)
            item->setBackground(QColor(232, 232, 232));
        if (sum) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        item->setToolTip(QStringLiteral("%1 → %2: %3")
                             .arg(r < m.rows && size_t(r) < m_a.texts.size() ? m_a.texts[size_t(r)] : QStringLiteral("Summe"),
                                  c < m.cols && size_t(c) < m_b.texts.size() ? m_b.texts[size_t(c)] : QStringLiteral("Summe"),
                                  formatHectares(ha, approx)));
        m_table->setItem(r, c, item);
    };
    for (int i = 0; i < m.rows; ++i) {
        for (int j = 0; j < m.cols; ++j)
            cell(i, j, m.at(i, j), size_t(i) < m_same.size() && m_same[size_t(i)] == j, false);
        cell(i, m.cols, m.rowSums[size_t(i)], false, true);
    }
    for (int j = 0; j < m.cols; ++j)
        cell(m.rows, j, m.colSums[size_t(j)], false, true);
    cell(m.rows, m.cols, m.total, false, true);
    m_table->resizeColumnsToContents();

    // The share line always gives both the whole-figure and extent unchanged shares, whichever
    // column the table shows.
    m_share->setText(QStringLiteral("Unverändert: %1 der Abbildung, %2 im Ausschnitt (Zeilen A, Spalten B, in ha)")
                         .arg(formatShare(m_whole.unchangedShare(), m_whole.approximate),
                              formatShare(m_extent.unchangedShare(), m_extent.approximate)));
}

// Tab-separated text of the matrix the table is showing.
QString Comparison::tableText() const
{
    return changematrix::tableText(m_tableExtent ? m_extent : m_whole, m_a.texts, m_b.texts, QLatin1Char('\t'));
}

void Comparison::copy()
{
    if (m_active)
        QApplication::clipboard()->setText(tableText());
}

// Writes three header lines (A, B, and which matrix), then the table with semicolons. QSaveFile
// only replaces the target on commit, so a failed write leaves no half-written file. Failure is
// reported and returns false.
bool Comparison::saveCsv(const QString &path)
{
    QSaveFile file(path);
    const QString text = QStringLiteral("A: %1\nB: %2\n%3\n")
                             .arg(m_a.name, m_b.name,
                                  m_tableExtent ? QStringLiteral("Ausschnitt") : QStringLiteral("Abbildung")) +
                         changematrix::tableText(m_tableExtent ? m_extent : m_whole, m_a.texts, m_b.texts,
                                                 QLatin1Char(';'));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        messages::error(QStringLiteral("„%1“ ließ sich nicht schreiben: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Offers the documents folder, falling back to the home folder, with a default name such as
// vergleich-525-526.csv; "karte" takes the place of an empty ref.
void Comparison::saveCsvClick()
{
    if (!m_active)
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString name = QStringLiteral("vergleich-%1-%2.csv")
                             .arg(m_a.ref.isEmpty() ? QStringLiteral("karte") : m_a.ref,
                                  m_b.ref.isEmpty() ? QStringLiteral("karte") : m_b.ref);
    QFileDialog files(m_window, QStringLiteral("Als CSV speichern"), folder + QLatin1Char('/') + name,
                      QStringLiteral("CSV-Dateien (*.csv)"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QStringLiteral("csv"));
    dialogs::labelInGerman(files, QStringLiteral("Speichern"));
    if (dialogs::run(files) != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    saveCsv(files.selectedFiles().first());
}

// The dialog lists candidates for A's ref with their captions and keeps each ref in Qt::UserRole.
// The first row is preselected, which after ranking is the partner when there is one. Nothing
// happens when the dialog is cancelled or the list is empty.
void Comparison::chooseAndCompare()
{
    const ComparedFigure a = m_figureA ? m_figureA() : ComparedFigure();
    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("vergleichenMit"));
    dialog.setWindowTitle(QStringLiteral("Vergleichen mit"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Abbildung B, mit der „%1“ verglichen wird:").arg(a.name), &dialog));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("abbildungen"));
    for (const auto &c : comparisonCandidates(a.ref)) {
        auto *item = new QListWidgetItem(c.second, list);
        item->setData(Qt::UserRole, c.first);
    }
    list->setCurrentRow(0);
    list->setMinimumWidth(420);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (dialogs::run(dialog) != QDialog::Accepted || !list->currentItem())
        return;
    compareWith(list->currentItem()->data(Qt::UserRole).toString());
}

// "Vergleichen mit..." is always offered. The view choices, CSV export and end come only while a
// comparison runs, with the checks mirroring m_view. The Escape shortcut shown on the end item
// matches the key handled in eventFilter.
void Comparison::addMenuActions(QMenu &menu)
{
    menu.addSeparator();
    QAction *with = menu.addAction(QStringLiteral("Vergleichen mit..."));
    connect(with, &QAction::triggered, this, &Comparison::chooseAndCompare);
    if (!m_active)
        return;
    QAction *swipe = menu.addAction(QStringLiteral("Wischen"));
    swipe->setCheckable(true);
    swipe->setChecked(m_view == View::Swipe);
    connect(swipe, &QAction::triggered, this, [this] { setView(View::Swipe); });
    QAction *changes = menu.addAction(QStringLiteral("Änderungskarte"));
    changes->setCheckable(true);
    changes->setChecked(m_view == View::Changes);
    connect(changes, &QAction::triggered, this, [this] { setView(View::Changes); });
    connect(menu.addAction(QStringLiteral("Vergleich als CSV speichern...")), &QAction::triggered, this,
            &Comparison::saveCsvClick);
    QAction *stop = menu.addAction(QStringLiteral("Vergleich beenden"));
    stop->setShortcut(Qt::Key_Escape);
    connect(stop, &QAction::triggered, this, &Comparison::end);
}

// Draws the divider only in the swipe view, at a whole-pixel x. A 3 px white line sits under a 1
// px dark line, so the divider shows on any background. An 18 × 28 grip is drawn at mid-height,
// with A and B labels on half-transparent boxes at the top of each side.
void Comparison::paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx)
{
    if (!m_active || m_view != View::Swipe)
        return;
    const double x = std::round(m_divider * ctx.size.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(QPointF(x, 0), QPointF(x, ctx.size.height()));
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.drawLine(QPointF(x, 0), QPointF(x, ctx.size.height()));
    // A grip in the middle, with the letters of the two sides.
    const QRectF grip(x - 9, ctx.size.height() / 2 - 14, 18, 28);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(grip, 4, 4);
    painter.drawLine(QPointF(x - 3, grip.top() + 8), QPointF(x - 3, grip.bottom() - 8));
    painter.drawLine(QPointF(x + 3, grip.top() + 8), QPointF(x + 3, grip.bottom() - 8));
    QFont f = painter.font();
    f.setPixelSize(11);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(QColor(40, 40, 40));
    const QRectF labelA(x - 24, 4, 18, 16), labelB(x + 6, 4, 18, 16);
    painter.fillRect(labelA, QColor(255, 255, 255, 200));
    painter.fillRect(labelB, QColor(255, 255, 255, 200));
    painter.drawText(labelA, Qt::AlignCenter, QStringLiteral("A"));
    painter.drawText(labelB, Qt::AlignCenter, QStringLiteral("B"));
    painter.restore();
}

// Does nothing while no comparison runs. Escape first goes to the reading, which may cancel a
// measurement or a class pick; only when the reading declines does it end the comparison.
// Ctrl+Left and Ctrl+Right move the divider by 5 % of the width. Mouse events on the map are
// handled only in the swipe view.
bool Comparison::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active)
        return false;
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // A measurement running or classes picked out go first.
            if (m_reading->escape())
                return true;
            end();
            return true;
        }
        if (m_view == View::Swipe && key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            setDivider(m_divider + (key->key() == Qt::Key_Left ? -kKeyStep : kKeyStep));
            return true;
        }
        return false;
    }
    if (watched != m_map || m_view != View::Swipe)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        const double x = m_divider * m_map->width();
        // A left press within 6 px of the divider starts a drag and is consumed, so the map does
        // not pan at the same time.
        if (e->button() == Qt::LeftButton && std::abs(e->position().x() - x) <= kGrip) {
            m_dragging = true;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_dragging) {
            // While dragging, the divider follows the pointer: x 300 on an 800 px map gives 0.375.
            // max(1, width) keeps a zero-width map from dividing by zero.
            setDivider(e->position().x() / std::max(1, m_map->width()));
            return true;
        }
        // Away from a drag, the split cursor appears near the divider and the previous cursor is
        // remembered and restored when leaving. This is skipped while the map itself is dragging.
        // The move is not consumed, so the map still sees it.
        if (!m_map->isDragging()) {
            const bool near = std::abs(e->position().x() - m_divider * m_map->width()) <= kGrip;
            if (near && !m_gripCursor) {
                m_cursorBefore = m_map->cursor();
                m_map->setCursor(Qt::SplitHCursor);
                m_gripCursor = true;
            } else if (!near && m_gripCursor) {
                m_map->setCursor(m_cursorBefore);
                m_gripCursor = false;
            }
        }
        return false;
    }
    // Only a release that ends a divider drag is consumed; other releases go on to the map.
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
