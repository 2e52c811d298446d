#pragma once

#include "scenariodialog.h"

class QLineEdit;

// "Vorgaben Szenario - Mulchsaat": one guided field; OK passes with or without it.
class TtDlg : public ScenarioDialog {
    Q_OBJECT
public:
    explicit TtDlg(QWidget *parent = nullptr);

    QLineEdit *MaskEdit1 = nullptr;
    MarkerPicture *marker2 = nullptr;

    void MaskEdit1Click();
    void MaskEdit1Change();

private:
    void FormCreate();
};
