/*
 * Turns three checkable tool actions and the wheel and keys over a MapControl into extent changes.
 * After each change, reportExtent hands the new extent to the TWendmark frame through syncExt. The
 * actions form an exclusive group, and which one is checked decides what a left press or release
 * does. Zooming out never goes beyond wholeArea, which joins the layer "gre"'s extent with m_data
 * plus a margin. m_wheelDelta carries leftover wheel motion between events.
 */
#include "mapnavigation.h"

#include "mapcontrol.h"
#include "wendmark.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Zooming out multiplies the extent's size by this factor, and zooming in divides it.
constexpr double kZoomStep = 1.5;
constexpr int kWheelStep = 120; // one notch of a mouse wheel, in eighths of a degree
} // namespace

MapNavigation::MapNavigation(mapcontrol::MapControl *map, TWendmark *frame, QAction *zoomIn, QAction *zoomOut,
                             QAction *pan, QObject *parent)
    : QObject(parent), m_map(map), m_frame(frame), m_zoomIn(zoomIn), m_zoomOut(zoomOut), m_pan(pan)
{
    m_tools = new QActionGroup(this);
    m_tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction *a : {m_zoomIn, m_zoomOut, m_pan}) {
        a->setCheckable(true);
        m_tools->addAction(a);
    }
    using mapcontrol::MapControl;
    // The tools take the left button; the right one is the map's menu.
    connect(map, &MapControl::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
                if (button == Qt::LeftButton)
                    mouseDown();
            });
    connect(map, &MapControl::mouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                if (button == Qt::LeftButton)
                    mouseUp(x, y);
            });
    // A tracked rectangle zooms in to it.
    connect(map, &MapControl::rectangleTracked, this, &MapNavigation::rectangleTracked);
    // The map moves its own extent while panning, so only the report is needed here.
    connect(map, &MapControl::panFinished, this, [this] { reportExtent(); });
    // StrongFocus lets the map get key presses, and the filter sees wheel and key events before
    // the map does.
    m_map->setFocusPolicy(Qt::StrongFocus);
    m_map->installEventFilter(this);
}

void MapNavigation::setTool(MapTool tool)
{
    switch (tool) {
    case MapTool::None:
        // checkedAction is null when no tool is checked.
        if (QAction *a = m_tools->checkedAction())
            a->setChecked(false);
        break;
    case MapTool::ZoomIn:
        m_zoomIn->setChecked(true);
        break;
    case MapTool::ZoomOut:
        m_zoomOut->setChecked(true);
        break;
    case MapTool::Pan:
        m_pan->setChecked(true);
        break;
    }
}

MapTool MapNavigation::tool() const
{
    if (m_zoomIn->isChecked())
        return MapTool::ZoomIn;
    if (m_zoomOut->isChecked())
        return MapTool::ZoomOut;
    if (m_pan->isChecked())
        return MapTool::Pan;
    return MapTool::None;
}

namespace {
// The study area: the boundary layer's extent, or all layers' when the boundary is missing,
// damaged or has an extent no map can have.
mapcontrol::MapRect wholeArea(const mapcontrol::MapControl *map)
{
    const mapcontrol::Layer *gre = map->layers().item(QStringLiteral("gre"));
    const mapcontrol::MapRect g = gre && gre->isValid() ? gre->extent() : mapcontrol::MapRect{};
    // A missing or implausible "gre" extent falls back to the extent of all layers.
    return g.isValid() && g.isPlausible() ? g : map->fullExtent();
}
} // namespace

mapcontrol::MapRect MapNavigation::wholeArea() const
{
    const mapcontrol::MapRect region = ::wholeArea(m_map);
    // A single point has an extent without size, yet a place.
    const bool any = m_data.isPlausible() && (m_data.width > 0 || m_data.height > 0 || m_data.left != 0 ||
                                              m_data.top != 0);
    // With no usable m_data, only the study area is returned.
    if (!any)
        return region;
    // A twentieth of the data's size on every side: symbols at its edges show whole.
    mapcontrol::MapRect data = m_data;
    // For example, data 2000 by 1000 gives a margin of 100, while 400 by 100 gives 20, which is
    // raised to 50 map units.
    const double margin = std::max(std::max(data.width, data.height) * 0.05, 50.0);
    // y grows upward here, so the top edge moves up by the margin.
    data = mapcontrol::MapRect::fromCorners(data.left - margin, data.bottom() - margin, data.right() + margin,
                                            data.top + margin);
    if (!region.isValid())
        return data;
    // The union of the study area and the widened data.
    return mapcontrol::MapRect::fromCorners(std::min(region.left, data.left), std::min(region.bottom(), data.bottom()),
                                            std::max(region.right(), data.right()), std::max(region.top, data.top));
}

void MapNavigation::showWhole()
{
    m_map->setExtent(wholeArea());
    m_frame->syncExt(m_map->extent());
}

void MapNavigation::takeSharedExtent(const mapcontrol::MapRect &shared)
{
    if (!m_frame->syncChecked())
        return;
    // An unchanged extent needs no new render.
    const mapcontrol::MapRect before = m_map->extent();
    m_map->setExtent(shared);
    // This compares the extent the map now holds with the one it held before.
    if (m_map->extent() != before)
        m_map->refresh();
}

void MapNavigation::reportExtent()
{
    m_frame->syncExt(m_map->extent());
}

void MapNavigation::mouseDown()
{
    if (m_zoomIn->isChecked())
        m_map->trackRectangle();
    else if (m_pan->isChecked())
        m_map->pan();
}

void MapNavigation::mouseUp(int x, int y)
{
    // Zoom out acts on the release, while zoom in and pan start on the press.
    if (!m_zoomOut->isChecked())
        return;
    // Centred on the clicked point, enlarged about it.
    const QPointF p = m_map->toMapPoint(x, y);
    // Passing the window centre as the target pixel moves the clicked point to the centre. For
    // example, an extent 1000 wide becomes 1500 wide.
    zoomAbout(kZoomStep, p, QPointF(m_map->width() * 0.5, m_map->height() * 0.5));
    reportExtent();
    // zoomAbout does not refresh, so this path has to refresh itself.
    m_map->refresh();
}

void MapNavigation::rectangleTracked(const mapcontrol::MapRect &r)
{
    mapcontrol::MapRect rect = r;
    // A click without a drag gives no rectangle; zoom in about the click instead.
    const double minSize = 3.0 * m_map->extent().width / std::max(1, m_map->width());
    if (rect.width < minSize || rect.height < minSize) {
        rect = m_map->extent();
        const QPointF c(r.centerX(), r.centerY());
        rect.scale(0.5);
        rect.left = c.x() - rect.width * 0.5;
        // top is the centre plus half the height because y grows upward.
        rect.top = c.y() + rect.height * 0.5;
    }
    m_map->setExtent(rect);
    reportExtent();
}

void MapNavigation::zoomAbout(double factor, const QPointF &p, const QPointF &at)
{
    const mapcontrol::MapRect current = m_map->extent();
    // The floor of 1 keeps a zero-sized widget from dividing by zero.
    const double w = std::max(1, m_map->width()), h = std::max(1, m_map->height());
    mapcontrol::MapRect e;
    e.width = current.width * factor;
    e.height = current.height * factor;
    // This keeps map point p under pixel at. For example, at.x 200 in an 800-pixel window with a
    // new width of 1500 gives left = p.x − 375.
    e.left = p.x() - at.x() / w * e.width;
    e.top = p.y() + at.y() / h * e.height;
    // Only zooming out is bounded here.
    if (factor > 1.0) {
        const mapcontrol::MapRect limit = wholeArea();
        // Equal is not larger, also when the factor leaves a rounding error behind.
        const double slack = 1e-9;
        if (e.width > limit.width * (1 + slack) || e.height > limit.height * (1 + slack))
            e = limit;
    }
    m_map->setExtent(e);
}

void MapNavigation::panByFraction(double fx, double fy)
{
    mapcontrol::MapRect e = m_map->extent();
    // A positive fy raises top, which moves the view north.
    e.left += fx * e.width;
    e.top += fy * e.height;
    m_map->setExtent(e);
}

bool MapNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_map)
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        wheel(static_cast<QWheelEvent *>(event));
        return true; // the wheel belongs to the map; nothing behind it scrolls
    case QEvent::KeyPress:
        // Unhandled keys return false so the map still receives them.
        return keyPress(static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

void MapNavigation::wheel(QWheelEvent *event)
{
    // A wheel during a drag is dropped and not accumulated.
    if (m_map->isDragging())
        return;
    // Touchpads send many small deltas: they are gathered into whole steps.
    m_wheelDelta += event->angleDelta().y();
    const QPointF at = event->position();
    // For example, deltas of 40, 40 and 40 zoom in once on the third event, and 250 gives two
    // steps and keeps 10.
    while (std::abs(m_wheelDelta) >= kWheelStep) {
        const bool in = m_wheelDelta > 0;
        m_wheelDelta += in ? -kWheelStep : kWheelStep;
        // The point under the cursor is looked up again at each step, because the previous step
        // changed the extent.
        zoomAbout(in ? 1.0 / kZoomStep : kZoomStep, m_map->toMapPoint(at.x(), at.y()), at);
        reportExtent();
    }
}

bool MapNavigation::keyPress(QKeyEvent *event)
{
    // Keys with Ctrl, Alt or Meta are passed on untouched.
    if (m_map->isDragging() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QPointF centre(m_map->width() * 0.5, m_map->height() * 0.5);
    switch (event->key()) {
    case Qt::Key_Plus:
        zoomAbout(1.0 / kZoomStep, m_map->toMapPoint(centre.x(), centre.y()), centre);
        break;
    case Qt::Key_Minus:
        zoomAbout(kZoomStep, m_map->toMapPoint(centre.x(), centre.y()), centre);
        break;
    case Qt::Key_Left:
        panByFraction(-0.25, 0);
        break;
    case Qt::Key_Right:
        panByFraction(0.25, 0);
        break;
    case Qt::Key_Up:
        panByFraction(0, 0.25);
        break;
    case Qt::Key_Down:
        panByFraction(0, -0.25);
        break;
    case Qt::Key_Home:
        showWhole(); // reports the extent itself
        return true;
    default:
        return false;
    }
    // Every handled key except Home reports once after its change.
    reportExtent();
    return true;
}
