/*
 * Builds the "Neu" dialog, which offers a choice among three scenario types and proposes a name
 * for each one. Its layout is given for 120 pixels per inch and scaled through sc. Each radio
 * button's clicked handler overwrites the name field with that type's default name. chosenType
 * reads back the checked button as a type letter.
 */
#include "neudlg.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TNeuDlg::TNeuDlg(QWidget *parent)
    : ScenarioDialog(parent, QStringLiteral("NeuDlg"), QStringLiteral("Neu"), true)
{
    setDialogClientSize(172, 218);
    // The starting text matches RadioButton1, which starts checked.
    Edit1 = edit(this, "Edit1", QStringLiteral("P-Szenario"), 8, 12, 156, 24);
    SzentypRbs = group(this, QStringLiteral("Szenario-Typ"), 4, 48, 164, 116);
    SzentypRbs->setObjectName(QStringLiteral("SzentypRbs"));
    // Radio buttons that share the group box as their parent are auto-exclusive, so only one is
    // ever checked.
    auto radio = [this](const char *name, const QString &text, int top) {
        auto *r = new QRadioButton(text, SzentypRbs);
        r->setObjectName(QString::fromLatin1(name));
        // These buttons are built here rather than through the helpers, so sc is applied directly.
        r->setGeometry(sc(6, top, 156, 22));
        return r;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("Preise / Kosten"), 24);
    RadioButton2 = radio("RadioButton2", QStringLiteral("Biotopflächenentwicklung"), 54);
    RadioButton3 = radio("RadioButton3", QStringLiteral("Mulchsaat"), 84);
    RadioButton1->setChecked(true);
    // clicked fires only on user action; setChecked above doesn't rename the field.
    connect(RadioButton1, &QRadioButton::clicked, this, &TNeuDlg::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TNeuDlg::RadioButton2Click);
    connect(RadioButton3, &QRadioButton::clicked, this, &TNeuDlg::RadioButton3Click);
    OK->setGeometry(sc(12, 178, 70, 28));
    Abbr->setGeometry(sc(90, 178, 70, 28));
    centerOnScreen();
}

void TNeuDlg::RadioButton1Click()
{
    Edit1->setText(QStringLiteral("P-Szenario"));
}

void TNeuDlg::RadioButton2Click()
{
    Edit1->setText(QStringLiteral("F-Szenario"));
}

void TNeuDlg::RadioButton3Click()
{
    Edit1->setText(QStringLiteral("T-Szenario"));
}

char TNeuDlg::chosenType() const
{
    if (RadioButton2->isChecked())
        return 'F';
    if (RadioButton3->isChecked())
        return 'T';
    // Falls back to 'P' when neither of the other buttons is checked, which is RadioButton1's
    // case.
    return 'P';
}
