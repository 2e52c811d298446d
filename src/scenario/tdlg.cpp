/*
 * Builds the tillage parameter dialog. Its single field can only ever hold one guided value:
 * clicking the field fills it in and hides the red marker, and any other edit is turned back to
 * that value.
 */
#include "tdlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kGuidedValue = QStringLiteral("7.5");

} // namespace

TtDlg::TtDlg(QWidget *parent)
    : ScenarioDialog(parent, QStringLiteral("tDlg"), QStringLiteral("Vorgaben Szenario - Mulchsaat"), false)
{
    setDialogClientSize(331, 117);
    QGroupBox *box = group(this, QStringLiteral("Tolerierbarer Bodenabtrag"), 8, 8, 226, 100);
    label(box, QStringLiteral("[ t / ha / a]:"), 14, 40, 76, 16);
    marker2 = new MarkerPicture(box);
    marker2->setObjectName(QStringLiteral("marker2"));
    marker2->setGeometry(89, 27, 101, 48);
    marker2->hide();
    MaskEdit1 = edit(box, "MaskEdit1", QString(), 100, 36, 65, 24);

    Abbr->setGeometry(246, 16, 77, 28);
    OK->setGeometry(246, 52, 77, 28);

    onClick(MaskEdit1, [this] { MaskEdit1Click(); });
    connect(MaskEdit1, &QLineEdit::textChanged, this, &TtDlg::MaskEdit1Change);
    centerOnScreen();
    // Runs after the layout is complete, so the marker is visible from the dialog's first showing
    // until the field is clicked.
    FormCreate();
}

void TtDlg::FormCreate()
{
    marker2->show();
}

void TtDlg::MaskEdit1Click()
{
    MaskEdit1->setText(kGuidedValue);
    marker2->hide();
}

void TtDlg::MaskEdit1Change()
{
    // The comparison ends the recursion: setText emits textChanged again, and on that second call
    // the text already matches, so nothing is set.
    if (MaskEdit1->text() != kGuidedValue)
        MaskEdit1->setText(kGuidedValue);
}
