/*
 * Draws a vector layer's labels in two stages. A per-layer cache holds each feature's prepared
 * text, its anchor in map units and a priority order, and is rebuilt only when the data, label
 * field, priority field or style changes. Each render then asks for the cached labels, either all
 * of them or only those near the view. For point layers it also registers the markers as
 * obstacles. The shared (or the layer's own) LabelPlacer places the labels, the text is drawn with
 * an optional white halo, and the markers the labels ended up covering are drawn again.
 */
#include "vectorlabels.h"
#include "labelplacer.h"
#include "mapcontrol.h"
#include "vectordata.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mapcontrol {

namespace {

// Up to this many labels a layer places all of them at every render, so that the labels do not
// depend on where the view lies; a larger layer only those near the view.
constexpr size_t kWholeLayerUpTo = 20000;

// The point a feature's label belongs to, in map units.
std::optional<QPointF> anchorOf(const VectorData &d, const VectorData::Feature &f)
{
    // A feature without geometry gets no label.
    if (f.partCount == 0)
        return std::nullopt;
    // Polygons use the centre of the bounding box: a box from (0,2) to (10,6) gives (5,4).
    if (d.geometry == VectorLayer::Geometry::Polygon)
        return QPointF((f.minX + f.maxX) * 0.5, (f.minY + f.maxY) * 0.5);
    const Coords &xy = d.vertices();
    if (xy.empty())
        return std::nullopt;
    // partStart holds one entry more than there are parts, so firstPart + 1 is always a valid
    // index. A point takes its first vertex, and a line takes the middle vertex of its first part:
    // a part from vertex 40 up to 50 gives 40 + 5 = 45.
    quint32 v = d.partStart[f.firstPart];
    if (d.geometry == VectorLayer::Geometry::Line)
        v += (d.partStart[f.firstPart + 1] - v) / 2;
    return QPointF(xy[2 * v], xy[2 * v + 1]);
}

} // namespace

void VectorLayer::drawLabels(QPainter &painter, const RenderContext &ctx, const VectorData &d) const
{
    const int field = d.fieldIndex(labelField());
    if (field < 0)
        return;
    // The data is compared by address, so a new VectorData object rebuilds the cache even if it
    // was read from the same file.
    if (!m_labels || m_labels->data != &d || m_labels->field != labelField() ||
        m_labels->priorityField != labelPriorityField() || !(m_labels->style == labelStyle())) {
        auto cache = std::make_unique<LabelCache>();
        cache->data = &d;
        cache->field = labelField();
        cache->priorityField = labelPriorityField();
        cache->style = labelStyle();
        cache->font = QFont(labelStyle().family);
        cache->font.setPixelSize(std::max(1, labelStyle().pixelSize));
        // Both vectors are indexed by feature number; skipped features keep an empty text and a
        // default anchor and never enter order.
        cache->texts.resize(d.features.size());
        cache->anchors.resize(d.features.size());
        for (size_t i = 0; i < d.features.size(); ++i) {
            const QString text = d.value(int(i), field).trimmed();
            const std::optional<QPointF> anchor = anchorOf(d, d.features[i]);
            if (text.isEmpty() || !anchor)
                continue;
            QStaticText &st = cache->texts[i];
            st.setText(text);
            st.setTextFormat(Qt::PlainText);
            // Laid out once with the cache font, the same font the painter is given before
            // drawing.
            st.prepare(QTransform(), cache->font);
            cache->anchors[i] = *anchor;
            cache->order.push_back(int(i));
        }
        // A larger value of the priority field first; features without one last; ties in
        // the order of the file.
        if (const int pf = d.fieldIndex(labelPriorityField()); pf >= 0) {
            // Missing or non-numeric values stay at minus infinity and sort last; for values "5",
            // "" and "12" the order becomes 12, 5, then the empty one.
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
        m_labels = std::move(cache);
    }
    const LabelCache &lc = *m_labels;

    // Used only when the render supplies no shared placer in ctx.labels.
    std::optional<LabelPlacer> own; // drawn alone: a collision space of its own
    LabelPlacer *placer = ctx.labels;
    if (!placer)
        placer = &own.emplace(ctx.extent, ctx.scale, ctx.size);

    const bool point = d.geometry == Geometry::Point;
    const double markerSize = std::max(1, symbol().size);
    // A marker of size 8 leaves 4 + 3 = 7 pixels between the point and its label.
    const double gap = point ? markerSize * 0.5 + 3.0 : 0.0;
    const double halo = lc.style.halo ? 1.0 : 0.0;
    LabelPlacer::Preferred preferred = LabelPlacer::Preferred::Centre;
    if (point) {
        switch (labelAlignment()) {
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

    // A large layer: only labels whose anchor lies within a view's size of the view.
    const QRectF view = placer->view();
    // The view grown by its own width and height on every side, three times as wide and as high.
    const QRectF near = view.adjusted(-view.width(), -view.height(), view.width(), view.height());
    const bool whole = lc.order.size() <= kWholeLayerUpTo && !d.partOfLarger;

    std::vector<LabelPlacer::Request> requests;
    requests.reserve(lc.order.size());
    for (const int i : lc.order) {
        const QPointF anchor = lc.anchors[size_t(i)];
        // The anchor is compared in the placer's view coordinates as toWorld returns them.
        if (!whole && !near.contains(placer->toWorld(anchor)))
            continue;
        const QStaticText &st = lc.texts[size_t(i)];
        // The halo adds one pixel on each side: a 40 by 12 text asks for 42 by 14.
        requests.push_back({anchor, st.size() + QSizeF(2 * halo, 2 * halo), st.text(), i});
    }
    // Markers keep labels off them; each feature's own marker is the one beside its label.
    if (point) {
        const Coords &xy = d.vertices();
        for (size_t i = 0; i < d.features.size(); ++i) {
            const VectorData::Feature &f = d.features[i];
            for (quint32 p = f.firstPart; p < f.firstPart + f.partCount; ++p) {
                // partStart[p + 1] is the end of part p, so each vertex of the feature's parts
                // becomes a marker.
                for (quint32 v = d.partStart[p]; v < d.partStart[p + 1]; ++v) {
                    const QPointF at(xy[2 * v], xy[2 * v + 1]);
                    if (whole || near.contains(placer->toWorld(at)))
                        placer->addMarker(at, markerSize, int(i));
                }
            }
        }
    }

    const std::vector<LabelPlacer::Placement> placed = placer->placeLayer(requests, preferred, gap);
    painter.setFont(lc.font);
    // The eight neighbours one pixel away; drawing white there leaves an outline around the black
    // text.
    static constexpr QPointF kHalo[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const LabelPlacer::Placement &p : placed) {
        const QStaticText &st = lc.texts[size_t(p.id)];
        // Shifted inward by the halo so that its outer pixels stay inside the placed rectangle.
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
    painter.setBrush(QColor::fromRgb(symbol().color.rgb()));
    const double r = markerSize * 0.5;
    for (const QPointF &c : placer->coveredMarkers()) {
        if (symbol().marker == MarkerStyle::Square)
            painter.drawRect(QRectF(c.x() - r, c.y() - r, markerSize, markerSize));
        else
            painter.drawEllipse(c, r, r);
    }
}

} // namespace mapcontrol
