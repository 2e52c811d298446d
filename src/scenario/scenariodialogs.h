#pragma once

class TAuswDlg;
class TpDlg;
class TfDlg;
class TtDlg;
class TWendmark;

// The dialogs that exist once for the whole run and keep their state between uses: hidden
// children of the frame, so that they live as long as it and outlive the scenario window.
// The new- and open-scenario dialogs are made afresh at each use and are not kept.
struct ScenarioDialogs {
    TAuswDlg *ausw = nullptr;
    TpDlg *p = nullptr;
    TfDlg *f = nullptr;
    TtDlg *t = nullptr;
};

// Creates them (again, replacing those there were).
void createScenarioDialogs(TWendmark *frame);
// Those of frame; null where they were not created.
ScenarioDialogs scenarioDialogs(const TWendmark *frame);
