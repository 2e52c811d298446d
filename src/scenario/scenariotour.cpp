#include "scenariotour.h"

namespace {

QString windowFace(char type, bool active)
{
    switch (type) {
    case 'P':
        return active ? QStringLiteral("SzenGUIp.BMP") : QStringLiteral("SzenGUIpx.BMP");
    case 'F':
        return active ? QStringLiteral("SzenGUIf.BMP") : QStringLiteral("SzenGUIfx.BMP");
    case 'T':
        return active ? QStringLiteral("SzenGUIt.BMP") : QStringLiteral("SzenGUItx.BMP");
    default:
        return active ? QStringLiteral("SzenGUI2.BMP") : QStringLiteral("SzenGUI1.BMP");
    }
}

// The names under which a chosen scenario shows its type's face.
QString chosenFace(char type)
{
    switch (type) {
    case 'P':
        return QStringLiteral("SzenGUIP.BMP");
    case 'F':
        return QStringLiteral("SzenGUIF.BMP");
    case 'T':
        return QStringLiteral("SzenGUIT.BMP");
    default:
        return QStringLiteral("SzenGUI2.BMP");
    }
}

} // namespace

void ScenarioTour::activated(bool active)
{
    m_face = windowFace(m_type, active);
}

void ScenarioTour::scenarioChosen(Source from, char type)
{
    if (type == 0) {
        // A cancelled dialog leaves the type as it was but shows the neutral face.
        m_face = windowFace('.', true);
    } else {
        m_type = type;
        m_face = chosenFace(type);
        m_titles |= Project | StatusQuo | Settings | Run | Results;
        m_marks |= Marker1;
        if (from == Source::Open)
            m_marks &= ~Marker3;
    }
    // The mark on "Neu" has done its work once it was followed, whatever the answer.
    if (from == Source::Marker) {
        m_marks &= ~Marker3;
        m_marks |= Under1 | Under3 | Under4;
    }
}

void ScenarioTour::parametersAnswered(bool accepted)
{
    if (accepted)
        m_parametersSet = true;
    if (m_parametersSet) {
        m_marks &= ~Marker1;
        m_marks |= Marker2;
    }
}

bool ScenarioTour::run()
{
    if (!m_parametersSet)
        return false;
    m_computed = true;
    m_marks &= ~Marker2;
    m_marks |= Under2;
    return true;
}
