#include "scenariodialogs.h"

#include "auswdlg.h"
#include "fdlg.h"
#include "pdlg.h"
#include "tdlg.h"
#include "wendmark.h"

QPointer<TAuswDlg> AuswDlg;
QPointer<TpDlg> pDlg;
QPointer<TfDlg> fDlg;
QPointer<TtDlg> tDlg;

void createScenarioDialogs(TWendmark *frame)
{
    delete AuswDlg;
    delete pDlg;
    delete fDlg;
    delete tDlg;
    AuswDlg = new TAuswDlg(frame);
    pDlg = new TpDlg(frame);
    fDlg = new TfDlg(frame, frame);
    tDlg = new TtDlg(frame);
}
