#include "mapreading.h"


#include "figureloader.h"
#include "imagelayer.h"
#include "rasterreader.h"
#include "layers.h"
#include "messages.h"
#include "ownmap.h"
#include "rasterinfo.h"
#include "wendmark.h"
#include "workers.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Four tabs in the pages' 208 pixels: narrower padding than the style's, drawn by the style.
class CompactTabs : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int m = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? m / 2 : m;
    }
};

// The width of a found place's extent, as a share of the study area's: detailed place names
// show from half of it on.
constexpr double kPlaceExtentShare = 0.45;

} // namespace

MapReading::MapReading(mapcontrol::MapControl *map, QTabWidget *pages, FigureLoader *figure, TWendmark *frame,
                       QWidget *window)
    : QObject(window), m_map(map), m_pages(pages), m_figure(figure), m_frame(frame), m_window(window)
{
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("Tab4"));
    auto *layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_page);
    m_scroll->setFrameStyle(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view = new ClassAreaView;
    m_view->setObjectName(QStringLiteral("flaechen"));
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll);
    pages->addTab(m_page, QStringLiteral("Flächen"));
    // Owned here: this object goes after the tab bar.
    auto *compact = new CompactTabs;
    compact->setParent(this);
    pages->tabBar()->setStyle(compact);
    connect(m_view, &ClassAreaView::classClicked, this, &MapReading::pickClass);
    connect(pages, &QTabWidget::currentChanged, this, [this] {
        if (m_pages->currentWidget() == m_page)
            updateAreas();
    });

    // The page follows the extent (zoom, pan, wheel, keys, shared extents, a figure shown
    // whole); counted once the event that moved it is done, as one count for several changes,
    // and never from a paint, so that drawing, export and printing stay free of it.
    connect(map, &mapcontrol::MapControl::extentChanged, this, [this] {
        if (m_recountQueued)
            return;
        m_recountQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_recountQueued = false;
                areasStale();
            },
            Qt::QueuedConnection);
    });

    figure->setLegendClickFilter(this);

    // Children of this object, which the window destroys after its map (the map is half
    // destroyed while its own children go).
    m_measure = new MeasureTool(map, this);
    m_mark = new PlaceMark(map, this);
    window->installEventFilter(this);
    auto *find = new QShortcut(QKeySequence::Find, window, [this] { findPlaceClick(); });
    find->setContext(Qt::WidgetWithChildrenShortcut);
}

MapReading::~MapReading() = default;

std::vector<LegendClass> MapReading::legendClasses() const
{
    std::vector<LegendClass> out;
    // A map of the user's own names its classes by values or ranges of them.
    const mapcontrol::ImageLayer *image = imageLayer();
    const mapcontrol::RasterInfo *info = image ? image->info() : nullptr;
    if (info && info->rgb) // a colour picture has no classes to count
        return out;
    for (int i = 0; i < m_figure->legendCount(); ++i) {
        const LegendItem item = m_figure->legendItem(i);
        LegendClass c{i + 1, -1, item.colour, item.text};
        if (info && size_t(i) < info->classes.size()) {
            const mapcontrol::RasterInfo::LegendClass &r = info->classes[size_t(i)];
            const double top = std::clamp(r.high, -1.0, 256.0), bottom = std::clamp(r.low, -1.0, 256.0);
            c.value = int(std::ceil(bottom));
            c.last =
                r.high > r.low ? int(std::ceil(top)) - (size_t(i) + 1 < info->classes.size() ? 1 : 0) : -1;
        }
        out.push_back(c);
    }
    return out;
}

mapcontrol::ImageLayer *MapReading::imageLayer() const
{
    return ownmap::mainImage(m_map->layers());
}

void MapReading::areasStale()
{
    m_areasStale = true;
    // Only a page on screen is worked out at once; a hidden one when it is shown.
    if (m_pages->currentWidget() == m_page)
        updateAreas();
}

void MapReading::updateAreas()
{
    mapcontrol::MapControl *map = m_map;
    const mapcontrol::MapRect extent = map->extent();
    if (m_legendShown != m_figure->legendCount()) {
        m_legendShown = m_figure->legendCount();
        m_view->setLegend(legendClasses());
        m_view->setPicked(m_pick.values());
        m_areasStale = true;
    }
    if (!m_areasStale && extent == m_areasExtent)
        return;
    m_areasStale = false;
    m_areasExtent = extent;
    const mapcontrol::ImageLayer *image = imageLayer();
    if (!image || !image->isValid()) {
        m_view->setAreas(ClassAreas::compute(m_view->legend(), {}, {}));
        return;
    }
    // Counted on cells no larger than a screen pixel: exact for the demo figures, and for
    // huge rasters no more cells than the screen has pixels.
    const double pixel = map->width() > 0 ? extent.width / (map->width() * map->devicePixelRatioF()) : 0.0;
    if (image->drawing() == mapcontrol::Layer::Drawing::Background) {
        countInBackground(extent, pixel);
        return;
    }
    m_view->setAreas(
        ClassAreas::compute(m_view->legend(), image->countAllCells(), image->countCells(extent, pixel)));
}

void MapReading::countInBackground(const mapcontrol::MapRect &extent, double pixel)
{
    // A raster that waits for the network is counted off the user-interface thread; the page
    // keeps what it showed until the counts for the extent now shown come.
    std::shared_ptr<const mapcontrol::RasterReader> reader;
    const mapcontrol::Layers &layers = m_map->layers();
    for (int i = 0; i < layers.count() && !reader; ++i) {
        if (const auto *image = dynamic_cast<const mapcontrol::ImageLayer *>(layers.at(i)))
            reader = image->reader();
    }
    if (!reader)
        return;
    const quint64 count = ++m_areasCount;
    QPointer<MapReading> guard(this);
    mapcontrol::workers::waitingThreads().start([reader, extent, pixel, count, guard] {
        auto counts = std::make_shared<std::pair<mapcontrol::CellCounts, mapcontrol::CellCounts>>(
            reader->countAllCells(), reader->countCells(extent, pixel));
        // Back on the user-interface thread (the application lives as long as it does).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [counts, count, guard] {
                if (guard && guard->m_areasCount == count)
                    guard->m_view->setAreas(
                        ClassAreas::compute(guard->m_view->legend(), counts->first, counts->second));
            },
            Qt::QueuedConnection);
    });
}

void MapReading::pickClass(int value, Qt::KeyboardModifiers modifiers)
{
    if (m_pick.click(value, modifiers & Qt::ControlModifier))
        showPick();
}

void MapReading::clearPick()
{
    if (m_pick.clear())
        showPick();
}

void MapReading::showPick()
{
    // The classes picked, by their first value, and every value they cover.
    QList<int> items, values;
    QList<QColor> colours;
    const std::vector<LegendClass> legend = legendClasses();
    for (size_t i = 0; i < legend.size(); ++i) {
        const LegendClass &c = legend[i];
        if (!m_pick.values().contains(c.value))
            continue;
        items << int(i);
        colours << c.color;
        for (int v = std::max(0, c.value); v <= std::min(255, std::max(c.value, c.last)); ++v)
            values << v;
    }
    if (mapcontrol::ImageLayer *image = imageLayer())
        image->setHighlight(values, classpick::dimmedColour(colours));
    m_view->setPicked(m_pick.values());
    // On "Legende" the picked classes in bold, the others faded.
    m_figure->markPicked(items);
    // The map's kept image is stale now; it is drawn anew at the next paint.
    m_map->update();
}

void MapReading::startMeasure(MeasureTool::Mode mode)
{
    m_measure->start(mode);
}

const PlaceIndex &MapReading::places()
{
    if (!m_places)
        m_places = PlaceIndex::fromLayers(m_map->layers());
    return *m_places;
}

bool MapReading::findPlace(const QString &name)
{
    const std::optional<PlaceIndex::Place> place = places().find(name);
    if (!place) {
        messages::information(QStringLiteral("Der Ort „%1“ ist nicht verzeichnet.").arg(name.simplified()));
        return false;
    }
    mapcontrol::MapControl *map = m_map;
    mapcontrol::MapRect e = map->extent();
    const mapcontrol::Layer *gre = map->layers().item(QStringLiteral("gre"));
    const double limit = (gre ? gre->extent() : map->fullExtent()).width * kPlaceExtentShare;
    if (!(e.width <= limit) && limit > 0) {
        // Asked with the map's own aspect, so that fitting it does not widen it again.
        const double aspect =
            map->width() > 0 && map->height() > 0 ? double(map->width()) / map->height() : 1.0;
        e.width = limit;
        e.height = limit / aspect;
    }
    e.left = place->at.x() - e.width * 0.5;
    e.top = place->at.y() + e.height * 0.5;
    map->setExtent(e);
    m_mark->show(*place);
    m_frame->syncExt(map->extent());
    return true;
}

void MapReading::findPlaceClick()
{
    PlaceSearchDialog dialog(places(), m_window);
    if (dialog.exec() != QDialog::Accepted || dialog.text().trimmed().isEmpty())
        return;
    findPlace(dialog.text());
}

void MapReading::addMenuActions(QMenu &menu)
{
    menu.addSeparator();
    const auto add = [&](const QString &text, auto slot) {
        QAction *a = menu.addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("Strecke messen"), [this] { startMeasure(MeasureTool::Mode::Distance); });
    add(QStringLiteral("Fläche messen"), [this] { startMeasure(MeasureTool::Mode::Area); });
    if (m_measure->hasMeasurement())
        add(QStringLiteral("Messung entfernen"), [this] { m_measure->cancel(); });
    add(QStringLiteral("Ort suchen..."), [this] { findPlaceClick(); })->setShortcut(QKeySequence::Find);
    if (!m_pick.isEmpty())
        add(QStringLiteral("Alle Klassen zeigen"), [this] { clearPick(); })->setShortcut(Qt::Key_Escape);
}

bool MapReading::escape()
{
    if (m_measure->isRunning()) {
        m_measure->cancel();
        return true;
    }
    if (!m_pick.isEmpty()) {
        clearPick();
        return true;
    }
    return false;
}

bool MapReading::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return escape();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() != Qt::LeftButton)
        return false;
    for (int i = 0; i < std::max(12, m_figure->legendCount()); ++i) {
        for (QWidget *w : m_figure->legendWidgets(i)) {
            if (watched != w)
                continue;
            if (i < m_figure->legendCount())
                pickClass(legendClasses()[size_t(i)].value, e->modifiers());
            return true;
        }
    }
    return false;
}
