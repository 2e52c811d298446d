#pragma once

// Small builders for the map window's fixed-geometry panels: fonts in pixels, flat text boxes
// on the button colour, sunken bevels.

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace panelwidgets {

QFont sansFont(int pixelHeight, bool bold = false, const QString &family = QStringLiteral("MS Sans Serif"));
// Text boxes drawn on the button colour, like the panels around them.
void makeFlat(QWidget *w);
QLabel *staticText(QWidget *parent, const QString &text, int left, int top, const QFont &font);
QFrame *bevelPanel(QWidget *parent, int left, int top, int width, int height);
// A read-only note without frame or scroll bars (the data sources on the orientation page).
QPlainTextEdit *sourceNote(QWidget *parent, const QString &text, int left, int top, int width, int height);

} // namespace panelwidgets
