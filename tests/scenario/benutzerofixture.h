#pragma once

#include "scenariofixture.h"

#include <QObject>
#include <QString>

#include <memory>

// The scenario window open in a frame of its own for each test (openScenario in init,
// closeScenario in cleanup), driven by a line of events, and read back as the names of the
// marks shown and the titles enabled.
class BenutzeroFixture : public QObject {
protected:
    void openScenario();
    void closeScenario();
    // Events, separated by blanks: m3 (marker3), open (start dialog's open button), new (menu
    // "Neu"), par ("Parameter ..."), each followed by + and a type for OK or - for cancel;
    // run, erg (clicks on the run and results titles); deact, act (activation changes).
    void play(const QString &events);
    QString visibleMarks() const;
    QString enabledButtons() const;
    QString faceName() const { return m_w->faceFile().section(QLatin1Char('/'), -1); }

    std::unique_ptr<ScenarioFixture> m_fx;
    TBenutzero *m_w = nullptr;
    MdiForm *m_other = nullptr;
};
