#pragma once

#include <QString>

class QWidget;

// The width a top-level window needs for the window manager to show its caption whole:
// the caption in a bold title font beside the icon and the buttons of the title bar.
int captionWidth(const QString &caption, const QWidget *window);
