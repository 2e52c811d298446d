#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class FaceView;

// One transparent element over the face: an image button without a picture, or a marker
// or underline with its picture. Rectangles are client pixels of the face.
class FaceElement {
public:
    FaceElement(FaceView *view, const QString &name, const QRect &rect);

    QString name() const { return m_name; }
    QRect rect() const { return m_rect; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // stretch: drawn into the whole rectangle; otherwise unscaled from the top left, clipped.
    void setPicture(const QImage &picture, bool stretch);
    const QImage &picture() const { return m_picture; }
    bool stretched() const { return m_stretch; }

    // Handlers; an element without them takes the click and does nothing.
    std::function<void()> onClick;
    std::function<void(const QPoint &globalPos)> onRightClick;

private:
    FaceView *m_view;
    QString m_name;
    QRect m_rect;
    QImage m_picture;
    bool m_stretch = true;
    bool m_visible = true;
    bool m_enabled = true;
};

// The face picture with its elements in stacking order. A click goes to the topmost
// visible and enabled element whose rectangle holds the point, transparent parts included.
class FaceView : public QWidget {
    Q_OBJECT
public:
    explicit FaceView(QWidget *parent = nullptr);
    ~FaceView() override;

    // Shows the top-left part of face that fits the widget, unscaled.
    void setFace(const QImage &face);
    const QImage &face() const { return m_face; }

    // Adds an element on top of those added before.
    FaceElement *addElement(const QString &name, const QRect &rect);
    FaceElement *element(const QString &name) const;
    // The element that a click at pos (client pixels) reaches, or null.
    FaceElement *elementAt(const QPoint &pos) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_face;
    std::vector<std::unique_ptr<FaceElement>> m_elements;
    FaceElement *m_pressed = nullptr;
};
