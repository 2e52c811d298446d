#pragma once

#include "scenariodialog.h"

class QComboBox;
class QLabel;
class QRadioButton;

// "Auswahl Nahbereich": shows the local areas, but always keeps the 14th one chosen.
class TAuswDlg : public ScenarioDialog {
    Q_OBJECT
public:
    explicit TAuswDlg(QWidget *parent = nullptr);

    QRadioButton *RadioButton1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *NahbereichBox = nullptr;
    QRadioButton *RadioButton2 = nullptr;

    void NahbereichBoxChange();

    // The local areas from data/nahbereiche.txt, one name a line.
    static QStringList readLocalAreas();
    static constexpr int kDefaultArea = 13;

private:
    bool m_snapping = false;
};
