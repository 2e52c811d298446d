#include "titlebar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

namespace {
// Icon, minimise, maximise and close buttons and the paddings of a usual title bar
// (openbox draws all three buttons on fixed dialogs too), at 96 pixels per inch.
constexpr int kTitleBarChrome = 128;
} // namespace

int captionWidth(const QString &caption, const QWidget *window)
{
    QFont title = QApplication::font();
    title.setBold(true);
    const double scale = window ? window->logicalDpiX() / 96.0 : 1.0;
    return QFontMetrics(title).horizontalAdvance(caption) + qRound(kTitleBarChrome * scale);
}
