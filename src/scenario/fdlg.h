#pragma once

#include "scenariodialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TWendmark;

// "Vorgaben - Szenario Biotopflächenentwicklung": OK passes only once the guided field
// holds its value; "Karte" shows the figure that the field refers to.
class TfDlg : public ScenarioDialog {
    Q_OBJECT
public:
    TfDlg(TWendmark *frame, QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    MarkerPicture *marker2 = nullptr;
    QPushButton *Button1 = nullptr;

    void MaskEdit1Click();
    void MaskEdit1Change();
    void Button1Click();
    void OKClick() override;

private:
    void FormCreate();

    TWendmark *m_frame;
};
