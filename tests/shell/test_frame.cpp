#include "../common/testsupport.h"
#include "../common/unprivileged.h"

#include "extentwriter.h"
#include "layers.h"
#include "oslayer.h"

#include "mapcontrol.h"
#include "mdiform.h"
#include "pictview.h"
#include "wendmark.h"
#include "workfolder.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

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
    int announced = 0; // sharedExtentChanged calls
    void sharedExtentChanged() override { ++announced; }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        MdiForm::paintEvent(e);
    }
    void FormClose() override { ++closes; }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList workingFileNames()
{
    QStringList names;
    for (const auto &c : WorkFolder::copyTable)
        names << QString::fromLatin1(c.target);
    names.removeDuplicates();
    return names;
}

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
    void plantedLinks_data();
    void plantedLinks();
    void folderSwappedForLink();
    void copiesThatFailAtStartUp_data();
    void copiesThatFailAtStartUp();
    void shapesInOtherLetterCase();
    void filesWaitForTheChooser();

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
    ProgramFolder program({"abb442.tif", "abb442.leg", "abb442.txt"});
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
    // Each window a pass reaches is told before it is repainted.
    QCOMPARE(overview->announced, overviewPaints);
    QCOMPARE(other->announced, otherPaints);
    QCOMPARE(minimised->announced, 0);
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

// A link planted where the program writes: at a working file's name before start-up, at the
// name the extent file's writer once used for its new file, and at the extent file itself.
// The file the link points to stays as it was.
void TestFrame::plantedLinks_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("working file, before start-up") << "gew.dbf" << true;
    QTest::newRow("extent file, before start-up") << "x.shp" << true;
    QTest::newRow("temporary name of the extent file") << QString("x.shp.%1.tmp").arg(::getpid()) << false;
    QTest::newRow("extent file, while running") << "x.shp" << false;
}

void TestFrame::plantedLinks()
{
    QFETCH(QString, linkName);
    QFETCH(bool, beforeStart);
    const QString victim = m_dir->path() + "/victim";
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    if (beforeStart) {
        QVERIFY(QDir().mkdir(workPath()));
        QVERIFY(QFile::link(victim, workPath() + "/" + linkName));
    }
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    if (!beforeStart) {
        QFile::remove(workPath() + "/" + linkName);
        QVERIFY(QFile::link(victim, workPath() + "/" + linkName));
    }
    QVERIFY(extentwriter::writeExtentShapefile(frame.workFolder(), mapcontrol::MapRect{100, 900, 50, 40}));
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    QVERIFY(!isLink(workPath() + "/x.shp"));
    QCOMPARE(QFileInfo(workPath() + "/x.shp").size(), 236);
    if (linkName != "x.shp" && !linkName.endsWith(".tmp"))
        QVERIFY(!isLink(workPath() + "/" + linkName)); // replaced by the copy
    QVERIFY(m_messages->seen.isEmpty());
    if (linkName.endsWith(".tmp"))
        QVERIFY(QFile::remove(workPath() + "/" + linkName));
    QVERIFY(frame.closeFrame());
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    QVERIFY(!QFileInfo::exists(workPath()));
}

// The working folder moved away while the program runs and a link to another folder put in
// its place: quitting deletes nothing there and leaves the link.
void TestFrame::folderSwappedForLink()
{
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    const QString target = m_dir->path() + "/target";
    QVERIFY(QDir().mkdir(target));
    for (const QString &name : workingFileNames()) {
        QFile f(target + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    QVERIFY(QDir().rename(workPath(), m_dir->path() + "/moved"));
    QVERIFY(QFile::link(target, workPath()));

    QVERIFY(extentwriter::writeExtentShapefile(frame.workFolder(), mapcontrol::MapRect{1, 2, 3, 4}));
    QVERIFY(frame.closeFrame());
    QCOMPARE(QDir(target).entryList(QDir::Files).size(), 13);
    for (const QString &name : workingFileNames())
        QCOMPARE(fileBytes(target + "/" + name), QByteArray("precious"));
    QVERIFY(isLink(workPath()));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("I/O-Fehler %1").arg(ELOOP)});
    // The folder that was held has been emptied where it now lies.
    QVERIFY(QDir(m_dir->path() + "/moved").isEmpty());
}

void TestFrame::copiesThatFailAtStartUp_data()
{
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("files");
    QTest::newRow("a missing source stays silent")
        << QStringList() << QStringList{"hut.jai"} << QStringList() << 12;
    QTest::newRow("an unreadable source is told")
        << QStringList{"hut.jai"} << QStringList() << QStringList{QStringLiteral("I/O-Fehler %1").arg(EACCES)}
        << 12;
    QTest::newRow("told once for several") << QStringList{"okn.hjk", "hut.jai"} << QStringList{"gra.iqw"}
                                           << QStringList{QStringLiteral("I/O-Fehler %1").arg(EACCES)} << 10;
}

void TestFrame::copiesThatFailAtStartUp()
{
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, messages);
    QFETCH(int, files);
    if (!unreadable.isEmpty())
        UNPRIVILEGED_CASE();
    ProgramFolder program;
    const QString shapes = program.path() + "/data/shapes/";
    for (const QString &name : unreadable)
        QVERIFY(QFile::setPermissions(shapes + name, QFile::WriteOwner));
    for (const QString &name : missing)
        QVERIFY(QFile::remove(shapes + name));
    datafiles::setProgramDir(program.path());
    {
        TWendmark frame(workPath());
        QVERIFY(frame.workFolderReady());
        QCOMPARE(m_messages->texts(), messages);
        QCOMPARE(QDir(workPath()).entryList(QDir::Files).size(), files);
        QVERIFY(frame.closeFrame());
    }
    QVERIFY(!QFileInfo::exists(workPath()));
}

// Data file names match whatever their letter case: "GRE.SHP" is the boundary layer, and
// sources of the working copies are found the same way.
void TestFrame::shapesInOtherLetterCase()
{
    ProgramFolder program({"abb442.tif", "abb442.leg", "abb442.txt"});
    QDir shapes(program.path() + "/data/shapes");
    for (const QString &name : shapes.entryList(QDir::Files)) {
        if (name.startsWith("gre.") || name.startsWith("wld.") || name == "adf.xdh")
            QVERIFY(shapes.rename(name, name.toUpper()));
    }
    QVERIFY(shapes.exists("GRE.SHP"));
    datafiles::setProgramDir(program.path());
    TWendmark frame(workPath());
    QVERIFY(frame.workFolderReady());
    QVERIFY(QFileInfo::exists(workPath() + "/ort2.shp"));
    auto *w = new TPictView(&frame, nullptr);
    w->ShowFigure("442");
    for (const char *name : {"gre", "wld", "ort2"}) {
        mapcontrol::Layer *layer = w->map()->layers().item(name);
        QVERIFY2(layer, name);
        QVERIFY2(layer->errorString().isEmpty(), qPrintable(layer->errorString()));
        QVERIFY2(layer->extent().isValid(), name);
    }
    // The full extent is the boundary's, not a default.
    const mapcontrol::MapRect gre = w->map()->layers().item("gre")->extent();
    QVERIFY(w->map()->extent().width >= gre.width);
    QVERIFY(w->map()->extent().width < 2 * gre.width + 1);
    QVERIFY(frame.closeFrame());
}

// Files named on the command line wait for the opening chooser, then come in one request.
void TestFrame::filesWaitForTheChooser()
{
    TWendmark frame(workPath());
    QSignalSpy spy(&frame, &TWendmark::filesRequested);
    frame.requestFiles({"/a.tif"});
    frame.requestFiles({});
    frame.requestFiles({"/b.shp"});
    QVERIFY(spy.isEmpty());
    frame.setFilesReady();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toStringList(), QStringList({"/a.tif", "/b.shp"}));
    frame.requestFiles({"/c.tif"});
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toStringList(), QStringList{"/c.tif"});
    frame.setFilesReady();
    QCOMPARE(spy.size(), 2);
    QVERIFY(frame.closeFrame());
}

QTEST_MAIN(TestFrame)
#include "test_frame.moc"
