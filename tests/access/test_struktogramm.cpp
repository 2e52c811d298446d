// The model structure diagram TStruktogramm.

#include "access/figurefixture.h"

#include "buchinhalt.h"
#include "diagramdata.h"
#include "layers.h"
#include "mapcontrol.h"
#include "pictview.h"
#include "struktogramm.h"
#include "wendmark.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <memory>

using accessfixture::figureOf;
using accessfixture::mapWindows;

// Each test gets a new frame with a diagram already open in it. The program folder is filled only
// once, in initTestCase, and stays in effect for every test except while demoDataFan briefly
// points at the build folder.
class TestStruktogramm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void cascadeReset();
    void cascadeFormula_data();
    void cascadeFormula();
    void itemClick_data();
    void itemClick();
    void clickSendsToBack();
    void mouseOnAreasAndBeside();
    void closingClosesOwnMapsOnly();
    void openedOnceByFrame();
    void drawnWhereClicked();
    void demoDataFan();

private:
    // The StackingOrder list runs from bottom to top, so its first entry is the subwindow lying
    // behind all others. Callers use it only while at least the diagram is open.
    QMdiSubWindow *backmost() const
    {
        return m_frame->mdiArea()->subWindowList(QMdiArea::StackingOrder).first();
    }
    // The last entry in stacking order is the subwindow on top of all others.
    QMdiSubWindow *frontmost() const
    {
        return m_frame->mdiArea()->subWindowList(QMdiArea::StackingOrder).last();
    }

    std::unique_ptr<ProgramFolder> m_program;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<MessageRecorder> m_messages;
    // cleanup deletes the frame before releasing m_work, so the frame is gone before its working
    // folder's temporary directory is removed.
    TWendmark *m_frame = nullptr;
    // Held as a QPointer so tests can wait for the diagram's destruction after closeForm with
    // QTRY_VERIFY(m_diagram.isNull()).
    QPointer<TStruktogramm> m_diagram;
};

void TestStruktogramm::initTestCase()
{
    m_program = std::make_unique<ProgramFolder>();
    // These are the figures that the areas clicked below refer to, except the two behind bi2.
    // Those are left out so that opening them reports the missing figure.
    for (const char *ref : {"322", "442", "5311", "5312", "5313", "524", "525", "526", "539", "527", "421"})
        QVERIFY(accessfixture::addFigure(*m_program, ref));
    // Points every data lookup at the fixture folder. demoDataFan swaps it temporarily and sets it
    // back.
    datafiles::setProgramDir(m_program->path());
}

void TestStruktogramm::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_work = std::make_unique<QTemporaryDir>();
    m_frame = new TWendmark(m_work->filePath("_mbnvqunq$"));
    m_frame->resize(1000, 800);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    // The diagram is created only after the frame is exposed, so its centring and cascade values
    // are computed against a real viewport and screen.
    m_diagram = new TStruktogramm(m_frame);
    // Drops anything recorded while the frame and diagram were being created. Each test then
    // compares only the messages its own actions produced.
    m_messages->clear();
}

void TestStruktogramm::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    m_work.reset();
    m_messages.reset();
}

void TestStruktogramm::layout()
{
    TStruktogramm *d = m_diagram;
    QCOMPARE(d->caption(), QString("Struktogramm"));
    QCOMPARE(d->clientSize(), QSize(632, 443));
    // Equal minimum and maximum sizes mean the diagram window cannot be resized.
    QCOMPARE(d->subWindow()->minimumSize(), d->subWindow()->maximumSize());
    QCOMPARE(d->palette().color(QPalette::Window), QColor(Qt::white));
    const QSize area = m_frame->mdiArea()->viewport()->size();
    // Centring uses the MDI area's viewport and the outer size including the frame, with integer
    // halves.
    const QPoint centred((area.width() - d->outerSize().width()) / 2,
                         (area.height() - d->outerSize().height()) / 2);
    QCOMPARE(d->position(), centred);
    QCOMPARE(m_frame->activeForm(), d);
}

void TestStruktogramm::cascadeReset()
{
    const QSize screen = m_diagram->screen()->size();
    const QSize outer = m_diagram->outerSize();
    // The cascade start comes from the screen size, not the MDI area. The top also subtracts 20
    // before halving, and both coordinates get 30 added.
    QCOMPARE(m_frame->cascLeft(), (screen.width() - outer.width()) / 2 + 30);
    QCOMPARE(m_frame->cascTop(), (screen.height() - outer.height() - 20) / 2 + 30);
    // opening a new diagram resets the position again
    m_frame->setCascadeStart(QPoint(500, 500));
    m_diagram->closeForm();
    QTRY_VERIFY(m_diagram.isNull());
    m_diagram = new TStruktogramm(m_frame);
    QCOMPARE(m_frame->cascLeft(), (screen.width() - outer.width()) / 2 + 30);
}

void TestStruktogramm::cascadeFormula_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("start");
    // 800x600 with outer 640x462: left (800-640)/2+30 = 110, top (600-462-20)/2+30 = 59+30 = 89.
    QTest::newRow("800x600") << QSize(800, 600) << QSize(640, 462) << QPoint(110, 89);
    // Odd sizes halve with remainder dropped: (1025-640)/2 = 192, giving 222; (769-462-20)/2 =
    // 143, giving 173.
    QTest::newRow("odd") << QSize(1025, 769) << QSize(640, 462) << QPoint(222, 173);
    // truncation toward zero, not floor
    QTest::newRow("negative") << QSize(601, 401) << QSize(640, 462) << QPoint(11, -10);
}

void TestStruktogramm::cascadeFormula()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, start);
    // For the negative row, (601-640)/2 is -19 and +30 gives 11, where flooring would give 10.
    // Likewise (401-462-20)/2 is -40, giving -10.
    QCOMPARE(TStruktogramm::cascadeStart(screen, outer), start);
}

void TestStruktogramm::itemClick_data()
{
    // figures gives the expected figure for each opened map in opening order. An empty entry means
    // a map opens but its figure is not checked. messages is the exact list of reports recorded
    // during the click.
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("lw1 opens nothing") << "lw1" << QStringList{} << QStringList{};
    QTest::newRow("ln1") << "ln1" << QStringList{"322", "442"} << QStringList{};
    QTest::newRow("bo1") << "bo1" << QStringList{"5311", "5312", "5313"} << QStringList{};
    QTest::newRow("bo3") << "bo3" << QStringList{"524", "525", "526", "539"} << QStringList{};
    // a missing figure is the map window's report; the click goes on with the next one
    QTest::newRow("bi2 without figures")
        << "bi2" << QStringList{"", ""}
        << QStringList{"Abbildung noch nicht eingefügt!", "Abbildung noch nicht eingefügt!"};
    QTest::newRow("unknown name") << "xx9" << QStringList{} << QStringList{};
}

void TestStruktogramm::itemClick()
{
    QFETCH(QString, area);
    QFETCH(QStringList, figures);
    QFETCH(QStringList, messages);
    // Read before the click, because the maps are expected at this start point plus 30 pixels per
    // map already opened.
    const QPoint start(m_frame->cascLeft(), m_frame->cascTop());
    m_diagram->ItemClick(area);
    QCOMPARE(m_messages->texts(), messages);
    QList<TPictView *> maps = mapWindows(m_frame);
    QCOMPARE(maps.size(), figures.size());
    // in the order opened: each 30 pixels further right and down
    std::sort(maps.begin(), maps.end(),
              [](TPictView *a, TPictView *b) { return a->position().x() < b->position().x(); });
    for (int i = 0; i < maps.size(); ++i) {
        QCOMPARE(maps[i]->position(), start + QPoint(30 * i, 30 * i));
        // The diagram is recorded as owner of each map it opens. closingClosesOwnMapsOnly depends
        // on this.
        QCOMPARE(maps[i]->owner(), m_diagram.data());
        if (!figures[i].isEmpty())
            QCOMPARE(figureOf(maps[i]), figures[i]);
    }
    if (!maps.isEmpty())
        QCOMPARE(frontmost(), maps.last()->subWindow()); // the last one opened on top
    // Only the unknown area name is exempt from the check that a click sends the diagram to the
    // back.
    if (area != QLatin1String("xx9"))
        QCOMPARE(backmost(), m_diagram->subWindow());
}

// The browser is opened so another window exists to come forward. Even an area that opens nothing
// must send the diagram behind it.
void TestStruktogramm::clickSendsToBack()
{
    auto *browser = new TBuchinhalt(m_frame);
    m_diagram->activate();
    QCOMPARE(frontmost(), m_diagram->subWindow());
    m_diagram->ItemClick("lw1");
    QVERIFY(mapWindows(m_frame).isEmpty());
    QCOMPARE(backmost(), m_diagram->subWindow());
    QCOMPARE(frontmost(), browser->subWindow());
    m_diagram->ItemClick("kl2");
    QCOMPARE(backmost(), m_diagram->subWindow());
    QCOMPARE(figureOf(mapWindows(m_frame).value(0)), QString("421"));
}

void TestStruktogramm::mouseOnAreasAndBeside()
{
    auto *browser = new TBuchinhalt(m_frame);
    m_diagram->activate();
    // beside every area: nothing happens, the diagram stays in front
    for (const QPoint p : {QPoint(10, 10), QPoint(200, 150), QPoint(600, 420), QPoint(72, 260)}) {
        // Each point is first confirmed to lie outside every area, so a change in the area layout
        // fails here instead of silently turning the click into a hit.
        QVERIFY(!diagram::areaAt(p));
        QTest::mouseClick(m_diagram, Qt::LeftButton, {}, p);
    }
    QVERIFY(mapWindows(m_frame).isEmpty());
    QCOMPARE(frontmost(), m_diagram->subWindow());
    // on "R-Faktor"
    QTest::mouseClick(m_diagram, Qt::LeftButton, {}, diagram::findArea("kl1")->rect.center());
    QCOMPARE(mapWindows(m_frame).size(), 1);
    QCOMPARE(figureOf(mapWindows(m_frame)[0]), QString("527"));
    QCOMPARE(backmost(), m_diagram->subWindow());
    // a right click opens nothing
    QTest::mouseClick(m_diagram, Qt::RightButton, {}, diagram::findArea("kl1")->rect.center());
    QCOMPARE(mapWindows(m_frame).size(), 1);
    Q_UNUSED(browser);
}

// Five maps with three owners: one from the browser for figure 322, one with no owner, and three
// from bo1 owned by the diagram. Closing the diagram must remove only its three, and the frame's
// mapCount must follow.
void TestStruktogramm::closingClosesOwnMapsOnly()
{
    auto *browser = new TBuchinhalt(m_frame);
    m_frame->setCurrentFigure(322);
    browser->viewbtnClick();
    auto *loose = new TPictView(m_frame, nullptr);
    m_diagram->ItemClick("bo1");
    QCOMPARE(mapWindows(m_frame).size(), 5);
    QCOMPARE(m_frame->mapCount(), 5);
    m_diagram->closeForm();
    QTRY_VERIFY(m_diagram.isNull());
    QTRY_COMPARE(mapWindows(m_frame).size(), 2);
    QVERIFY(mapWindows(m_frame).contains(loose));
    QCOMPARE(mapWindows(m_frame).contains(loose) ? mapWindows(m_frame).size() : 0, 2);
    for (TPictView *v : mapWindows(m_frame))
        QVERIFY(v == loose || v->owner() == browser);
    QCOMPARE(m_frame->mapCount(), 2);
}

void TestStruktogramm::openedOnceByFrame()
{
    // Factories are installed so the menu clicks build real forms. The diagram from init is closed
    // first so each caption starts at zero.
    m_frame->setAccessFactory(TWendmark::Access::Struktogramm,
                              [](TWendmark *f) { return new TStruktogramm(f); });
    m_frame->setAccessFactory(TWendmark::Access::Buchinhalt, [](TWendmark *f) { return new TBuchinhalt(f); });
    m_diagram->closeForm();
    QTRY_VERIFY(m_diagram.isNull());
    const auto count = [this](const QString &caption) {
        int n = 0;
        for (MdiForm *f : m_frame->childForms())
            n += f->caption() == caption;
        return n;
    };
    for (int i = 0; i < 2; ++i) {
        m_frame->Struktogramm1Click();
        m_frame->Buchinhalt1Click();
    }
    // Two clicks on each menu entry leave one window each, so the second click reuses the instance
    // the frame keeps.
    QCOMPARE(count("Struktogramm"), 1);
    QCOMPARE(count("Buchinhalt"), 1);
    QVERIFY(qobject_cast<TStruktogramm *>(m_frame->accessInstance(TWendmark::Access::Struktogramm)));
    QVERIFY(qobject_cast<TBuchinhalt *>(m_frame->accessInstance(TWendmark::Access::Buchinhalt)));
}

// The boxes are drawn where their click areas lie.
void TestStruktogramm::drawnWhereClicked()
{
    // Lets pending layout and paint events run before grabbing.
    QCoreApplication::processEvents();
    const QImage shot = m_diagram->grab().toImage();
    // The grab is at device resolution, so logical coordinates are multiplied by the pixel ratio
    // before reading pixels.
    const qreal dpr = shot.devicePixelRatio();
    QCOMPARE(shot.size(), QSize(632, 443) * dpr);
    QCOMPARE(shot.pixel(5, 5), qRgb(255, 255, 255));
    // the box of "N-Saldo" is drawn where its click area lies
    const QRect box = diagram::boxRect(*diagram::findArea("bo1"));
    // The pixel on the box's left edge at mid height must be dark, meaning the drawn outline
    // coincides with the click area's box.
    QVERIFY(qGray(shot.pixel(QPoint(box.left(), box.center().y()) * dpr)) < 100);
}

// With the demo data set: the figures of "Bodenabtrag" fan out over the diagram.
void TestStruktogramm::demoDataFan()
{
    if (!QFile::exists(demoDataDir() + "/tifs/abb524.tif"))
        QSKIP("no demo data set");
    // Switched to the build folder only around the click that opens the demo figures, then set
    // back so later tests see the fixture folder again.
    datafiles::setProgramDir(buildDir());
    m_diagram->closeForm();
    QTRY_VERIFY(m_diagram.isNull());
    m_frame->setCascadeStart(QPoint(0, 0));
    m_diagram = new TStruktogramm(m_frame);
    m_diagram->ItemClick("bo3");
    datafiles::setProgramDir(m_program->path());
    const QList<TPictView *> maps = mapWindows(m_frame);
    QCOMPARE(maps.size(), 4);
    QVERIFY(maps.first()->caption().startsWith("Abb"));
    QCOMPARE(backmost(), m_diagram->subWindow());
}

QTEST_MAIN(TestStruktogramm)
#include "test_struktogramm.moc"
