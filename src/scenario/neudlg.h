#pragma once

#include "scenariodialog.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;

// "Neu": a new scenario of one of the three types. Created afresh for each use.
class TNeuDlg : public ScenarioDialog {
    Q_OBJECT
public:
    explicit TNeuDlg(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;
    QGroupBox *SzentypRbs = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;

    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    // The scenario type of the checked button: 'P', 'F' or 'T'.
    char chosenType() const;
};
