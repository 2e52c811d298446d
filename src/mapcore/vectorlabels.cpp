#include "vectorlabels.h"
#include "labelplacer.h"
#include "rendercontext.h"
#include "polygonlabel.h"
#include "vectordata.h"

#include <QPainter>

#include <limits>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mapcontrol {

namespace {

// Up to this many labels near a view a layer places all of them (every label of a layer this
// small, so that the labels do not depend on where the view lies; those within a view's size of
// the view for a larger one). With more, the view's label space is full long before: one
// candidate per bin of the view, the one of highest priority, is tried, so a view costs in
// proportion to its size, not to the features in it.
constexpr size_t kWholeLayerUpTo = 20000;
// A bin: about a short label's size, in pixels; bins lie on the map's pixel grid, so that a pan
// keeps the candidates of what stays in view.
constexpr double kBinWidth = 40, kBinHeight = 16;
// Prepared texts kept across renders.
constexpr size_t kKeptTexts = 100000;

// The point a feature's label belongs to, in map units.
std::optional<QPointF> anchorOf(const VectorData &d, const VectorData::Feature &f)
{
    if (f.partCount == 0)
        return std::nullopt;
    const Coords &xy = d.vertices();
    if (d.geometry == VectorLayer::Geometry::Polygon) {
        if (xy.empty() || d.partStart.size() <= size_t(f.firstPart) + f.partCount)
            return QPointF((f.minX + f.maxX) * 0.5, (f.minY + f.maxY) * 0.5);
        return polygonLabelPoint(xy.data(), d.partStart.data() + f.firstPart, f.partCount);
    }
    if (d.geometry == VectorLayer::Geometry::Line) {
        const LineStore &lines = d.lineVertices();
        if (lines.empty() || lines.partCount() <= f.firstPart || lines.partSize(f.firstPart) == 0)
            return std::nullopt;
        return lines.vertex(f.firstPart, lines.partSize(f.firstPart) / 2);
    }
    if (xy.empty())
        return std::nullopt;
    const quint32 v = d.partStart[f.firstPart];
    return QPointF(xy[2 * v], xy[2 * v + 1]);
}

} // namespace

const QStaticText &VectorLayer::LabelCache::text(int feature)
{
    const auto it = texts.find(feature);
    if (it != texts.end())
        return it->second;
    if (texts.size() >= kKeptTexts)
        texts.clear();
    QStaticText &st = texts[feature];
    st.setText(data->value(feature, fieldIndex).trimmed());
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), font);
    return st;
}

bool VectorLayer::LabelCache::cellsOf(const MapRect &rect, int &c0, int &c1, int &r0, int &r1) const
{
    if (gridW <= 0 || !rect.isValid())
        return false;
    const double cw = gridExtent.width / gridW, ch = gridExtent.height / gridH;
    const auto col = [&](double x) {
        return std::clamp(int(std::floor((x - gridExtent.left) / cw)), 0, gridW - 1);
    };
    const auto row = [&](double y) {
        return std::clamp(int(std::floor((gridExtent.top - y) / ch)), 0, gridH - 1);
    };
    if (rect.right() < gridExtent.left || rect.left > gridExtent.right() || rect.top < gridExtent.bottom() ||
        rect.bottom() > gridExtent.top)
        return false;
    c0 = col(rect.left);
    c1 = col(rect.right());
    r0 = row(rect.top);
    r1 = row(rect.bottom());
    return true;
}

template <class Each> void VectorLayer::LabelCache::forEachIn(const MapRect &rect, Each each) const
{
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!cellsOf(rect, c0, c1, r0, r1))
        return;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const size_t cell = size_t(r) * size_t(gridW) + size_t(c);
            for (quint32 k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
                const int i = cellItems[k];
                const QPointF &a = anchors[size_t(i)];
                if (a.x() >= rect.left && a.x() <= rect.right() && a.y() <= rect.top && a.y() >= rect.bottom())
                    each(i);
            }
        }
    }
}

size_t VectorLayer::LabelCache::countIn(const MapRect &rect) const
{
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!cellsOf(rect, c0, c1, r0, r1))
        return 0;
    size_t n = 0;
    for (int r = r0; r <= r1; ++r)
        n += cellStart[size_t(r) * size_t(gridW) + size_t(c1) + 1] - cellStart[size_t(r) * size_t(gridW) + size_t(c0)];
    return n;
}

void VectorLayer::drawLabels(QPainter &painter, const RenderContext &ctx, const VectorData &d) const
{
    const LayerStyle &style = styleFor(ctx);
    const int field = d.fieldIndex(style.labelField);
    if (field < 0)
        return;
    if (!m_labels || m_labels->data != &d || m_labels->field != style.labelField ||
        m_labels->priorityField != style.labelPriorityField || !(m_labels->style == style.labelStyle)) {
        auto cache = std::make_unique<LabelCache>();
        cache->data = &d;
        cache->field = style.labelField;
        cache->fieldIndex = field;
        cache->priorityField = style.labelPriorityField;
        cache->style = style.labelStyle;
        cache->font = QFont(style.labelStyle.family);
        cache->font.setPixelSize(std::max(1, style.labelStyle.pixelSize));
        cache->anchors.resize(d.features.size());
        cache->rank.assign(d.features.size(), -1);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (size_t i = 0; i < d.features.size(); ++i) {
            if ((i & 0xffff) == 0xffff && ctx.cancelled())
                return;
            const std::optional<QPointF> anchor = anchorOf(d, d.features[i]);
            if (!anchor || !std::isfinite(anchor->x()) || !std::isfinite(anchor->y()) ||
                d.value(int(i), field).trimmed().isEmpty())
                continue;
            cache->anchors[i] = *anchor;
            if (cache->order.empty())
                x0 = x1 = anchor->x(), y0 = y1 = anchor->y();
            x0 = std::min(x0, anchor->x()), x1 = std::max(x1, anchor->x());
            y0 = std::min(y0, anchor->y()), y1 = std::max(y1, anchor->y());
            cache->order.push_back(int(i));
        }
        // A larger value of the priority field first; features without one last; ties in
        // the order of the file.
        if (const int pf = d.fieldIndex(style.labelPriorityField); pf >= 0) {
            std::vector<double> value(d.features.size(), -std::numeric_limits<double>::infinity());
            for (const int i : cache->order) {
                bool ok = false;
                const double v = d.value(i, pf).trimmed().toDouble(&ok);
                if (ok && std::isfinite(v))
                    value[size_t(i)] = v;
            }
            std::stable_sort(cache->order.begin(), cache->order.end(),
                             [&](int a, int b) { return value[size_t(a)] > value[size_t(b)]; });
        }
        for (size_t k = 0; k < cache->order.size(); ++k)
            cache->rank[size_t(cache->order[k])] = int(k);
        // About eight anchors a cell; each cell's in priority order.
        if (!cache->order.empty()) {
            const int side = std::clamp(int(std::sqrt(double(cache->order.size()) / 8.0)), 1, 1024);
            const double w = std::max(x1 - x0, 1e-9), h = std::max(y1 - y0, 1e-9);
            cache->gridExtent = MapRect{x0, y1, w, h};
            cache->gridW = cache->gridH = side;
            const auto cellOf = [&](int i) {
                const QPointF &a = cache->anchors[size_t(i)];
                const int c = std::clamp(int((a.x() - x0) / w * side), 0, side - 1);
                const int r = std::clamp(int((y1 - a.y()) / h * side), 0, side - 1);
                return size_t(r) * size_t(side) + size_t(c);
            };
            cache->cellStart.assign(size_t(side) * size_t(side) + 1, 0);
            for (const int i : cache->order)
                ++cache->cellStart[cellOf(i) + 1];
            for (size_t c = 1; c < cache->cellStart.size(); ++c)
                cache->cellStart[c] += cache->cellStart[c - 1];
            std::vector<quint32> fill(cache->cellStart.begin(), cache->cellStart.end() - 1);
            cache->cellItems.resize(cache->order.size());
            for (const int i : cache->order)
                cache->cellItems[fill[cellOf(i)]++] = i;
        }
        m_labels = std::move(cache);
    }
    LabelCache &lc = *m_labels;

    std::optional<LabelPlacer> own; // drawn alone: a collision space of its own
    LabelPlacer *placer = ctx.labels;
    if (!placer)
        placer = &own.emplace(ctx.extent, ctx.scale, ctx.size);
    placer->setCancel(ctx.cancel);

    const bool point = d.geometry == Geometry::Point;
    const double markerSize = std::max(1, style.symbol.size);
    const double gap = point ? markerSize * 0.5 + 3.0 : 0.0;
    const double halo = lc.style.halo ? 1.0 : 0.0;
    LabelPlacer::Preferred preferred = LabelPlacer::Preferred::Centre;
    if (point) {
        switch (style.labelAlignment) {
        case LabelAlignment::Right:
            preferred = LabelPlacer::Preferred::Right;
            break;
        case LabelAlignment::Left:
            preferred = LabelPlacer::Preferred::Left;
            break;
        case LabelAlignment::Below:
            preferred = LabelPlacer::Preferred::Below;
            break;
        }
    }

    // A larger layer: only labels whose anchor lies within a view's size of the view.
    const MapRect &e = ctx.extent;
    const MapRect near = MapRect::fromCorners(e.left - e.width, e.bottom() - e.height, e.right() + e.width,
                                              e.top + e.height);
    const bool whole = lc.order.size() <= kWholeLayerUpTo && !d.partOfLarger;
    const bool binned = !whole && lc.countIn(near) > kWholeLayerUpTo;
    std::vector<int> chosen;
    if (whole) {
        chosen = lc.order;
    } else if (!binned) {
        lc.forEachIn(near, [&](int i) { chosen.push_back(i); });
        std::sort(chosen.begin(), chosen.end(),
                  [&](int a, int b) { return lc.rank[size_t(a)] < lc.rank[size_t(b)]; });
    } else {
        // More than the view can show: the first in priority of each bin of the view.
        const QRectF view = placer->view();
        const double bx0 = std::floor(view.left() / kBinWidth), by0 = std::floor(view.top() / kBinHeight);
        const int nx = std::max(0, int(std::floor(view.right() / kBinWidth) - bx0) + 1);
        const int ny = std::max(0, int(std::floor(view.bottom() / kBinHeight) - by0) + 1);
        std::vector<int> bins(size_t(nx) * size_t(ny), -1);
        const auto binOf = [&](const QPointF &w, int &bx, int &by) {
            bx = int(std::floor(w.x() / kBinWidth) - bx0);
            by = int(std::floor(w.y() / kBinHeight) - by0);
            return bx >= 0 && by >= 0 && bx < nx && by < ny;
        };
        // Cell by cell of the grid. A cell within the view and within one bin holds only one
        // candidate for it, its first anchor (the cells list theirs in priority order): at small
        // scales, where most cells are, the rest of them are never looked at.
        int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        if (lc.cellsOf(e, c0, c1, r0, r1)) {
            const double cw = lc.gridExtent.width / lc.gridW, ch = lc.gridExtent.height / lc.gridH;
            const double slack = 1e-9 * std::max(lc.gridExtent.width, lc.gridExtent.height);
            for (int r = r0; r <= r1; ++r) {
                if (ctx.cancelled())
                    return;
                for (int c = c0; c <= c1; ++c) {
                    const double x0 = lc.gridExtent.left + c * cw - slack, x1 = x0 + cw + 2 * slack;
                    const double y1 = lc.gridExtent.top - r * ch + slack, y0 = y1 - ch - 2 * slack;
                    int ax = 0, ay = 0, bx = 0, by = 0;
                    const bool oneBin = x0 >= e.left && x1 <= e.right() && y0 >= e.bottom() && y1 <= e.top &&
                                        binOf(placer->toWorld(QPointF(x0, y1)), ax, ay) &&
                                        binOf(placer->toWorld(QPointF(x1, y0)), bx, by) && ax == bx && ay == by;
                    const size_t cell = size_t(r) * size_t(lc.gridW) + size_t(c);
                    for (quint32 k = lc.cellStart[cell]; k < lc.cellStart[cell + 1]; ++k) {
                        const int i = lc.cellItems[k];
                        const QPointF &a = lc.anchors[size_t(i)];
                        if (!(a.x() >= e.left && a.x() <= e.right() && a.y() <= e.top && a.y() >= e.bottom()))
                            continue;
                        int x = 0, y = 0;
                        if (binOf(placer->toWorld(a), x, y)) {
                            int &bin = bins[size_t(y) * size_t(nx) + size_t(x)];
                            if (bin < 0 || lc.rank[size_t(i)] < lc.rank[size_t(bin)])
                                bin = i;
                        }
                        if (oneBin)
                            break;
                    }
                }
            }
        }
        for (const int i : bins) {
            if (i >= 0)
                chosen.push_back(i);
        }
        std::sort(chosen.begin(), chosen.end(),
                  [&](int a, int b) { return lc.rank[size_t(a)] < lc.rank[size_t(b)]; });
    }

    std::vector<LabelPlacer::Request> requests;
    requests.reserve(chosen.size());
    for (const int i : chosen) {
        if ((requests.size() & 0x3ff) == 0x3ff && ctx.cancelled())
            return;
        const QStaticText &st = lc.text(i);
        requests.push_back({lc.anchors[size_t(i)], st.size() + QSizeF(2 * halo, 2 * halo), st.text(), i});
    }
    // Markers keep labels off them; each feature's own marker is the one beside its label.
    // Where the candidates were picked by bin, the other markers are too many to keep labels
    // off: those of the candidates alone.
    if (point) {
        const Coords &xy = d.vertices();
        const QRectF view = placer->view();
        const QRectF nearPx = view.adjusted(-view.width(), -view.height(), view.width(), view.height());
        const auto addMarkers = [&](int i) {
            const VectorData::Feature &f = d.features[size_t(i)];
            for (quint32 p = f.firstPart; p < f.firstPart + f.partCount; ++p) {
                for (quint32 v = d.partStart[p]; v < d.partStart[p + 1]; ++v) {
                    const QPointF at(xy[2 * v], xy[2 * v + 1]);
                    if (whole || nearPx.contains(placer->toWorld(at)))
                        placer->addMarker(at, markerSize, i);
                }
            }
        };
        if (binned) {
            for (const int i : chosen)
                addMarkers(i);
        } else {
            for (size_t i = 0; i < d.features.size(); ++i) {
                const VectorData::Feature &f = d.features[i];
                if ((i & 0xffff) == 0xffff && ctx.cancelled())
                    return;
                if (!whole && (f.partCount == 0 || f.maxX < near.left || f.minX > near.right() ||
                               f.maxY < near.bottom() || f.minY > near.top))
                    continue;
                addMarkers(int(i));
            }
        }
    }

    const std::vector<LabelPlacer::Placement> placed = placer->placeLayer(requests, preferred, gap);
    painter.setFont(lc.font);
    static constexpr QPointF kHalo[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const LabelPlacer::Placement &p : placed) {
        const QStaticText &st = lc.text(p.id);
        const QPointF topLeft = p.rect.topLeft() + QPointF(halo, halo);
        if (lc.style.halo) {
            painter.setPen(Qt::white);
            for (const QPointF &o : kHalo)
                painter.drawStaticText(topLeft + o, st);
        }
        painter.setPen(Qt::black);
        painter.drawStaticText(topLeft, st);
    }
    // Points stay visible where a label had to cover them.
    painter.setPen(QPen(QColor(40, 40, 40), 0.8));
    painter.setBrush(QColor::fromRgb(style.symbol.color.rgb()));
    const double r = markerSize * 0.5;
    for (const QPointF &c : placer->coveredMarkers()) {
        if (style.symbol.marker == MarkerStyle::Square)
            painter.drawRect(QRectF(c.x() - r, c.y() - r, markerSize, markerSize));
        else
            painter.drawEllipse(c, r, r);
    }
}

} // namespace mapcontrol
