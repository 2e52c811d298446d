#pragma once

#include "mdiform.h"

#include <QPoint>
#include <QSize>

class TWendmark;

// The model structure diagram: groups of model quantities with the arrows between them. Each
// quantity's box is a click area that opens the map figures of that quantity.
class TStruktogramm : public MdiForm {
    Q_OBJECT
public:
    explicit TStruktogramm(TWendmark *frame);
    ~TStruktogramm() override;

    // The click handler of all areas, given the area's name ("lw1" ... "bo6"); an unknown
    // name does nothing.
    void ItemClick(const QString &area);

    // The next map window's position after the diagram opened: 30 pixels right of and 20
    // below the top left corner of a diagram centred on the screen.
    static QPoint cascadeStart(const QSize &screen, const QSize &outer);

protected:
    void FormActivate() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void FormCreate();

    QString m_pressedArea;
};
