/*
 * Draws a face image with overlay elements on top and turns mouse presses and releases into click
 * callbacks. FaceView owns its FaceElements in a vector whose order is the stacking order:
 * paintEvent draws them first to last and elementAt searches last to first, so the element added
 * latest is drawn on top and is hit first. Each element keeps a pointer back to its view and asks
 * it to repaint its rectangle when its visibility or picture changes. A left click needs the press
 * and the release to land on the same element, while a right click acts on the release alone.
 */
#include "faceview.h"

#include <QMouseEvent>
#include <QPainter>

FaceElement::FaceElement(FaceView *view, const QString &name, const QRect &rect)
    : m_view(view), m_name(name), m_rect(rect)
{
}

void FaceElement::setVisible(bool visible)
{
    // Setting the same state again is a no-op, so it causes no repaint.
    if (m_visible == visible)
        return;
    m_visible = visible;
    // An element without a picture draws nothing, so hiding or showing it leaves the pixels
    // unchanged.
    if (!m_picture.isNull())
        m_view->update(m_rect);
}

void FaceElement::setEnabled(bool enabled)
{
    // Enabling only affects hit testing in elementAt, not painting, so no repaint is asked for.
    m_enabled = enabled;
}

void FaceElement::setPicture(const QImage &picture, bool stretch)
{
    m_picture = picture;
    m_stretch = stretch;
    if (m_visible)
        m_view->update(m_rect);
}

FaceView::FaceView(QWidget *parent) : QWidget(parent)
{
    // With this attribute Qt doesn't clear the background, which is why paintEvent fills the dirty
    // area itself before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FaceView::~FaceView() = default;

void FaceView::setFace(const QImage &face)
{
    m_face = face;
    update();
}

FaceElement *FaceView::addElement(const QString &name, const QRect &rect)
{
    // Appending puts the new element at the end, which is the top of the stacking order.
    m_elements.push_back(std::make_unique<FaceElement>(this, name, rect));
    return m_elements.back().get();
}

FaceElement *FaceView::element(const QString &name) const
{
    // With duplicate names, the element added first is the one returned.
    for (const auto &e : m_elements) {
        if (e->name() == name)
            return e.get();
    }
    return nullptr;
}

FaceElement *FaceView::elementAt(const QPoint &pos) const
{
    // The search runs in reverse so that the topmost element wins where rectangles overlap.
    for (auto it = m_elements.crbegin(); it != m_elements.crend(); ++it) {
        const FaceElement *e = it->get();
        if (e->isVisible() && e->isEnabled() && e->rect().contains(pos))
            return it->get();
    }
    return nullptr;
}

void FaceView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // This covers any part of the widget that lies beyond a smaller face or where no face is set.
    p.fillRect(event->rect(), palette().window());
    if (!m_face.isNull())
        p.drawImage(QPoint(0, 0), m_face);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto &e : m_elements) {
        // Elements outside the dirty rectangle are skipped; hidden or pictureless ones never draw.
        if (!e->isVisible() || e->picture().isNull() || !e->rect().intersects(event->rect()))
            continue;
        if (e->stretched()) {
            p.drawImage(e->rect(), e->picture());
        } else {
            const QRect r = e->rect();
            // The source rectangle is the element's size taken from the picture's top left, so a
            // larger picture is clipped and a smaller one draws only what it has.
            p.drawImage(r.topLeft(), e->picture(), QRect(QPoint(0, 0), r.size()));
        }
    }
}

void FaceView::mousePressEvent(QMouseEvent *event)
{
    // Any other button clears the pressed element, so an earlier left press can't complete a
    // click.
    m_pressed = event->button() == Qt::LeftButton ? elementAt(event->position().toPoint()) : nullptr;
}

void FaceView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Example: a press on element A and a release over element B gives target B and pressed A, so
    // neither gets onClick.
    FaceElement *target = elementAt(pos);
    if (event->button() == Qt::LeftButton) {
        // A click is a press and a release on the same element.
        FaceElement *pressed = m_pressed;
        m_pressed = nullptr;
        // The handler is optional; a hit element without one still swallows the click.
        if (target && target == pressed && target->onClick)
            target->onClick();
    } else if (event->button() == Qt::RightButton) {
        if (target && target->onRightClick)
            target->onRightClick(event->globalPosition().toPoint());
    }
}
