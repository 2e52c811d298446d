/*
 * Keeps the four lasting scenario dialogs as direct children of the frame and finds them again by
 * type, so no pointers to them are stored anywhere.
 */
#include "scenariodialogs.h"

#include "auswdlg.h"
#include "fdlg.h"
#include "pdlg.h"
#include "tdlg.h"
#include "wendmark.h"

namespace {
template <typename Dialog> Dialog *own(const TWendmark *frame)
{
    return frame->findChild<Dialog *>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

void createScenarioDialogs(TWendmark *frame)
{
    // Only direct children are looked up, so a matching dialog held by another parent is neither
    // found here nor deleted.
    const ScenarioDialogs old = scenarioDialogs(frame);
    delete old.ausw;
    delete old.p;
    delete old.f;
    delete old.t;
    new TAuswDlg(frame);
    new TpDlg(frame);
    new TfDlg(frame, frame);
    new TtDlg(frame);
}

ScenarioDialogs scenarioDialogs(const TWendmark *frame)
{
    return {own<TAuswDlg>(frame), own<TpDlg>(frame), own<TfDlg>(frame), own<TtDlg>(frame)};
}
