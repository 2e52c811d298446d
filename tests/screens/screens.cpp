// pelarix-screens DIR SCENE: writes the screenshots of one scene into DIR. The windows are set
// up on the same small fixtures as their tests, so that the pictures show what the tests
// check. scripts/screens runs every scene, each in a process of its own (fonts, data folder
// and hooks are global state). Not a test: it checks nothing and is not part of the suite.

#include "access/figurefixture.h"
#include "overview/datafixture.h"
#include "scenario/scenariofixture.h"

#include "appicon.h"
#include "auswdlg.h"
#include "buchinhalt.h"
#include "fdlg.h"
#include "guiopen.h"
#include "helpwindow.h"
#include "info.h"
#include "oekotab.h"
#include "pdlg.h"
#include "pictures.h"
#include "struktogramm.h"
#include "tdlg.h"
#include "xview.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Output folder, taken from main's first argument; every save writes its PNG into it.
QString g_dir;
// Each problem is printed and counted instead of stopping the run. main returns 1 when this is
// above zero.
int g_failures = 0;

void fail(const QString &what)
{
    std::fprintf(stderr, "pelarix-screens: %s\n", qPrintable(what));
    ++g_failures;
}

// The path is g_dir, a slash, the name and ".png"; for example "out" and "chooser" give
// "out/chooser.png". A null image counts as a failure, as does a failed write.
void save(const QImage &image, const QString &name)
{
    const QString path = g_dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path))
        fail(QStringLiteral("%1 not written").arg(path));
}

// Pixmaps from grab() are converted so they pass the same null and write checks.
void save(const QPixmap &pixmap, const QString &name)
{
    save(pixmap.toImage(), name);
}

// Waits until the window system exposes the window so a later grab has painted content. A window
// that is never exposed is counted, but the scene goes on.
void show(QWidget *w)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        fail(w->objectName() + QStringLiteral(" not exposed"));
}

// The frame gets a path inside the temporary folder `work`. Each caller deletes the frame while
// `work` still exists.
TWendmark *newFrame(const QTemporaryDir &work, QSize size)
{
    auto *frame = new TWendmark(work.filePath(QStringLiteral("_mbnvqunq$")));
    frame->resize(size);
    show(frame);
    return frame;
}

// The start chooser, the Info box and the program's icon at its sizes.
void chooserScene()
{
    installFontSubstitutions();
    datafiles::setProgramDir(buildDir());
    TGUI_open chooser(nullptr);
    // The chooser lives on the stack, so it must not delete itself when closed.
    chooser.setAttribute(Qt::WA_DeleteOnClose, false);
    show(&chooser);
    save(chooser.grab(), QStringLiteral("chooser"));
    // Scrolls the text to its end for the second shot of the same window.
    chooser.richEdit()->verticalScrollBar()->setValue(chooser.richEdit()->verticalScrollBar()->maximum());
    save(chooser.grab(), QStringLiteral("chooser-end"));
    TInfo info(nullptr);
    show(&info);
    save(info.grab(), QStringLiteral("info"));
    // The width is the six icon sizes (544) plus 70. Each icon is followed by a 10 px gap, so the
    // last one ends at x = 594, leaving 20 px spare. The height fits the 256 px icon.
    QImage icons(16 + 32 + 48 + 64 + 128 + 256 + 70, 256, QImage::Format_ARGB32);
    icons.fill(Qt::white);
    QPainter p(&icons);
    int x = 0;
    for (int s : {16, 32, 48, 64, 128, 256}) {
        p.drawPixmap(x, 0, pelarixIcon().pixmap(s, s));
        x += s + 10;
    }
    // Painting is ended before the image is saved.
    p.end();
    save(icons, QStringLiteral("icon"));
}

// The help window at the map window's topic.
void helpScene()
{
    // The help pages come from the source tree. main fills in PELARIX_SOURCE_DIR if it was not
    // set.
    datafiles::setProgramDir(qEnvironmentVariable("PELARIX_SOURCE_DIR") + QStringLiteral("/help"));
    help::showContext(5);
    if (QTextBrowser *w = help::window())
        save(w->grab(), QStringLiteral("help-kontext-5"));
    else
        fail(QStringLiteral("no help window"));
    // The help window is global state, so it is closed once the shot is taken.
    help::closeWindow();
}

// The overview over the small region of its tests, with a frame around a 12 x 16 km extent.
void overviewScene()
{
    installFontSubstitutions();
    QTemporaryDir program;
    // `fail` returns void, so `return fail(...)` records the problem and leaves the scene in one
    // step.
    if (!fixture::writeProgramData(program.path()))
        return fail(QStringLiteral("overview data not written"));
    datafiles::setProgramDir(program.path());
    QTemporaryDir work;
    TWendmark *frame = newFrame(work, QSize(1000, 800));
    frame->setOverviewFactory([](TWendmark *f) { return new Tx_View(f); });
    auto *view = new Tx_View(frame);
    QCoreApplication::processEvents();
    frame->syncExt(mapcontrol::MapRect{3506000, 5932000, 12000, 16000});
    save(view->grab(), QStringLiteral("overview"));
    delete frame;
}

// The structure diagram on tiny figures, and with the demo data the figures of "Bodenabtrag"
// fanned out over it.
void struktogrammScene()
{
    ProgramFolder program;
    // The first figure that cannot be written ends the scene, so no shot is taken from a partial
    // folder.
    for (const char *ref : {"322", "442", "5311", "5312", "5313", "524", "525", "526", "539", "527", "421"})
        if (!accessfixture::addFigure(program, ref))
            return fail(QStringLiteral("figure %1 not written").arg(QLatin1String(ref)));
    datafiles::setProgramDir(program.path());
    {
        QTemporaryDir work;
        TWendmark *frame = newFrame(work, QSize(1000, 800));
        auto *diagram = new TStruktogramm(frame);
        QCoreApplication::processEvents();
        save(diagram->grab(), QStringLiteral("struktogramm"));
        save(diagram->subWindow()->grab(), QStringLiteral("struktogramm-window"));
        delete frame;
    }
    // Only abb524.tif is checked as a sign of the demo data. Without it the bo3 shot is counted as
    // a failure.
    if (!QFile::exists(demoDataDir() + QStringLiteral("/tifs/abb524.tif")))
        return fail(QStringLiteral("no demo data set: struktogramm-bo3 left out"));
    QTemporaryDir work;
    TWendmark *frame = newFrame(work, QSize(1000, 800));
    // A QPointer turns null when the diagram is deleted, which is what qWaitFor polls after
    // closeForm.
    QPointer<TStruktogramm> diagram = new TStruktogramm(frame);
    // The new diagram is built and "bo3" chosen while the build folder is the program folder. The
    // fixture folder is set back before events are handled and the frame is grabbed.
    datafiles::setProgramDir(buildDir());
    diagram->closeForm();
    if (!QTest::qWaitFor([&diagram] { return diagram.isNull(); }))
        return fail(QStringLiteral("diagram not closed"));
    frame->setCascadeStart(QPoint(0, 0));
    diagram = new TStruktogramm(frame);
    diagram->ItemClick(QStringLiteral("bo3"));
    datafiles::setProgramDir(program.path());
    QCoreApplication::processEvents();
    save(frame->grab(), QStringLiteral("struktogramm-bo3"));
    delete frame;
}

// The book contents at level 3 with "3.2.1" chosen.
void buchinhaltScene()
{
    ProgramFolder program;
    for (const char *ref : {"322", "321", "524", "5310"})
        if (!accessfixture::addFigure(program, ref))
            return fail(QStringLiteral("figure %1 not written").arg(QLatin1String(ref)));
    // Figures 5310 and 321 get generated info texts. Removing abb524.txt leaves figure 524 without
    // one.
    program.write(QStringLiteral("data/tifs/abb5310.txt"),
                  accessfixture::infoText(QStringLiteral("5310"), 20));
    program.write(QStringLiteral("data/tifs/abb321.txt"), accessfixture::infoText(QStringLiteral("321"), 17));
    QFile::remove(program.path() + QStringLiteral("/data/tifs/abb524.txt"));
    datafiles::setProgramDir(program.path());
    QTemporaryDir work;
    TWendmark *frame = newFrame(work, QSize(1000, 800));
    auto *browser = new TBuchinhalt(frame);
    frame->setCurrentFigure(0);
    named<QPushButton>(browser, "stufe3Btn")->click();
    QTreeWidget *tree = named<QTreeWidget>(browser, "TreeView1");
    // Walks every item in tree order. The first one whose text starts with "3.2.1" has its
    // ancestors expanded and is scrolled into view, so its rectangle is visible when the click
    // lands on its centre.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (!item->text(0).startsWith(QStringLiteral("3.2.1")))
            continue;
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        break;
    }
    // Scrolls back after the click so the shot shows the tree from its top.
    tree->scrollToTop();
    QCoreApplication::processEvents();
    save(browser->grab(), QStringLiteral("buchinhalt"));
    save(browser->subWindow()->grab(), QStringLiteral("buchinhalt-window"));
    delete frame;
}

// The scenario window's dialogs, each on its own.
void dialogsScene()
{
    QTemporaryDir program;
    QDir().mkpath(program.filePath(QStringLiteral("data")));
    QFile areas(program.filePath(QStringLiteral("data/nahbereiche.txt")));
    if (!areas.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("data/nahbereiche.txt not written"));
    // Writes 29 lines, the number padded to two digits: i = 1 gives "Nahbereich 01 Über", i = 29
    // gives "Nahbereich 29 Über". They are stored as UTF-8.
    for (int i = 1; i <= 29; ++i)
        areas.write(QStringLiteral("Nahbereich %1 Über\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8());
    areas.close();
    datafiles::setProgramDir(program.path());
    ScenarioFixture fx;
    fx.openWindow();
    const ScenarioDialogs d = scenarioDialogs(fx.frame);
    TNeuDlg neu(fx.frame);
    Toeffdlg oeff(fx.frame);
    // neu and oeff live on the stack here. The other four come from scenarioDialogs of the
    // fixture's frame.
    const QList<QPair<QDialog *, QString>> shots = {{&neu, "dlg-neu"},    {&oeff, "dlg-oeffnen"},
                                                    {d.ausw, "dlg-ausw"}, {d.p, "dlg-p"},
                                                    {d.f, "dlg-f"},       {d.t, "dlg-t"}};
    // Each dialog is hidden before the next is shown, so every picture holds one dialog alone.
    for (const auto &[dialog, name] : shots) {
        show(dialog);
        save(dialog->grab(), name);
        dialog->hide();
    }
}

// The scenario window: its built-in start face, a "P" scenario with parameters set, the run
// half done and done, and the whole frame.
void scenarioScene()
{
    datafiles::setProgramDir(buildDir());
    ScenarioFixture fx;
    TBenutzero *w = fx.openWindow();
    if (!w)
        return fail(QStringLiteral("no scenario window"));
    // Keeps only the 792 x 540 area at the top left of the start face.
    save(scenario::startFace().copy(0, 0, 792, 540), QStringLiteral("builtin-start"));
    save(w->subWindow()->grab(), QStringLiteral("scenario-start"));
    // The answer is queued before the click that asks for it.
    fx.answers.push_back(ok('P'));
    ScenarioFixture::click(w, element(w, "marker3"));
    save(w->subWindow()->grab(), QStringLiteral("scenario-p"));
    fx.answers.push_back(ok());
    named<QAction>(w, "v3")->trigger();
    // The flag makes the slot save only the first time the bar reports 50, even if that value
    // comes again.
    bool grabbed = false;
    QObject::connect(named<QProgressBar>(w, "ProgressBar1"), &QProgressBar::valueChanged, w, [&](int v) {
        if (v == 50 && !grabbed) {
            grabbed = true;
            save(w->subWindow()->grab(), QStringLiteral("scenario-run"));
        }
    });
    ScenarioFixture::click(w, element(w, "AusfBtn"));
    // The window is activated before the last two grabs are taken.
    fx.frame->activateForm(w);
    save(w->subWindow()->grab(), QStringLiteral("scenario-done"));
    save(fx.frame->grab(), QStringLiteral("scenario-frame"));
}

// The results after a "P" run: the info window and two economics tables.
void resultsScene()
{
    const QDir tifs(demoDataDir() + QStringLiteral("/tifs"));
    const QStringList figures = tifs.entryList({QStringLiteral("abb*.tif")}, QDir::Files, QDir::Name);
    if (figures.isEmpty())
        return fail(QStringLiteral("no demo data set"));
    // chopped(4) drops the ".tif" suffix, so abb524.tif would give the base abb524. Its .tif and
    // .leg files are copied under each of the 16 names below.
    const QString base = figures.first().chopped(4);
    ProgramFolder program;
    const QString to = program.path() + QStringLiteral("/data/tifs/");
    for (const char *ref : {"442", "523", "521", "525", "526", "009", "5211", "001", "531", "000", "002",
                            "003", "539", "5310", "010", "5314"}) {
        const QString name = QStringLiteral("abb") + QLatin1String(ref);
        QFile::copy(tifs.filePath(base + QStringLiteral(".tif")), to + name + QStringLiteral(".tif"));
        QFile::copy(tifs.filePath(base + QStringLiteral(".leg")), to + name + QStringLiteral(".leg"));
        // Each figure's text file holds "Abb. " and its reference, ending in CR LF.
        program.write(QStringLiteral("data/tifs/") + name + QStringLiteral(".txt"),
                      "Abb. " + QByteArray(ref) + "\r\n");
    }
    QDir().mkpath(program.path() + QStringLiteral("/data/gams"));
    // Writes three minimal RTF tables, each with one line "Tabelle" and its name.
    for (const char *table : {"gamsAusg", "gamsPerg", "gamsTerg"})
        program.write(QStringLiteral("data/gams/%1.rtf").arg(QLatin1String(table)),
                      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Tabelle " + QByteArray(table) +
                          "\\par}");
    datafiles::setProgramDir(program.path());
    ScenarioFixture fx;
    TBenutzero *w = fx.openWindow();
    if (!w)
        return fail(QStringLiteral("no scenario window"));
    // The window is opened on the fixture folder. After that the build folder becomes the program
    // folder for the results.
    datafiles::setProgramDir(buildDir());
    w->setTour(tourOf('P', true));
    w->ErgBtnClick();
    save(fx.frame->grab(), QStringLiteral("results-info"));
    named<QAction>(w, "erg2")->trigger();
    // The cast gives null when the active window is not an economics table; that case is reported
    // and ends the scene.
    auto *table = qobject_cast<Toekotab *>(fx.frame->activeForm());
    if (!table)
        return fail(QStringLiteral("no economics table"));
    save(table->subWindow()->grab(), QStringLiteral("oekotab-p"));
    named<QAction>(w, "sq2")->trigger();
    save(fx.frame->activeForm()->subWindow()->grab(), QStringLiteral("oekotab-ausg"));
}

const std::map<QString, std::function<void()>> &scenes()
{
    // Built on first call. Being a std::map, it is ordered by name, so --list prints buchinhalt,
    // chooser, dialogs, help, overview, results, scenario, struktogramm.
    static const std::map<QString, std::function<void()>> all = {
        {QStringLiteral("chooser"), chooserScene},       {QStringLiteral("help"), helpScene},
        {QStringLiteral("overview"), overviewScene},     {QStringLiteral("struktogramm"), struktogrammScene},
        {QStringLiteral("buchinhalt"), buchinhaltScene}, {QStringLiteral("dialogs"), dialogsScene},
        {QStringLiteral("scenario"), scenarioScene},     {QStringLiteral("results"), resultsScene}};
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    // The folders the fixtures read, as the test suite sets them.
    if (qEnvironmentVariableIsEmpty("PELARIX_BUILD_DIR"))
        qputenv("PELARIX_BUILD_DIR", PELARIX_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("PELARIX_SOURCE_DIR"))
        qputenv("PELARIX_SOURCE_DIR", PELARIX_SOURCE_DIR);
    // --list is handled before a QApplication is made, so naming the scenes needs no display.
    if (argc == 2 && QByteArray(argv[1]) == "--list") {
        for (const auto &[name, scene] : scenes())
            std::printf("%s\n", qPrintable(name));
        return 0;
    }
    QApplication app(argc, argv);
    // The program name is dropped. Exactly DIR and SCENE must follow, and a missing or unknown
    // scene gives the usage text and status 2.
    const QStringList args = app.arguments().mid(1);
    const auto scene = args.size() == 2 ? scenes().find(args.at(1)) : scenes().end();
    if (scene == scenes().end()) {
        std::fprintf(stderr,
                     "usage: pelarix-screens DIR SCENE   (pelarix-screens --list names the scenes)\n");
        return 2;
    }
    g_dir = args.first();
    // Creates the output folder with any missing parents. If that fails, nothing runs and the
    // status is 1.
    if (!QDir().mkpath(g_dir)) {
        std::fprintf(stderr, "pelarix-screens: cannot make %s\n", qPrintable(g_dir));
        return 1;
    }
    // Never a message box waiting for a person: what would be shown is printed.
    messages::setSink([](const messages::Message &m) { fail(QStringLiteral("message: ") + m.text); });
    scene->second();
    // Status 1 if anything was counted by fail, including messages caught by the sink.
    return g_failures == 0 ? 0 : 1;
}
