/*
 * Checks the scenario dialogs: their size, caption, font and buttons, which type each choice
 * yields, the combo box that keeps its entry, and the fields that accept only a fixed value. It
 * also checks how the biotope dialog's OK arranges windows. initTestCase writes a program folder
 * with 29 local areas. Before each test, init points the program at that folder and opens the
 * scenario window through a new ScenarioFixture, and cleanup destroys the fixture. The new and
 * open dialogs are built per test. The local area, biotope, mulch and prices dialogs are the
 * frame's own, reached through dialogs(), so changes to them last until cleanup.
 */
#include "scenariofixture.h"

#include "auswdlg.h"
#include "fdlg.h"
#include "pdlg.h"
#include "tdlg.h"
#include "titlebar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>

class TestScenarioDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layouts_data();
    void layouts();
    void pricesCaptionWhole();
    void newScenario_data();
    void newScenario();
    void openScenario_data();
    void openScenario();
    void openByDoubleClick();
    void localAreaSnapsBack_data();
    void localAreaSnapsBack();
    void guidedField_data();
    void guidedField();
    void biotopeOkNeedsField();
    void biotopeOkArrangesWindows();
    void biotopeMapBelongsToDialog();
    void biotopeOkActivatesScenarioWindow();

private:
    // Fetched again on every call, so it always refers to the current fixture's frame.
    ScenarioDialogs dialogs() const { return scenarioDialogs(m_fx->frame); }
    // Lives for the whole class, so the local area file written once serves every test.
    QTemporaryDir m_program;
    // Recreated in init and reset in cleanup, so each test gets a new frame and scenario window.
    std::unique_ptr<ScenarioFixture> m_fx;
    TBenutzero *m_w = nullptr;
};

void TestScenarioDialogs::initTestCase()
{
    QVERIFY(m_program.isValid());
    QDir().mkpath(m_program.filePath("data"));
    QFile areas(m_program.filePath("data/nahbereiche.txt"));
    QVERIFY(areas.open(QIODevice::WriteOnly));
    // Writes 29 lines, "Nahbereich 01 Über" to "Nahbereich 29 Über", with two-digit zero-padded
    // numbers, as UTF-8.
    for (int i = 1; i <= 29; ++i)
        areas.write(QStringLiteral("Nahbereich %1 Über\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8());
}

void TestScenarioDialogs::init()
{
    // Must come before the fixture is made, so the window and dialogs read this folder.
    datafiles::setProgramDir(m_program.path());
    m_fx = std::make_unique<ScenarioFixture>();
    m_w = m_fx->openWindow();
    QVERIFY(m_w);
}

void TestScenarioDialogs::cleanup()
{
    m_fx.reset();
}

void TestScenarioDialogs::layouts_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("scaled");
    QTest::newRow("new") << "NeuDlg"
                         << "Neu" << QSize(172, 218) << true;
    QTest::newRow("open") << "oeffdlg"
                          << "Öffnen" << QSize(169, 240) << true;
    QTest::newRow("local area") << "AuswDlg"
                                << "Auswahl Nahbereich" << QSize(263, 182) << false;
    QTest::newRow("biotope") << "fDlg"
                             << "Vorgaben - Szenario Biotopflächenentwicklung" << QSize(420, 199) << false;
    QTest::newRow("mulch") << "tDlg"
                           << "Vorgaben Szenario - Mulchsaat" << QSize(331, 117) << false;
}

void TestScenarioDialogs::layouts()
{
    QFETCH(QString, which);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(bool, scaled);
    // Only the new and open dialogs are created here and owned by the test; the others belong to
    // the frame and are not deleted.
    std::unique_ptr<QDialog> owned;
    QDialog *d = nullptr;
    if (which == "NeuDlg")
        owned = std::make_unique<TNeuDlg>(m_fx->frame);
    else if (which == "oeffdlg")
        owned = std::make_unique<Toeffdlg>(m_fx->frame);
    d = owned                ? owned.get()
        : which == "AuswDlg" ? static_cast<QDialog *>(dialogs().ausw)
        : which == "fDlg"    ? static_cast<QDialog *>(dialogs().f)
                             : static_cast<QDialog *>(dialogs().t);
    QVERIFY(d);
    // Only rows marked scaled follow the DPI against 120; the other dialogs keep their pixel sizes
    // at any DPI.
    const double f = scaled ? d->logicalDpiY() / 120.0 : 1.0;
    QCOMPARE(d->objectName(), which);
    QCOMPARE(d->windowTitle(), caption);
    // As laid out, unless the window manager's title bar needs more for the whole caption.
    const int width = qRound(client.width() * f);
    QCOMPARE(d->size(),
             QSize(static_cast<ScenarioDialog *>(d)->widthForCaption(width), qRound(client.height() * f)));
    QVERIFY(d->width() >= captionWidth(caption, d));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(d->minimumSize(), d->maximumSize()); // a dialog border
    QCOMPARE(d->font().family(), QStringLiteral("Arial Narrow"));
    QCOMPARE(d->font().pixelSize(), qRound(13 * f));
    auto *okButton = d->findChild<QPushButton *>("OK");
    auto *abbr = d->findChild<QPushButton *>("Abbr");
    QVERIFY(okButton && abbr);
    QCOMPARE(okButton->text(), QStringLiteral("OK"));
    QCOMPARE(abbr->text(), QStringLiteral("Abbrechen"));
    QVERIFY(d->rect().contains(okButton->geometry()) && d->rect().contains(abbr->geometry()));
    // Building a dialog must not show it.
    QVERIFY(!d->isVisible());
}

// The prices dialog is an ordinary sizeable window: wide enough for its whole caption in
// a usual title bar, the controls kept together in the middle.
void TestScenarioDialogs::pricesCaptionWhole()
{
    QDialog *d = dialogs().p;
    const QString caption = QStringLiteral("Vorgaben Szenario Preise/Kosten");
    QCOMPARE(d->windowTitle(), caption);
    QVERIFY(d->width() >= captionWidth(caption, d));
    // The height scales with DPI against 120: 346 at 120 dpi, 277 at 96.
    const double f = d->logicalDpiY() / 120.0;
    QCOMPARE(d->height(), qRound(346 * f));
    QVERIFY(d->minimumSize() != d->maximumSize()); // still sizeable
    QRect used;
    // Each direct child lies inside the dialog; used collects the box around all of them.
    for (QWidget *child : d->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        QVERIFY(d->rect().contains(child->geometry()));
        used |= child->geometry();
    }
    auto *okButton = d->findChild<QPushButton *>("OK");
    auto *abbr = d->findChild<QPushButton *>("Abbr");
    // Abbrechen starts 84 scaled pixels right of OK, e.g. 67 at 96 dpi.
    QCOMPARE(abbr->x() - okButton->x(), qRound(84 * f));
    // as much room on either side
    QVERIFY(qAbs(used.left() - (d->width() - 1 - used.right())) <= qRound(8 * f) + 2);
}

void TestScenarioDialogs::newScenario_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("type");
    QTest::newRow("as it comes") << 0 << ""
                                 << "P-Szenario" << 'P';
    QTest::newRow("prices") << 1 << ""
                            << "P-Szenario" << 'P';
    QTest::newRow("biotope") << 2 << ""
                             << "F-Szenario" << 'F';
    QTest::newRow("mulch") << 3 << ""
                           << "T-Szenario" << 'T';
    QTest::newRow("mulch, other name") << 3 << "Mein Szenario"
                                       << "Mein Szenario" << 'T';
}

void TestScenarioDialogs::newScenario()
{
    QFETCH(int, radio);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(char, type);
    TNeuDlg d(m_fx->frame);
    QCOMPARE(d.Edit1->text(), QStringLiteral("P-Szenario"));
    QVERIFY(d.RadioButton1->isChecked());
    QCOMPARE(d.SzentypRbs->title(), QStringLiteral("Szenario-Typ"));
    QCOMPARE(d.RadioButton1->text(), QStringLiteral("Preise / Kosten"));
    QCOMPARE(d.RadioButton2->text(), QStringLiteral("Biotopflächenentwicklung"));
    QCOMPARE(d.RadioButton3->text(), QStringLiteral("Mulchsaat"));
    // The null first entry lets the data's radio number serve as the index; 0 clicks nothing.
    QRadioButton *buttons[] = {nullptr, d.RadioButton1, d.RadioButton2, d.RadioButton3};
    // Clicked 8 pixels from the left edge, halfway down, so the click lands on the button's
    // indicator side.
    if (radio)
        QTest::mouseClick(buttons[radio], Qt::LeftButton, {}, QPoint(8, buttons[radio]->height() / 2));
    if (!typed.isEmpty()) {
        d.Edit1->clear();
        QTest::keyClicks(d.Edit1, typed);
    }
    QCOMPARE(d.Edit1->text(), name);
    // Exactly one finished signal shows that OK closes the dialog once.
    QSignalSpy finished(&d, &QDialog::finished);
    QTest::mouseClick(d.OK, Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.chosenType(), type);
}

void TestScenarioDialogs::openScenario_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<char>("type");
    // With no row selected, OK still accepts and yields the prices type 'P'.
    QTest::newRow("nothing selected") << -1 << 'P';
    QTest::newRow("prices") << 0 << 'P';
    QTest::newRow("biotope") << 1 << 'F';
    QTest::newRow("tillage") << 2 << 'T';
}

void TestScenarioDialogs::openScenario()
{
    QFETCH(int, row);
    QFETCH(char, type);
    Toeffdlg d(m_fx->frame);
    QCOMPARE(d.ListBox1->count(), 3);
    QCOMPARE(d.ListBox1->item(0)->text(), QStringLiteral("Preise/Kosten"));
    QCOMPARE(d.ListBox1->item(1)->text(), QStringLiteral("Biotopflächenentwicklung"));
    QCOMPARE(d.ListBox1->item(2)->text(), QStringLiteral("Anbautechnik"));
    // The list starts with no selection.
    QVERIFY(d.ListBox1->selectedItems().isEmpty());
    if (row >= 0)
        d.ListBox1->item(row)->setSelected(true);
    QTest::mouseClick(d.OK, Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.chosenType(), type);
}

void TestScenarioDialogs::openByDoubleClick()
{
    Toeffdlg d(m_fx->frame);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QPoint at = d.ListBox1->visualItemRect(d.ListBox1->item(2)).center();
    // A single click selects the row before the double click.
    QTest::mouseClick(d.ListBox1->viewport(), Qt::LeftButton, {}, at);
    // The double click alone accepts and hides the dialog; no OK press is needed.
    QTest::mouseDClick(d.ListBox1->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.chosenType(), 'T');
}

void TestScenarioDialogs::localAreaSnapsBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("untouched") << "";
    QTest::newRow("selection") << "select";
    QTest::newRow("text set") << "text";
    QTest::newRow("typed") << "type";
    QTest::newRow("cleared") << "clear";
}

void TestScenarioDialogs::localAreaSnapsBack()
{
    QFETCH(QString, how);
    QComboBox *box = dialogs().ausw->NahbereichBox;
    // One entry per line of the local area file.
    QCOMPARE(box->count(), 29);
    QVERIFY(box->isEditable());
    QVERIFY(dialogs().ausw->RadioButton2->isChecked());
    QVERIFY(!dialogs().ausw->RadioButton1->isChecked());
    const QString fourteenth = QStringLiteral("Nahbereich 14 Über");
    // Each row changes the box in a different way; row "untouched" changes nothing.
    if (how == "select")
        box->setCurrentIndex(3);
    else if (how == "text")
        box->setEditText(QStringLiteral("Irgendwo"));
    else if (how == "type")
        QTest::keyClicks(box->lineEdit(), QStringLiteral("xy"));
    else if (how == "clear")
        box->lineEdit()->clear();
    // Whatever was done, the box is back on the fourteenth entry, index 13, with its text. No
    // typed text is added as an entry.
    QCOMPARE(box->currentIndex(), 13);
    QCOMPARE(box->currentText(), fourteenth);
    QCOMPARE(box->lineEdit()->text(), fourteenth);
    QCOMPARE(box->count(), 29);
}

void TestScenarioDialogs::guidedField_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRect>("marker");
    QTest::addColumn<QRect>("field");
    // The data function has no dialog yet, so the DPI comes from a new widget.
    const double f = QWidget().logicalDpiY() / 120.0;
    // Only the prices rows scale: at 96 dpi its marker becomes (75, 21, 65, 35), as 94·0.8 rounds
    // to 75, 26·0.8 to 21, 81·0.8 to 65, 44·0.8 to 35.
    auto s = [f](int l, int t, int w, int h) {
        return QRect(qRound(l * f), qRound(t * f), qRound(w * f), qRound(h * f));
    };
    QTest::newRow("prices") << "pDlg"
                            << "4" << s(94, 26, 81, 44) << s(105, 34, 49, 24);
    QTest::newRow("biotope") << "fDlg"
                             << "0.5" << QRect(63, 28, 101, 48) << QRect(74, 39, 68, 24);
    QTest::newRow("mulch") << "tDlg"
                           << "7.5" << QRect(89, 27, 101, 48) << QRect(100, 36, 65, 24);
}

void TestScenarioDialogs::guidedField()
{
    QFETCH(QString, which);
    QFETCH(QString, value);
    QFETCH(QRect, marker);
    QFETCH(QRect, field);
    QDialog *d = which == "pDlg"   ? static_cast<QDialog *>(dialogs().p)
                 : which == "fDlg" ? static_cast<QDialog *>(dialogs().f)
                                   : static_cast<QDialog *>(dialogs().t);
    // The prices dialog names its field Edit1; the biotope and mulch dialogs call theirs
    // MaskEdit1.
    QLineEdit *edit = d->findChild<QLineEdit *>(which == "pDlg" ? "Edit1" : "MaskEdit1");
    QWidget *mark = d->findChild<QWidget *>("marker2");
    QVERIFY(edit && mark);
    QCOMPARE(mark->geometry(), marker);
    QCOMPARE(edit->geometry(), field);
    // Marker and field share a parent, so their geometries above use the same coordinates.
    QCOMPARE(mark->parentWidget(), edit->parentWidget());
    QVERIFY(mark->isVisibleTo(d));
    QVERIFY(edit->text().isEmpty());

    // Typing gives the fixed value at once, and the marker stays.
    QTest::keyClicks(edit, QStringLiteral("12"));
    QCOMPARE(edit->text(), value);
    QVERIFY(mark->isVisibleTo(d));
    edit->clear();
    // Clearing brings the fixed value back as well.
    QCOMPARE(edit->text(), value);

    // A click fills the field and takes the marker away for good.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(edit->text(), value);
    QVERIFY(!mark->isVisibleTo(d));
    QTest::keyClicks(edit, QStringLiteral("9"));
    // Once the marker is gone, further typing still leaves only the fixed value.
    QCOMPARE(edit->text(), value);

    // Reopened later: same state.
    m_fx->answers.push_back(ok());
    QCOMPARE(scenario::runDialog(*d), int(QDialog::Accepted));
    QCOMPARE(edit->text(), value);
    QVERIFY(!mark->isVisibleTo(d));
}

void TestScenarioDialogs::biotopeOkNeedsField()
{
    // open() does not block, so the clicks below reach the dialog while it stays open.
    QSignalSpy finished(dialogs().f, &QDialog::finished);
    dialogs().f->open();
    QTest::mouseClick(dialogs().f->OK, Qt::LeftButton);
    // OK is refused until the field has been clicked once.
    QCOMPARE(finished.size(), 0);
    QVERIFY(dialogs().f->isVisible());
    QTest::mouseClick(dialogs().f->MaskEdit1, Qt::LeftButton);
    QTest::mouseClick(dialogs().f->OK, Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dialogs().f->result(), int(QDialog::Accepted));
    QVERIFY(!dialogs().f->isVisible());
    // Later uses pass at once; Abbrechen still cancels.
    dialogs().f->open();
    QTest::mouseClick(dialogs().f->Abbr, Qt::LeftButton);
    QCOMPARE(dialogs().f->result(), int(QDialog::Rejected));
    dialogs().f->open();
    QTest::mouseClick(dialogs().f->OK, Qt::LeftButton);
    QCOMPARE(dialogs().f->result(), int(QDialog::Accepted));
    // The check boxes are ticked and not read.
    QVERIFY(dialogs().f->CheckBox1->isChecked() && dialogs().f->CheckBox2->isChecked() &&
            dialogs().f->CheckBox3->isChecked());
}

void TestScenarioDialogs::biotopeOkArrangesWindows()
{
    // Makes a 200 by 100 form with the given caption, shows it and makes it active.
    auto form = [this](const QString &caption) {
        auto *f = new MdiForm(m_fx->frame, nullptr, QStringLiteral("form"));
        f->setCaption(caption);
        f->setClientSize(200, 100);
        f->showForm();
        m_fx->frame->activateForm(f);
        return f;
    };
    MdiForm *map532 = form(QStringLiteral("Abb. CD.5.3.2 Biotopflächen"));
    MdiForm *map531 = form(QStringLiteral("Abb. CD.5.3.1 Nitrat"));
    MdiForm *near = form(QStringLiteral("Abb. CD.5.3.20"));
    // Sent to the back first, so the check below shows that OK brings the scenario window up
    // again.
    m_w->sendToBack();
    QTest::mouseClick(dialogs().f->MaskEdit1, Qt::LeftButton);
    dialogs().f->OKClick();
    QCOMPARE(dialogs().f->result(), int(QDialog::Accepted));
    QVERIFY(map532->isMinimizedForm());
    // "Abb. CD.5.3.20" and "Abb. CD.5.3.2 Biotopflächen" share the first 13 characters, "Abb.
    // CD.5.3.2", so both are minimized. "Abb. CD.5.3.1 Nitrat" differs at the 13th and stays.
    QVERIFY(near->isMinimizedForm()); // the first 13 characters decide
    QVERIFY(!map531->isMinimizedForm());
    const QList<QMdiSubWindow *> stack = m_fx->frame->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // In stacking order, later entries lie higher, so the scenario window now lies above the
    // remaining map.
    QVERIFY(stack.indexOf(m_w->subWindow()) > stack.indexOf(map531->subWindow()));
    QVERIFY(m_w->subWindow()->isVisible());
}

void TestScenarioDialogs::biotopeMapBelongsToDialog()
{
    // Button1 opens exactly one PictView form, owned by the biotope dialog rather than by the
    // scenario window.
    QTest::mouseClick(dialogs().f->Button1, Qt::LeftButton);
    QList<MdiForm *> maps;
    for (MdiForm *f : m_fx->frame->childForms())
        if (f->objectName() == QLatin1String("PictView"))
            maps << f;
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0]->owner(), dialogs().f);
    QCOMPARE(dialogs().f->Button1->text(), QStringLiteral("Karte"));
    // Closing the scenario window leaves it open.
    m_w->closeForm();
    ScenarioFixture::settle();
    // Only the map is left, because the scenario window does not own it.
    QCOMPARE(m_fx->frame->childForms().size(), 1);
}

void TestScenarioDialogs::biotopeOkActivatesScenarioWindow()
{
    // The queued ok('F') answers the new scenario dialog, so the tour becomes type 'F'.
    m_fx->answers.push_back(ok('F'));
    m_w->NeubtnClick();
    QCOMPARE(m_w->tour().type(), 'F');
    // The map of figure 532 from the dialog's "Karte", then the parameters from the menu.
    auto *map = new MdiForm(m_fx->frame, dialogs().f, QStringLiteral("PictView"));
    map->setCaption(QStringLiteral("Abb. CD.5.3.2 Biotopentwicklungsflächen"));
    map->setClientSize(300, 200);
    map->showForm();
    m_fx->frame->activateForm(map);
    // While the map is active, the scenario window shows a different face file.
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUIfx.BMP"));
    // This answer clicks the field before OK, since the biotope dialog refuses OK until then.
    m_fx->answers.push_back([](QDialog &d) {
        auto &dlg = static_cast<TfDlg &>(d);
        dlg.open();
        QTest::mouseClick(dlg.MaskEdit1, Qt::LeftButton);
        QTest::mouseClick(dlg.OK, Qt::LeftButton);
        return dlg.result();
    });
    m_w->v3Click();
    // v3Click must have run the biotope dialog last.
    QCOMPARE(m_fx->dialogs.last(), QStringLiteral("fDlg"));
    // Its caption starts with "Abb. CD.5.3.2", so OK minimizes it.
    QVERIFY(map->isMinimizedForm());
    // In front and active: the scenario window shows its active face.
    QCOMPARE(m_fx->frame->activeForm(), m_w);
    QCOMPARE(m_fx->frame->mdiArea()->activeSubWindow(), m_w->subWindow());
    QCOMPARE(m_fx->frame->mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), m_w->subWindow());
    // Once active again, the scenario window shows the other biotope face file.
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUIf.BMP"));
}

QTEST_MAIN(TestScenarioDialogs)
#include "test_scenariodialogs.moc"
