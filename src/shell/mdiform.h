#pragma once

#include "maprect.h"

#include <QPointF>
#include <QPointer>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <optional>

class QAction;
class QMdiSubWindow;
class TWendmark;

// A child window of the frame: a form widget inside its own QMdiSubWindow.
//
// The form's handlers keep the names of the window's events: FormActivate when it becomes
// the active child, FormDeactivate when another child does, FormClose when it is asked to
// close (once; the form is then destroyed). An owner may be given: when the owner is
// destroyed, this window is closed with it and its close handling runs.
class MdiForm : public QWidget {
    Q_OBJECT
public:
    MdiForm(TWendmark *frame, QWidget *owner, const QString &componentName);
    ~MdiForm() override;

    TWendmark *frame() const { return m_frame; }
    QMdiSubWindow *subWindow() const { return m_sub; }
    QWidget *owner() const { return m_owner; }

    QString caption() const { return windowTitle(); }
    void setCaption(const QString &caption) { setWindowTitle(caption); }
    // What the window's icon shows while it is minimised; the whole caption is its tooltip.
    virtual QString iconCaption() const { return caption(); }

    // Sizes and places refer to the sub-window in the frame's client area; the client size
    // is the size of the form inside the sub-window's border.
    void setClientSize(int width, int height);
    QSize clientSize() const { return size(); }
    void moveTo(int left, int top);
    void setLeft(int left);
    void setTop(int top);
    QPoint position() const;
    QSize outerSize() const;
    void centerInFrame();

    // Small caption, no resizing frame.
    void setToolWindowBorder();

    void showForm();     // shows the sub-window (visible, not activated)
    void activate();     // makes it the frame's active child, in front
    void bringToFront(); // raises it without changing the focus
    // Lowers it behind its siblings; if it was the active child, the window now in front
    // becomes the active one.
    void sendToBack();
    // Minimises it; if it was the active child, the window in front becomes the active one.
    void minimize();
    bool isMinimizedForm() const;
    bool isMaximizedForm() const;
    bool closeForm(); // close handling runs; the form is destroyed afterwards

    // Called by the frame when the extent shared by the map windows has changed, before it
    // repaints this window: with "synchron" on for every window that is not minimised (map
    // windows take it over), with "Übersicht anzeigen" on for the overview (it outlines it).
    virtual void sharedExtentChanged(const mapcontrol::MapRect &extent) { Q_UNUSED(extent); }
    // Called by the frame, with "Ausschnitt synchron" on, when the cursor over another window's
    // map moves: the ground point under it, none once it has left that map. Windows with a
    // map mark the point; none repaints more than the mark.
    virtual void sharedCursorChanged(const std::optional<QPointF> &ground) { Q_UNUSED(ground); }

    // Commands of the frame's menu that act on the active window; a window that does not offer
    // one leaves it disabled.
    enum class Command { CompareWith, EndComparison };
    virtual bool offers(Command command) const
    {
        Q_UNUSED(command);
        return false;
    }
    virtual void run(Command command) { Q_UNUSED(command); }

    // Called by the frame when the activation among its children changes.
    void activated() { FormActivate(); }
    void deactivated() { FormDeactivate(); }

    // The entries of the title-bar menu (the sub-window's system menu).
    enum class TitleMenuEntry { Restore, Move, Size, Minimize, Maximize, StayOnTop, Close };
    QAction *titleMenuAction(TitleMenuEntry entry) const;

signals:
    // The ground point under the cursor over this window's map; none when it left the map.
    // The frame passes it on to the other windows (TWendmark::syncCursor).
    void cursorMoved(const std::optional<QPointF> &ground);

protected:
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}
    virtual void FormClose() {}
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The sub-window's title: the caption, or the icon caption while minimised.
    void updateSubWindowTitle();

private:
    void prepareTitleMenu();
    void updateRestoreEntry();
    void handOnActivationIfMinimized();

    TWendmark *m_frame;
    QPointer<QWidget> m_owner;
    QMdiSubWindow *m_sub = nullptr;
    bool m_closed = false;
};

// The title bar of a sub-window as its style draws it, for hit tests on its controls.
QStyleOptionTitleBar titleBarOption(const QMdiSubWindow *window);
