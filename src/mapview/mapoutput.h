#pragma once

// Printing a map window and exporting its map as an image.

#include <QString>

class QPrinter;
class QWidget;

namespace mapcontrol {
class MapControl;
}

namespace mapoutput {

// What the text page of a print-out names.
struct PrintTexts {
    QString caption;
    QString title;
    QString info;
};

// Prints the text page and the window as a picture (its map rendered at the printer's
// resolution) as two jobs on printer; into a PDF file as two pages of one job.
void print(QPrinter &printer, QWidget *window, mapcontrol::MapControl *map, const PrintTexts &texts);

// Saves the map at its current extent as PNG: width 0 takes the map's size (in device
// pixels), otherwise the image is that many pixels wide. Errors go to the error box.
bool saveImage(mapcontrol::MapControl *map, const QString &path, int width = 0);
// Asks for the size and the file, then saves.
void askAndSaveImage(QWidget *parent, mapcontrol::MapControl *map);

} // namespace mapoutput
