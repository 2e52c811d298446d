#pragma once

#include "scenariodialog.h"

class QListWidget;

// "Öffnen": one of the three stored scenarios. Created afresh for each use.
class Toeffdlg : public ScenarioDialog {
    Q_OBJECT
public:
    explicit Toeffdlg(QWidget *parent = nullptr);

    QListWidget *ListBox1 = nullptr;

    // The scenario type of the selected stored scenario; 'P' when nothing is selected.
    char chosenType() const;
    void ListBox1DblClick();
};
