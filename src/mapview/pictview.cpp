/*
 * Builds the map window (a tool bar, a square map control and a tab widget with legend,
 * orientation and info pages) and hands the work to helper objects made in the constructor:
 * navigation, figure loader, orientation layers, map reading, feature query, comparison and cursor
 * cross. Many public methods only forward to one of them. The map's events pass through
 * eventFilter, which reports the cursor's ground point to the other windows and supplies the
 * tooltip and context menu. The layout has two states, maximised with a vertical tool bar and
 * normal with a horizontal one, and FormResize recomputes it from the client height whenever the
 * size or window state changes.
 */
#include "pictview.h"

#include "comparison.h"
#include "cursorcross.h"
#include "dialogs.h"
#include "figureloader.h"
#include "imagelayer.h"
#include "mapcontrol.h"
#include "mapoutput.h"
#include "mapreading.h"
#include "maptip.h"
#include "ownmap.h"
#include "panelwidgets.h"
#include "rasterinfo.h"
#include "featurequery.h"
#include "toolicons.h"
#include "wendmark.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolTip>

namespace {
// Client area of a new window, and its minimum size once the sub-window's margins are added; 452
// less the map's top offset of 36 leaves the 416-pixel square map.
constexpr int kClientWidth = 633;
constexpr int kClientHeight = 452;
// Of a longer title the icon shows the words that fit this many characters.
constexpr int kIconTitleLength = 22;

// Each separator that occurs past position 0 cuts the title there, so it ends before the earliest
// of them; "N-Saldo, Ausgangszustand" becomes "N-Saldo", since "N-Saldo" has no spaced dash.
QString shortTitle(QString title)
{
    for (const QString &end : {QStringLiteral(", "), QStringLiteral(" – "), QStringLiteral(" - "),
                               QStringLiteral(": "), QStringLiteral(" (")}) {
        const int at = title.indexOf(end);
        if (at > 0)
            title.truncate(at);
    }
    // "Stickstoffbilanz der landwirtschaftlichen Flächen" is longer than 22; the last space at or
    // before index 22 is at 20, giving "Stickstoffbilanz der …". With no space in that reach the
    // cut falls at 22.
    if (title.size() <= kIconTitleLength)
        return title;
    const int cut = title.lastIndexOf(QLatin1Char(' '), kIconTitleLength);
    return title.left(cut > 0 ? cut : kIconTitleLength) + QStringLiteral(" …");
}
} // namespace

// The order matters: the tool bar's actions must exist before MapNavigation takes them, the figure
// loader before the pages it fills and before MapReading, and MapReading before Comparison, which
// is given it.
TPictView::TPictView(TWendmark *frame, QWidget *owner) : MdiForm(frame, owner, QStringLiteral("PictView"))
{
    setCaption(QStringLiteral("Wendmark-Karte"));
    setFont(panelwidgets::sansFont(10));
    setAcceptDrops(true); // vector files of the user's own become layers
    buildToolBar();

    m_map = new mapcontrol::MapControl(this);
    m_map->setObjectName(QStringLiteral("Map"));
    m_map->layers().setProblems(frame->problems());
    // The map paints all of its area itself; the window must not repaint beneath it.
    m_map->setAttribute(Qt::WA_OpaquePaintEvent);
    m_map->setGeometry(0, 36, 416, 416);
    // The navigation gets the zoom and pan actions; only the full-extent button is connected here,
    // to fExtClick.
    m_navigation = std::make_unique<MapNavigation>(m_map, frame, m_zoomInBtn, m_zoomOutBtn, m_panBtn);
    connect(m_fullBtn, &QAction::triggered, this, &TPictView::fExtClick);
    // Tooltip and context menu: the control itself knows nothing of them, the window adds them.
    m_map->installEventFilter(this);
    // Every move, for the cursor's ground point the other windows mark.
    m_map->setMouseTracking(true);
    m_cross = std::make_unique<CursorCross>(m_map);

    // The hooks let the loader show the whole map and set the caption without holding the window
    // itself.
    FigureLoader::Hooks hooks;
    hooks.showWhole = [this] { m_navigation->showWhole(); };
    hooks.setCaption = [this](const QString &caption) { setCaption(caption); };
    m_figure = std::make_unique<FigureLoader>(this, m_map, std::move(hooks));
    // The scale text follows the extent as it changes, not the drawing: an export or a
    // print-out, which draw at other sizes, leave it as it is.
    connect(m_map, &mapcontrol::MapControl::extentChanged, this, [this] { updmstab(); });

    // The tabs are added in the order of the Page enum, since showPage uses its value as the tab
    // index; Info is the page shown first.
    m_pages = new QTabWidget(this);
    m_pages->setGeometry(423, 91, 208, 360);
    auto *legendPage = new QWidget;
    auto *orientationPage = new QWidget;
    auto *infoPage = new QWidget;
    m_pages->addTab(legendPage, QStringLiteral("Legende"));
    m_pages->addTab(orientationPage, QStringLiteral("Orientierung"));
    m_pages->addTab(infoPage, QStringLiteral("Info"));
    m_pages->setCurrentWidget(infoPage);
    m_figure->buildLegendPage(legendPage);
    m_orientation = new OrientationLayers(m_map, frame, orientationPage);
    ensureOwnLayerList(); // with the button for map services
    m_figure->buildInfoPage(infoPage);
    m_reading = new MapReading(m_map, m_pages, m_figure.get(), frame, this);
    // The lambda lists the own layers at the moment the query calls it, not when the query is
    // made.
    m_query = new FeatureQuery(m_map, [this] { return ownQueryLayers(); }, this);
    m_comparison = new Comparison(m_map, m_pages, legendPage, m_reading, this,
                                  [this] { return ComparedFigure::shown(*m_reading, caption()); });
    connect(m_map, &mapcontrol::MapControl::reachabilityChanged, this, &TPictView::updateUnreachableLine);

    setClientSize(kClientWidth, kClientHeight);
    // Smaller, the tool bar runs into the title and the legend's scale text is cut off.
    const QMargins m = subWindow()->contentsMargins();
    // Client size plus the sub-window's content margins on each side, so the client area can never
    // shrink below 633 by 452.
    subWindow()->setMinimumSize(kClientWidth + m.left() + m.right(), kClientHeight + m.top() + m.bottom());
    // Adds the layers, draws and places the window before it is first shown.
    FormCreate();
    showForm();
}

TPictView::~TPictView() = default;

// Keeps each action in a member, so the constructor can hand the zoom and pan actions to the
// navigation. Seven buttons of 23 pixels take 161 of the bar's width, the two separators the rest.
void TPictView::buildToolBar()
{
    using toolicons::icon;
    using Kind = toolicons::Kind;
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMovable(false);
    m_toolBar->setGeometry(5, 4, 177, 24);
    m_printBtn = m_toolBar->addAction(icon(Kind::Printer), QStringLiteral("Drucken"));
    m_toolBar->addSeparator();
    m_zoomInBtn = m_toolBar->addAction(icon(Kind::ZoomIn), QStringLiteral("Vergrößern"));
    m_zoomOutBtn = m_toolBar->addAction(icon(Kind::ZoomOut), QStringLiteral("Verkleinern"));
    m_panBtn = m_toolBar->addAction(icon(Kind::Hand), QStringLiteral("Verschieben"));
    m_fullBtn = m_toolBar->addAction(icon(Kind::FullExtent), QStringLiteral("Gesamtansicht"));
    m_toolBar->addSeparator();
    m_putBtn = m_toolBar->addAction(icon(Kind::StoreLayers), QStringLiteral("Orientierung merken"));
    m_getBtn = m_toolBar->addAction(icon(Kind::RecallLayers), QStringLiteral("Orientierung zurückholen"));
    // 23-pixel buttons without margins, so that one row fits the 180 pixels beside the title.
    m_toolBar->setContentsMargins(0, 0, 0, 0);
    // The tool bar's layout is only used when there is one.
    if (m_toolBar->layout()) {
        m_toolBar->layout()->setContentsMargins(0, 0, 0, 0);
        m_toolBar->layout()->setSpacing(0);
    }
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 0px; padding: 0px; }"));
    for (QAction *a : m_toolBar->actions()) {
        // Separators have widgets of their own too; only real buttons get the fixed size.
        if (QWidget *button = m_toolBar->widgetForAction(a); button && !a->isSeparator())
            button->setFixedSize(23, 22);
    }
    connect(m_printBtn, &QAction::triggered, this, &TPictView::PrintBtnClick);
    connect(m_putBtn, &QAction::triggered, this, &TPictView::putBtnClick);
    connect(m_getBtn, &QAction::triggered, this, &TPictView::getBtnClick);
}

// Starts with the legend hidden and the orientation layers added, then moves the window to the
// place the frame gives for an opened map window; FormClose tells the frame it has gone.
void TPictView::FormCreate()
{
    m_figure->hideLegend();
    m_orientation->addLayers();
    m_map->refresh();
    const QPoint place = frame()->mapWindowOpened();
    moveTo(place.x(), place.y());
    // Restored from minimised, it catches up with the extent it missed.
    connect(subWindow(), &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMinimized))
                    m_navigation->takeSharedExtent(this->frame()->sharedExtent());
                // The XOR flags a change of the maximised bit in either direction, so both
                // entering and leaving the maximised state lay the window out again.
                if ((before ^ now) & Qt::WindowMaximized)
                    FormResize();
            });
}

void TPictView::ShowFigure(const QString &ref)
{
    m_figure->load(ref);
}

void TPictView::setTool(Tool tool)
{
    m_navigation->setTool(tool);
}

TPictView::Tool TPictView::tool() const
{
    return m_navigation->tool();
}

void TPictView::fExtClick()
{
    m_navigation->showWhole();
}

void TPictView::updmstab()
{
    // The scale comes from the extent's width in map units against the map's width in pixels and
    // the screen's logical DPI.
    m_figure->showScale(m_map->extent().width, m_map->width(), logicalDpiX());
}

void TPictView::putBtnClick()
{
    m_orientation->store();
}

void TPictView::getBtnClick()
{
    m_orientation->recall();
}

void TPictView::DrawWald()
{
    m_orientation->drawForest();
}

void TPictView::DrawSifl()
{
    m_orientation->drawSettlement();
}

void TPictView::DrawGren()
{
    m_orientation->drawBoundary();
}

void TPictView::DrawFlue()
{
    m_orientation->drawRivers();
}

void TPictView::DrawStra()
{
    m_orientation->drawRoads();
}

void TPictView::DrawOrte()
{
    m_orientation->drawPlaceNames();
}

QCheckBox *TPictView::orientationBox(OrientationLayers::Box which) const
{
    return m_orientation->box(which);
}

void TPictView::showPage(Page page)
{
    // The enum value is the tab index, which holds only while the tabs keep the order they were
    // added in.
    m_pages->setCurrentIndex(int(page));
}

int TPictView::legendCount() const
{
    return m_figure->legendCount();
}

LegendItem TPictView::legendItem(int i) const
{
    return m_figure->legendItem(i);
}

QString TPictView::titleText() const
{
    return m_figure->titleText();
}

QString TPictView::infoText() const
{
    return m_figure->infoText();
}

QString TPictView::descriptionText() const
{
    return m_figure->descriptionText();
}

QString TPictView::figureNumbersText() const
{
    return m_figure->numbersText();
}

QTextEdit *TPictView::descriptionBox() const
{
    return m_figure->description();
}

QString TPictView::scaleText() const
{
    return m_figure->scaleText();
}

TPictView::Arrangement TPictView::arrangement() const
{
    // Current geometries, so the result changes whenever FormResize runs.
    return {m_toolBar->geometry(), m_toolBar->orientation(), m_map->geometry(), m_figure->title()->geometry(),
            m_pages->geometry()};
}

void TPictView::FormActivate()
{
    bringToFront();
}

void TPictView::FormClose()
{
    // The frame is told first, pairing the mapWindowOpened call in FormCreate.
    frame()->mapWindowClosed();
    // The count is read once; removing index 0 that many times stays valid as the list shrinks and
    // its entries move forward.
    const int n = m_map->layers().count();
    for (int i = 0; i < n; ++i)
        m_map->layers().remove(0);
}

QString TPictView::iconCaption() const
{
    QString text = caption();
    // Non-breaking spaces become plain ones before simplified, so the prefix checks and the search
    // for the gap see ordinary single spaces.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text = text.simplified();
    if (text.startsWith(QLatin1String("Abb. "))) {
        // "Abb. CD.5.3.1 N-Saldo, Ausgangszustand": the number, then the title's start.
        const QString rest = text.mid(5);
        const int gap = rest.indexOf(QLatin1Char(' '));
        // A caption that is only "Abb. " and a number gives the number alone.
        if (gap < 0)
            return rest;
        return rest.left(gap) + QLatin1Char(' ') + shortTitle(rest.mid(gap + 1));
    }
    // "Abbildung: " is 11 characters; only the shortened title follows it.
    if (text.startsWith(QLatin1String("Abbildung: ")))
        return shortTitle(text.mid(11));
    return MdiForm::iconCaption();
}

void TPictView::sharedExtentChanged(const mapcontrol::MapRect &extent)
{
    m_navigation->takeSharedExtent(extent);
}

bool TPictView::offers(Command command) const
{
    switch (command) {
    case Command::CompareWith:
        // Comparing needs legend classes and a raster: the own map's raster when an own map is
        // shown, otherwise the reading's image layer.
        return !m_reading->legendClasses().empty() && (m_own ? m_own->raster != nullptr : m_reading->imageLayer() != nullptr);
    case Command::EndComparison:
        return m_comparison->isActive();
    }
    // Reached for any value the switch does not list.
    return false;
}

void TPictView::run(Command command)
{
    // A command that is not offered at this moment, such as a stale menu entry, does nothing.
    if (!offers(command))
        return;
    if (command == Command::CompareWith)
        m_comparison->chooseAndCompare();
    else
        m_comparison->end();
}

void TPictView::sharedCursorChanged(const std::optional<QPointF> &ground)
{
    // With no ground point, the cross gets an empty class.
    m_cross->show(ground, ground ? classAt(ground->x(), ground->y()) : QString());
}

QString TPictView::classAt(double x, double y) const
{
    if (m_own) {
        const mapcontrol::ImageLayer *raster = m_own->raster.get();
        // A raster read over the network gives no class here, since its value would have to be
        // fetched first.
        if (!raster || raster->readsRemotely() || !raster->info())
            return {};
        const std::vector<double> values = raster->cellValues(x, y);
        return values.empty() ? QString() : raster->info()->classOf(values.front());
    }
    const mapcontrol::ImageLayer *image = m_reading->imageLayer();
    const std::optional<int> value = image ? image->valueAt(x, y) : std::nullopt;
    // Legend values start at 1, so value 3 names legendItem(2); 0, negatives and values above the
    // legend count give an empty string.
    if (!value || *value < 1 || *value > m_figure->legendCount())
        return {};
    return m_figure->legendItem(*value - 1).text.trimmed();
}

void TPictView::resizeEvent(QResizeEvent *event)
{
    MdiForm::resizeEvent(event);
    // Laid out at once, and once more from the event queue; m_layoutQueued makes several resizes
    // in one turn of the event loop queue only one.
    FormResize();
    // The MDI area resizes a maximised window once more when its scroll bars come or go,
    // and while it does so the window does not count as maximised. The layout follows the
    // state the window is left in.
    if (!m_layoutQueued) {
        m_layoutQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_layoutQueued = false;
                FormResize();
            },
            Qt::QueuedConnection);
    }
}

void TPictView::FormResize()
{
    // Resize events may come before the constructor has made the map and pages; a minimised window
    // keeps its layout.
    if (!m_map || !m_pages || !subWindow() || isMinimizedForm())
        return;
    QTextEdit *title = m_figure->title();
    const int clientHeight = height();
    if (isMaximizedForm()) {
        m_toolBar->setOrientation(Qt::Vertical);
        m_toolBar->setGeometry(10, 4, 24, 180);
        // Maximised at a client height of 700: side 694, map at x 44 (the 24-pixel bar plus 20),
        // pages from x 743. std::max keeps the side at least 1 in a very low window.
        const int side = std::max(1, clientHeight - 6);
        m_map->setGeometry(m_toolBar->width() + 20, 3, side, side);
        const int left = m_map->x() + m_map->width() + 5;
        title->move(left, title->y());
        m_pages->setGeometry(left, m_pages->y(), m_pages->width(), clientHeight - m_pages->y() - 3);
    } else {
        m_toolBar->setOrientation(Qt::Horizontal);
        m_toolBar->setGeometry(5, 4, 180, 24);
        // Normal at a client height of 452: side 416 at y 34, pages from x 422 and 359 high,
        // keeping the y of 91 set at construction.
        const int side = std::max(1, clientHeight - 36);
        m_map->setGeometry(0, 34, side, side);
        const int left = m_map->width() + 6;
        title->move(left, title->y());
        m_pages->setGeometry(left, m_pages->y(), m_pages->width(), clientHeight - m_pages->y() - 2);
    }
    // The own layer list follows the new page size.
    placeOwnLayerList();
}

void TPictView::PrintBtnClick()
{
    QPrinter *printer = frame()->printer();
    // One copy of page 1 only; the dialog cannot widen the range, and cancelling prints nothing.
    printer->setCopyCount(1);
    printer->setFromTo(1, 1);
    QPrintDialog dialog(printer, this);
    dialog.setMinMax(1, 1);
    if (dialogs::run(dialog) != QDialog::Accepted)
        return;
    printOn(*printer);
}

void TPictView::printOn(QPrinter &printer)
{
    mapoutput::print(printer, this, m_map, {caption(), titleText(), infoText()});
}

bool TPictView::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other watched objects go to the base class.
    if (watched != m_map)
        return MdiForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        // During a pan the ground under the cursor stays where it was grabbed.
        if (!m_map->isDragging()) {
            const QPointF p = static_cast<QMouseEvent *>(event)->position();
            emit cursorMoved(m_map->toMapPoint(p.x(), p.y()));
        }
        // False, so the map still gets the move for its own tools.
        return false;
    case QEvent::Leave:
        // Leaving the map sends no point, so the other windows take their cross away.
        emit cursorMoved(std::nullopt);
        return false;
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        // No tip while dragging; returning true keeps the map from handling it either.
        if (m_map->isDragging())
            return true;
        const QPointF p = m_map->toMapPoint(help->pos().x(), help->pos().y());
        // A map service's layer answers what lies there when asked, off the thread.
        if (showServiceTip(*help, p.x(), p.y()))
            return true;
        // An own raster read over the network answers later; this shows the tip once the value
        // arrives.
        if (showOwnTipWhenRead(*help, p.x(), p.y()))
            return true;
        // The tip goes when the mouse moves on, so that the next one reads the new place.
        QToolTip::showText(help->globalPos(), mapTipText(p.x(), p.y()), m_map,
                           QRect(help->pos() - QPoint(2, 2), QSize(5, 5)));
        // True in each tooltip branch, so the map never shows a tip of its own.
        return true;
    }
    case QEvent::ContextMenu: {
        // The tools act on the left button only; the right one always brings the menu,
        // unless it comes in the middle of a drag.
        if (m_map->isDragging())
            return false;
        QMenu menu(this);
        QAction *save = menu.addAction(QStringLiteral("Als Bild speichern..."));
        m_reading->addMenuActions(menu);
        menu.addAction(m_query->action());
        m_comparison->addMenuActions(menu);
        // Only the save entry is answered here; the others were added by the reading, the query
        // and the comparison.
        if (menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos()) == save)
            saveMapImageClick();
        return true;
    }
    default:
        return false;
    }
}

QString TPictView::mapTipText(double x, double y) const
{
    // For own maps the tip comes from the data, not from the figure's legend.
    if (m_own) // the coordinates, then the cell's value and class from the data itself
        return maptip::coordinates(x, y) + ownTipText(x, y);
    return maptip::text(*m_map, x, y, *m_figure);
}

bool TPictView::saveMapImage(const QString &path, int width)
{
    return mapoutput::saveImage(m_map, path, width);
}

void TPictView::saveMapImageClick()
{
    mapoutput::askAndSaveImage(this, m_map);
}
