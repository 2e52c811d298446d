#pragma once

#include <QDialog>
#include <QImage>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the six scenario dialogs share: the "OK" and "Abbrechen" buttons, the font, the
// layout in pixels (optionally laid out for 120 pixels per inch and scaled to the screen).
class ScenarioDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton *OK = nullptr;
    QPushButton *Abbr = nullptr;

    virtual void OKClick();
    void AbbrClick();

    // The width the dialog takes: its layout's, or wider where the caption needs it.
    int widthForCaption(int layoutWidth) const;

protected:
    // scaledFrom120Dpi: layout pixels are for 120 pixels per inch and follow the screen.
    ScenarioDialog(QWidget *parent, const QString &formName, const QString &caption, bool scaledFrom120Dpi);

    int sc(int v) const;
    QRect sc(int left, int top, int width, int height) const;
    // A fixed dialog border around a client area of this size.
    void setDialogClientSize(int width, int height);
    // Widens a dialog too narrow for its caption, its controls centred in it.
    void widenForCaption();
    // Widens it as above and centres it on the screen.
    void centerOnScreen();

    QGroupBox *group(QWidget *parent, const QString &title, int l, int t, int w, int h);
    QLabel *label(QWidget *parent, const QString &text, int l, int t, int w, int h);
    QLineEdit *edit(QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h);

private:
    double m_scale = 1.0;
};

// The red ellipse that points at a dialog's guided field; clicks pass through it.
class MarkerPicture : public QWidget {
    Q_OBJECT
public:
    explicit MarkerPicture(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

// Calls handler on every left click (press and release) on widget.
void onClick(QWidget *widget, std::function<void()> handler);
