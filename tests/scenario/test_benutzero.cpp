#include "../common/unprivileged.h"
#include "scenariofixture.h"

#include "erginfo.h"
#include "pictures.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>

class TestBenutzero : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowLayout();
    void startState();
    void tour_data();
    void tour();
    void hits_data();
    void hits();
    void menuPlacement_data();
    void menuPlacement();
    void menus();
    void variantGroup();
    void runFillsBarEachTime();
    void closingReleasesWindow();
    void pictures();
    void startFaceWithoutData();
    void damagedFace_data();
    void damagedFace();

private:
    void play(const QString &events);
    QString visibleMarks() const;
    QString enabledButtons() const;
    QString faceName() const { return m_w->faceFile().section(QLatin1Char('/'), -1); }

    std::unique_ptr<ScenarioFixture> m_fx;
    TBenutzero *m_w = nullptr;
    MdiForm *m_other = nullptr;
};

void TestBenutzero::init()
{
    datafiles::setProgramDir(buildDir());
    m_fx = std::make_unique<ScenarioFixture>();
    m_w = m_fx->openWindow();
    QVERIFY(m_w);
    m_other = nullptr;
}

void TestBenutzero::cleanup()
{
    m_fx.reset();
}

// Events, separated by blanks: m3 (marker3), open (start dialog's open button), new (menu
// "Neu"), par ("Parameter ..."), each followed by + and a type for OK or - for cancel;
// run, erg (clicks on the run and results titles); deact, act (activation changes).
void TestBenutzero::play(const QString &events)
{
    for (const QString &ev : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int sign = ev.indexOf(QRegularExpression(QStringLiteral("[+-]")));
        const QString what = sign < 0 ? ev : ev.left(sign);
        if (sign >= 0) {
            const char type = ev.size() > sign + 1 ? ev.at(sign + 1).toLatin1() : 0;
            m_fx->answers.push_back(ev.at(sign) == QLatin1Char('+') ? ok(type) : cancel());
        }
        if (what == QLatin1String("m3"))
            ScenarioFixture::click(m_w, m_w->marker3);
        else if (what == QLatin1String("open"))
            ScenarioFixture::click(m_w, m_w->oeffBtn);
        else if (what == QLatin1String("new"))
            m_w->Neu1->trigger();
        else if (what == QLatin1String("par"))
            m_w->v3->trigger();
        else if (what == QLatin1String("run"))
            ScenarioFixture::click(m_w, m_w->AusfBtn);
        else if (what == QLatin1String("erg"))
            ScenarioFixture::click(m_w, m_w->ErgBtn);
        else if (what == QLatin1String("deact")) {
            if (!m_other) {
                m_other = new MdiForm(m_fx->frame, nullptr, QStringLiteral("other"));
                m_other->showForm();
            }
            m_fx->frame->activateForm(m_other);
        } else if (what == QLatin1String("act"))
            m_fx->frame->activateForm(m_w);
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + ev));
        QVERIFY2(m_fx->answers.empty(), qPrintable(ev + QStringLiteral(": no dialog was shown")));
    }
}

QString TestBenutzero::visibleMarks() const
{
    QStringList out;
    for (FaceElement *e :
         {m_w->marker1, m_w->marker2, m_w->marker3, m_w->under1, m_w->under2, m_w->under3, m_w->under4})
        if (e->isVisible())
            out << e->name();
    return out.join(QLatin1Char(' '));
}

QString TestBenutzero::enabledButtons() const
{
    QStringList out;
    for (FaceElement *e : {m_w->ProjBtn, m_w->StatQuoBtn, m_w->VorgaBtn, m_w->AusfBtn, m_w->ErgBtn,
                           m_w->oeffBtn, m_w->beendbtn})
        if (e->isEnabled())
            out << e->name();
    return out.size() == 7 ? QStringLiteral("all") : out.join(QLatin1Char(' '));
}

void TestBenutzero::windowLayout()
{
    QCOMPARE(m_w->caption(), QStringLiteral("Szenario-Benutzeroberfläche"));
    QCOMPARE(m_w->objectName(), QStringLiteral("Benutzero"));
    QCOMPARE(m_w->clientSize(), QSize(792, 540));
    QCOMPARE(m_w->Image1->geometry(), QRect(0, 0, 792, 540));
    QCOMPARE(m_w->ProgressBar1->geometry(), QRect(280, 278, 257, 28));
    QVERIFY(!m_w->ProgressBar1->isVisibleTo(m_w));
    QCOMPARE(m_w->owner(), nullptr);
    const QSize area = m_fx->frame->mdiArea()->viewport()->size();
    const QSize outer = m_w->outerSize();
    QCOMPARE(m_w->position(),
             QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2));
    // A second command shows the same window.
    m_fx->frame->Szenarios1Click();
    QCOMPARE(TBenutzero::of(m_fx->frame), m_w);
    QCOMPARE(m_fx->frame->childForms().size(), 1);
}

void TestBenutzero::startState()
{
    QCOMPARE(m_w->Szentyp, '.');
    QVERIFY(!m_w->ParamGesetzt);
    QVERIFY(!m_w->Berechnet);
    QCOMPARE(visibleMarks(), QStringLiteral("marker3"));
    QCOMPARE(enabledButtons(), QStringLiteral("StatQuoBtn oeffBtn beendbtn"));
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QCOMPARE(m_fx->frame->activeForm(), m_w);
}

void TestBenutzero::tour_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<char>("type");
    QTest::addColumn<QString>("flags"); // ParamGesetzt, Berechnet
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("popups");

    const QString start = QStringLiteral("StatQuoBtn oeffBtn beendbtn");
    const QString lines = QStringLiteral("under1 under3 under4");
    const QStringList none;
    const QStringList erg{QStringLiteral("ErgMenu")};
    QTest::newRow("marker3, new P") << "m3+P" << 'P' << "ff"
                                    << "marker1 " + lines << "all"
                                    << "SzenGUIP.BMP" << none << none;
    QTest::newRow("marker3, new F") << "m3+F" << 'F' << "ff"
                                    << "marker1 " + lines << "all"
                                    << "SzenGUIF.BMP" << none << none;
    QTest::newRow("marker3, cancelled")
        << "m3-" << '.' << "ff" << lines << start << "SzenGUI2.BMP" << none << none;
    QTest::newRow("open, F") << "open+F" << 'F' << "ff"
                             << "marker1"
                             << "all"
                             << "SzenGUIF.BMP" << none << none;
    QTest::newRow("open, nothing selected") << "open+" << 'P' << "ff"
                                            << "marker1"
                                            << "all"
                                            << "SzenGUIP.BMP" << none << none;
    QTest::newRow("open, cancelled") << "open-" << '.' << "ff"
                                     << "marker3" << start << "SzenGUI2.BMP" << none << none;
    QTest::newRow("parameters OK") << "m3+T par+" << 'T' << "tf"
                                   << "marker2 " + lines << "all"
                                   << "SzenGUIT.BMP" << none << none;
    QTest::newRow("parameters cancelled") << "m3+P par-" << 'P' << "ff"
                                          << "marker1 " + lines << "all"
                                          << "SzenGUIP.BMP" << none << none;
    QTest::newRow("parameters cancelled, then OK") << "open+P par- par+" << 'P' << "tf"
                                                   << "marker2"
                                                   << "all"
                                                   << "SzenGUIP.BMP" << none << none;
    // The biotope dialog's OK passes only once its field was clicked.
    QTest::newRow("biotope OK refused") << "open+F par+" << 'F' << "ff"
                                        << "marker1"
                                        << "all"
                                        << "SzenGUIF.BMP" << none << none;
    QTest::newRow("run refused") << "m3+P run" << 'P' << "ff"
                                 << "marker1 " + lines << "all"
                                 << "SzenGUIP.BMP" << QStringList{"Parameter noch nicht gesetzt!"} << none;
    QTest::newRow("run refused after cancel")
        << "m3+P par- run" << 'P' << "ff"
        << "marker1 " + lines << "all"
        << "SzenGUIP.BMP" << QStringList{"Parameter noch nicht gesetzt!"} << none;
    QTest::newRow("results refused") << "m3+P par+ erg" << 'P' << "tf"
                                     << "marker2 " + lines << "all"
                                     << "SzenGUIP.BMP"
                                     << QStringList{"...zuerst Szenario-Berechnung ausführen!"} << none;
    QTest::newRow("results refused before parameters")
        << "m3+F erg" << 'F' << "ff"
        << "marker1 " + lines << "all"
        << "SzenGUIF.BMP" << QStringList{"...zuerst Szenario-Berechnung ausführen!"} << none;
    QTest::newRow("run T") << "m3+T par+ run" << 'T' << "tt"
                           << "under1 under2 under3 under4"
                           << "all"
                           << "SzenGUIT.BMP" << none << erg;
    // The info window takes the activation, so the inactive face shows.
    QTest::newRow("run P") << "m3+P par+ run" << 'P' << "tt"
                           << "under1 under2 under3 under4"
                           << "all"
                           << "SzenGUIpx.BMP" << none << erg;
    QTest::newRow("run twice, results again")
        << "m3+T par+ run run erg" << 'T' << "tt"
        << "under1 under2 under3 under4"
        << "all"
        << "SzenGUIT.BMP" << none << QStringList{"ErgMenu", "ErgMenu", "ErgMenu"};
    QTest::newRow("parameters after run") << "m3+T par+ run par-" << 'T' << "tt"
                                          << "marker2 under1 under2 under3 under4"
                                          << "all"
                                          << "SzenGUIT.BMP" << none << erg;
    QTest::newRow("another type after run") << "m3+T par+ run new+F" << 'F' << "tt"
                                            << "marker1 under1 under2 under3 under4"
                                            << "all"
                                            << "SzenGUIF.BMP" << none << erg;
    QTest::newRow("new type's results at once")
        << "m3+T par+ run open+P erg" << 'P' << "tt"
        << "marker1 under1 under2 under3 under4"
        << "all"
        << "SzenGUIpx.BMP" << none << QStringList{"ErgMenu", "ErgMenu"};
    QTest::newRow("new cancelled keeps type") << "m3+T new-" << 'T' << "ff"
                                              << "marker1 " + lines << "all"
                                              << "SzenGUI2.BMP" << none << none;
    QTest::newRow("open cancelled keeps type") << "open+F open-" << 'F' << "ff"
                                               << "marker1"
                                               << "all"
                                               << "SzenGUI2.BMP" << none << none;
    QTest::newRow("deactivated") << "m3+T new- deact" << 'T' << "ff"
                                 << "marker1 " + lines << "all"
                                 << "SzenGUItx.BMP" << none << none;
    QTest::newRow("reactivated") << "m3+T new- deact act" << 'T' << "ff"
                                 << "marker1 " + lines << "all"
                                 << "SzenGUIt.BMP" << none << none;
    QTest::newRow("start deactivated") << "deact" << '.' << "ff"
                                       << "marker3" << start << "SzenGUI1.BMP" << none << none;
    QTest::newRow("open hides marker3 after marker3 cancel") << "m3- open+T" << 'T' << "ff"
                                                             << "marker1 " + lines << "all"
                                                             << "SzenGUIT.BMP" << none << none;
}

void TestBenutzero::tour()
{
    QFETCH(QString, events);
    QFETCH(char, type);
    QFETCH(QString, flags);
    QFETCH(QString, visible);
    QFETCH(QString, enabled);
    QFETCH(QString, face);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, popups);

    play(events);
    QCOMPARE(m_w->Szentyp, type);
    QCOMPARE(QString(m_w->ParamGesetzt ? 't' : 'f') + (m_w->Berechnet ? 't' : 'f'), flags);
    QCOMPARE(visibleMarks(), visible);
    QCOMPARE(enabledButtons(), enabled);
    QCOMPARE(faceName(), face);
    QCOMPARE(m_fx->messages.texts(), messages);
    QCOMPARE(m_fx->popupNames(), popups);
}

void TestBenutzero::hits_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("outcome");

    const auto L = Qt::LeftButton, R = Qt::RightButton;
    // Status-quo title: 53..140 x 14..38.
    QTest::newRow("status quo, left edge") << "" << QPoint(53, 14) << L << "StatQuoMenu";
    QTest::newRow("status quo, right edge") << "" << QPoint(140, 38) << L << "StatQuoMenu";
    QTest::newRow("status quo, past right") << "" << QPoint(141, 20) << L << "";
    QTest::newRow("status quo, below") << "" << QPoint(100, 39) << L << "";
    QTest::newRow("status quo under under4's place, before") << "" << QPoint(113, 20) << L << "StatQuoMenu";
    // Once under4 shows, it covers 113..144 and takes the click without an action.
    QTest::newRow("status quo, left of under4") << "m3-" << QPoint(112, 20) << L << "StatQuoMenu";
    QTest::newRow("status quo under under4") << "m3-" << QPoint(113, 20) << L << "";
    QTest::newRow("status quo under under4, right") << "m3-" << QPoint(140, 30) << L << "";
    QTest::newRow("status quo above under1") << "m3-" << QPoint(60, 30) << L << "StatQuoMenu";
    QTest::newRow("under1 below status quo") << "m3-" << QPoint(60, 40) << L << "";
    // Disabled titles at the start.
    QTest::newRow("project, disabled") << "" << QPoint(10, 20) << L << "";
    QTest::newRow("presets, disabled") << "" << QPoint(200, 20) << L << "";
    QTest::newRow("run, disabled") << "" << QPoint(280, 20) << L << "";
    QTest::newRow("results, disabled") << "" << QPoint(340, 20) << L << "";
    QTest::newRow("right click on disabled") << "" << QPoint(340, 20) << R << "";
    // The project title lies over the status-quo title at 53..54; disabled, it lets the click through.
    QTest::newRow("overlap project/status quo, start") << "" << QPoint(54, 20) << L << "StatQuoMenu";
    QTest::newRow("overlap project/status quo") << "m3+P" << QPoint(54, 20) << L << "ProjMenu";
    QTest::newRow("overlap presets/run") << "m3+P" << QPoint(250, 20) << L << "Parameter noch nicht gesetzt!";
    QTest::newRow("overlap run/results")
        << "m3+P" << QPoint(310, 20) << L << "...zuerst Szenario-Berechnung ausführen!";
    // The markers never hide the titles they circle.
    QTest::newRow("presets inside marker1") << "m3+P" << QPoint(150, 20) << L << "VorgaMenu";
    QTest::newRow("marker1 outside presets") << "m3+P" << QPoint(145, 42) << L << "";
    QTest::newRow("run inside marker2") << "m3+P par+" << QPoint(300, 25) << L << "ErgMenu";
    QTest::newRow("marker2 outside run") << "m3+P par+" << QPoint(255, 42) << L << "";
    QTest::newRow("marker3 is the new button") << "" << QPoint(263, 326) << L << "NeuDlg";
    QTest::newRow("marker3 bottom right") << "" << QPoint(365, 361) << L << "NeuDlg";
    QTest::newRow("marker3 hidden") << "m3-" << QPoint(300, 340) << L << "";
    QTest::newRow("open button") << "" << QPoint(384, 332) << L << "oeffdlg";
    QTest::newRow("open button, past") << "" << QPoint(468, 345) << L << "";
    QTest::newRow("results above under2") << "m3+T par+ run" << QPoint(340, 30) << L << "ErgMenu";
    QTest::newRow("under2 below results") << "m3+T par+ run" << QPoint(340, 42) << L << "";
    QTest::newRow("right: status quo") << "" << QPoint(60, 20) << R << "StatQuoMenu";
    QTest::newRow("right: open") << "" << QPoint(400, 340) << R << "StatQuoMenu";
    QTest::newRow("right: exit") << "" << QPoint(500, 340) << R << "StatQuoMenu";
    QTest::newRow("right: run without test") << "m3+P" << QPoint(280, 20) << R << "ErgMenu";
    QTest::newRow("right: results without test") << "m3+P" << QPoint(340, 20) << R << "ErgMenu";
    QTest::newRow("right: project") << "m3+P" << QPoint(10, 20) << R << "ProjMenu";
    QTest::newRow("right: presets") << "m3+P" << QPoint(200, 20) << R << "VorgaMenu";
    QTest::newRow("right: marker3") << "" << QPoint(300, 340) << R << "";
}

void TestBenutzero::hits()
{
    QFETCH(QString, setup);
    QFETCH(QPoint, pos);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, outcome);

    play(setup);
    m_fx->popups.clear();
    m_fx->dialogs.clear();
    m_fx->messages.clear();
    // A dialog that comes is cancelled.
    ScenarioFixture::click(m_w->Image1, pos, button);
    const QStringList seen = m_fx->popupNames() + m_fx->dialogs + m_fx->messages.texts();
    QCOMPARE(seen.join(QLatin1Char(',')), outcome);
}

void TestBenutzero::menuPlacement_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QPoint>("corner"); // client point of the menu's top left
    QTest::newRow("project") << "ProjBtn"
                             << "ProjMenu" << QPoint(0, 36);
    QTest::newRow("status quo") << "StatQuoBtn"
                                << "StatQuoMenu" << QPoint(53, 39);
    QTest::newRow("presets") << "VorgaBtn"
                             << "VorgaMenu" << QPoint(146, 35);
    QTest::newRow("results") << "ErgBtn"
                             << "ErgMenu" << QPoint(309, 40);
}

void TestBenutzero::menuPlacement()
{
    QFETCH(QString, button);
    QFETCH(QString, menu);
    QFETCH(QPoint, corner);
    play(QStringLiteral("m3+T par+ run"));
    m_fx->popups.clear();
    ScenarioFixture::click(m_w, m_w->Image1->element(button));
    QCOMPARE(m_fx->popups.size(), size_t(1));
    QCOMPARE(m_fx->popups[0].menu, menu);
    QCOMPARE(m_fx->popups[0].pos, m_w->Image1->mapToGlobal(corner));
    QCOMPARE(m_w->Image1->mapTo(m_w, QPoint(0, 0)), QPoint(0, 0));

    // A right click opens the menu at the mouse.
    m_fx->popups.clear();
    const QPoint at = m_w->Image1->element(button)->rect().center();
    ScenarioFixture::click(m_w->Image1, at, Qt::RightButton);
    QCOMPARE(m_fx->popups.size(), size_t(1));
    QCOMPARE(m_fx->popups[0].pos, m_w->Image1->mapToGlobal(at));
}

void TestBenutzero::menus()
{
    auto items = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        return out;
    };
    QCOMPARE(items(m_w->ProjMenu),
             (QStringList{"Neu", "-", "Öffnen", "-", "Speichern (off)", "Speichern als... (off)", "-",
                          "Schließen (off)", "Alles Schließen (off)", "-", "Exportieren... (off)",
                          "Drucken... (off)", "Drucker einrichten (off)", "-", "Exit"}));
    QCOMPARE(items(m_w->VorgaMenu),
             (QStringList{"Variante org. N", "Auswahl Nahbereich ...", "-", "Parameter ..."}));
    QCOMPARE(items(m_w->v1), (QStringList{"Best case", "Worst case", "Beides"}));
    QCOMPARE(items(m_w->StatQuoMenu),
             (QStringList{"Nutzung", "Ökonomische Kenngrößen", "Nitratauswaschung", "Bodenabtrag",
                          "Nährstoffabtrag mit Sediment", "Eutrophierungsgefahr"}));
    QCOMPARE(items(m_w->ErgMenu),
             (QStringList{"Nutzung", "Ökonomische Kenngrößen", "Nitratauswaschung", "Bodenabtrag",
                          "Nährstoffabtrag mit Sediment", "Eutrophierungsgefahr"}));
    QStringList names;
    for (QAction *a : m_w->ErgMenu->actions())
        names << a->objectName();
    QCOMPARE(names, (QStringList{"erg1", "erg2", "erg3", "erg4", "erg5", "erg7"}));

    // "Auswahl Nahbereich ..." shows the local-area dialog; its answer changes nothing.
    m_fx->answers.push_back(ok());
    m_w->v2->trigger();
    QCOMPARE(m_fx->dialogs, QStringList{"AuswDlg"});
    QCOMPARE(m_w->Szentyp, '.');
}

void TestBenutzero::variantGroup()
{
    QVERIFY(m_w->v1c->isChecked());
    m_w->v1a->trigger();
    QVERIFY(m_w->v1a->isChecked());
    QVERIFY(!m_w->v1b->isChecked() && !m_w->v1c->isChecked());
    m_w->v1b->trigger();
    QVERIFY(m_w->v1b->isChecked());
    QVERIFY(!m_w->v1a->isChecked() && !m_w->v1c->isChecked());
}

void TestBenutzero::runFillsBarEachTime()
{
    play(QStringLiteral("m3+T par+"));
    QSignalSpy values(m_w->ProgressBar1, &QProgressBar::valueChanged);
    int shownDuringRun = 0;
    connect(m_w->ProgressBar1, &QProgressBar::valueChanged, this,
            [&](int) { shownDuringRun += m_w->ProgressBar1->isVisible() ? 1 : 0; });
    QList<int> expected;
    for (int i = 0; i <= 100; ++i)
        expected << i;

    for (int run = 0; run < 2; ++run) {
        values.clear();
        shownDuringRun = 0;
        ScenarioFixture::click(m_w, m_w->AusfBtn);
        QList<int> seen;
        for (const QList<QVariant> &args : values)
            seen << args.at(0).toInt();
        QCOMPARE(seen, expected);
        QCOMPARE(shownDuringRun, 101);
        QVERIFY(!m_w->ProgressBar1->isVisibleTo(m_w));
    }
    QCOMPARE(m_fx->popupNames(), (QStringList{"ErgMenu", "ErgMenu"}));
}

void TestBenutzero::closingReleasesWindow()
{
    QPointer<TBenutzero> w = m_w;
    ScenarioFixture::click(m_w, m_w->beendbtn);
    ScenarioFixture::settle();
    QVERIFY(w.isNull());
    QCOMPARE(TBenutzero::of(m_fx->frame), nullptr);
    QVERIFY(m_fx->frame->childForms().isEmpty());

    // A new window starts over.
    m_w = m_fx->openWindow();
    QVERIFY(m_w && m_w != w);
    QCOMPARE(m_w->Szentyp, '.');
    QCOMPARE(visibleMarks(), QStringLiteral("marker3"));

    // "Exit" closes as well.
    w = m_w;
    m_w->Exit1->trigger();
    ScenarioFixture::settle();
    QVERIFY(w.isNull());
}

void TestBenutzero::pictures()
{
    for (const QImage &img : {scenario::ellipsePicture(), scenario::wavePicture()}) {
        QCOMPARE(img.size(), QSize(64, 32));
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                red += img.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
        QVERIFY(red > 20);
    }
    for (FaceElement *e : {m_w->marker1, m_w->marker2, m_w->marker3, m_w->under1, m_w->under2, m_w->under3})
        QVERIFY(e->stretched());
    QVERIFY(!m_w->under4->stretched());
    QCOMPARE(m_w->under4->picture(), scenario::wavePicture());
    QCOMPARE(m_w->marker1->picture(), scenario::ellipsePicture());

    // under4 shows the left half of the wave, unscaled.
    play(QStringLiteral("m3-"));
    const QImage shown = m_w->Image1->grab().toImage();
    const QImage wave = scenario::wavePicture();
    for (int x = 0; x < 32; ++x) {
        for (int y = 0; y < 32; ++y) {
            if (wave.pixelColor(x, y).alpha() == 255)
                QCOMPARE(shown.pixelColor(113 + x, 14 + y), QColor(255, 0, 0));
        }
    }
}

void TestBenutzero::startFaceWithoutData()
{
    QTemporaryDir empty;
    datafiles::setProgramDir(empty.path());
    m_w->closeForm();
    ScenarioFixture::settle();
    m_w = m_fx->openWindow();
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QCOMPARE(scenario::startFace().size(), QSize(1024, 744));
    QCOMPARE(m_w->Image1->face(), scenario::startFace());
}

void TestBenutzero::damagedFace_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("logged"); // a pattern of the warning in pelarix.data
    QTest::newRow("cut short") << "cut"
                               << "SzenGUI2.BMP: cut short";
    QTest::newRow("garbage") << "garbage"
                             << "SzenGUI2.BMP: not a readable bitmap";
    QTest::newRow("unreadable") << "unreadable"
                                << "SzenGUI2.BMP: cannot be read";
}

// A face bitmap that is cut short (Qt would paint the rest black), is no bitmap or cannot be
// read is handled like a missing one: the face shown before stays; the log names the file.
void TestBenutzero::damagedFace()
{
    QFETCH(QString, damage);
    QFETCH(QString, logged);
    if (damage == QLatin1String("unreadable"))
        UNPRIVILEGED_CASE();
    QTemporaryDir program;
    QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("data/SzenGui"))));
    const QString face = program.filePath(QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QVERIFY(QFile::copy(buildDir() + QStringLiteral("/data/SzenGui/SzenGUI2.BMP"), face));
    QFile file(face);
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    if (damage == QLatin1String("cut")) {
        QVERIFY(file.resize(file.size() / 2));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, '\x5a'));
        file.close();
    } else {
        QVERIFY(file.setPermissions({}));
    }
    datafiles::setProgramDir(program.path());
    m_w->closeForm();
    ScenarioFixture::settle();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    m_w = m_fx->openWindow();
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QCOMPARE(m_w->Image1->face(), scenario::startFace());
    QVERIFY(m_fx->messages.seen.isEmpty());
}

QTEST_MAIN(TestBenutzero)
#include "test_benutzero.moc"
