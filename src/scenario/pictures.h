#pragma once

#include <QImage>

// The red pictures that lead through the scenario tour, on a transparent ground.
namespace scenario {

// A hand-drawn ellipse, 64 x 32.
QImage ellipsePicture();
// A wavy underline, 64 x 32.
QImage wavePicture();
// The built-in start face (1024 x 744): the imitated software's main window with its
// start dialog, shown until the first activation loads the face bitmap.
QImage startFace();

} // namespace scenario
