/*
 * Builds the "Öffnen" dialog, a list of the three stored scenarios that starts with nothing
 * selected. chosenType turns the selected row into a type letter, and a double-click confirms the
 * choice like OK.
 */
#include "oeffdlg.h"

#include <QListWidget>
#include <QPushButton>

Toeffdlg::Toeffdlg(QWidget *parent)
    : ScenarioDialog(parent, QStringLiteral("oeffdlg"), QStringLiteral("Öffnen"), true)
{
    setDialogClientSize(169, 240);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(sc(12, 12, 145, 176));
    ListBox1->addItems({QStringLiteral("Preise/Kosten"), QStringLiteral("Biotopflächenentwicklung"),
                        QStringLiteral("Anbautechnik")});
    // Clearing both the current row and the selection makes the initial choice 'P' by default.
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &Toeffdlg::ListBox1DblClick);
    OK->setGeometry(sc(12, 200, 68, 28));
    Abbr->setGeometry(sc(89, 200, 68, 28));
    centerOnScreen();
}

char Toeffdlg::chosenType() const
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    const int row = selected.isEmpty() ? -1 : ListBox1->row(selected.first());
    // Example: selecting row 2, "Anbautechnik", gives 'T'; row 0 or no selection gives 'P'.
    return row == 1 ? 'F' : row == 2 ? 'T' : 'P';
}

void Toeffdlg::ListBox1DblClick()
{
    // Goes through the virtual OKClick, which in ScenarioDialog accepts the dialog with the
    // clicked item selected.
    OKClick();
}
