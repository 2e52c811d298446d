#pragma once

#include <QStringList>

class QApplication;
class TWendmark;

// Creates the frame and the windows that live for the whole run, in their order, shows
// the opening chooser and runs the event loop. Returns the exit code.
int runPelarix(QApplication &app);

// After the frame and its lasting windows are there: files named on the command line open at
// once, each in a map window of its own; without any, the opening chooser (the frame's chooser
// factory) shows first. Files of later starts open as they come. False when the chooser ended
// the program.
bool openAtStart(TWendmark *frame, const QStringList &files, const bool *endRequested = nullptr);

// Names the application, installs the font substitutions, the German texts of Qt's own
// dialogs and the icon.
void configureApplication(QApplication &app);

// Sets how memory is handed back to the system; called first thing at start-up.
void tuneMemory();

// Connects the frame's commands to the windows of the other parts of the program.
void wireFrame(TWendmark *frame);
