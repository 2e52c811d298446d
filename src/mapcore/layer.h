#pragma once

#include "maprect.h"

#include <QColor>
#include <QString>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

class QPainter;

namespace mapcontrol {

struct RenderContext;
class Problems;

// How a polygon layer is filled: in its colour, as an outline only, or hatched.
enum class FillStyle {
    Solid,
    Outline,
    Horizontal,
    Vertical,
    BackwardDiagonal,
    ForwardDiagonal,
    Cross,
    DiagonalCross
};
// How a line layer's lines are drawn.
enum class LineStyle { Solid, Dash, Dot, DashDot, DashDotDot };
// The marker of each point of a point layer.
enum class MarkerStyle { Circle, Square };

// The drawing symbol of a layer; each kind of geometry uses its own style.
struct Symbol {
    QColor color = Qt::black; // drawn opaque: its alpha is not used
    int size = 1; // pixels: line width, outline width, point marker diameter; filled polygons ignore it
    FillStyle fill = FillStyle::Solid;
    LineStyle line = LineStyle::Solid;
    MarkerStyle marker = MarkerStyle::Circle;
    bool operator==(const Symbol &) const = default;
};

// Where a point's label goes, vertically centred on the point unless below it.
enum class LabelAlignment { Right, Left, Below };

// How labels are written: the map window's Arial 11 px with a white halo by default.
struct LabelStyle {
    QString family = QStringLiteral("Arial");
    int pixelSize = 11;
    bool halo = true;
    bool operator==(const LabelStyle &) const = default;
};

// Everything of a layer's look that its draw reads. A draw off the user-interface thread works
// on a copy taken when it starts (RenderContext::style), so that a change meanwhile neither
// races with it nor shows half.
struct LayerStyle {
    Symbol symbol;
    QString labelField;
    LabelAlignment labelAlignment = LabelAlignment::Right;
    QString labelPriorityField;
    LabelStyle labelStyle;
    bool operator==(const LayerStyle &) const = default;
};

// A map layer: a shapefile (VectorLayer) or a georeferenced raster (ImageLayer).
// Loading goes through a shared read-only cache, so many layers of the same file hold
// the data once. A file that is missing or cannot be read leaves the layer invalid:
// it draws nothing, its extent is empty, and errorString() says why.
class Layer {
public:
    enum class Type { Vector, Image };

    virtual ~Layer();
    Type type() const { return m_type; }

    // Vector layers take the path without extension (".shp" is added), image layers the
    // path with its extension. Returns false when the file could not be loaded.
    virtual bool setFile(const QString &path) = 0;
    QString file() const { return m_file; }
    // Base name of the file: "c:/x/gre" and "/x/gre.shp" both give "gre".
    QString name() const;

    // A valid layer may still carry a warning here (a shapefile without its .dbf draws, but
    // has no attributes).
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }

    // Whether Layers::item() finds the layer by its base name.
    bool findable() const { return m_findable; }
    void setFindable(bool f) { m_findable = f; }

    // Whether and how the layer is shown; a change bumps shownRevision().
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    // The widths of the extent shown (map units) at which a visible layer draws: wider than
    // `above`, at most `upTo`. The control decides at each draw; by default at every width.
    void setShownWidths(double above, double upTo);
    bool shownAtWidth(double width) const { return width > m_shownAbove && width <= m_shownUpTo; }
    double shownAbove() const { return m_shownAbove; }
    double shownUpTo() const { return m_shownUpTo; }
    // How much of what lies beneath shows through: 1 opaque, 0 not drawn.
    double opacity() const { return m_opacity; }
    void setOpacity(double o);

    virtual MapRect extent() const = 0;

    // The look of the layer; each setter bumps styleRevision() when it changes something. On
    // the user-interface thread.
    const LayerStyle &style() const { return m_style; }
    const Symbol &symbol() const { return m_style.symbol; }
    void setSymbol(const Symbol &symbol);
    QString labelField() const { return m_style.labelField; }
    void setLabelField(const QString &field);
    // Point layers only; where that place is taken, others around the point are tried.
    LabelAlignment labelAlignment() const { return m_style.labelAlignment; }
    void setLabelAlignment(LabelAlignment alignment);
    // A numeric field whose larger values win a label's place; none: the order of the features.
    QString labelPriorityField() const { return m_style.labelPriorityField; }
    void setLabelPriorityField(const QString &field);
    const LabelStyle &labelStyle() const { return m_style.labelStyle; }
    void setLabelStyle(const LabelStyle &style);
    // The style a draw for `ctx` works with: the copy a draw off the user-interface thread took
    // when it started, in place the layer's own.
    const LayerStyle &styleFor(const RenderContext &ctx) const;

    virtual void draw(QPainter &painter, const RenderContext &ctx) const = 0;

    // Loads the file again when it changed in a way the loaded data cannot follow (a dense line
    // file rewritten before its full vertices were read). True when it did.
    virtual bool reloadIfChanged() { return false; }

    // After a draw that failed: the layer is left out from now on, like one whose file could
    // not be loaded, and the file is reported (problems.h).
    void setDrawFailed(const QString &reason);
    // Where the layer reports a file that is there but unusable; one found before the layer
    // had this (when it loaded) is handed on now. Set by the layers of a map (Layers).
    void setProblems(std::shared_ptr<Problems> problems);

    // Where the map draws the layer for its widget: in place on the user-interface thread
    // (figures and orientation layers, so that the map's signals come in their order around
    // it), or off that thread into an image of its own, always (a remote file) or once a draw
    // in place took longer than a frame. Printing and export always draw in place.
    enum class Drawing { InPlace, BackgroundWhenSlow, Background };
    Drawing drawing() const { return m_drawing; }
    void setDrawing(Drawing d) { m_drawing = d; }
    // Draws on a thread of the map's; `cancel` turns true when the view is no longer wanted,
    // and the draw should then end soon: the next view's draw starts without waiting for it,
    // beside it (a layer whose draws cannot run at once keeps them apart itself). By default
    // draw(), which must then be safe beside draws on the user-interface thread.
    virtual void drawOffThread(QPainter &painter, const RenderContext &ctx,
                               const std::atomic<bool> &cancel) const;

    // What went wrong in a draw since the last call (a file changed or cut short under the
    // program, a network failure), in GDAL's words; empty when nothing did.
    QString takeDrawError() const;
    // Keeps `error` for takeDrawError(); from any thread that draws the layer.
    void reportDrawError(const QString &error) const;
    // Whether a draw error waits for takeDrawError().
    bool drawErrorPending() const;

    // A file read over the network whose draw failed is not left out like a broken one: the
    // map draws it again at the next pan or zoom once a pause has passed, longer after each
    // failure in a row (1, 2, 4 … 32 seconds), and meanwhile unreachable() names what went
    // wrong. On the user-interface thread.
    bool readsRemotely() const;
    QString unreachable() const { return m_unreachable; }
    void markUnreachable(const QString &reason);
    void markReachable();
    bool retryDue() const;

    // Bumped whenever setFile() loads (or fails to load), so a map can tell new data apart.
    quint64 generation() const { return m_generation; }
    // Bumped when the layer draws differently: a new style, or a reason of its own (a class
    // picked out).
    quint64 styleRevision() const { return m_styleRevision; }
    // Bumped when whether or how much of the layer is shown changes (visibility, widths, opacity).
    quint64 shownRevision() const { return m_shownRevision; }
    // Changes when data the layer was still preparing is ready (simplified copies of dense
    // lines): a view drawn before from what was there then is drawn again. Any thread.
    virtual quint64 dataRevision() const { return 0; }
    // Whether a draw since the last call made do with data still being prepared.
    virtual bool takeProvisional() const { return false; }

protected:
    explicit Layer(Type type) : m_type(type) {}
    void setLoaded(const QString &file, bool valid, const QString &error)
    {
        m_file = file;
        m_valid = valid;
        m_error = error;
        ++m_generation;
    }
    void styleChanged() { ++m_styleRevision; }
    // Logs `file` as left out and reports it where the layer reports (setProblems()).
    void reportProblem(const QString &file, const QString &reason);

private:
    Type m_type;
    QString m_file;
    bool m_valid = false;
    QString m_error;
    bool m_visible = true;
    double m_shownAbove = -std::numeric_limits<double>::infinity();
    double m_shownUpTo = std::numeric_limits<double>::infinity();
    double m_opacity = 1.0;
    QString m_unreachable;
    int m_failuresInARow = 0;
    qint64 m_retryAtMs = 0; // QDateTime::currentMSecsSinceEpoch() from which to try again
    bool m_findable = true;
    Drawing m_drawing = Drawing::InPlace;
    LayerStyle m_style;
    quint64 m_generation = 0;
    quint64 m_styleRevision = 0;
    quint64 m_shownRevision = 0;

    std::mutex m_problemMutex;
    std::shared_ptr<Problems> m_problems;
    QString m_problemFile, m_problemReason; // found before there was anyone to tell
    mutable std::mutex m_errorMutex;
    mutable QString m_drawError;
};

using LayerPtr = std::shared_ptr<Layer>;

} // namespace mapcontrol
