#pragma once

#include "maprect.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <atomic>
#include <unordered_map>
#include <vector>

namespace mapcontrol {

// A label drawn on a map: the layer it belongs to (its index in the collection), its text and
// where it lies in the image's pixels, halo included.
struct PlacedLabel {
    int layer = -1;
    QString text;
    QRectF rect;
};

// The collision space of one map render, shared by the labels of all its layers: a label is
// drawn only where it overlaps no label placed before it and lies wholly inside the image.
//
// Each layer's labels are placed in two rounds. The first ignores the image's edges: every
// label of the layer, in priority order, takes the first of its positions that overlaps no
// label of an earlier first round (see placeLayer() for markers). Positions are kept in pixels from the
// map's origin, so this round is the same for every view at one scale, and a label is drawn
// where it lies wholly inside the image: a pan by whole pixels keeps every such label that
// stays inside, where it was. The second round gives a label that the first put across the
// image's edge its other positions inside the image, clear of everything placed; a label that
// fits nowhere is left out.
class LabelPlacer {
public:
    // Where a layer would rather have its labels.
    enum class Preferred { Right, Left, Below, Centre };

    struct Request {
        QPointF anchor; // map units
        QSizeF size;    // pixels, halo included
        QString text;
        int id = 0; // the caller's, handed back with the placement
    };
    struct Placement {
        int id = 0;
        QRectF rect; // image pixels
    };

    // extent: the rectangle the image shows; scale: pixels per map unit; size: the image.
    LabelPlacer(const MapRect &extent, double scale, const QSizeF &size);

    // Placing stops (what is placed so far is drawn) once `cancel` turns true: a draw for a view
    // no longer wanted.
    void setCancel(const std::atomic<bool> *cancel) { m_cancel = cancel; }

    // The layer (index in the collection) whose markers and labels come next.
    void beginLayer(int layer) { m_layer = layer; }
    int layer() const { return m_layer; }

    // A point marker (map units; size in pixels) of the current layer's feature `owner` (the id
    // of its request): an obstacle to labels (see placeLayer()).
    void addMarker(const QPointF &point, double size, int owner);

    // Places the labels of the current layer; `requests` in priority order, highest first.
    // Returns the labels to draw. `gap` is the distance between the anchor and a label beside it.
    // A label never covers another label, a marker of another layer or that of a labelled point.
    // Where it fits nowhere else it covers other markers of its layer, as few as it can, and
    // those points go without a label.
    std::vector<Placement> placeLayer(const std::vector<Request> &requests, Preferred preferred, double gap);
    // The centres (image pixels) of the current layer's markers that its labels cover: they are
    // drawn again over the labels, so that every point stays visible.
    const std::vector<QPointF> &coveredMarkers() const { return m_covered; }

    // Every label placed so far, in the order placed.
    const std::vector<PlacedLabel> &placed() const { return m_placed; }

    // The rectangle of the image in pixels from the map's origin.
    QRectF view() const { return m_view; }
    QPointF toWorld(const QPointF &mapPoint) const
    {
        return {mapPoint.x() * m_scale, -mapPoint.y() * m_scale};
    }

private:
    enum class Kind { Marker, First, Second };
    struct Entry {
        QRectF rect; // pixels from the map's origin
        Kind kind;
        int layer;
        int owner;
    };

    // The candidate to take: the first that covers no label (nor, with insideOnly, crosses the
    // image's edge) and the fewest markers; -1 if none.
    template <class Labelled>
    int choose(const QRectF *cand, int n, bool insideOnly, int id, int ownFirst, Labelled labelled) const;
    template <class Each> void forCoveredMarkers(const QRectF &r, int id, Each each) const;
    int candidates(const QPointF &anchor, const QSizeF &size, Preferred preferred, double gap,
                   QRectF *out) const;
    bool inside(const QRectF &r) const;
    // Whether `r` overlaps an entry that `counts` accepts.
    template <class Accept> bool hits(const QRectF &r, Accept counts) const;
    int insert(const QRectF &r, Kind kind, int layer, int owner);

    double m_scale;
    QRectF m_view;
    int m_layer = 0;
    const std::atomic<bool> *m_cancel = nullptr;
    bool cancelled(size_t k) const { return m_cancel && (k & 0xff) == 0xff && m_cancel->load(); }
    std::vector<Entry> m_entries;
    std::unordered_map<quint64, std::vector<int>> m_cells;
    std::vector<PlacedLabel> m_placed;
    std::vector<QPointF> m_covered;
};

} // namespace mapcontrol
