#pragma once

// The scenario window's controls, found by the object names of its layout.

#include "faceview.h"
#include "scenariotour.h"

#include "testsupport.h"

#include <QString>

inline FaceView *faceOf(const QObject *window)
{
    return named<FaceView>(window, "Image1");
}

inline FaceElement *element(const QObject *window, const char *name)
{
    FaceElement *e = faceOf(window)->element(QString::fromLatin1(name));
    if (!e)
        qFatal("no face element named %s", name);
    return e;
}

// A tour at the step where a scenario of `type` was chosen; with `computed`, its parameters set
// and the run done as well.
inline ScenarioTour tourOf(char type, bool computed)
{
    ScenarioTour tour;
    tour.scenarioChosen(ScenarioTour::Source::New, type);
    if (computed) {
        tour.parametersAnswered(true);
        tour.run();
    }
    return tour;
}
