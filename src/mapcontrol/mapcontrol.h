#pragma once

#include "labelplacer.h"
#include "layers.h"
#include "mapoverlay.h"
#include "maprect.h"
#include "maprenderer.h"
#include "rendercontext.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <atomic>

namespace mapcontrol {

// A map widget: an extent, a layer collection and a cached render image.
//
// The extent asked for is widened about its centre to the widget's aspect ratio, and that
// is what extent() returns. Until an extent is set, the control shows the union of its
// layers' extents. Drawing happens in the GUI thread, through the drawing core's MapRenderer,
// whose beforeLayerDraw(i) and afterLayerDraw(i) the control passes on: emitted just before
// layer i is drawn and right after, for every layer, hidden ones included; handlers only look
// (a draw changes no state of the window). A layer with a range of widths
// (Layer::setShownWidths) is drawn only when the rendered extent's width lies in it. The last
// render is kept (at the screen's device pixel ratio) and drawn again until the extent, the size
// or the layers (list, files, visibility, symbols, labels) change or refresh() is called; a pan
// drag moves that image and renders anew on release.
//
// A layer of the user's own that is slow to draw (Layer::drawing()) is drawn for the screen off
// the GUI thread into an image of its own, still between its beforeLayerDraw and
// afterLayerDraw; its last image shows, moved with the view, until the new one is ready. Its
// labels are placed in that image alone. A draw that cannot read its file leaves the layer out
// and reports the file once (problems.h).
//
// Labels of all layers of one render share one collision space (LabelPlacer): none overlaps
// another or crosses the image's edge, and a label that fits nowhere is left out. Each is drawn
// with its layer, between that layer's beforeLayerDraw and afterLayerDraw.
//
// Mouse: mouseDown is emitted from the press; a handler may call pan() or trackRectangle()
// there. On release the drag ends, panFinished() or rectangleTracked() is emitted, and then
// mouseUp.
class MapControl : public QWidget {
    Q_OBJECT
public:
    explicit MapControl(QWidget *parent = nullptr);
    ~MapControl() override;

    Layers &layers();
    const Layers &layers() const;

    MapRect extent() const;
    void setExtent(const MapRect &rect); // the map redraws at that rectangle
    MapRect fullExtent() const;          // union of the valid layers' plausible extents

    void refresh(); // render all layers anew now and show the result

    // Interactive drags, started from a mouseDown handler; they end on release.
    void pan();            // then panFinished(), with extent() moved
    void trackRectangle(); // then rectangleTracked(rect)
    bool isDragging() const;

    QPointF toMapPoint(double x, double y) const; // control pixels -> map units
    QPointF toPixel(double x, double y) const;    // map units -> control pixels
    void centerAt(double x, double y);            // scale unchanged

    // Synchronous renders for printing and export, at the current extent fitted to the
    // target; the widget's own image is not touched. A control that is not shown uses the
    // rectangle last asked for (or the full extent), since its size means nothing yet.
    QImage renderImage(const QSize &size, qreal devicePixelRatio = 1.0);
    void render(QPainter &painter, const QRectF &target);

    // The image currently on screen (rendered first if stale).
    QImage currentImage();

    // The labels drawn by the last render (on screen, image or print), in its pixels.
    const std::vector<PlacedLabel> &placedLabels() const;
    // Overlays are drawn in the order added; the control does not own them.
    void addOverlay(MapOverlay *overlay);
    void removeOverlay(MapOverlay *overlay);

    // Swipe: `layer`, one of the layers, shows only right of a vertical divider at `divider`
    // (a share of the width, 0..1); null ends it. On screen the control keeps two images, the
    // layers without it and with it, and a divider moved only composes them anew; exports and
    // print-outs draw the layer clipped at the divider.
    void setSwipe(const Layer *layer, double divider);
    void setSwipeDivider(double divider);
    const Layer *swipeLayer() const;

    // True while a slow layer is being drawn off the user-interface thread (Layer::drawing());
    // its last image shows meanwhile, and the map composes anew when the new one is ready.
    bool drawingInBackground() const;

    // The layers read over the network that failed their last draw, one line each: "„dgm.tif“
    // ist nicht erreichbar: Der Server antwortet nicht (…)". They are tried again at the next
    // pan or zoom after a pause (Layer::markUnreachable()).
    // withDetail adds GDAL's own (English) words to the German reason.
    QStringList unreachableLayers(bool withDetail = false) const;

    // Whether layer draws at the extent now shown: switched on and shown at its width.
    bool isShown(const Layer *layer) const;

signals:
    // Emitted by everything that sets or moves the extent (setExtent, centerAt, a pan, a
    // resize), never by a draw; carries extent(). The scale follows width() with it.
    void extentChanged(const mapcontrol::MapRect &extent);
    // unreachableLayers() changed.
    void reachabilityChanged();
    void beforeLayerDraw(int index);
    void afterLayerDraw(int index);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void rectangleTracked(const mapcontrol::MapRect &rect);
    void panFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mapcontrol
