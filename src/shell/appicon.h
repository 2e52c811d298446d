#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>

class QPainter;

// Pictures of the program are drawn, not stored: they stay sharp at every size and
// device pixel ratio.
using PictureFn = std::function<void(QPainter &painter, const QRectF &rect)>;

// The frame's icon: a map sheet with a river, and the book in front of it.
QIcon pelarixIcon();
void drawPelarixIcon(QPainter &painter, const QRectF &rect);

// An icon that paints itself with fn at whatever size and pixel ratio is asked for.
QIcon paintedIcon(PictureFn fn);

// A picture control whose content is stretched to the control, as a stretched image is.
class PaintedPicture : public QWidget {
public:
    explicit PaintedPicture(PictureFn fn, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PictureFn m_fn;
};
