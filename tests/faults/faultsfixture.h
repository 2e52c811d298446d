#pragma once

// Faults from outside the program: a working folder that is not ours or goes away, a full disk,
// missing and broken data files. Where the program has a message for the fault the user sees
// it; otherwise it goes on, and every window still opens and closes. What the fault tests
// share: a whole copy of the demo data as the program folder, the frame as at start-up, and a
// tour through the windows a reader reaches.

#include "../common/testsupport.h"

#include "mapcontrol.h"
#include "wendmark.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace faultstest {

// The windows a reader reaches, opened the three ways and arranged, with the overview
// redrawing and the extents synchronous.
struct Tour {
    int localAreas = -1;
    QString help;
};

void takeTour(TWendmark *frame, Tour &seen);

// Closes the access windows (their maps and tables go with them), then the program.
void endTour(TWendmark *frame);

// The texts of the message boxes shown, each once.
QStringList boxes(const MessageRecorder &r);

// The map windows open in the frame.
int mapWindows(TWendmark *frame);

// Colours in a sample of the map's current picture.
int colours(mapcontrol::MapControl *map);

class FaultsFixture : public QObject {
protected:
    void copyProgram();
    void startCase();
    void endCase();
    TWendmark *startFrame(const QString &workDir);
    // A file of the program folder put aside for one case and put back afterwards.
    void putAside(const QString &relative);
    QString programFile(const QString &relative) const { return m_program.path() + '/' + relative; }

    QTemporaryDir m_program; // a whole copy of the demo data, shared by all cases
    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    TWendmark *m_frame = nullptr;
    QStringList m_aside;
};

} // namespace faultstest
