#pragma once

// Reading a figure quantitatively in its map window: the page "Flächen", classes picked out,
// distances and areas measured, places found. Each is driven the way a user does it. What
// these tests share: a program folder with the fixture figure, a frame, and a few ways of
// reaching into the window as a user does.

#include "../common/classraster.h"
#include "../common/framefixture.h"
#include "../common/testsupport.h"

#include "mapcontrol.h"
#include "pictview.h"
#include "wendmark.h"

#include <QLabel>
#include <QObject>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace mapreadingtest {

using mapcontrol::MapRect;

// The fixture figure "901": 10 x 8 cells of 50 m (0.25 ha). Columns 0-2 hold class 1,
// 3-5 class 2, 6-8 class 3 and column 9 the value 9, which the legend does not name, in rows
// 0-6; row 7 is nodata. So 21 cells (5.25 ha) of each class, 7 cells (1.75 ha) outside the
// legend and 10 (2.5 ha) without data.
using classraster::kCell;
using classraster::kCols;
using classraster::kRows;

template <typename Find, typename Act> void whenOpen(QObject *context, Find find, Act act, int tries = 1000)
{
    QTimer::singleShot(10, context, [=] {
        if (auto *widget = find())
            act(widget);
        else if (tries > 0)
            whenOpen(context, find, act, tries - 1);
    });
}

QTabWidget *pages(TPictView *w);

QLabel *legendText(TPictView *w, int value);

// Picks the menu entry with that text from the map's context menu.
void contextMenu(TPictView *w, const QString &entry, QObject *context);

class MapReadingFixture : public QObject {
protected:
    void openFolder();
    void closeFolder();
    TPictView *openFixture();
    QRgb cellColour(TPictView *w, int col, int row);

    ProgramFolder *m_folder = nullptr;
    std::unique_ptr<FrameFixture> m_fx;
    // The fixture\'s frame, folder and recorder.
    QTemporaryDir *m_work = nullptr;
    TWendmark *m_frame = nullptr;
    MessageRecorder *m_messages = nullptr;
    MapRect m_raster;
};

} // namespace mapreadingtest
