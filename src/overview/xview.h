#pragma once

#include "maprect.h"
#include "mdiform.h"

#include <QColor>

#include <optional>

class QLabel;
class QLineEdit;

namespace mapcontrol {
class MapControl;
}

// The overview "Übersicht": the whole study region with a red frame around the shared extent
// and that extent's size in kilometres. Every paint of the window redraws the frame.
class Tx_View : public MdiForm {
    Q_OBJECT
public:
    explicit Tx_View(TWendmark *frame);
    ~Tx_View() override;

    // Removes the previous extent layer, rewrites the extent shapefile from the frame's
    // shared extent and shows it on top. Called by every paint.
    void xDraw();

    mapcontrol::MapControl *map() const { return Map1; }
    QString sizeText() const;
    // How often xDraw ran: repaints of the window are counted through it.
    int redrawCount() const { return m_redraws; }

    mapcontrol::MapControl *Map1 = nullptr;
    QLabel *StaticText1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void FormClose() override;

private:
    void FormCreate();
    void addBaseLayer(const QString &path, const QColor &color, int size, bool labelled);
    void reportFailure(int code, const mapcontrol::MapRect &ext);
    void showReport(int code);

    struct Failure {
        int code;
        mapcontrol::MapRect ext;
    };
    std::optional<Failure> m_lastFailure;
    int m_redraws = 0;
    bool m_inPaint = false;
    bool m_reportPending = false;
    bool m_reporting = false;
};
