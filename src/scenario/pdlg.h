#pragma once

#include "scenariodialog.h"

#include <array>

class QLineEdit;

// "Vorgaben Szenario Preise/Kosten": fixed preset values and one guided field.
class TpDlg : public ScenarioDialog {
    Q_OBJECT
public:
    explicit TpDlg(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;
    // MaskEdit2 .. MaskEdit12 at indexes 2 .. 12.
    std::array<QLineEdit *, 13> MaskEdit{};
    MarkerPicture *marker2 = nullptr;

    void Edit1Click();
    void Edit1Change();

private:
    void FormCreate();
};
