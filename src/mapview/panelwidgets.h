#pragma once

// Small builders for the map window's fixed-geometry panels: fonts in pixels, flat text boxes
// on the button colour, sunken bevels.

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QWidget;

namespace panelwidgets {

QFont sansFont(int pixelHeight, bool bold = false, const QString &family = QStringLiteral("MS Sans Serif"));
// Text boxes drawn on the button colour, like the panels around them.
void makeFlat(QWidget *w);
QLabel *staticText(QWidget *parent, const QString &text, int left, int top, const QFont &font);
QFrame *bevelPanel(QWidget *parent, int left, int top, int width, int height);
// A read-only note without frame or scroll bars (the data sources on the orientation page).
QPlainTextEdit *sourceNote(QWidget *parent, const QString &text, int left, int top, int width, int height);
// Makes a fixed page scroll once more is put below its panels: a scroll area over the whole page
// (named `name`, with a narrow bar that leaves the panels whole) whose content takes the page's
// own children where they lie. Returns that content, to which the caller adds and sizes.
QWidget *scrollingContent(QWidget *page, QScrollArea *&area, const QString &name);

} // namespace panelwidgets
