#pragma once

#include <QPointer>

class TAuswDlg;
class TpDlg;
class TfDlg;
class TtDlg;
class TWendmark;

// The dialogs that exist once for the whole run and keep their state between uses.
extern QPointer<TAuswDlg> AuswDlg;
extern QPointer<TpDlg> pDlg;
extern QPointer<TfDlg> fDlg;
extern QPointer<TtDlg> tDlg;

// Creates them, hidden, as children of the frame (they go with it). The new- and
// open-scenario dialogs are made afresh at each use and are not kept.
void createScenarioDialogs(TWendmark *frame);
