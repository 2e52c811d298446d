/*
 * Checks hit-testing and menus on the scenario window's face. Each hits row plays a setup line,
 * clears the recorders and clicks one point with one mouse button. It then compares everything
 * that followed, as popup names, dialog names and message texts joined by commas, with the
 * expected outcome. menuPlacement checks where a title's menu opens for a left click on the title
 * and for a right click at the mouse. menus checks the texts, enabled states and object names of
 * the menu actions, and that the local-area dialog leaves the tour type unchanged.
 */
#include "benutzerofixture.h"

#include <QAction>

// Where clicks on the scenario window's face land, where its menus open and what they hold.
class TestBenutzeroClicks : public BenutzeroFixture {
    Q_OBJECT
private slots:
    // Each data row gets a fresh window, so setups do not carry over between rows.
    void init() { openScenario(); }
    void cleanup() { closeScenario(); }

    void hits_data();
    void hits();
    void menuPlacement_data();
    void menuPlacement();
    void menus();
};

void TestBenutzeroClicks::hits_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("outcome");

    const auto L = Qt::LeftButton, R = Qt::RightButton;
    // Status-quo title: 53..140 x 14..38.
    QTest::newRow("status quo, left edge") << "" << QPoint(53, 14) << L << "StatQuoMenu";
    QTest::newRow("status quo, right edge") << "" << QPoint(140, 38) << L << "StatQuoMenu";
    // Both edges are inclusive: x 140 and y 38 still hit, while x 141 and y 39 do not.
    QTest::newRow("status quo, past right") << "" << QPoint(141, 20) << L << "";
    QTest::newRow("status quo, below") << "" << QPoint(100, 39) << L << "";
    // Before under4 shows, x 113 still belongs to the status-quo title.
    QTest::newRow("status quo under under4's place, before") << "" << QPoint(113, 20) << L << "StatQuoMenu";
    // Once under4 shows, it covers 113..144 and takes the click without an action.
    QTest::newRow("status quo, left of under4") << "m3-" << QPoint(112, 20) << L << "StatQuoMenu";
    QTest::newRow("status quo under under4") << "m3-" << QPoint(113, 20) << L << "";
    QTest::newRow("status quo under under4, right") << "m3-" << QPoint(140, 30) << L << "";
    QTest::newRow("status quo above under1") << "m3-" << QPoint(60, 30) << L << "StatQuoMenu";
    // Just below the title, under1 takes the click at y 40 and starts no action, while y 30 still
    // reaches the title.
    QTest::newRow("under1 below status quo") << "m3-" << QPoint(60, 40) << L << "";
    // Disabled titles at the start.
    QTest::newRow("project, disabled") << "" << QPoint(10, 20) << L << "";
    QTest::newRow("presets, disabled") << "" << QPoint(200, 20) << L << "";
    QTest::newRow("run, disabled") << "" << QPoint(280, 20) << L << "";
    QTest::newRow("results, disabled") << "" << QPoint(340, 20) << L << "";
    // A right click on a disabled title opens nothing, unlike the right clicks on enabled titles
    // further down.
    QTest::newRow("right click on disabled") << "" << QPoint(340, 20) << R << "";
    // The project title lies over the status-quo title at 53..54; disabled, it lets the click through.
    QTest::newRow("overlap project/status quo, start") << "" << QPoint(54, 20) << L << "StatQuoMenu";
    // Once enabled, the project title wins the overlap.
    QTest::newRow("overlap project/status quo") << "m3+P" << QPoint(54, 20) << L << "ProjMenu";
    // Where presets and run overlap, run wins; without parameters it shows the message instead of
    // a menu.
    QTest::newRow("overlap presets/run") << "m3+P" << QPoint(250, 20) << L << "Parameter noch nicht gesetzt!";
    // Where run and results overlap, results wins and refuses because nothing is computed yet.
    QTest::newRow("overlap run/results")
        << "m3+P" << QPoint(310, 20) << L << "...zuerst Szenario-Berechnung ausführen!";
    // The markers never hide the titles they circle.
    QTest::newRow("presets inside marker1") << "m3+P" << QPoint(150, 20) << L << "VorgaMenu";
    QTest::newRow("marker1 outside presets") << "m3+P" << QPoint(145, 42) << L << "";
    // With parameters set, a click on run computes and then pops up the results menu.
    QTest::newRow("run inside marker2") << "m3+P par+" << QPoint(300, 25) << L << "ErgMenu";
    QTest::newRow("marker2 outside run") << "m3+P par+" << QPoint(255, 42) << L << "";
    // With no answer queued, the new dialog is cancelled; only its object name is recorded.
    QTest::newRow("marker3 is the new button") << "" << QPoint(263, 326) << L << "NeuDlg";
    QTest::newRow("marker3 bottom right") << "" << QPoint(365, 361) << L << "NeuDlg";
    // Once hidden, marker3 no longer takes clicks at its place.
    QTest::newRow("marker3 hidden") << "m3-" << QPoint(300, 340) << L << "";
    QTest::newRow("open button") << "" << QPoint(384, 332) << L << "oeffdlg";
    QTest::newRow("open button, past") << "" << QPoint(468, 345) << L << "";
    QTest::newRow("results above under2") << "m3+T par+ run" << QPoint(340, 30) << L << "ErgMenu";
    QTest::newRow("under2 below results") << "m3+T par+ run" << QPoint(340, 42) << L << "";
    QTest::newRow("right: status quo") << "" << QPoint(60, 20) << R << "StatQuoMenu";
    // A right click on the open or exit button pops up the status-quo menu instead of acting,
    // while a right click on marker3 opens nothing.
    QTest::newRow("right: open") << "" << QPoint(400, 340) << R << "StatQuoMenu";
    QTest::newRow("right: exit") << "" << QPoint(500, 340) << R << "StatQuoMenu";
    // A right click on run or results opens ErgMenu directly, without the checks that a left click
    // makes.
    QTest::newRow("right: run without test") << "m3+P" << QPoint(280, 20) << R << "ErgMenu";
    QTest::newRow("right: results without test") << "m3+P" << QPoint(340, 20) << R << "ErgMenu";
    QTest::newRow("right: project") << "m3+P" << QPoint(10, 20) << R << "ProjMenu";
    QTest::newRow("right: presets") << "m3+P" << QPoint(200, 20) << R << "VorgaMenu";
    QTest::newRow("right: marker3") << "" << QPoint(300, 340) << R << "";
}

void TestBenutzeroClicks::hits()
{
    QFETCH(QString, setup);
    QFETCH(QPoint, pos);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, outcome);

    play(setup);
    // The recorders are cleared after the setup so that only the click's own effects are compared.
    m_fx->popups.clear();
    m_fx->dialogs.clear();
    m_fx->messages.clear();
    // A dialog that comes is cancelled.
    ScenarioFixture::click(faceOf(m_w), pos, button);
    // Popups come first, then dialogs, then messages; a click with no effect gives an empty
    // string.
    const QStringList seen = m_fx->popupNames() + m_fx->dialogs + m_fx->messages.texts();
    QCOMPARE(seen.join(QLatin1Char(',')), outcome);
}

void TestBenutzeroClicks::menuPlacement_data()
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

void TestBenutzeroClicks::menuPlacement()
{
    QFETCH(QString, button);
    QFETCH(QString, menu);
    QFETCH(QPoint, corner);
    // This setup enables every title and computes the tour, so the results title opens its menu.
    play(QStringLiteral("m3+T par+ run"));
    m_fx->popups.clear();
    ScenarioFixture::click(m_w, faceOf(m_w)->element(button));
    QCOMPARE(m_fx->popups.size(), size_t(1));
    QCOMPARE(m_fx->popups[0].menu, menu);
    // The hook receives screen coordinates, so the expected corner is mapped from the face to
    // global coordinates.
    QCOMPARE(m_fx->popups[0].pos, faceOf(m_w)->mapToGlobal(corner));
    // The face sits at the window's client origin, so client points and face points coincide.
    QCOMPARE(faceOf(m_w)->mapTo(m_w, QPoint(0, 0)), QPoint(0, 0));

    // A right click opens the menu at the mouse.
    m_fx->popups.clear();
    const QPoint at = faceOf(m_w)->element(button)->rect().center();
    ScenarioFixture::click(faceOf(m_w), at, Qt::RightButton);
    QCOMPARE(m_fx->popups.size(), size_t(1));
    // For a right click the menu opens at the mouse position rather than at the title's corner.
    QCOMPARE(m_fx->popups[0].pos, faceOf(m_w)->mapToGlobal(at));
}

void TestBenutzeroClicks::menus()
{
    // Lists a menu's actions, writing a separator as "-" and marking a disabled action with "
    // (off)".
    auto items = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        return out;
    };
    QCOMPARE(items(named<QMenu>(m_w, "ProjMenu")),
             (QStringList{"Neu", "-", "Öffnen", "-", "Speichern (off)", "Speichern als... (off)", "-",
                          "Schließen (off)", "Alles Schließen (off)", "-", "Exportieren... (off)",
                          "Drucken... (off)", "Drucker einrichten (off)", "-", "Exit"}));
    QCOMPARE(items(named<QMenu>(m_w, "VorgaMenu")),
             (QStringList{"Variante org. N", "Auswahl Nahbereich ...", "-", "Parameter ..."}));
    QCOMPARE(items(named<QMenu>(m_w, "v1")), (QStringList{"Best case", "Worst case", "Beides"}));
    QCOMPARE(items(named<QMenu>(m_w, "StatQuoMenu")),
             (QStringList{"Nutzung", "Ökonomische Kenngrößen", "Nitratauswaschung", "Bodenabtrag",
                          "Nährstoffabtrag mit Sediment", "Eutrophierungsgefahr"}));
    QCOMPARE(items(named<QMenu>(m_w, "ErgMenu")),
             (QStringList{"Nutzung", "Ökonomische Kenngrößen", "Nitratauswaschung", "Bodenabtrag",
                          "Nährstoffabtrag mit Sediment", "Eutrophierungsgefahr"}));
    QStringList names;
    for (QAction *a : named<QMenu>(m_w, "ErgMenu")->actions())
        names << a->objectName();
    // The six results actions are named erg1 to erg5 and erg7.
    QCOMPARE(names, (QStringList{"erg1", "erg2", "erg3", "erg4", "erg5", "erg7"}));

    // "Auswahl Nahbereich ..." shows the local-area dialog; its answer changes nothing.
    m_fx->answers.push_back(ok());
    named<QAction>(m_w, "v2")->trigger();
    QCOMPARE(m_fx->dialogs, QStringList{"AuswDlg"});
    QCOMPARE(m_w->tour().type(), '.');
}

QTEST_MAIN(TestBenutzeroClicks)
#include "test_benutzero_clicks.moc"
