#pragma once

#include "maprect.h"
#include "mdiform.h"

#include <QColor>

#include <memory>
#include <optional>

class CursorCross;
class QLabel;
class QLineEdit;

namespace mapcontrol {
class MapControl;
}

// The overview "Übersicht": the whole study region with a red frame around the shared extent
// and that extent's size in kilometres. The frame is drawn (and the extent shapefile written)
// when the overview opens, when the frame announces a new shared extent and when the overview
// is restored from minimised; a paint only shows what was drawn.
class Tx_View : public MdiForm {
    Q_OBJECT
public:
    explicit Tx_View(TWendmark *frame);
    ~Tx_View() override;

    // Removes the previous extent layer, rewrites the extent shapefile with ext and shows it
    // on top. A failure is reported at once.
    void xDraw(const mapcontrol::MapRect &ext);
    // The frame's announcement of a new shared extent: drawn at once, a failure reported
    // once the announcing event is done.
    void sharedExtentChanged(const mapcontrol::MapRect &extent) override;
    // Marks where the cursor over a map window points.
    void sharedCursorChanged(const std::optional<QPointF> &ground) override;
    const CursorCross &cursorCross() const { return *m_cross; }

    mapcontrol::MapControl *map() const { return Map1; }
    QString sizeText() const;
    // How often the frame was drawn (xDraw ran).
    int redrawCount() const { return m_redraws; }

    mapcontrol::MapControl *Map1 = nullptr;
    QLabel *StaticText1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;

protected:
    void FormClose() override;

private:
    void FormCreate();
    void drawAnnounced(const mapcontrol::MapRect &ext);
    void addBaseLayer(const QString &path, const QColor &color, int size, bool labelled);
    void reportFailure(int code, const mapcontrol::MapRect &ext);
    void showReport(int code);

    struct Failure {
        int code;
        mapcontrol::MapRect ext;
    };
    std::optional<Failure> m_lastFailure;
    int m_redraws = 0;
    std::unique_ptr<CursorCross> m_cross; // over Map1
    bool m_deferReport = false;
    bool m_reportPending = false;
    bool m_reporting = false;
};
