#pragma once

#include "scenariodialog.h"

class QListWidget;

// "Öffnen": one of the three stored scenarios. Created afresh for each use.
class Toeffdlg : public ScenarioDialog {
    Q_OBJECT
public:
    explicit Toeffdlg(QWidget *parent = nullptr);

    QListWidget *ListBox1 = nullptr;

    // Writes the chosen type into the scenario window; "P" when nothing is selected.
    void OKClick() override;
    void ListBox1DblClick();
};
