/*
 * Lets the user measure a distance or an area interactively on a map. An event filter on the map
 * turns left clicks into points, a double click or Enter into finish(), Backspace into
 * removeLastPoint() and Esc into cancel(); mouse moves feed a moving cursor point. paintOverlay()
 * draws the line or polygon and places the figure's box away from the map's labels through
 * overlayplace. The state lives in m_points, m_running and the cursor fields. start() saves the
 * map's mouse tracking, and finish(), cancel() and the destructor put it back. length(), area()
 * and text() all read withCursor(), so while a measurement runs they include the cursor's point.
 */
#include "measuretool.h"

#include "overlayplace.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The function-local static is built on first use. The German locale gives the decimal comma in
// the figures, as in "7,00 km".
const QLocale &german()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

// Sums the straight segments between neighbouring points. The closing edge from last back to first
// is added only from three points on, so two points in area mode count once, not twice. Example:
// (0,0),(3,4),(3,0) gives 5 + 4 = 9 open, and 9 + 3 = 12 closed.
double pathLength(const QVector<QPointF> &p, bool closed)
{
    double sum = 0;
    for (qsizetype i = 1; i < p.size(); ++i)
        sum += std::hypot(p[i].x() - p[i - 1].x(), p[i].y() - p[i - 1].y());
    if (closed && p.size() > 2)
        sum += std::hypot(p.first().x() - p.last().x(), p.first().y() - p.last().y());
    return sum;
}

// The shoelace formula about the first point, so that Gauss-Krüger's large coordinates
// lose no digits.
double polygonArea(const QVector<QPointF> &p)
{
    if (p.size() < 3)
        return 0;
    const QPointF o = p.first();
    double twice = 0;
    // Fans triangles out from o; each cross product is twice a triangle's signed area. Example:
    // the square (0,0),(2,0),(2,2),(0,2) gives 4 + 4 = 8, so the area is 4. Taking the absolute
    // value makes the winding direction irrelevant.
    for (qsizetype i = 1; i + 1 < p.size(); ++i) {
        const QPointF a = p[i] - o, b = p[i + 1] - o;
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) * 0.5;
}

} // namespace

// m_watched keeps the raw map pointer only for comparison in eventFilter(), since the QPointer in
// m_map goes null once the map's QObject part is gone.
MeasureTool::MeasureTool(mapcontrol::MapControl *map, QObject *parent)
    : QObject(parent), m_map(map), m_watched(map)
{
    map->installEventFilter(this);
    map->addOverlay(this);
}

MeasureTool::~MeasureTool()
{
    // m_map is null if the map went first. Tracking is restored only while running, because
    // finish() and cancel() already restored it.
    if (m_map) {
        m_map->removeOverlay(this);
        if (m_running)
            m_map->setMouseTracking(m_tracking);
    }
}

void MeasureTool::start(Mode mode)
{
    // The map's tracking is saved only when going from idle to running. A restart during a
    // measurement keeps the first saved value, instead of the true that the earlier start() had
    // set.
    if (!m_running && m_map) {
        m_tracking = m_map->hasMouseTracking();
        m_map->setMouseTracking(true);
    }
    m_mode = mode;
    m_points.clear();
    m_running = true;
    m_cursorInside = false;
    if (m_map) {
        // Focus goes to the map so that Enter, Backspace and Esc reach the event filter as key
        // presses.
        m_map->setFocus(Qt::OtherFocusReason);
        m_map->update();
    }
    emit changed();
}

void MeasureTool::addPoint(const QPointF &mapPoint)
{
    if (!m_running)
        return;
    // A second click on the same spot (a slow double click) sets no second point.
    if (!m_points.isEmpty() && m_points.last() == mapPoint)
        return;
    // No point is set while idle; after finish() only a new start() accepts points again.
    m_points.append(mapPoint);
    if (m_map)
        m_map->update();
    emit changed();
}

void MeasureTool::removeLastPoint()
{
    if (!m_running || m_points.isEmpty())
        return;
    m_points.removeLast();
    if (m_map)
        m_map->update();
    emit changed();
}

void MeasureTool::finish()
{
    // Without this guard a second finish() would overwrite the map's tracking with m_tracking
    // again.
    if (!m_running)
        return;
    m_running = false;
    if (m_map)
        m_map->setMouseTracking(m_tracking);
    // A line needs two points, an area three; less is nothing to keep.
    if (m_points.size() < (m_mode == Mode::Area ? 3 : 2))
        m_points.clear();
    if (m_map)
        m_map->update();
    emit changed();
}

void MeasureTool::cancel()
{
    if (m_running && m_map)
        m_map->setMouseTracking(m_tracking);
    // Read before clearing, so an idle tool with nothing shown emits no changed() when cancelled.
    const bool had = hasMeasurement();
    m_running = false;
    m_points.clear();
    if (m_map)
        m_map->update();
    if (had)
        emit changed();
}

QVector<QPointF> MeasureTool::withCursor() const
{
    QVector<QPointF> p = m_points;
    // The cursor joins only while running, inside the map and after a first point. A finished
    // measurement therefore shows just its own points.
    if (m_running && m_cursorInside && !p.isEmpty())
        p.append(m_cursor);
    return p;
}

double MeasureTool::length() const
{
    // In area mode the ring is closed, so length() is the perimeter.
    return pathLength(withCursor(), m_mode == Mode::Area);
}

double MeasureTool::area() const
{
    return m_mode == Mode::Area ? polygonArea(withCursor()) : 0.0;
}

QString MeasureTool::formatLength(double metres)
{
    // Examples: 850 gives "850 m", 7000 gives "7,00 km", and 150000 gives "150,0 km" with one
    // decimal from 100 km on.
    if (metres < 1000)
        return german().toString(metres, 'f', 0) + QStringLiteral(" m");
    return german().toString(metres / 1000.0, 'f', metres < 100000 ? 2 : 1) + QStringLiteral(" km");
}

QString MeasureTool::formatArea(double squareMetres)
{
    // Below 100 ha (1 km²) the area is shown in ha with two decimals. From there on it is km² with
    // ha in brackets: 6e6 m² gives "6,00 km² (600 ha)".
    const double ha = squareMetres / 10000.0;
    if (ha < 100)
        return german().toString(ha, 'f', 2) + QStringLiteral(" ha");
    return german().toString(squareMetres / 1e6, 'f', 2) + QStringLiteral(" km² (") +
           german().toString(ha, 'f', 0) + QStringLiteral(" ha)");
}

QString MeasureTool::text() const
{
    if (m_mode == Mode::Distance)
        return QStringLiteral("Strecke ") + formatLength(length());
    // The "\n" becomes a second line in paintOverlay(), which measures and draws the label with
    // line layout.
    return QStringLiteral("Fläche ") + formatArea(area()) + QStringLiteral("\nUmfang ") +
           formatLength(length());
}

void MeasureTool::setCursorPoint(const QPointF &mapPoint, bool inside)
{
    // When leaving the map (inside false) the last position is kept but withCursor() drops it from
    // drawing and figures.
    m_cursor = mapPoint;
    m_cursorInside = inside;
    if (m_map)
        m_map->update();
}

bool MeasureTool::eventFilter(QObject *watched, QEvent *event)
{
    // The map's widget part still sends events while it is destroyed; it is no map then
    // (qobject_cast sees a plain QWidget) and nothing of the map may be called.
    if (watched != m_watched || !qobject_cast<mapcontrol::MapControl *>(watched))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        // When idle, or for any other button, the press reaches the map's own tools.
        if (!m_running || e->button() != Qt::LeftButton)
            return false;
        // Converts the widget's pixel position into map coordinates.
        const QPointF p = m_map->toMapPoint(e->position().x(), e->position().y());
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The double click's first press has set its point already.
            finish();
            // The release after the double click must also be consumed, although m_running is
            // already false by then.
            m_swallowRelease = true;
        } else {
            addPoint(p);
            setCursorPoint(p, true);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // The release of a click that set a point, or of the double click that ended the
        // measurement, is no click for the map's tools.
        if (m_running || m_swallowRelease) {
            // Reset on each swallowed release, so only the single release after a double click is
            // taken once idle.
            m_swallowRelease = false;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
        if (m_running) {
            const auto *e = static_cast<QMouseEvent *>(event);
            // Returns false after updating, so the map still sees every move, for example for its
            // own tooltips.
            setCursorPoint(m_map->toMapPoint(e->position().x(), e->position().y()), true);
        }
        return false;
    case QEvent::ToolTip:
        // The map's tooltip would cover the figure beside the cursor.
        return m_running;
    case QEvent::Leave:
        if (m_running)
            setCursorPoint(m_cursor, false);
        return false;
    case QEvent::KeyPress: {
        if (!m_running)
            return false;
        const auto *e = static_cast<QKeyEvent *>(event);
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish();
            return true;
        case Qt::Key_Backspace:
            removeLastPoint();
            return true;
        case Qt::Key_Escape:
            cancel();
            return true;
        default:
            return false;
        }
    }
    case QEvent::ShortcutOverride: {
        // Esc, Enter and Backspace belong to the measurement while it runs.
        const auto *e = static_cast<QKeyEvent *>(event);
        if (m_running && (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return ||
                          e->key() == Qt::Key_Enter || e->key() == Qt::Key_Backspace)) {
            // Accepting ShortcutOverride makes Qt deliver these keys as KeyPress to the map rather
            // than to a window shortcut bound to the same key.
            event->accept();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void MeasureTool::paintOverlay(QPainter &painter, const mapcontrol::RenderContext &ctx)
{
    // Cleared on every paint, so textBox() is empty whenever this paint draws no figure.
    m_box = QRectF();
    const QVector<QPointF> mapPoints = withCursor();
    if (mapPoints.isEmpty())
        return;
    QPolygonF px;
    for (const QPointF &p : mapPoints)
        px << ctx.toPixel(p.x(), p.y());
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool area = m_mode == Mode::Area;
    // A fill needs at least three pixel points; with fewer the shape is drawn as a polyline.
    if (area && px.size() > 2) {
        QColor fill(255, 140, 0, 60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(px);
    }
    // A white line under a dark one: visible on every figure colour.
    for (const auto &[colour, width] :
         {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(200, 30, 0), 2.0}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (area && px.size() > 2)
            painter.drawPolygon(px);
        else
            painter.drawPolyline(px);
    }
    painter.setPen(QPen(QColor(200, 30, 0), 1));
    painter.setBrush(Qt::white);
    // Dots only for the set points. The cursor, if present, was appended last by withCursor(), so
    // the first m_points.size() entries of px match m_points.
    for (qsizetype i = 0; i < m_points.size(); ++i)
        painter.drawEllipse(px[i], 3.0, 3.0);

    // The figure beside the cursor while measuring, beside the last point afterwards.
    if ((m_mode == Mode::Distance && mapPoints.size() < 2) || (area && mapPoints.size() < 3))
        return;
    QFont f = painter.font();
    f.setFamily(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    painter.setFont(f);
    const QFontMetrics fm(f);
    const QString label = text();
    // Measures the possibly two-line label with top-left layout inside a large rectangle. It then
    // pads 4 px left and right and 2 px top and bottom, which drawText undoes below.
    const QRect box =
        fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, label).adjusted(-4, -2, 4, 2);
    // Below right of the point, else in another corner of it where it hides none of the
    // map's names. Kept inside the map while its point is; it goes out of view with it.
    const QPointF last = px.last();
    const double w = box.width(), h = box.height();
    // Whether the anchor lies in the view decides both the clamping of candidates and the bounds
    // passed to the placement.
    const bool inside = QRectF(QPointF(0, 0), ctx.size).contains(last);
    std::vector<QPointF> offsets;
    // Eight positions at each of six distances give 48 candidates, in preference order. Below
    // right comes first, then above right, below left, above left, centred below and above, and
    // right and left. With d = 12 the first box's top-left is 12 px right of and below the anchor.
    for (const double d : {12.0, 30.0, 50.0, 75.0, 100.0, 130.0}) {
        offsets.insert(offsets.end(), {QPointF(d, d), QPointF(d, -d - h), QPointF(-d - w, d),
                                       QPointF(-d - w, -d - h), QPointF(-w / 2, d), QPointF(-w / 2, -d - h),
                                       QPointF(d, -h / 2), QPointF(-d - w, -h / 2)});
    }
    std::vector<QRectF> candidates;
    for (const QPointF &offset : offsets) {
        QPointF at = last + offset;
        if (inside) {
            // Clamping keeps each box at least 2 px from the view's edges, so a point near the
            // edge still gets its figure fully in view.
            at.setX(std::max(2.0, std::min(at.x(), ctx.size.width() - w - 2)));
            at.setY(std::max(2.0, std::min(at.y(), ctx.size.height() - h - 2)));
        }
        candidates.emplace_back(at, QSizeF(w, h));
    }
    // Without a map the first candidate is used. An anchor outside the view passes empty bounds,
    // so no candidate is penalised for crossing the edge.
    const QRectF r = m_map ? overlayplace::clearOfLabels(candidates, m_map->placedLabels(),
                                                         inside ? QRectF(QPointF(0, 0), ctx.size) : QRectF())
                           : candidates.front();
    m_box = r;
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(r, 3, 3);
    painter.setPen(Qt::black);
    painter.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, label);
}
