/*
 * Builds the prices-and-costs scenario dialog: one guided field with a marker ellipse, plus eleven
 * preset fields in three group boxes. The layout is for 120 pixels per inch and scaled through sc.
 * A click in the guided field sets its value and hides the marker, and any other text is forced
 * back. This dialog keeps the base OKClick, so OK always accepts.
 */
#include "pdlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kGuidedValue = QStringLiteral("4");

} // namespace

TpDlg::TpDlg(QWidget *parent)
    : ScenarioDialog(parent, QStringLiteral("pDlg"), QStringLiteral("Vorgaben Szenario Preise/Kosten"), true)
{
    // An ordinary sizeable window of outer size 401 x 376; the client area is that less a
    // classic 4-pixel border and 22-pixel caption.
    resize(sc(393), sc(346));

    QGroupBox *kosten = group(this, QStringLiteral("Kosten"), 8, 8, 186, 84);
    label(kosten, QStringLiteral("Preis für N-Dünger"), 8, 38, 96, 16);
    marker2 = new MarkerPicture(kosten);
    marker2->setObjectName(QStringLiteral("marker2"));
    marker2->setGeometry(sc(94, 26, 81, 44));
    marker2->hide();
    // Created after the marker, so the edit sits above it.
    Edit1 = edit(kosten, "Edit1", QString(), 105, 34, 49, 24);

    struct Field {
        int index;
        const char *label;
        const char *value;
        int top;
    };
    // Each field gets a label starting at x 16 that ends 4 pixels before its edit and sits 4
    // pixels lower.
    auto fields = [this](QGroupBox *box, std::initializer_list<Field> list, int editLeft) {
        for (const Field &f : list) {
            label(box, QString::fromUtf8(f.label), 16, f.top + 4, editLeft - 20, 16);
            // Example: {7, "Weizen", "28.58", 38} in the prices box gives a label at (16, 42, 84,
            // 16) and edit MaskEdit7 at (104, 38, 64, 24).
            const QByteArray name = "MaskEdit" + QByteArray::number(f.index);
            // Entries 0 and 1 of MaskEdit are never filled and stay null.
            MaskEdit[size_t(f.index)] = edit(box, name.constData(), QString::fromLatin1(f.value), editLeft, f.top, 64, 24);
        }
    };
    QGroupBox *praemien = group(this, QStringLiteral("Prämien"), 8, 98, 186, 214);
    label(praemien, QStringLiteral("MEKA"), 8, 20, 100, 16);
    fields(praemien, {{2, "Mulchsaat", "260", 38}, {3, "Zwischenfrucht", "140", 66}}, 108);
    label(praemien, QStringLiteral("EU"), 8, 100, 100, 16);
    fields(praemien, {{4, "Getreide", "544", 118}, {5, "Körnermais", "738", 146}, {6, "Ölsaaten", "1064", 174}},
           108);

    QGroupBox *preise = group(this, QStringLiteral("Preise"), 202, 8, 183, 244);
    label(preise, QStringLiteral("Wintergetreide"), 8, 20, 120, 16);
    fields(preise, {{7, "Weizen", "28.58", 38}, {8, "Futtergerste", "24.09", 66}, {9, "Roggen", "21.90", 94}}, 104);
    label(preise, QStringLiteral("Sommergetreide"), 8, 130, 120, 16);
    fields(preise, {{10, "Braugerste", "33.67", 148}, {11, "Mais", "27.65", 176}, {12, "Hafer", "19.44", 204}}, 104);

    OK->setGeometry(sc(226, 306, 75, 28));
    Abbr->setGeometry(sc(310, 306, 75, 28));

    onClick(Edit1, [this] { Edit1Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, &TpDlg::Edit1Change);
    // Widens the window first, then places it at a fixed position instead of centring it.
    widenForCaption();
    move(287, 153);
    FormCreate();
}

void TpDlg::FormCreate()
{
    // The marker appears only after construction has finished.
    marker2->show();
}

void TpDlg::Edit1Click()
{
    // This setText fires Edit1Change, which finds the value already set.
    Edit1->setText(kGuidedValue);
    marker2->hide();
}

void TpDlg::Edit1Change()
{
    // Only when it differs, so that setting the text doesn't call this again and again.
    if (Edit1->text() != kGuidedValue)
        Edit1->setText(kGuidedValue);
}
