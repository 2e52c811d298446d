/*
 * Builds the biotope-area scenario dialog, whose one guided field accepts only a single fixed
 * value. The dialog is laid out unscaled, because it passes false to ScenarioDialog, so its client
 * area is exactly 420 by 199 pixels. The marker ellipse is hidden while the dialog is built and
 * shown by FormCreate at the end. A click in the field fills in the value and hides the marker.
 * Any other text is forced back to that value. OK closes the dialog only when the value is
 * present, and it first rearranges the frame's child windows. "Karte" opens a picture window owned
 * by the dialog.
 */
#include "fdlg.h"

#include "pictview.h"
#include "wendmark.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kGuidedValue = QStringLiteral("0.5");

} // namespace

TfDlg::TfDlg(TWendmark *frame, QWidget *parent)
    : ScenarioDialog(parent, QStringLiteral("fDlg"),
                     QStringLiteral("Vorgaben - Szenario Biotopflächenentwicklung"), false),
      m_frame(frame)
{
    setDialogClientSize(420, 199);
    // Coordinates of a control are relative to its parent group box, not to the dialog.
    QGroupBox *standort = group(this, QStringLiteral("Standortauswahl"), 8, 8, 316, 183);

    QGroupBox *expo = group(standort, QStringLiteral("Exposition"), 10, 20, 80, 104);
    // Each exposition box starts checked, and all three share the same left edge and size.
    auto check = [expo](const char *name, const QString &text, int top) {
        auto *c = new QCheckBox(text, expo);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(12, top, 60, 20);
        c->setChecked(true);
        return c;
    };
    CheckBox1 = check("CheckBox1", QStringLiteral("SO"), 22);
    CheckBox2 = check("CheckBox2", QStringLiteral("S"), 48);
    CheckBox3 = check("CheckBox3", QStringLiteral("SW"), 74);

    QGroupBox *anteil =
        group(standort, QStringLiteral("Flächenanteil Pararendzina/Rendzina"), 98, 20, 208, 104);
    label(anteil, QStringLiteral("mindestens:"), 6, 43, 56, 16);
    marker2 = new MarkerPicture(anteil);
    marker2->setObjectName(QStringLiteral("marker2"));
    marker2->setGeometry(63, 28, 101, 48);
    marker2->hide();
    // The edit is created after the marker, so it sits above the marker in the stacking order.
    MaskEdit1 = edit(anteil, "MaskEdit1", QString(), 74, 39, 68, 24);

    Button1 = new QPushButton(QStringLiteral("Karte"), standort);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(229, 143, 75, 28);

    // Abbrechen sits above OK here, unlike the other scenario dialogs.
    Abbr->setGeometry(334, 16, 78, 28);
    OK->setGeometry(334, 52, 78, 28);

    // A plain click is caught through an event filter because QLineEdit has no clicked signal.
    onClick(MaskEdit1, [this] { MaskEdit1Click(); });
    connect(MaskEdit1, &QLineEdit::textChanged, this, &TfDlg::MaskEdit1Change);
    connect(Button1, &QPushButton::clicked, this, &TfDlg::Button1Click);
    centerOnScreen();
    FormCreate();
}

void TfDlg::FormCreate()
{
    // The marker becomes visible only once construction has finished.
    marker2->show();
}

void TfDlg::MaskEdit1Click()
{
    // Setting the text also fires textChanged; MaskEdit1Change then finds the guided value and
    // leaves it alone.
    MaskEdit1->setText(kGuidedValue);
    marker2->hide();
}

void TfDlg::MaskEdit1Change()
{
    // Comparing first keeps the recursive textChanged from setText from looping: the second call
    // sees the guided value and stops.
    if (MaskEdit1->text() != kGuidedValue)
        MaskEdit1->setText(kGuidedValue);
}

void TfDlg::Button1Click()
{
    // The map belongs to the dialog, so it outlives the scenario window.
    auto *map = new TPictView(m_frame, this);
    // The TPictView is parented to the dialog, so it is destroyed together with the dialog.
    map->ShowFigure(QStringLiteral("532"));
}

void TfDlg::OKClick()
{
    // Without the guided value OK does nothing and the dialog stays open.
    if (MaskEdit1->text() != kGuidedValue)
        return;
    const QList<MdiForm *> forms = m_frame->childForms();
    for (MdiForm *form : forms) {
        const QString caption = form->caption();
        // Windows whose caption starts with this 13-character text are minimised.
        if (caption.left(13) == QLatin1String("Abb. CD.5.3.2")) {
            form->minimize();
        }
        // A window can match both tests; it is then minimised and afterwards shown and activated.
        if (captionHasPrefix(caption, QStringLiteral("Sze"))) {
            // In front means active: the window takes the focus and shows its active face.
            form->showForm();
            m_frame->activateForm(form);
        }
    }
    // The dialog closes only after every child form has been handled.
    accept();
}
