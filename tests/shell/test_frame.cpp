#include "../common/testsupport.h"

#include "mapcontrol.h"
#include "mdiform.h"
#include "pictview.h"
#include "wendmark.h"
#include "workfolder.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include <sys/stat.h>

namespace {

class DummyForm : public MdiForm {
public:
    DummyForm(TWendmark *frame, const QString &caption, const QString &name = QStringLiteral("Dummy"),
              QWidget *owner = nullptr)
        : MdiForm(frame, owner, name)
    {
        setCaption(caption);
        setClientSize(200, 120);
        showForm();
    }
    int paints = 0;
    int closes = 0;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        MdiForm::paintEvent(e);
    }
    void FormClose() override { ++closes; }
};

QStringList captions(const QList<MdiForm *> &forms)
{
    QStringList out;
    for (MdiForm *f : forms)
        out << f->caption();
    return out;
}

} // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void workFolderHoldsTheCopies();
    void leftOverFolderIsReused();
    void readOnlySourcesGiveWritableCopies();
    void folderThatCannotBeMade_data();
    void folderThatCannotBeMade();
    void closeRemovesFolderAfterChildren();
    void foreignFileStillEnds();
    void syncExtPasses_data();
    void syncExtPasses();
    void mapsTakeSharedExtentWhenSynchronous();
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

private:
    QTemporaryDir *m_dir = nullptr;
    MessageRecorder *m_messages = nullptr;
    QString workPath() const { return m_dir->path() + QStringLiteral("/_mbnvqunq$"); }
};

void TestFrame::init()
{
    datafiles::setProgramDir(buildDir());
    m_dir = new QTemporaryDir;
    m_messages = new MessageRecorder;
}

void TestFrame::cleanup()
{
    delete m_messages;
    delete m_dir;
}

void TestFrame::workFolderHoldsTheCopies()
{
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    QVERIFY(m_messages->seen.isEmpty());
    QDir work(workPath());
    QStringList expected;
    for (const auto &c : WorkFolder::copyTable)
        expected << QString::fromLatin1(c.target);
    expected.removeDuplicates();
    QCOMPARE(work.entryList(QDir::Files).size(), 13);
    for (const QString &name : expected) {
        const QFileInfo info(work.filePath(name));
        QVERIFY2(info.exists(), qPrintable(name));
        QVERIFY(info.permissions() & QFile::WriteOwner);
    }
    QVERIFY(!work.exists("mapextnt.shx"));
    QVERIFY(!work.exists("mapextnt.dbf"));
    QCOMPARE(QFileInfo(work.filePath("x.shp")).size(), 236);
    QCOMPARE(QFileInfo(work.filePath("str.shp")).size(),
             QFileInfo(datafiles::path("data/shapes/okn.hjk")).size());
    // Only its owner may enter the folder.
    QCOMPARE(QFileInfo(workPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

void TestFrame::leftOverFolderIsReused()
{
    QDir().mkpath(workPath());
    QFile stale(workPath() + "/x.shp");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    TWendmark frame(workPath());
    QVERIFY(m_messages->seen.isEmpty());
    QCOMPARE(QFileInfo(workPath() + "/x.shp").size(), 236);
}

void TestFrame::readOnlySourcesGiveWritableCopies()
{
    ProgramFolder program;
    QDir shapes(program.path() + "/data/shapes");
    for (const QString &f : shapes.entryList(QDir::Files))
        QFile::setPermissions(shapes.filePath(f), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    datafiles::setProgramDir(program.path());
    {
        TWendmark frame(workPath());
        const QFileInfo copy(workPath() + "/gew.dbf");
        QVERIFY(copy.exists());
        QVERIFY(copy.permissions() & QFile::WriteOwner);
        frame.closeFrame();
    }
    QVERIFY(!QFileInfo::exists(workPath()));
}

void TestFrame::folderThatCannotBeMade_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("a file in its place") << "file" << int(EEXIST);
    QTest::newRow("a symbolic link") << "link" << int(ELOOP);
    QTest::newRow("no parent folder") << "noparent" << int(ENOENT);
}

void TestFrame::folderThatCannotBeMade()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QString path = workPath();
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "link") {
        QDir().mkpath(m_dir->path() + "/elsewhere");
        QVERIFY(QFile::link(m_dir->path() + "/elsewhere", path));
    } else {
        path = m_dir->path() + "/missing/_mbnvqunq$";
    }
    TWendmark frame(path);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(code)});
    QVERIFY(!frame.workFolderReady());
    if (kind == "link")
        QVERIFY(QDir(m_dir->path() + "/elsewhere").isEmpty());
    // Start-up goes on, and the program still closes.
    auto *w = new TPictView(&frame, nullptr);
    w->ShowFigure("442");
    QVERIFY(frame.closeFrame());
    if (kind == "file")
        QVERIFY(QFileInfo(path).isFile());
}

void TestFrame::closeRemovesFolderAfterChildren()
{
    TWendmark frame(workPath());
    frame.show();
    auto *a = new TPictView(&frame, nullptr);
    a->ShowFigure("442");
    auto *b = new TPictView(&frame, nullptr);
    b->ShowFigure("321");
    auto *other = new DummyForm(&frame, "Buchinhalt");
    QCOMPARE(frame.mapCount(), 2);
    QVERIFY(frame.closeFrame());
    QCOMPARE(frame.mapCount(), 0);
    QCOMPARE(other->closes, 1);
    QVERIFY(!QFileInfo::exists(workPath()));
    QVERIFY(m_messages->seen.isEmpty());
}

void TestFrame::foreignFileStillEnds()
{
    TWendmark frame(workPath());
    QFile foreign(workPath() + "/notiz.txt");
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    QVERIFY(frame.closeFrame());
    QVERIFY(frame.isClosed());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(ENOTEMPTY)});
    // Our own files are gone; the stranger stays.
    QVERIFY(!QFileInfo::exists(workPath() + "/x.shp"));
    QVERIFY(QFileInfo::exists(workPath() + "/notiz.txt"));
}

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
    auto *other = new DummyForm(&frame, "Buchinhalt");
    auto *minimised = new DummyForm(&frame, "Struktogramm");
    minimised->minimize();
    QTest::qWait(20);
    frame.syncAction()->setChecked(sync);
    frame.oViewAction()->setChecked(oView);
    overview->paints = other->paints = minimised->paints = 0;
    const mapcontrol::MapRect r{1, 2, 3, 4};
    frame.syncExt(r);
    QCOMPARE(frame.sharedExt, r);
    QCOMPARE(overview->paints, overviewPaints);
    QCOMPARE(other->paints, otherPaints);
    QCOMPARE(minimised->paints, 0);
}

void TestFrame::mapsTakeSharedExtentWhenSynchronous()
{
    TWendmark frame(workPath());
    frame.resize(1400, 1000);
    frame.show();
    auto *a = new TPictView(&frame, nullptr);
    a->ShowFigure("442");
    auto *b = new TPictView(&frame, nullptr);
    b->ShowFigure("442");
    auto *c = new TPictView(&frame, nullptr);
    c->ShowFigure("442");
    c->minimize();
    QTest::qWait(20);
    const mapcontrol::MapRect full = a->map()->extent();

    // Switching on changes nothing at once.
    frame.syncClick();
    QVERIFY(frame.syncChecked());
    QCOMPARE(b->map()->extent(), full);

    mapcontrol::MapRect zoom = full;
    zoom.scale(0.25);
    a->map()->setExtent(zoom);
    frame.syncExt(a->map()->extent());
    QCOMPARE(b->map()->extent(), a->map()->extent());
    QCOMPARE(c->map()->extent(), full); // minimised: skipped
    c->subWindow()->showNormal();
    QTRY_COMPARE(c->map()->extent(), a->map()->extent());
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
    QCOMPARE(s.frame.cascLeft(), startLeft - 30);
    QCOMPARE(s.frame.cascTop(), startTop - 30);
    const QStringList order = captions(s.frame.childForms());
    QCOMPARE(order.mid(0, 4), (QStringList{"Abb. CD.2", "Abb. CD.3", "Abb. CD.1", "Buchinhalt"}));
    QCOMPARE(s.frame.activeForm(), s.maps[1]);
}

void TestFrame::arrangeMapsTwiceIsStable()
{
    ArrangeScene s(workPath());
    s.untitled->closeForm();
    s.frame.K_anordnenClick();
    QList<QPoint> first;
    for (MdiForm *m : s.maps)
        first << m->position();
    const QStringList order = captions(s.frame.childForms());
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
    QCOMPARE(overview->position(), QPoint(0, 0));
    QCOMPARE(diagram->position(), diagramAt);
    const QStringList order = captions(s.frame.childForms());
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
    QTest::newRow("short") << "Ab" << -1;
}

void TestFrame::helpContextByCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, context);
    TWendmark frame(workPath());
    frame.show();
    QList<int> asked;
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
    QCOMPARE(asked, (QList<int>{7, 0}));
}

void TestFrame::accessWindowsAreSingle()
{
    TWendmark frame(workPath());
    frame.show();
    int made = 0;
    frame.setAccessFactory(TWendmark::Access::Struktogramm, [&made](TWendmark *f) -> MdiForm * {
        ++made;
        return new DummyForm(f, "Struktogramm");
    });
    frame.Struktogramm1Click();
    MdiForm *first = frame.accessInstance(TWendmark::Access::Struktogramm);
    auto *other = new DummyForm(&frame, "Buchinhalt");
    frame.activateForm(other);
    frame.Struktogramm1Click();
    QCOMPARE(made, 1);
    QCOMPARE(frame.activeForm(), first);
    first->closeForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame.Struktogramm1Click();
    QCOMPARE(made, 2);
}

void TestFrame::printCommandMinimisesActive()
{
    TWendmark frame(workPath());
    frame.show();
    frame.Drucken1Click(); // nothing open
    auto *w = new TPictView(&frame, nullptr);
    w->subWindow()->showMaximized();
    frame.activateForm(w);
    frame.Drucken1Click();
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
    QPointer<TPictView> pa(a), pb(b), ps(stranger);
    QCOMPARE(frame.mapCount(), 3);
    const int left = frame.cascLeft();
    owner->closeForm();
    QTRY_VERIFY(!pa && !pb);
    QVERIFY(ps);
    QCOMPARE(frame.mapCount(), 1);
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
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(50, 50)); // on the window
    QCOMPARE(choosers, 0);
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(900, 700));
    QCOMPARE(choosers, 1);
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(900, 700));
    QCOMPARE(choosers, 2);
}

QTEST_MAIN(TestFrame)
#include "test_frame.moc"
