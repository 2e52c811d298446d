/*
 * Shared fixture and helpers for the fault tests. copyProgram runs once and copies the demo data
 * and the help page into m_program, which datafiles then treats as the program folder. Each case
 * is bracketed by startCase and endCase. startCase makes a fresh temporary folder and message
 * recorder. endCase deletes the frame, resets the scenario hooks, flushes deferred deletes, and
 * then puts back every file that putAside renamed. Between them, startFrame builds the frame as at
 * start-up, takeTour walks the reader's windows, and endTour closes them again.
 */
#include "faultsfixture.h"

#include "auswdlg.h"
#include "benutzero.h"
#include "buchinhalt.h"
#include "fonts.h"
#include "helpwindow.h"
#include "layers.h"
#include "pictview.h"
#include "scenariodialogs.h"
#include "scenariohooks.h"
#include "startup.h"
#include "struktogramm.h"
#include "xview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QTextBrowser>
#include <QtTest>

#include <gdal.h>

namespace faultstest {

void takeTour(TWendmark *frame, Tour &seen)
{
    // Dialogs are answered with Accepted instead of running modally, so the tour never blocks. For
    // a TAuswDlg the entry count of its box is kept; localAreas stays -1 if no such dialog opens.
    scenario::setDialogRunner([&seen](QDialog &d) {
        if (auto *a = qobject_cast<TAuswDlg *>(&d))
            seen.localAreas = a->NahbereichBox->count();
        d.accept();
        return int(QDialog::Accepted);
    });
    // Context menus become no-ops for the same reason.
    scenario::setMenuPopup([](QMenu *, const QPoint &) {});

    frame->Buchinhalt1Click();
    auto *book = qobject_cast<TBuchinhalt *>(frame->accessInstance(TWendmark::Access::Buchinhalt));
    QVERIFY(book);
    // The current figure is set before the book's view and text buttons are clicked, so they act
    // on figure 442, whose file copyProgram checks.
    frame->setCurrentFigure(442);
    book->viewbtnClick();
    book->textbtnClick();

    frame->Struktogramm1Click();
    auto *diagram = qobject_cast<TStruktogramm *>(frame->accessInstance(TWendmark::Access::Struktogramm));
    QVERIFY(diagram);
    diagram->ItemClick(QStringLiteral("ln1"));

    frame->Szenarios1Click();
    auto *scen = qobject_cast<TBenutzero *>(frame->accessInstance(TWendmark::Access::Szenario));
    QVERIFY(scen);
    scen->loadsq(scen->sq1);
    scen->loadsq(scen->sq2);
    // Each of the three scenario types loads both result sets.
    for (char type : {'P', 'F', 'T'}) {
        scen->Szentyp = type;
        scen->loaderg(scen->erg1);
        scen->loaderg(scen->erg2);
    }
    scen->v2Click();
    frame->activateForm(book); // the scenario window swaps its face
    frame->activateForm(scen);

    // Sync is on first; then each map window found among the child forms gets five orientation
    // layers and a full-extent click.
    frame->syncAction()->setChecked(true);
    for (MdiForm *f : frame->childForms()) {
        if (auto *map = qobject_cast<TPictView *>(f)) {
            map->orientationBox(OrientationLayers::Forest)->setChecked(true);
            map->orientationBox(OrientationLayers::PlaceNames)->setChecked(true);
            map->orientationBox(OrientationLayers::Roads)->setChecked(true);
            map->orientationBox(OrientationLayers::Rivers)->setChecked(true);
            map->orientationBox(OrientationLayers::Settlement)->setChecked(true);
            map->fExtClick();
        }
    }
    frame->K_anordnenClick();
    frame->F_anordnenClick();
    frame->HilfeThemen1Click();
    // A failed QVERIFY returns from takeTour only, which is why callers check
    // QTest::currentTestFailed afterwards.
    QVERIFY(help::window());
    seen.help = help::window()->toPlainText();
    // Handles queued events from the tour before the caller counts windows and messages.
    QCoreApplication::processEvents();
}

// Closes the access windows (their maps and tables go with them), then the program.
void endTour(TWendmark *frame)
{
    for (auto kind :
         {TWendmark::Access::Buchinhalt, TWendmark::Access::Struktogramm, TWendmark::Access::Szenario}) {
        if (MdiForm *f = frame->accessInstance(kind))
            QVERIFY(f->closeForm());
    }
    // Closed forms may be deleted later; the flush lets mapCount see them gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frame->mapCount(), quint16(0));
    QVERIFY(frame->closeFrame());
}

QStringList boxes(const MessageRecorder &r)
{
    QStringList out;
    for (const auto &m : r.seen) {
        if (m.kind != messages::Kind::Plain) // the book's text view is a box of its own
            out << m.text;
    }
    // The first of each text is kept, in the order shown.
    out.removeDuplicates();
    return out;
}

int mapWindows(TWendmark *frame)
{
    int n = 0;
    for (MdiForm *f : frame->childForms())
        n += qobject_cast<TPictView *>(f) != nullptr;
    return n;
}

// Colours in a sample of the map's current picture.
int colours(mapcontrol::MapControl *map)
{
    const QImage img = map->currentImage();
    QSet<QRgb> seen;
    // Only every fifth pixel in each direction is sampled: a 1200 x 900 picture gives 240 x 180 =
    // 43200 samples.
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

void FaultsFixture::copyProgram()
{
    installFontSubstitutions();
    GDALAllRegister();
    // Copying is pointless unless the demo data holds the figure that the tests use.
    QVERIFY(QFileInfo(demoDataDir() + "/tifs/abb442.tif").isFile());
    QVERIFY(copyTree(demoDataDir(), m_program.path() + "/data"));
    QVERIFY(QFile::copy(buildDir() + "/pelarix.html", m_program.path() + "/pelarix.html"));
}

void FaultsFixture::startCase()
{
    // Each case reads from the shared copy.
    datafiles::setProgramDir(m_program.path());
    m_dir = new QTemporaryDir;
    m_messages = new MessageRecorder;
}

void FaultsFixture::endCase()
{
    // The frame goes before the hooks are reset and the deferred deletes flushed, so nothing it
    // leaves behind runs against a cleared hook.
    delete m_frame;
    m_frame = nullptr;
    help::closeWindow();
    scenario::setDialogRunner({});
    scenario::setMenuPopup({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString &relative : std::as_const(m_aside)) {
        const QString path = programFile(relative);
        // A replacement the case wrote is removed first, because QFile::rename does not overwrite
        // an existing file.
        QFile::remove(path);
        QFile::rename(path + ".aside", path);
    }
    m_aside.clear();
    // The recorder and the folder go last, after everything that might still report into them.
    delete m_messages;
    delete m_dir;
}

TWendmark *FaultsFixture::startFrame(const QString &workDir)
{
    // As at start-up: the frame, its wiring, the scenario dialogs and the overview.
    m_frame = new TWendmark(workDir);
    wireFrame(m_frame);
    m_frame->resize(1200, 900);
    m_frame->show();
    createScenarioDialogs(m_frame);
    auto *overview = new Tx_View(m_frame);
    m_frame->setOverview(overview);
    if (!QTest::qWaitForWindowExposed(m_frame))
        qWarning("frame not exposed");
    // The extent shared at first: the region, reported as a map window would, before the
    // overview is told of any (it outlines what it was shown when it opened).
    m_frame->oViewAction()->setChecked(false);
    // The overview's own map extent is passed back as the shared extent.
    m_frame->syncExt(overview->map()->extent());
    m_frame->oViewAction()->setChecked(true);
    return m_frame;
}

void FaultsFixture::putAside(const QString &relative)
{
    const QString path = programFile(relative);
    // The file is renamed, not copied, so it is absent until the case writes a replacement. It is
    // only listed in m_aside if the rename succeeded, since QVERIFY2 returns on failure.
    QVERIFY2(QFile::rename(path, path + ".aside"), qPrintable(relative));
    m_aside << relative;
}

} // namespace faultstest
