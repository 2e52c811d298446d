/*
 * Builds the scenario user interface sub-window: a painted face whose elements act as menu titles,
 * buttons, markers and underlines, a hidden progress bar, and pop-up menus. Progress is held in
 * m_tour. A scenario choice, answered parameters or a run hands the tour an event, and showTour
 * then shows the tour's marks, enables its titles and, when asked, loads its face bitmap. The area
 * and parameter dialogs come from the frame's scenarioDialogs, while the open and new dialogs are
 * built anew on each click.
 */
#include "benutzero.h"

#include "auswdlg.h"
#include "datafiles.h"
#include "erginfo.h"
#include "faceview.h"
#include "fdlg.h"
#include "logging.h"
#include "messages.h"
#include "neudlg.h"
#include "oeffdlg.h"
#include "pdlg.h"
#include "pictures.h"
#include "scenariodialogs.h"
#include "scenariohooks.h"
#include "tdlg.h"
#include "wendmark.h"

#include <QActionGroup>
#include <QDir>
#include <QMenu>
#include <QProgressBar>
#include <QtEndian>

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 540;

// Returns the action so the caller can keep it or connect it. Passing false creates an item that
// can never be chosen.
QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool enabled = true)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(enabled);
    return a;
}

void addSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

} // namespace

TBenutzero::TBenutzero(TWendmark *frame) : MdiForm(frame, nullptr, QStringLiteral("Benutzero"))
{
    setCaption(QStringLiteral("Szenario-Benutzeroberfläche"));
    // A pixel size, unlike a point size, keeps the text at 10 pixels whatever the screen
    // resolution.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(10);
    setFont(f);
    // The face and menus must exist before FormCreate, which checks v1c and calls showTour on the
    // elements.
    createFace();
    createMenus();
    setClientSize(kClientWidth, kClientHeight);
    setToolWindowBorder();
    centerInFrame();
    FormCreate();
    showForm();
    activate();
}

TBenutzero::~TBenutzero() = default;

// Null when the frame is not a TWendmark, has no Szenario instance, or that instance is not a
// TBenutzero.
TBenutzero *TBenutzero::of(const QWidget *frame)
{
    const auto *f = qobject_cast<const TWendmark *>(frame);
    return f ? qobject_cast<TBenutzero *>(f->accessInstance(TWendmark::Access::Szenario)) : nullptr;
}

void TBenutzero::createFace()
{
    Image1 = new FaceView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kClientWidth, kClientHeight);
    Image1->setFace(scenario::startFace());

    const QImage ellipse = scenario::ellipsePicture();
    const QImage wave = scenario::wavePicture();
    // Places a named element on the face at left, top, width and height.
    auto add = [this](const char *name, int l, int t, int w, int h) {
        return Image1->addElement(QString::fromLatin1(name), QRect(l, t, w, h));
    };
    // Pictures start hidden, and showTour decides their visibility from the tour's marks.
    auto picture = [](FaceElement *e, const QImage &img, bool stretch = true) {
        e->setPicture(img, stretch);
        e->hide();
        return e;
    };
    // Bottom to top; a click reaches the topmost element that holds the point.
    under3 = picture(add("under3", -8, 14, 59, 32), wave);
    beendbtn = add("beendbtn", 498, 332, 84, 27);
    marker2 = picture(add("marker2", 249, 10, 71, 38), ellipse);
    marker1 = picture(add("marker1", 140, 11, 130, 36), ellipse);
    VorgaBtn = add("VorgaBtn", 146, 15, 106, 20);
    AusfBtn = add("AusfBtn", 249, 16, 65, 20);
    marker3 = picture(add("marker3", 263, 326, 103, 36), ellipse);
    oeffBtn = add("oeffBtn", 384, 332, 84, 27);
    under1 = picture(add("under1", 50, 14, 61, 32), wave);
    StatQuoBtn = add("StatQuoBtn", 53, 14, 88, 25);
    under2 = picture(add("under2", 315, 14, 59, 32), wave);
    ErgBtn = add("ErgBtn", 309, 15, 69, 25);
    ProjBtn = add("ProjBtn", 0, 15, 55, 21);
    under4 = picture(add("under4", 113, 14, 32, 32), wave, false);

    // Disabled in the layout; FormCreate enables the status-quo title.
    for (FaceElement *b : {ProjBtn, StatQuoBtn, VorgaBtn, AusfBtn, ErgBtn})
        b->setEnabled(false);

    ProjBtn->onClick = [this] { ProjBtnClick(); };
    StatQuoBtn->onClick = [this] { StatusQuoBtnClick(); };
    VorgaBtn->onClick = [this] { VorgaBtnClick(); };
    AusfBtn->onClick = [this] { AusfBtnClick(); };
    ErgBtn->onClick = [this] { ErgBtnClick(); };
    oeffBtn->onClick = [this] { oeffBtnClick(); };
    beendbtn->onClick = [this] { beendbtnClick(); };
    marker3->onClick = [this] { marker3Click(); };

    // The lambda keeps the address of the menu member and reads it at click time, because
    // createMenus only fills these members after createFace. AusfBtn shows ErgMenu, and oeffBtn
    // and beendbtn show StatQuoMenu.
    auto rightMenu = [this](FaceElement *e, QMenu **menu) {
        e->onRightClick = [menu](const QPoint &globalPos) { scenario::popupMenu(*menu, globalPos); };
    };
    rightMenu(ProjBtn, &ProjMenu);
    rightMenu(StatQuoBtn, &StatQuoMenu);
    rightMenu(VorgaBtn, &VorgaMenu);
    rightMenu(AusfBtn, &ErgMenu);
    rightMenu(ErgBtn, &ErgMenu);
    rightMenu(oeffBtn, &StatQuoMenu);
    rightMenu(beendbtn, &StatQuoMenu);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(280, 278, 257, 28);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // Keeps the bar above Image1, which covers the whole client area.
    ProgressBar1->raise();
}

void TBenutzero::createMenus()
{
    ProjMenu = new QMenu(this);
    ProjMenu->setObjectName(QStringLiteral("ProjMenu"));
    Neu1 = addItem(ProjMenu, "Neu1", QStringLiteral("Neu"));
    addSeparator(ProjMenu, "N1");
    oeffnen1 = addItem(ProjMenu, "oeffnen1", QStringLiteral("Öffnen"));
    addSeparator(ProjMenu, "N2");
    // The disabled items only complete the imitation.
    addItem(ProjMenu, "Speichern1", QStringLiteral("Speichern"), false);
    addItem(ProjMenu, "Speichernals1", QStringLiteral("Speichern als..."), false);
    addSeparator(ProjMenu, "N3");
    addItem(ProjMenu, "Schlieen1", QStringLiteral("Schließen"), false);
    addItem(ProjMenu, "AllesSchlieen1", QStringLiteral("Alles Schließen"), false);
    addSeparator(ProjMenu, "N4");
    addItem(ProjMenu, "Exportieren1", QStringLiteral("Exportieren..."), false);
    addItem(ProjMenu, "Drucken1", QStringLiteral("Drucken..."), false);
    addItem(ProjMenu, "Druckereinrichten1", QStringLiteral("Drucker einrichten"), false);
    addSeparator(ProjMenu, "N5");
    Exit1 = addItem(ProjMenu, "Exit1", QStringLiteral("Exit"));
    // Only Neu, Öffnen and Exit are connected; the other items are disabled.
    connect(Neu1, &QAction::triggered, this, &TBenutzero::Neu1Click);
    connect(oeffnen1, &QAction::triggered, this, &TBenutzero::oeffnen1Click);
    connect(Exit1, &QAction::triggered, this, &TBenutzero::Exit1Click);

    VorgaMenu = new QMenu(this);
    VorgaMenu->setObjectName(QStringLiteral("VorgaMenu"));
    v1 = VorgaMenu->addMenu(QStringLiteral("Variante org. N"));
    v1->setObjectName(QStringLiteral("v1"));
    // Both the submenu and its menu action carry the name v1.
    v1->menuAction()->setObjectName(QStringLiteral("v1"));
    m_variants = new QActionGroup(this);
    // Exclusive, so checking one variant unchecks the other two.
    m_variants->setExclusive(true);
    v1a = addItem(v1, "v1a", QStringLiteral("Best case"));
    v1b = addItem(v1, "v1b", QStringLiteral("Worst case"));
    v1c = addItem(v1, "v1c", QStringLiteral("Beides"));
    for (QAction *a : {v1a, v1b, v1c}) {
        a->setCheckable(true);
        m_variants->addAction(a);
    }
    connect(v1a, &QAction::triggered, this, &TBenutzero::v1aClick);
    connect(v1b, &QAction::triggered, this, &TBenutzero::v1bClick);
    connect(v1c, &QAction::triggered, this, &TBenutzero::v1cClick);
    v2 = addItem(VorgaMenu, "v2", QStringLiteral("Auswahl Nahbereich ..."));
    addSeparator(VorgaMenu, "MenuItem3");
    v3 = addItem(VorgaMenu, "v3", QStringLiteral("Parameter ..."));
    connect(v2, &QAction::triggered, this, &TBenutzero::v2Click);
    connect(v3, &QAction::triggered, this, &TBenutzero::v3Click);

    StatQuoMenu = new QMenu(this);
    StatQuoMenu->setObjectName(QStringLiteral("StatQuoMenu"));
    sq1 = addItem(StatQuoMenu, "sq1", QStringLiteral("Nutzung"));
    sq2 = addItem(StatQuoMenu, "sq2", QStringLiteral("Ökonomische Kenngrößen"));
    sq3 = addItem(StatQuoMenu, "sq3", QStringLiteral("Nitratauswaschung"));
    sq4 = addItem(StatQuoMenu, "sq4", QStringLiteral("Bodenabtrag"));
    sq5 = addItem(StatQuoMenu, "sq5", QStringLiteral("Nährstoffabtrag mit Sediment"));
    sq6 = addItem(StatQuoMenu, "sq6", QStringLiteral("Eutrophierungsgefahr"));
    // One handler serves every item, since QMenu::triggered passes the chosen action.
    connect(StatQuoMenu, &QMenu::triggered, this, &TBenutzero::loadsq);

    ErgMenu = new QMenu(this);
    ErgMenu->setObjectName(QStringLiteral("ErgMenu"));
    erg1 = addItem(ErgMenu, "erg1", QStringLiteral("Nutzung"));
    erg2 = addItem(ErgMenu, "erg2", QStringLiteral("Ökonomische Kenngrößen"));
    erg3 = addItem(ErgMenu, "erg3", QStringLiteral("Nitratauswaschung"));
    erg4 = addItem(ErgMenu, "erg4", QStringLiteral("Bodenabtrag"));
    erg5 = addItem(ErgMenu, "erg5", QStringLiteral("Nährstoffabtrag mit Sediment"));
    erg7 = addItem(ErgMenu, "erg7", QStringLiteral("Eutrophierungsgefahr"));
    connect(ErgMenu, &QMenu::triggered, this, &TBenutzero::loaderg);
}

void TBenutzero::FormCreate()
{
    // Starts a fresh tour with "Beides" checked. showTour(false) sets the marks and titles but
    // keeps the start face from createFace.
    m_tour = ScenarioTour();
    v1c->setChecked(true);
    showTour(false);
}

void TBenutzero::FormActivate()
{
    // Both activation and deactivation reload the tour's face through showTour(true).
    m_tour.activated(true);
    showTour(true);
    bringToFront();
}

void TBenutzero::FormDeactivate()
{
    m_tour.activated(false);
    showTour(true);
}

void TBenutzero::setTour(const ScenarioTour &tour)
{
    m_tour = tour;
    showTour(false);
}

void TBenutzero::showTour(bool withFace)
{
    const int marks = m_tour.marks();
    const std::pair<FaceElement *, ScenarioTour::Mark> shown[] = {
        {marker1, ScenarioTour::Marker1}, {marker2, ScenarioTour::Marker2}, {marker3, ScenarioTour::Marker3},
        {under1, ScenarioTour::Under1},   {under2, ScenarioTour::Under2},   {under3, ScenarioTour::Under3},
        {under4, ScenarioTour::Under4},
    };
    for (const auto &[element, mark] : shown)
        element->setVisible(marks & mark);
    const int titles = m_tour.titles();
    const std::pair<FaceElement *, ScenarioTour::Title> enabled[] = {
        {ProjBtn, ScenarioTour::Project},   {StatQuoBtn, ScenarioTour::StatusQuo},
        {VorgaBtn, ScenarioTour::Settings}, {AusfBtn, ScenarioTour::Run},
        {ErgBtn, ScenarioTour::Results},
    };
    for (const auto &[element, title] : enabled)
        element->setEnabled(titles & title);
    if (withFace)
        loadFace(m_tour.face());
}

void TBenutzero::FormClose()
{
    // The sub-window frees itself; the windows this one owns close with it.
}

namespace {

// Bytes an uncompressed bitmap needs by its own header; 0 when the header does not say (another
// compression, another header). Qt paints the rows missing from a cut file black.
qint64 bitmapBytes(const QByteArray &data)
{
    // A BMP holds a 14-byte file header and at least a 40-byte info header, 54 bytes in all. The
    // check reads the data offset at 10, the header size at 14, width at 18, height at 22, bits
    // per pixel at 28 and compression at 30.
    if (data.size() < 54 || !data.startsWith("BM"))
        return 0;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    const auto i32 = [&](int at) { return qFromLittleEndian<qint32>(data.constData() + at); };
    const qint64 offset = u32(10), width = i32(18), height = i32(22);
    const int bits = qFromLittleEndian<quint16>(data.constData() + 28);
    if (u32(14) < 40 || u32(30) != 0 || width <= 0 || height == 0 || bits <= 0 || bits > 32)
        return 0;
    // Rows are padded to whole 32-bit words. For example, width 3 at 24 bits is 72 bits, (72 + 31)
    // / 32 = 3 words, so 12 bytes a row.
    const qint64 stride = (width * bits + 31) / 32 * 4;
    // A negative height marks a top-down bitmap, so its absolute value counts the rows.
    return offset + stride * std::abs(height);
}

// The face bitmap at `path`, or a null image (logged) when it is missing, unreadable, damaged or
// cut short.
QImage readFace(const QString &path)
{
    // Reads at most 64 MiB (64 << 20 bytes).
    const datafiles::FileRead file = datafiles::readFile(path, qint64(64) << 20);
    if (!file.opened)
        return {};
    const QString shown = QDir::toNativeSeparators(path);
    // A file shorter than its header promises is rejected. When bitmapBytes gives 0, only file.cut
    // can reject it here.
    if (file.cut || file.data.size() < bitmapBytes(file.data)) {
        qCWarning(lcData, "%s: cut short, the face is not shown", qPrintable(shown));
        return {};
    }
    QImage face;
    if (!face.loadFromData(file.data))
        qCWarning(lcData, "%s: not a readable bitmap, the face is not shown", qPrintable(shown));
    return face;
}

} // namespace

void TBenutzero::loadFace(const QString &fileName)
{
    const QString relative = QStringLiteral("data/SzenGui/") + fileName;
    // The name is recorded even when the bitmap cannot be read.
    m_faceFile = relative;
    // A missing face bitmap has no message of its own, and neither has an unreadable or damaged
    // one: the last face stays.
    const QImage face = readFace(datafiles::path(relative));
    if (!face.isNull())
        Image1->setFace(face);
}

void TBenutzero::popupBelow(const FaceElement *button, QMenu *menu)
{
    const QRect r = button->rect();
    // The button's rectangle is taken in Image1's coordinates, and the menu opens at its
    // bottom-left corner.
    scenario::popupMenu(menu, Image1->mapToGlobal(QPoint(r.left(), r.top() + r.height())));
}

void TBenutzero::ProjBtnClick()
{
    popupBelow(ProjBtn, ProjMenu);
}

void TBenutzero::StatusQuoBtnClick()
{
    popupBelow(StatQuoBtn, StatQuoMenu);
}

void TBenutzero::VorgaBtnClick()
{
    popupBelow(VorgaBtn, VorgaMenu);
}

void TBenutzero::openScenario(ScenarioTour::Source from)
{
    // Stays 0 when the dialog is cancelled, and scenarioChosen still receives it.
    char type = 0;
    if (from == ScenarioTour::Source::Open) {
        Toeffdlg dlg(frame());
        if (scenario::runDialog(dlg) == QDialog::Accepted)
            type = dlg.chosenType();
    } else {
        TNeuDlg dlg(frame());
        if (scenario::runDialog(dlg) == QDialog::Accepted)
            type = dlg.chosenType();
    }
    m_tour.scenarioChosen(from, type);
    showTour(true);
}

void TBenutzero::NeubtnClick()
{
    openScenario(ScenarioTour::Source::New);
}

void TBenutzero::Neu1Click()
{
    NeubtnClick();
}

void TBenutzero::marker3Click()
{
    openScenario(ScenarioTour::Source::Marker);
}

void TBenutzero::oeffBtnClick()
{
    openScenario(ScenarioTour::Source::Open);
}

void TBenutzero::oeffnen1Click()
{
    oeffBtnClick();
}

void TBenutzero::beendbtnClick()
{
    closeForm();
}

void TBenutzero::Exit1Click()
{
    closeForm();
}

void TBenutzero::v1aClick()
{
    v1a->setChecked(true);
}

void TBenutzero::v1bClick()
{
    v1b->setChecked(true);
}

void TBenutzero::v1cClick()
{
    v1c->setChecked(true);
}

void TBenutzero::v2Click()
{
    // Nothing happens when the frame provides no area dialog.
    if (TAuswDlg *dlg = scenarioDialogs(frame()).ausw)
        scenario::runDialog(*dlg);
}

void TBenutzero::v3Click()
{
    QDialog *dlg = nullptr;
    const ScenarioDialogs dialogs = scenarioDialogs(frame());
    // A type other than 'P', 'F' or 'T' leaves dlg null, which counts as not answered.
    switch (m_tour.type()) {
    case 'P':
        dlg = dialogs.p;
        break;
    case 'F':
        dlg = dialogs.f;
        break;
    case 'T':
        dlg = dialogs.t;
        break;
    default:
        break;
    }
    // The dialog only runs when one was found. A cancel tells the tour false.
    m_tour.parametersAnswered(dlg && scenario::runDialog(*dlg) == QDialog::Accepted);
    showTour(false);
}

void TBenutzero::AusfBtnClick()
{
    if (!m_tour.parametersSet()) {
        messages::information(QStringLiteral("Parameter noch nicht gesetzt!"));
        return;
    }
    // The imitated calculation: the bar fills in 100 000 steps and the window waits for it.
    ProgressBar1->show();
    // i / 1000 runs from 0 to 100, and repainting only on a change gives 100 synchronous repaints
    // instead of 100 000, since no events are processed in this loop.
    for (int i = 1; i <= 100000; ++i) {
        const int before = ProgressBar1->value();
        ProgressBar1->setValue(i / 1000);
        if (ProgressBar1->value() != before)
            ProgressBar1->repaint();
    }
    ProgressBar1->hide();
    m_tour.run();
    showTour(false);
    // After the run the results menu opens at once.
    ErgBtnClick();
}

void TBenutzero::ErgBtnClick()
{
    if (!m_tour.computed()) {
        messages::information(QStringLiteral("...zuerst Szenario-Berechnung ausführen!"));
        return;
    }
    // 'P' enables erg3 only among erg3, erg4, erg5 and erg7, 'F' disables all four, and 'T'
    // enables all four without creating a TErgInfo. erg1 and erg2 are never changed.
    switch (m_tour.type()) {
    case 'P':
        erg3->setEnabled(true);
        for (QAction *a : {erg4, erg5, erg7})
            a->setEnabled(false);
        m_ergInfo = new TErgInfo(frame());
        break;
    case 'F':
        for (QAction *a : {erg3, erg4, erg5, erg7})
            a->setEnabled(false);
        m_ergInfo = new TErgInfo(frame());
        break;
    case 'T':
        for (QAction *a : {erg3, erg4, erg5, erg7})
            a->setEnabled(true);
        break;
    default:
        break;
    }
    // The menu opens for any type, an unknown one included, with the item states left from before.
    popupBelow(ErgBtn, ErgMenu);
}
