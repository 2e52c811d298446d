#pragma once

#include <QString>

// Where the reader stands in the guided scenario run, and what the window shows for it: the
// scenario type chosen, whether parameters are set and the run is done, the red marks that
// lead to the next step, the titles that can be clicked and the face bitmap. The window feeds it
// the reader's answers and shows what it says; it holds no widgets, so a tour can be set up and
// checked without a window.
class ScenarioTour {
public:
    // The marks over the face that lead through the run.
    enum Mark {
        Marker1 = 1 << 0, // the parameter menu
        Marker2 = 1 << 1, // the run title
        Marker3 = 1 << 2, // "Neu" in the start dialog
        Under1 = 1 << 3,
        Under2 = 1 << 4,
        Under3 = 1 << 5,
        Under4 = 1 << 6,
    };
    // The menu titles of the imitated program.
    enum Title {
        Project = 1 << 0,
        StatusQuo = 1 << 1,
        Settings = 1 << 2,
        Run = 1 << 3,
        Results = 1 << 4,
    };
    // Where a scenario was chosen: the red mark on "Neu", the menu "Neu" or the dialog "Öffnen".
    enum class Source { Marker, New, Open };

    // '.' none yet, 'P' prices and costs, 'F' biotope area, 'T' tillage.
    char type() const { return m_type; }
    bool parametersSet() const { return m_parametersSet; }
    bool computed() const { return m_computed; }
    int marks() const { return m_marks; }
    int titles() const { return m_titles; }
    // The face bitmap's file name in the faces folder.
    QString face() const { return m_face; }

    // The window became active or inactive.
    void activated(bool active);
    // The answer of the new or open dialog: the chosen type, or 0 when it was cancelled.
    void scenarioChosen(Source from, char type);
    // The answer of the parameter dialog of the current type.
    void parametersAnswered(bool accepted);
    // The run title was clicked; false when the parameters are not set yet.
    bool run();

private:
    char m_type = '.';
    bool m_parametersSet = false;
    bool m_computed = false;
    int m_marks = Marker3;
    int m_titles = StatusQuo;
    QString m_face;
};
