/*
 * Checks the scenario window's course through BenutzeroFixture. Each slot gets a fresh frame and
 * window from init, drives them with event lines or direct clicks and triggers, and then compares
 * the results. These are the tour state, the visible marks, the enabled titles, the face bitmap,
 * and the recorded messages and popups. tour is table-driven, with each row giving an event line
 * and the state expected after it. The other slots check the layout geometry, the exclusive
 * variant actions, the progress bar's values over two runs, and that closing destroys the window
 * so that a new one starts over.
 */
#include "benutzerofixture.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>

// The scenario window's course: its layout and start, the tour of events through its states,
// the variant group, the progress bar and closing.
class TestBenutzero : public BenutzeroFixture {
    Q_OBJECT
private slots:
    // QtTest runs init and cleanup around every data row as well, so each tour row starts from the
    // start state.
    void init() { openScenario(); }
    void cleanup() { closeScenario(); }

    void windowLayout();
    void startState();
    void tour_data();
    void tour();
    void variantGroup();
    void runFillsBarEachTime();
    void closingReleasesWindow();
};

void TestBenutzero::windowLayout()
{
    QCOMPARE(m_w->caption(), QStringLiteral("Szenario-Benutzeroberfläche"));
    QCOMPARE(m_w->objectName(), QStringLiteral("Benutzero"));
    // The client area is 792 by 540, and the face fills it exactly from the origin.
    QCOMPARE(m_w->clientSize(), QSize(792, 540));
    QCOMPARE(faceOf(m_w)->geometry(), QRect(0, 0, 792, 540));
    QCOMPARE(named<QProgressBar>(m_w, "ProgressBar1")->geometry(), QRect(280, 278, 257, 28));
    // isVisibleTo checks the bar relative to the window, independent of whether the window itself
    // is on screen.
    QVERIFY(!named<QProgressBar>(m_w, "ProgressBar1")->isVisibleTo(m_w));
    QCOMPARE(m_w->owner(), nullptr);
    const QSize area = m_fx->frame->mdiArea()->viewport()->size();
    const QSize outer = m_w->outerSize();
    // The outer size is centred in the MDI viewport with integer division; for example, a
    // 1000-wide viewport and an 800-wide window give x 100.
    QCOMPARE(m_w->position(),
             QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2));
    // A second command shows the same window.
    m_fx->frame->Szenarios1Click();
    QCOMPARE(TBenutzero::of(m_fx->frame), m_w);
    // The command reuses the existing form instead of adding one, so the frame still has a single
    // child.
    QCOMPARE(m_fx->frame->childForms().size(), 1);
}

void TestBenutzero::startState()
{
    // '.' is the type before any scenario type has been chosen.
    QCOMPARE(m_w->tour().type(), '.');
    QVERIFY(!m_w->tour().parametersSet());
    QVERIFY(!m_w->tour().computed());
    QCOMPARE(visibleMarks(), QStringLiteral("marker3"));
    QCOMPARE(enabledButtons(), QStringLiteral("StatQuoBtn oeffBtn beendbtn"));
    // The start face is given as a relative data path, while faceName elsewhere compares only the
    // last path section.
    QCOMPARE(m_w->faceFile(), QStringLiteral("data/SzenGui/SzenGUI2.BMP"));
    QCOMPARE(m_fx->frame->activeForm(), m_w);
}

void TestBenutzero::tour_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<char>("type");
    QTest::addColumn<QString>("flags"); // parameters set, computed
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("face");
    // These are all the message texts the fixture's recorder collected during the row's events.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("popups");

    // These titles are enabled before a type is chosen.
    const QString start = QStringLiteral("StatQuoBtn oeffBtn beendbtn");
    // A click on marker3 reveals these marks whether its dialog is accepted or cancelled, while
    // the open button shows none of them (compare the "open" rows).
    const QString lines = QStringLiteral("under1 under3 under4");
    const QStringList none;
    const QStringList erg{QStringLiteral("ErgMenu")};
    // A new P scenario moves the marker from marker3 to marker1, enables every title and shows the
    // type's face; "ff" means the parameters are not set and nothing is computed.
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
    // OK with no row selected in the open dialog still ends with type 'P'.
    QTest::newRow("open, nothing selected") << "open+" << 'P' << "ff"
                                            << "marker1"
                                            << "all"
                                            << "SzenGUIP.BMP" << none << none;
    QTest::newRow("open, cancelled") << "open-" << '.' << "ff"
                                     << "marker3" << start << "SzenGUI2.BMP" << none << none;
    // Accepted parameters move the marker to marker2 and set the first flag, giving "tf".
    QTest::newRow("parameters OK") << "m3+T par+" << 'T' << "tf"
                                   << "marker2 " + lines << "all"
                                   << "SzenGUIT.BMP" << none << none;
    QTest::newRow("parameters cancelled") << "m3+P par-" << 'P' << "ff"
                                          << "marker1 " + lines << "all"
                                          << "SzenGUIP.BMP" << none << none;
    // An earlier cancel does not block a later accepted parameter dialog.
    QTest::newRow("parameters cancelled, then OK") << "open+P par- par+" << 'P' << "tf"
                                                   << "marker2"
                                                   << "all"
                                                   << "SzenGUIP.BMP" << none << none;
    // The biotope dialog's OK passes only once its field was clicked.
    QTest::newRow("biotope OK refused") << "open+F par+" << 'F' << "ff"
                                        << "marker1"
                                        << "all"
                                        << "SzenGUIF.BMP" << none << none;
    // Running without parameters only records the message; no results menu pops up.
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
    // A run sets both flags, hides the markers, adds under2 and pops up the results menu once.
    QTest::newRow("run T") << "m3+T par+ run" << 'T' << "tt"
                           << "under1 under2 under3 under4"
                           << "all"
                           << "SzenGUIT.BMP" << none << erg;
    // The info window takes the activation, so the inactive face shows.
    QTest::newRow("run P") << "m3+P par+ run" << 'P' << "tt"
                           << "under1 under2 under3 under4"
                           << "all"
                           << "SzenGUIpx.BMP" << none << erg;
    // Each run pops up ErgMenu, and so does a click on results once computed: two runs plus one
    // click give three popups.
    QTest::newRow("run twice, results again")
        << "m3+T par+ run run erg" << 'T' << "tt"
        << "under1 under2 under3 under4"
        << "all"
        << "SzenGUIT.BMP" << none << QStringList{"ErgMenu", "ErgMenu", "ErgMenu"};
    // Cancelling parameters after a run brings marker2 back but keeps both flags set.
    QTest::newRow("parameters after run") << "m3+T par+ run par-" << 'T' << "tt"
                                          << "marker2 under1 under2 under3 under4"
                                          << "all"
                                          << "SzenGUIT.BMP" << none << erg;
    // Choosing another type after a run keeps the "tt" flags and moves the marker to marker1.
    QTest::newRow("another type after run") << "m3+T par+ run new+F" << 'F' << "tt"
                                            << "marker1 under1 under2 under3 under4"
                                            << "all"
                                            << "SzenGUIF.BMP" << none << erg;
    // Because the computed flag survives the type change, "erg" opens the results at once; P's
    // face is the inactive one here too.
    QTest::newRow("new type's results at once")
        << "m3+T par+ run open+P erg" << 'P' << "tt"
        << "marker1 under1 under2 under3 under4"
        << "all"
        << "SzenGUIpx.BMP" << none << QStringList{"ErgMenu", "ErgMenu"};
    // Cancelling a new dialog keeps type T and its marks, but the face goes back to SzenGUI2.
    QTest::newRow("new cancelled keeps type") << "m3+T new-" << 'T' << "ff"
                                              << "marker1 " + lines << "all"
                                              << "SzenGUI2.BMP" << none << none;
    QTest::newRow("open cancelled keeps type") << "open+F open-" << 'F' << "ff"
                                               << "marker1"
                                               << "all"
                                               << "SzenGUI2.BMP" << none << none;
    // Deactivation shows the type's inactive face, and reactivation shows SzenGUIt rather than the
    // SzenGUI2 seen before.
    QTest::newRow("deactivated") << "m3+T new- deact" << 'T' << "ff"
                                 << "marker1 " + lines << "all"
                                 << "SzenGUItx.BMP" << none << none;
    QTest::newRow("reactivated") << "m3+T new- deact act" << 'T' << "ff"
                                 << "marker1 " + lines << "all"
                                 << "SzenGUIt.BMP" << none << none;
    // Deactivated before any type is chosen, the window shows SzenGUI1.
    QTest::newRow("start deactivated") << "deact" << '.' << "ff"
                                       << "marker3" << start << "SzenGUI1.BMP" << none << none;
    // A cancelled marker3 still reveals the under marks, and a later open keeps them while adding
    // marker1.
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
    QCOMPARE(m_w->tour().type(), type);
    // The two flags are encoded as two characters, parameters set first; for example, "tf" means
    // set but not computed.
    QCOMPARE(QString(m_w->tour().parametersSet() ? 't' : 'f') + (m_w->tour().computed() ? 't' : 'f'), flags);
    QCOMPARE(visibleMarks(), visible);
    QCOMPARE(enabledButtons(), enabled);
    QCOMPARE(faceName(), face);
    QCOMPARE(m_fx->messages.texts(), messages);
    QCOMPARE(m_fx->popupNames(), popups);
}

void TestBenutzero::variantGroup()
{
    // v1c starts checked, and triggering another action of the group unchecks the other two, so
    // exactly one is ever checked.
    QVERIFY(named<QAction>(m_w, "v1c")->isChecked());
    named<QAction>(m_w, "v1a")->trigger();
    QVERIFY(named<QAction>(m_w, "v1a")->isChecked());
    QVERIFY(!named<QAction>(m_w, "v1b")->isChecked() && !named<QAction>(m_w, "v1c")->isChecked());
    named<QAction>(m_w, "v1b")->trigger();
    QVERIFY(named<QAction>(m_w, "v1b")->isChecked());
    QVERIFY(!named<QAction>(m_w, "v1a")->isChecked() && !named<QAction>(m_w, "v1c")->isChecked());
}

void TestBenutzero::runFillsBarEachTime()
{
    play(QStringLiteral("m3+T par+"));
    // The spy is attached after "par+", so it sees only the values emitted by the runs.
    QSignalSpy values(named<QProgressBar>(m_w, "ProgressBar1"), &QProgressBar::valueChanged);
    int shownDuringRun = 0;
    // Counts value changes while the bar is visible; 101 means the bar was shown for every step
    // from 0 to 100.
    connect(named<QProgressBar>(m_w, "ProgressBar1"), &QProgressBar::valueChanged, this,
            [&](int) { shownDuringRun += named<QProgressBar>(m_w, "ProgressBar1")->isVisible() ? 1 : 0; });
    QList<int> expected;
    for (int i = 0; i <= 100; ++i)
        expected << i;

    // Two runs check that the bar restarts at 0 each time instead of staying at 100 from the first
    // run.
    for (int run = 0; run < 2; ++run) {
        values.clear();
        shownDuringRun = 0;
        ScenarioFixture::click(m_w, element(m_w, "AusfBtn"));
        QList<int> seen;
        for (const QList<QVariant> &args : values)
            seen << args.at(0).toInt();
        QCOMPARE(seen, expected);
        QCOMPARE(shownDuringRun, 101);
        // After each run the bar is hidden again.
        QVERIFY(!named<QProgressBar>(m_w, "ProgressBar1")->isVisibleTo(m_w));
    }
    // Each run pops up the results menu once.
    QCOMPARE(m_fx->popupNames(), (QStringList{"ErgMenu", "ErgMenu"}));
}

void TestBenutzero::closingReleasesWindow()
{
    // The QPointer becomes null once the window is actually deleted.
    QPointer<TBenutzero> w = m_w;
    ScenarioFixture::click(m_w, element(m_w, "beendbtn"));
    // Closing deletes the window only through a deferred delete, so settle must flush it before
    // the check.
    ScenarioFixture::settle();
    QVERIFY(w.isNull());
    QCOMPARE(TBenutzero::of(m_fx->frame), nullptr);
    QVERIFY(m_fx->frame->childForms().isEmpty());

    // A new window starts over.
    m_w = m_fx->openWindow();
    QVERIFY(m_w && m_w != w);
    QCOMPARE(m_w->tour().type(), '.');
    QCOMPARE(visibleMarks(), QStringLiteral("marker3"));

    // "Exit" closes as well.
    w = m_w;
    // The "Exit" menu action closes and deletes the window in the same way as the exit button.
    named<QAction>(m_w, "Exit1")->trigger();
    ScenarioFixture::settle();
    QVERIFY(w.isNull());
}

QTEST_MAIN(TestBenutzero)
#include "test_benutzero.moc"
