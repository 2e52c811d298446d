/*
 * Qt Test cases that drive a TWendmark frame through its command handlers and check what its child
 * windows do: paints, positions, stacking order, help contexts, single instances, owners,
 * background clicks and queued file requests. Each test builds its own frame on the folder made
 * fresh by init, adds DummyForm or TPictView children, calls a handler such as K_anordnenClick and
 * compares the outcome. Callbacks for help, access windows and the chooser are injected as lambdas
 * that count or record into locals captured by reference.
 */
#include "framefixture.h"

#include "mapcontrol.h"
#include "pictview.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace frametest;

namespace {

// Keeps the list's order, so the arrange tests can compare stacking order as plain caption lists;
// an empty list gives an empty result.
QStringList captions(const QList<MdiForm *> &forms)
{
    QStringList out;
    for (MdiForm *f : forms)
        out << f->caption();
    return out;
}

} // namespace

// The frame's windows: passes of the shared extent, arranging, help by caption, single access
// windows, printing, owners, the background click and files waiting for the chooser.
class TestFrame : public FrameFixture {
    Q_OBJECT
private slots:
    // Runs around every test function, so each test gets a new folder behind workPath() and no
    // files carry over.
    void init() { makeFolder(); }
    void cleanup() { removeFolder(); }

    void syncExtPasses_data();
    void syncExtPasses();
    void arrangeMaps();
    void arrangeMapsTwiceIsStable();
    void arrangeAllWindows();
    void arrangeWithOnlyOverview();
    void helpContextByCaption_data();
    void helpContextByCaption();
    void accessWindowsAreSingle();
    void printCommandMinimisesActive();
    void ownerClosesWhatItOwns();
    void backgroundClickOpensChooser();
    void filesWaitForTheChooser();
};

// A synchronous pass reaches the overview and the other open window, an overview pass reaches only
// the overview, so with both checked the overview paints twice and the other window once.
void TestFrame::syncExtPasses_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("oView");
    QTest::addColumn<int>("overviewPaints");
    QTest::addColumn<int>("otherPaints");
    QTest::newRow("neither") << false << false << 0 << 0;
    QTest::newRow("overview only") << false << true << 1 << 0;
    QTest::newRow("synchronous only") << true << false << 1 << 1;
    QTest::newRow("both") << true << true << 2 << 1;
}

void TestFrame::syncExtPasses()
{
    QFETCH(bool, sync);
    QFETCH(bool, oView);
    QFETCH(int, overviewPaints);
    QFETCH(int, otherPaints);
    TWendmark frame(workPath());
    frame.resize(1000, 800);
    frame.show();
    auto *overview = new DummyForm(&frame, "Übersicht", "x_View");
    frame.setOverview(overview); // the frame's own overview, as Tx_View makes itself
    auto *other = new DummyForm(&frame, "Buchinhalt");
    auto *minimised = new DummyForm(&frame, "Struktogramm");
    minimised->minimize();
    // On screen: the windows a pass reaches have painted once.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Waiting for the first paints keeps late exposure paints from landing after the counters are
    // reset below.
    QTRY_VERIFY(overview->paints > 0 && other->paints > 0);
    QVERIFY(minimised->isMinimizedForm());
    frame.syncAction()->setChecked(sync);
    frame.oViewAction()->setChecked(oView);
    // From here the counters hold only what syncExt causes.
    overview->paints = other->paints = minimised->paints = 0;
    const mapcontrol::MapRect r{1, 2, 3, 4};
    frame.syncExt(r);
    QCOMPARE(frame.sharedExtent(), r);
    QCOMPARE(overview->paints, overviewPaints);
    QCOMPARE(other->paints, otherPaints);
    QCOMPARE(minimised->paints, 0);
    // Each window a pass reaches is told before it is repainted.
    QCOMPARE(overview->announced, overviewPaints);
    QCOMPARE(other->announced, otherPaints);
    QCOMPARE(minimised->announced, 0);
    // The told extent is only checked where a pass arrived, since otherwise it was never set.
    if (overviewPaints > 0)
        QCOMPARE(overview->told, r);
    if (otherPaints > 0)
        QCOMPARE(other->told, r);
}

// Maps "A1".."A3" (opened in that order), a contents browser and an untitled map window.
struct ArrangeScene {
    TWendmark frame;
    QList<MdiForm *> maps;
    MdiForm *browser = nullptr;
    MdiForm *untitled = nullptr;
    explicit ArrangeScene(const QString &work) : frame(work)
    {
        frame.resize(1200, 900);
        frame.show();
        for (int i = 1; i <= 3; ++i) {
            // A null owner leaves the map unowned, unlike the owned maps in ownerClosesWhatItOwns.
            auto *m = new TPictView(&frame, nullptr);
            m->setCaption(QStringLiteral("Abb. CD.%1").arg(i));
            frame.activateForm(m);
            maps << m;
        }
        untitled = new TPictView(&frame, nullptr); // keeps "Wendmark-Karte"
        browser = new DummyForm(&frame, "Buchinhalt");
        frame.activateForm(browser);
    }
};

void TestFrame::arrangeMaps()
{
    ArrangeScene s(workPath());
    // Activation history becomes A1, A3, A2 (A2 after A3), and activating the browser last means
    // the arrange must restore A2 as the active map.
    s.frame.activateForm(s.maps[1]);
    s.frame.activateForm(s.browser);
    const int startLeft = s.frame.cascLeft(), startTop = s.frame.cascTop();
    s.frame.K_anordnenClick();
    // Rewound by 30 x 4 open maps; the untitled one counts but is not placed.
    const int l0 = startLeft - 120, t0 = startTop - 120;
    // Oldest activation first: A1, A3, A2 (A2 was active after A3).
    QCOMPARE(s.maps[0]->position(), QPoint(l0, t0));
    QCOMPARE(s.maps[2]->position(), QPoint(l0 + 30, t0 + 30));
    QCOMPARE(s.maps[1]->position(), QPoint(l0 + 60, t0 + 60));
    // Three placed maps advance the cascade by 90 from l0, ending at startLeft - 120 + 90 =
    // startLeft - 30.
    QCOMPARE(s.frame.cascLeft(), startLeft - 30);
    QCOMPARE(s.frame.cascTop(), startTop - 30);
    const QStringList order = captions(s.frame.childForms());
    // The maps now stack above the browser, A2 on top because it was placed last.
    QCOMPARE(order.mid(0, 4), (QStringList{"Abb. CD.2", "Abb. CD.3", "Abb. CD.1", "Buchinhalt"}));
    QCOMPARE(s.frame.activeForm(), s.maps[1]);
}

void TestFrame::arrangeMapsTwiceIsStable()
{
    ArrangeScene s(workPath());
    // With the untitled map gone, both arrange runs see the same three maps and the same history.
    s.untitled->closeForm();
    s.frame.K_anordnenClick();
    QList<QPoint> first;
    for (MdiForm *m : s.maps)
        first << m->position();
    const QStringList order = captions(s.frame.childForms());
    // Taken after the first run so the second must leave the cascade start where it found it, with
    // no drift.
    const int left = s.frame.cascLeft();
    s.frame.K_anordnenClick();
    for (int i = 0; i < s.maps.size(); ++i)
        QCOMPARE(s.maps[i]->position(), first[i]);
    QCOMPARE(captions(s.frame.childForms()), order);
    QCOMPARE(s.frame.cascLeft(), left);
}

void TestFrame::arrangeAllWindows()
{
    ArrangeScene s(workPath());
    auto *overview = new DummyForm(&s.frame, "Übersicht", "x_View");
    overview->moveTo(300, 200);
    auto *diagram = new DummyForm(&s.frame, "Struktogramm");
    auto *scenario = new DummyForm(&s.frame, "Szenario-Benutzeroberfläche");
    auto *economics = new DummyForm(&s.frame, "Ökonomie");
    s.frame.activateForm(s.maps[2]);
    const QPoint diagramAt = diagram->position();
    s.frame.F_anordnenClick();
    // The overview is moved to the top left corner, while the diagram window keeps its place.
    QCOMPARE(overview->position(), QPoint(0, 0));
    QCOMPARE(diagram->position(), diagramAt);
    const QStringList order = captions(s.frame.childForms());
    // The active map stays on top and the remaining windows follow in a fixed order, with the
    // economics window somewhere below these seven.
    QCOMPARE(order.mid(0, 7), (QStringList{"Abb. CD.3", "Abb. CD.2", "Abb. CD.1", "Buchinhalt",
                                           "Struktogramm", "Szenario-Benutzeroberfläche", "Übersicht"}));
    QVERIFY(order.indexOf("Ökonomie") > 6);
    QCOMPARE(s.frame.activeForm(), s.maps[2]);
    Q_UNUSED(scenario);
    Q_UNUSED(economics);
}

void TestFrame::arrangeWithOnlyOverview()
{
    TWendmark frame(workPath());
    frame.show();
    // Arranging with no child windows must leave the frame untouched and not fail.
    frame.F_anordnenClick(); // nothing open: nothing happens
    auto *overview = new DummyForm(&frame, "Übersicht", "x_View");
    overview->moveTo(100, 100);
    frame.F_anordnenClick();
    QCOMPARE(overview->position(), QPoint(0, 0));
}

void TestFrame::helpContextByCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("context");
    QTest::newRow("map") << "Abb. CD.4.4.2 Nutzung" << 5;
    QTest::newRow("scenario") << "Szenario-Benutzeroberfläche" << 4;
    QTest::newRow("diagram") << "Struktogramm" << 3;
    QTest::newRow("contents") << "Buchinhalt" << 2;
    QTest::newRow("overview") << "Übersicht" << 6;
    QTest::newRow("economics") << "Ökonomie, Ausgangszustand" << -1;
    QTest::newRow("untitled map") << "Wendmark-Karte" << -1;
    // Two characters, shorter than the map row's leading text, so no context is chosen.
    QTest::newRow("short") << "Ab" << -1;
}

void TestFrame::helpContextByCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, context);
    TWendmark frame(workPath());
    frame.show();
    QList<int> asked;
    // Records each context the frame asks for instead of opening help.
    frame.setHelpHandler([&asked](int c) { asked << c; });
    frame.AktivesFenster1Click(); // no child: nothing
    QVERIFY(asked.isEmpty());
    auto *form = new DummyForm(&frame, caption);
    frame.activateForm(form);
    frame.AktivesFenster1Click();
    QCOMPARE(asked, context < 0 ? QList<int>{} : QList<int>{context});
    asked.clear();
    frame.Menleiste1Click();
    frame.HilfeThemen1Click();
    // These two commands give fixed contexts whatever window is active.
    QCOMPARE(asked, (QList<int>{7, 0}));
}

void TestFrame::accessWindowsAreSingle()
{
    TWendmark frame(workPath());
    frame.show();
    int made = 0;
    // The factory counts how often the frame has to build a Struktogramm window.
    frame.setAccessFactory(TWendmark::Access::Struktogramm, [&made](TWendmark *f) -> MdiForm * {
        ++made;
        return new DummyForm(f, "Struktogramm");
    });
    frame.Struktogramm1Click();
    MdiForm *first = frame.accessInstance(TWendmark::Access::Struktogramm);
    auto *other = new DummyForm(&frame, "Buchinhalt");
    frame.activateForm(other);
    // A second click while an instance exists must bring it to the front rather than call the
    // factory again.
    frame.Struktogramm1Click();
    QCOMPARE(made, 1);
    QCOMPARE(frame.activeForm(), first);
    first->closeForm();
    // Processing deferred deletes lets the closed window be destroyed before the next click, so
    // the frame has no live instance and calls the factory again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.Struktogramm1Click();
    QCOMPARE(made, 2);
}

void TestFrame::printCommandMinimisesActive()
{
    TWendmark frame(workPath());
    frame.show();
    // With nothing open the print command must do nothing and not fail.
    frame.Drucken1Click(); // nothing open
    auto *w = new TPictView(&frame, nullptr);
    w->subWindow()->showMaximized();
    frame.activateForm(w);
    frame.Drucken1Click();
    // Polled because the minimising may happen after the handler returns.
    QTRY_VERIFY(w->isMinimizedForm());
}

void TestFrame::ownerClosesWhatItOwns()
{
    TWendmark frame(workPath());
    frame.show();
    auto *owner = new DummyForm(&frame, "Buchinhalt");
    auto *a = new TPictView(&frame, owner);
    auto *b = new TPictView(&frame, owner);
    auto *stranger = new TPictView(&frame, nullptr);
    // QPointer turns null when its window is deleted, which is how the test sees which maps were
    // closed.
    QPointer<TPictView> pa(a), pb(b), ps(stranger);
    QCOMPARE(frame.mapCount(), 3);
    const int left = frame.cascLeft();
    owner->closeForm();
    QTRY_VERIFY(!pa && !pb);
    QVERIFY(ps);
    QCOMPARE(frame.mapCount(), 1);
    // Two closed maps rewind the cascade by 30 each, so 60 in all.
    QCOMPARE(frame.cascLeft(), left - 60);
}

void TestFrame::backgroundClickOpensChooser()
{
    TWendmark frame(workPath());
    frame.resize(1000, 800);
    frame.show();
    int choosers = 0;
    frame.setChooserFactory([&choosers](TWendmark *) { ++choosers; });
    auto *form = new DummyForm(&frame, "Buchinhalt");
    form->moveTo(0, 0);
    QWidget *background = frame.mdiArea()->viewport();
    // The form sits at the origin, so this click lands on it and must not open the chooser.
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(50, 50)); // on the window
    QCOMPARE(choosers, 0);
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(900, 700));
    QCOMPARE(choosers, 1);
    // Every click on empty background opens the chooser again, not just the first one.
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(900, 700));
    QCOMPARE(choosers, 2);
}

// Files named on the command line wait for the opening chooser, then come in one request.
void TestFrame::filesWaitForTheChooser()
{
    TWendmark frame(workPath());
    QSignalSpy spy(&frame, &TWendmark::filesRequested);
    frame.requestFiles({"/a.tif"});
    // An empty request adds nothing, so the later single signal carries only the two named files
    // in call order.
    frame.requestFiles({});
    frame.requestFiles({"/b.shp"});
    QVERIFY(spy.isEmpty());
    frame.setFilesReady();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toStringList(), QStringList({"/a.tif", "/b.shp"}));
    // Once ready, each request is passed on at once in its own signal.
    frame.requestFiles({"/c.tif"});
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toStringList(), QStringList{"/c.tif"});
    // Nothing is waiting, so a repeated ready call emits no further signal.
    frame.setFilesReady();
    QCOMPARE(spy.size(), 2);
    QVERIFY(frame.closeFrame());
}

// Generates main, which creates the application object and runs every private slot of TestFrame as
// a test.
QTEST_MAIN(TestFrame)
#include "test_frame.moc"
