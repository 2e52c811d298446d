/*
 * Builds the local-area dialog with fixed geometry, fills its editable combo box from a data file,
 * and snaps any choice or typed text back to the entry at kDefaultArea. The list can be browsed,
 * but the chosen area never changes.
 */
#include "auswdlg.h"

#include "datafiles.h"
#include "textcodec.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TAuswDlg::TAuswDlg(QWidget *parent)
    : ScenarioDialog(parent, QStringLiteral("AuswDlg"), QStringLiteral("Auswahl Nahbereich"), false)
{
    setDialogClientSize(263, 182);
    RadioButton1 = new QRadioButton(QStringLiteral("Auswahl"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(16, 12, 120, 20);
    Label1 = label(this, QStringLiteral("Nahbereich"), 36, 38, 120, 16);
    Label1->setObjectName(QStringLiteral("Label1"));
    NahbereichBox = new QComboBox(this);
    NahbereichBox->setObjectName(QStringLiteral("NahbereichBox"));
    NahbereichBox->setGeometry(36, 56, 209, 24);
    NahbereichBox->setEditable(true);
    // Typed text never becomes a new item.
    NahbereichBox->setInsertPolicy(QComboBox::NoInsert);
    NahbereichBox->addItems(readLocalAreas());
    // With fewer than 14 names there is no current item, and NahbereichBoxChange then does
    // nothing.
    NahbereichBox->setCurrentIndex(NahbereichBox->count() > kDefaultArea ? kDefaultArea : -1);
    RadioButton2 = new QRadioButton(QStringLiteral("Alle"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(16, 96, 120, 20);
    RadioButton2->setChecked(true);
    OK->setGeometry(48, 140, 75, 28);
    Abbr->setGeometry(140, 140, 75, 28);

    connect(NahbereichBox, &QComboBox::currentIndexChanged, this, &TAuswDlg::NahbereichBoxChange);
    connect(NahbereichBox, &QComboBox::editTextChanged, this, &TAuswDlg::NahbereichBoxChange);
    centerOnScreen();
}

QStringList TAuswDlg::readLocalAreas()
{
    QFile file(datafiles::path(QStringLiteral("data/nahbereiche.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // Trimming also removes the '\r' of CRLF line ends, and blank lines are dropped.
    const QStringList lines = textcodec::decode(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

void TAuswDlg::NahbereichBoxChange()
{
    if (m_snapping || NahbereichBox->count() <= kDefaultArea)
        return;
    // setCurrentIndex and setEditText emit the signals connected to this method, and m_snapping
    // stops that from recursing.
    m_snapping = true;
    NahbereichBox->setCurrentIndex(kDefaultArea);
    const QString text = NahbereichBox->itemText(kDefaultArea);
    // The edit text is only reset when it differs, for example after typing.
    if (NahbereichBox->currentText() != text)
        NahbereichBox->setEditText(text);
    m_snapping = false;
}
