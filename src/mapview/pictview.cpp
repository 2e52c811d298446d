#include "pictview.h"

#include "datafiles.h"
#include "imagelayer.h"
#include "infotext.h"
#include "legendfile.h"
#include "mapcontrol.h"
#include "messages.h"
#include "toolicons.h"
#include "vectorlayer.h"
#include "wendmark.h"
#include "wincolor.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kClientWidth = 633;
constexpr int kClientHeight = 452;

struct OrientationLayer {
    const char *name;
    bool inWorkFolder;
    bool visible;
    std::uint32_t color;
    int size;
    const char *labelField; // null: no labels
};

// Added in this order, each on top of the ones before.
constexpr OrientationLayer kLayers[] = {
    {"wld", false, false, 32768, 1, nullptr},
    {"sfl", false, false, 8421504, 1, nullptr},
    {"gre", false, true, 12639424, 3, nullptr},
    {"str", true, false, 128, 1, nullptr},
    {"gew", true, false, 16711680, 1, nullptr},
    {"wdmbnd", false, false, 0, 2, nullptr},
    {"ort1", false, false, 13697023, 3, "GEMEINDE"},
    {"ort2", true, false, 13697023, 3, "STADT_Name"},
};

constexpr double kZoomStep = 1.5;
constexpr int kWheelStep = 120;      // one notch of a mouse wheel, in eighths of a degree
constexpr int kMaxImageWidth = 5000; // 100 MB in memory; image viewers still open it

constexpr int kShapeTops[12] = {22, 45, 68, 91, 114, 137, 160, 183, 206, 228, 252, 275};
constexpr int kTextTops[12] = {20, 43, 67, 89, 113, 134, 158, 181, 204, 227, 250, 273};

QFont sansFont(int pixelHeight, bool bold = false, const QString &family = QStringLiteral("MS Sans Serif"))
{
    QFont f(family);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

void makeFlat(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    w->setPalette(pal);
}

QLabel *staticText(QWidget *parent, const QString &text, int left, int top, const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QFrame *bevelPanel(QWidget *parent, int left, int top, int width, int height)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(left, top, width, height);
    auto *inner = new QFrame(panel);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setGeometry(2, 2, width - 4, height - 4);
    return panel;
}

QPlainTextEdit *sourceNote(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setPlainText(text);
    memo->setReadOnly(true);
    memo->setFrameStyle(QFrame::NoFrame);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setFont(sansFont(10));
    memo->document()->setDocumentMargin(0);
    makeFlat(memo);
    memo->setGeometry(left, top, width, height);
    return memo;
}

} // namespace

TPictView::TPictView(TWendmark *frame, QWidget *owner) : MdiForm(frame, owner, QStringLiteral("PictView"))
{
    setCaption(QStringLiteral("Wendmark-Karte"));
    setFont(sansFont(10));

    ToolBar = new QToolBar(this);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setMovable(false);
    ToolBar->setGeometry(5, 4, 177, 24);
    PrintBtn = ToolBar->addAction(toolicons::icon(toolicons::Kind::Printer), QStringLiteral("Drucken"));
    ToolBar->addSeparator();
    ZoomInBtn = ToolBar->addAction(toolicons::icon(toolicons::Kind::ZoomIn), QStringLiteral("Vergrößern"));
    ZoomOutBtn = ToolBar->addAction(toolicons::icon(toolicons::Kind::ZoomOut), QStringLiteral("Verkleinern"));
    PanBtn = ToolBar->addAction(toolicons::icon(toolicons::Kind::Hand), QStringLiteral("Verschieben"));
    fExt = ToolBar->addAction(toolicons::icon(toolicons::Kind::FullExtent), QStringLiteral("Gesamtansicht"));
    ToolBar->addSeparator();
    putBtn = ToolBar->addAction(toolicons::icon(toolicons::Kind::StoreLayers),
                                QStringLiteral("Orientierung merken"));
    getBtn = ToolBar->addAction(toolicons::icon(toolicons::Kind::RecallLayers),
                                QStringLiteral("Orientierung zurückholen"));
    // Compact like the original's 23-pixel buttons, so that one row fits its 180 pixels.
    ToolBar->setContentsMargins(0, 0, 0, 0);
    if (ToolBar->layout()) {
        ToolBar->layout()->setContentsMargins(0, 0, 0, 0);
        ToolBar->layout()->setSpacing(0);
    }
    ToolBar->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 0px; padding: 0px; }"));
    for (QAction *a : ToolBar->actions()) {
        if (QWidget *button = ToolBar->widgetForAction(a); button && !a->isSeparator())
            button->setFixedSize(23, 22);
    }
    m_tools = new QActionGroup(this);
    m_tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction *a : {ZoomInBtn, ZoomOutBtn, PanBtn}) {
        a->setCheckable(true);
        m_tools->addAction(a);
    }
    connect(PrintBtn, &QAction::triggered, this, &TPictView::PrintBtnClick);
    connect(fExt, &QAction::triggered, this, &TPictView::fExtClick);
    connect(putBtn, &QAction::triggered, this, &TPictView::putBtnClick);
    connect(getBtn, &QAction::triggered, this, &TPictView::getBtnClick);

    Map = new mapcontrol::MapControl(this);
    Map->setObjectName(QStringLiteral("Map"));
    // The map paints all of its area itself; the window must not repaint beneath it.
    Map->setAttribute(Qt::WA_OpaquePaintEvent);
    Map->setGeometry(0, 36, 416, 416);
    connect(Map, &mapcontrol::MapControl::mouseDown, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { MapMouseDown(x, y); });
    connect(Map, &mapcontrol::MapControl::mouseUp, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { MapMouseUp(x, y); });
    connect(Map, &mapcontrol::MapControl::beforeLayerDraw, this, [this](int) { DrawOrte(); });
    connect(Map, &mapcontrol::MapControl::afterLayerDraw, this, [this](int) { updmstab(); });
    connect(Map, &mapcontrol::MapControl::rectangleTracked, this, [this](const mapcontrol::MapRect &r) {
        mapcontrol::MapRect rect = r;
        // A click without a drag gives no rectangle; zoom in about the click instead.
        const double minSize = 3.0 * Map->extent().width / std::max(1, Map->width());
        if (rect.width < minSize || rect.height < minSize) {
            rect = Map->extent();
            const QPointF c(r.centerX(), r.centerY());
            rect.scale(0.5);
            rect.left = c.x() - rect.width * 0.5;
            rect.top = c.y() + rect.height * 0.5;
        }
        Map->setExtent(rect);
        reportExtent();
    });
    connect(Map, &mapcontrol::MapControl::panFinished, this, [this] { reportExtent(); });
    // Wheel, keys, coordinate tooltip and context menu: the control itself knows nothing of
    // them, the window adds them.
    Map->setFocusPolicy(Qt::StrongFocus);
    Map->installEventFilter(this);

    titel = new QTextEdit(this);
    titel->setGeometry(424, 3, 206, 84);
    titel->setFrameStyle(QFrame::NoFrame);
    titel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    titel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    titel->setFont(sansFont(15, true));
    titel->setTextColor(QColor(0, 0, 128));
    titel->document()->setDocumentMargin(1);
    makeFlat(titel);
    {
        // Disabled, yet the title keeps its navy colour.
        QPalette pal = titel->palette();
        pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 0, 128));
        pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Button));
        titel->setPalette(pal);
    }
    titel->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    titel->setEnabled(false);

    TabPages = new QTabWidget(this);
    TabPages->setGeometry(423, 91, 208, 360);
    auto *tab1 = new QWidget;
    auto *tab2 = new QWidget;
    auto *tab3 = new QWidget;
    TabPages->addTab(tab1, QStringLiteral("Legende"));
    TabPages->addTab(tab2, QStringLiteral("Orientierung"));
    TabPages->addTab(tab3, QStringLiteral("Info"));
    TabPages->setCurrentWidget(tab3);

    for (int i = 0; i < 12; ++i) {
        auto *shape = new QFrame(tab1);
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        shape->setLineWidth(1);
        shape->setAutoFillBackground(true);
        shape->setGeometry(7, kShapeTops[i], 33, (i == 2 || i == 9) ? 17 : 16);
        shape->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        Shape[size_t(i)] = shape;
        auto *text = new QLabel(tab1);
        text->setFont(sansFont(13));
        text->move((i == 7 || i == 10) ? 48 : 47, kTextTops[i]);
        text->setObjectName(QStringLiteral("legtxt%1").arg(i + 1));
        legtxt[size_t(i)] = text;
    }
    mstab = staticText(tab1, QStringLiteral("M"), -1, 294, sansFont(11, true));
    mstab->setObjectName(QStringLiteral("mstab"));
    auto *raster = staticText(tab1, QStringLiteral("Rastergröße: 50m*50m"), -1, 313, sansFont(11, true));
    raster->resize(std::max(132, raster->width()), 17);
    {
        // North arrow: a Greek capital delta with the letter N in front of it.
        auto *delta = new QLabel(QString(QChar(0x0394)), tab1);
        delta->setFont(sansFont(32, true, QStringLiteral("Liberation Serif")));
        delta->setAlignment(Qt::AlignCenter);
        QPalette pal = delta->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
        delta->setPalette(pal);
        delta->setGeometry(166, 291, 25, 43);
        auto *n = new QLabel(QStringLiteral("N"), tab1);
        n->setFont(sansFont(12, true, QStringLiteral("Arial Narrow")));
        n->setAlignment(Qt::AlignCenter);
        n->setGeometry(179 - 1, 313, 13, 20);
        n->raise();
    }

    // Page "Orientierung".
    bevelPanel(tab2, 5, 8, 189, 187);
    QFrame *panel2 = bevelPanel(tab2, 5, 205, 189, 116);
    const QFont boxFont = sansFont(12, true);
    const auto checkBox = [&](const QString &text, int left, int top, int width, int height) {
        auto *cb = new QCheckBox(text, tab2);
        cb->setFont(boxFont);
        cb->setGeometry(left, top, width, height);
        return cb;
    };
    cbGren = checkBox(QStringLiteral("Gebietsgrenze"), 14, 18, 162, 31);
    cbOrte = checkBox(QStringLiteral("Ortsnamen"), 14, 52, 168, 31);
    cbStra = checkBox(QStringLiteral("Fernverkehrsstraßen"), 14, 87, 162, 31);
    cbFlue = checkBox(QStringLiteral("große Fließgewässer"), 14, 119, 168, 31);
    sourceNote(tab2, QStringLiteral("Quelle: \nArcDeutschland/ESRI\n°"), 14, 146, 135, 33);
    cbSifl = checkBox(QStringLiteral("Siedlungsfläche"), 14, 207, 148, 31);
    cbWald = checkBox(QStringLiteral("Wald"), 14, 240, 164, 31);
    sourceNote(panel2, QStringLiteral("Quelle: \nklassifizierte LANDSAT-5-TM-Szene \n1992"), 7, 73, 173, 49);
    cbGren->setChecked(true);
    // The map follows every change of a box, by mouse or keyboard.
    const auto follow = [this](QCheckBox *box, void (TPictView::*draw)()) {
        connect(box, &QCheckBox::toggled, this, [this, draw] {
            (this->*draw)();
            Map->refresh();
        });
    };
    follow(cbWald, &TPictView::DrawWald);
    follow(cbSifl, &TPictView::DrawSifl);
    follow(cbGren, &TPictView::DrawGren);
    follow(cbFlue, &TPictView::DrawFlue);
    follow(cbStra, &TPictView::DrawStra);
    follow(cbOrte, &TPictView::DrawOrte);

    // Page "Info".
    infotext = new QPlainTextEdit(tab3);
    infotext->setGeometry(2, 13, 195, 54);
    infotext->setFrameStyle(QFrame::NoFrame);
    infotext->setFont(sansFont(10, true));
    infotext->setReadOnly(true);
    infotext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infotext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infotext->document()->setDocumentMargin(1);
    makeFlat(infotext);
    infotext->setPlainText(QStringLiteral("1\n2\n3"));

    memo1 = new QTextEdit(tab3);
    memo1->setGeometry(1, 64, 199, 265);
    memo1->setFrameStyle(QFrame::NoFrame);
    memo1->setReadOnly(true);
    memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1->setFont(sansFont(11));
    makeFlat(memo1);
    memo1->setPlainText(QStringLiteral("memo1"));

    setClientSize(kClientWidth, kClientHeight);
    FormCreate();
    showForm();
}

TPictView::~TPictView() = default;

void TPictView::FormCreate()
{
    for (int i = 0; i < 12; ++i) {
        Shape[size_t(i)]->hide();
        legtxt[size_t(i)]->hide();
    }
    createLayers();
    Map->refresh();
    TWendmark *f = frame();
    moveTo(f->cascLeft, f->cascTop);
    f->cascLeft += 30;
    f->cascTop += 30;
    f->mapCount += 1;
}

void TPictView::createLayers()
{
    for (const OrientationLayer &row : kLayers) {
        const QString name = QString::fromLatin1(row.name);
        const QString path = row.inWorkFolder ? frame()->workFile(name)
                                               : datafiles::path(QStringLiteral("data/shapes/") + name);
        auto layer = std::make_shared<mapcontrol::VectorLayer>();
        layer->setFile(path);
        Map->layers().add(layer);
        mapcontrol::Layer *l = Map->layers().item(name);
        if (!l)
            continue;
        l->symbol().color = row.color;
        l->symbol().size = row.size;
        if (row.labelField) {
            l->symbol().style = 0;
            l->setLabelField(QString::fromLatin1(row.labelField));
            l->setLabelHorzAlignment(3);
        }
        l->setVisible(row.visible);
    }
}

void TPictView::fullExtent()
{
    if (mapcontrol::Layer *gre = Map->layers().item(QStringLiteral("gre")))
        Map->setExtent(gre->extent());
    frame()->syncExt(Map->extent());
}

void TPictView::reportExtent()
{
    frame()->syncExt(Map->extent());
}

void TPictView::ShowFigure(const QString &ref)
{
    const QString base = QStringLiteral("data/tifs/abb") + ref;
    const QString tif = datafiles::path(base + QStringLiteral(".tif"));
    if (!QFileInfo(tif).isFile()) {
        messages::information(QStringLiteral("Abbildung noch nicht eingefügt!"));
        return;
    }
    auto image = std::make_shared<mapcontrol::ImageLayer>();
    if (!image->setFile(tif)) {
        messages::error(QStringLiteral("Die Abbildung „%1“ kann nicht gelesen werden.")
                            .arg(QFileInfo(tif).fileName()));
        return;
    }
    // Without its georeference (or with a wrong one) the figure would lie off the map.
    const mapcontrol::Layer *gre = Map->layers().item(QStringLiteral("gre"));
    const mapcontrol::MapRect f = image->extent(), g = gre ? gre->extent() : mapcontrol::MapRect{};
    if (g.isValid() && (f.right() <= g.left || f.left >= g.right() || f.bottom() >= g.top || f.top <= g.bottom())) {
        messages::error(QStringLiteral("Die Abbildung „%1“ hat keine passende Georeferenz.")
                            .arg(QFileInfo(tif).fileName()));
        return;
    }
    Map->layers().add(image);
    Map->layers().moveToBottom(0);
    fullExtent();
    Map->refresh();

    const QString leg = datafiles::path(base + QStringLiteral(".leg"));
    if (!QFileInfo(leg).isFile()) {
        messages::information(QStringLiteral("Legende noch nicht erstellt!"));
        return;
    }
    const LegendFile legend = LegendFile::read(leg);
    if (legend.error == LegendFile::Error::Range) {
        messages::rangeError();
        return;
    }
    if (legend.error == LegendFile::Error::NotANumber) {
        messages::ioError(106);
        return;
    }
    for (int i = 0; i < 12; ++i) {
        const LegendFile::Slot &slot = legend.entries[size_t(i)];
        QPalette pal = Shape[size_t(i)]->palette();
        // A skipped index has no colour of its own; it stays the window's colour.
        pal.setColor(QPalette::Window, slot.set ? slot.color : pal.color(QPalette::Button));
        Shape[size_t(i)]->setPalette(pal);
        legtxt[size_t(i)]->setText(slot.text);
        legtxt[size_t(i)]->adjustSize();
    }
    m_legendCount = legend.lastIndex;
    for (int i = 0; i < m_legendCount; ++i) {
        Shape[size_t(i)]->show();
        legtxt[size_t(i)]->show();
    }

    const QString txt = datafiles::path(base + QStringLiteral(".txt"));
    QFile file(txt);
    if (!QFileInfo(txt).isFile() || !file.open(QIODevice::ReadOnly)) {
        messages::information(QStringLiteral("Textinformation noch nicht erstellt!"));
        return;
    }
    const InfoText info = InfoText::parse(file.readAll());
    setCaption(info.caption);
    titel->setPlainText(info.title.join(QLatin1Char('\n')));
    QStringList infoLines = infotext->toPlainText().split(QLatin1Char('\n'));
    for (int i = 0; i < infoLines.size() && i < info.info.size(); ++i)
        infoLines[i] = info.info.at(i);
    infotext->setPlainText(infoLines.join(QLatin1Char('\n')));
    memo1->setPlainText(info.description);
}

void TPictView::setTool(Tool tool)
{
    switch (tool) {
    case Tool::None:
        if (QAction *a = m_tools->checkedAction())
            a->setChecked(false);
        break;
    case Tool::ZoomIn:
        ZoomInBtn->setChecked(true);
        break;
    case Tool::ZoomOut:
        ZoomOutBtn->setChecked(true);
        break;
    case Tool::Pan:
        PanBtn->setChecked(true);
        break;
    }
}

TPictView::Tool TPictView::tool() const
{
    if (ZoomInBtn->isChecked())
        return Tool::ZoomIn;
    if (ZoomOutBtn->isChecked())
        return Tool::ZoomOut;
    if (PanBtn->isChecked())
        return Tool::Pan;
    return Tool::None;
}

void TPictView::MapMouseDown(int, int)
{
    if (ZoomInBtn->isChecked())
        Map->trackRectangle();
    else if (PanBtn->isChecked())
        Map->pan();
}

void TPictView::MapMouseUp(int x, int y)
{
    if (!ZoomOutBtn->isChecked())
        return;
    // Centred on the clicked point, enlarged about it.
    const QPointF p = Map->toMapPoint(x, y);
    zoomAbout(kZoomStep, p, QPointF(Map->width() * 0.5, Map->height() * 0.5));
    reportExtent();
    Map->refresh();
}

void TPictView::zoomAbout(double factor, const QPointF &p, const QPointF &at)
{
    const mapcontrol::MapRect current = Map->extent();
    const double w = std::max(1, Map->width()), h = std::max(1, Map->height());
    mapcontrol::MapRect e;
    e.width = current.width * factor;
    e.height = current.height * factor;
    e.left = p.x() - at.x() / w * e.width;
    e.top = p.y() + at.y() / h * e.height;
    if (factor > 1.0) {
        mapcontrol::Layer *gre = Map->layers().item(QStringLiteral("gre"));
        const mapcontrol::MapRect limit = gre ? gre->extent() : Map->fullExtent();
        // Equal is not larger, also when the factor leaves a rounding error behind.
        const double slack = 1e-9;
        if (e.width > limit.width * (1 + slack) || e.height > limit.height * (1 + slack))
            e = limit;
    }
    Map->setExtent(e);
}

void TPictView::panByFraction(double fx, double fy)
{
    mapcontrol::MapRect e = Map->extent();
    e.left += fx * e.width;
    e.top += fy * e.height;
    Map->setExtent(e);
}

void TPictView::fExtClick()
{
    fullExtent();
}

void TPictView::updmstab()
{
    const double w = Map->extent().width;
    const double ppi = logicalDpiX();
    const int n = std::max(1, Map->width());
    const double d = w * ppi * 100.0 / (n * 2.54);
    mstab->setText(QStringLiteral("M = 1 : ") + QString::number(d / 1000.0, 'f', 3));
    mstab->adjustSize();
}

void TPictView::putBtnClick()
{
    std::array<bool, 6> &flags = frame()->putFlags;
    flags = {cbOrte->isChecked(), cbStra->isChecked(), cbWald->isChecked(),
             cbSifl->isChecked(), cbGren->isChecked(), cbFlue->isChecked()};
}

void TPictView::getBtnClick()
{
    const std::array<bool, 6> flags = frame()->putFlags;
    QCheckBox *boxes[6] = {cbOrte, cbStra, cbWald, cbSifl, cbGren, cbFlue};
    for (int i = 0; i < 6; ++i) {
        const QSignalBlocker block(boxes[i]);
        boxes[i]->setChecked(flags[size_t(i)]);
    }
    DrawOrte();
    DrawStra();
    DrawWald();
    DrawSifl();
    DrawGren();
    DrawFlue();
    Map->refresh();
}

namespace {
void follow(mapcontrol::MapControl *map, const char *name, const QCheckBox *box)
{
    if (mapcontrol::Layer *l = map->layers().item(QString::fromLatin1(name)))
        l->setVisible(box->isChecked());
}
} // namespace

void TPictView::DrawWald()
{
    follow(Map, "wld", cbWald);
}

void TPictView::DrawSifl()
{
    follow(Map, "sfl", cbSifl);
}

void TPictView::DrawGren()
{
    follow(Map, "gre", cbGren);
}

void TPictView::DrawFlue()
{
    follow(Map, "gew", cbFlue);
}

void TPictView::DrawStra()
{
    follow(Map, "str", cbStra);
}

void TPictView::DrawOrte()
{
    mapcontrol::Layer *gre = Map->layers().item(QStringLiteral("gre"));
    mapcontrol::Layer *ort1 = Map->layers().item(QStringLiteral("ort1"));
    mapcontrol::Layer *ort2 = Map->layers().item(QStringLiteral("ort2"));
    const double g = gre ? gre->extent().width : 0.0;
    if (ort1)
        ort1->setVisible(false);
    if (ort2)
        ort2->setVisible(false);
    const double e = Map->extent().width;
    mapcontrol::Layer *picked = (g * 0.5 >= e) ? ort2 : ort1;
    if (picked && cbOrte->isChecked())
        picked->setVisible(true);
}

void TPictView::FormActivate()
{
    bringToFront();
}

void TPictView::FormClose()
{
    TWendmark *f = frame();
    f->cascLeft -= 30;
    f->cascTop -= 30;
    f->mapCount -= 1;
    const int n = Map->layers().count();
    for (int i = 0; i < n; ++i)
        Map->layers().remove(0);
}

void TPictView::paintEvent(QPaintEvent *event)
{
    MdiForm::paintEvent(event);
    if (!frame()->syncChecked())
        return;
    // Taking over the shared extent; an unchanged extent needs no new render.
    const mapcontrol::MapRect before = Map->extent();
    Map->setExtent(frame()->sharedExt);
    if (Map->extent() != before)
        Map->refresh();
}

void TPictView::resizeEvent(QResizeEvent *event)
{
    MdiForm::resizeEvent(event);
    FormResize();
}

void TPictView::FormResize()
{
    if (!Map || !subWindow() || isMinimizedForm())
        return;
    const int clientHeight = height();
    if (isMaximizedForm()) {
        ToolBar->setOrientation(Qt::Vertical);
        ToolBar->setGeometry(10, 4, 24, 180);
        const int side = std::max(1, clientHeight - 6);
        Map->setGeometry(ToolBar->width() + 20, 3, side, side);
        const int left = Map->x() + Map->width() + 5;
        titel->move(left, titel->y());
        TabPages->setGeometry(left, TabPages->y(), TabPages->width(), clientHeight - TabPages->y() - 3);
    } else {
        ToolBar->setOrientation(Qt::Horizontal);
        ToolBar->setGeometry(5, 4, 180, 24);
        const int side = std::max(1, clientHeight - 36);
        Map->setGeometry(0, 34, side, side);
        const int left = Map->width() + 6;
        titel->move(left, titel->y());
        TabPages->setGeometry(left, TabPages->y(), TabPages->width(), clientHeight - TabPages->y() - 2);
    }
}

void TPictView::PrintBtnClick()
{
    QPrinter *printer = frame()->printer();
    printer->setCopyCount(1);
    printer->setFromTo(1, 1);
    QPrintDialog dialog(printer, this);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printOn(*printer);
}

void TPictView::printOn(QPrinter &printer)
{
    const auto textPage = [this](QPainter &p) {
        QFont f = p.font();
        f.setPointSize(18);
        p.setFont(f);
        const auto out = [&p](int x, int y, const QString &text) {
            p.drawText(QRect(x, y, 100000, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        };
        out(100, 100, caption() + QStringLiteral(" aus"));
        out(100, 300, QStringLiteral("R. Brandeis / F. Hollerbach / M. Quast-Lindemann / T. Okonek (Hrsg.):"));
        out(100, 500, QStringLiteral("              Dorvandel"));
        out(100, 900, titel->toPlainText());
        out(100, 1100, infotext->toPlainText());
    };
    // The window as a picture, with the map rendered at the printer's resolution.
    const auto windowPage = [this](QPainter &p) {
        const QRect page = p.viewport();
        const QSize client = size();
        double factor = double(page.height()) / client.height();
        if (client.width() * factor > page.width())
            factor = double(page.width()) / client.width();
        const qreal dpr = std::clamp(factor, 1.0, 4.0);
        QImage shot(client * dpr, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(dpr);
        shot.fill(palette().color(QPalette::Window));
        {
            QPainter sp(&shot);
            render(&sp, QPoint(), QRegion(), QWidget::DrawChildren);
            Map->render(sp, QRectF(Map->geometry()));
        }
        p.drawImage(QRectF(0, 0, client.width() * factor, client.height() * factor), shot);
    };

    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // A PDF file would be overwritten by a second job: two pages of one job instead.
        QPainter p(&printer);
        if (!p.isActive())
            return;
        textPage(p);
        printer.newPage();
        windowPage(p);
        return;
    }
    {
        QPainter p(&printer);
        if (!p.isActive())
            return;
        textPage(p);
    }
    QPainter p(&printer);
    if (p.isActive())
        windowPage(p);
}

bool TPictView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Map)
        return MdiForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel:
        mapWheel(static_cast<QWheelEvent *>(event));
        return true; // the wheel belongs to the map; nothing behind it scrolls
    case QEvent::KeyPress:
        return mapKeyPress(static_cast<QKeyEvent *>(event));
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (Map->isDragging())
            return true;
        const QPointF p = Map->toMapPoint(help->pos().x(), help->pos().y());
        // The tip goes when the mouse moves on, so that the next one reads the new place.
        QToolTip::showText(help->globalPos(), mapTipText(p.x(), p.y()), Map,
                           QRect(help->pos() - QPoint(2, 2), QSize(5, 5)));
        return true;
    }
    case QEvent::ContextMenu: {
        // The zoom-out tool acts on the release of any button, and the other tools run a
        // drag from the press: the menu must not take their clicks away.
        if (Map->isDragging() || ZoomOutBtn->isChecked())
            return false;
        QMenu menu(this);
        QAction *save = menu.addAction(QStringLiteral("Als Bild speichern..."));
        if (menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos()) == save)
            saveMapImageClick();
        return true;
    }
    default:
        return false;
    }
}

void TPictView::mapWheel(QWheelEvent *event)
{
    if (Map->isDragging())
        return;
    // Touchpads send many small deltas: they are gathered into whole steps.
    m_wheelDelta += event->angleDelta().y();
    const QPointF at = event->position();
    while (std::abs(m_wheelDelta) >= kWheelStep) {
        const bool in = m_wheelDelta > 0;
        m_wheelDelta += in ? -kWheelStep : kWheelStep;
        zoomAbout(in ? 1.0 / kZoomStep : kZoomStep, Map->toMapPoint(at.x(), at.y()), at);
        reportExtent();
    }
}

bool TPictView::mapKeyPress(QKeyEvent *event)
{
    if (Map->isDragging() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QPointF centre(Map->width() * 0.5, Map->height() * 0.5);
    switch (event->key()) {
    case Qt::Key_Plus:
        zoomAbout(1.0 / kZoomStep, Map->toMapPoint(centre.x(), centre.y()), centre);
        break;
    case Qt::Key_Minus:
        zoomAbout(kZoomStep, Map->toMapPoint(centre.x(), centre.y()), centre);
        break;
    case Qt::Key_Left:
        panByFraction(-0.25, 0);
        break;
    case Qt::Key_Right:
        panByFraction(0.25, 0);
        break;
    case Qt::Key_Up:
        panByFraction(0, 0.25);
        break;
    case Qt::Key_Down:
        panByFraction(0, -0.25);
        break;
    case Qt::Key_Home:
        fExtClick(); // reports the extent itself
        return true;
    default:
        return false;
    }
    reportExtent();
    return true;
}

namespace {
// Whole metres in groups of three: 3512345.4 -> "3 512 345" (with no-break spaces).
QString groupedMetres(double v)
{
    QString digits = QString::number(std::llround(std::abs(v)));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x00A0));
    return v < -0.5 ? QLatin1Char('-') + digits : digits;
}
} // namespace

QString TPictView::mapTipText(double x, double y) const
{
    QString tip = QStringLiteral("<p style=\"white-space:pre\">R %1  H %2</p>").arg(groupedMetres(x), groupedMetres(y));
    const mapcontrol::ImageLayer *image = nullptr;
    for (int i = 0; i < Map->layers().count() && !image; ++i)
        image = dynamic_cast<const mapcontrol::ImageLayer *>(Map->layers().at(i));
    const std::optional<int> value = image ? image->valueAt(x, y) : std::nullopt;
    if (!value || *value < 1 || *value > m_legendCount)
        return tip;
    const size_t slot = size_t(*value - 1);
    const QColor colour = Shape[slot]->palette().color(QPalette::Window);
    tip += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr>"
                          "<td><table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" style=\"border-color:#000000;"
                          "border-style:solid\"><tr><td bgcolor=\"%1\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td>"
                          "</tr></table></td><td>&nbsp;%2</td></tr></table>")
               .arg(colour.name(), legtxt[slot]->text().trimmed().toHtmlEscaped());
    return tip;
}

bool TPictView::saveMapImage(const QString &path, int width)
{
    const QSize logical = Map->size();
    qreal dpr = Map->devicePixelRatioF();
    if (width > 0 && !logical.isEmpty()) {
        width = std::min(width, kMaxImageWidth);
        dpr = qreal(width) / logical.width();
        // The render rounds up; a ratio a hair too large would add a column.
        while (std::ceil(logical.width() * dpr) > width)
            dpr = std::nextafter(dpr, 0.0);
    }
    QImage image = Map->renderImage(logical, dpr);
    if (!image.isNull())
        image.convertTo(QImage::Format_RGB32);
    if (image.isNull() || !image.save(path, "PNG")) {
        messages::error(QStringLiteral("Das Bild „%1“ kann nicht gespeichert werden.")
                            .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

void TPictView::saveMapImageClick()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Als Bild speichern"));
    const qreal dpr = Map->devicePixelRatioF();
    const QSize shown(int(std::ceil(Map->width() * dpr)), int(std::ceil(Map->height() * dpr)));
    auto *windowSize = new QRadioButton(
        QStringLiteral("Fenstergröße (%1 × %2 Pixel)").arg(shown.width()).arg(shown.height()), &dialog);
    auto *chosen = new QRadioButton(QStringLiteral("Breite in Pixeln:"), &dialog);
    auto *width = new QSpinBox(&dialog);
    width->setRange(16, kMaxImageWidth);
    width->setValue(std::clamp(shown.width() * 4, 16, kMaxImageWidth));
    width->setEnabled(false);
    connect(chosen, &QRadioButton::toggled, width, &QSpinBox::setEnabled);
    windowSize->setChecked(true);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *grid = new QGridLayout(&dialog);
    grid->addWidget(windowSize, 0, 0, 1, 2);
    grid->addWidget(chosen, 1, 0);
    grid->addWidget(width, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Named after the figure's file: abb442.png.
    QString name = QStringLiteral("karte");
    for (int i = 0; i < Map->layers().count(); ++i) {
        if (Map->layers().at(i)->type() == mapcontrol::Layer::Type::Image)
            name = QFileInfo(Map->layers().at(i)->file()).completeBaseName();
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog files(this, QStringLiteral("Karte als Bild speichern"), folder + QLatin1Char('/') + name + ".png",
                      QStringLiteral("PNG-Bilder (*.png)"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QStringLiteral("png"));
    // Qt's own dialog carries English labels unless told otherwise; a system dialog ignores these.
    files.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    files.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    files.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    files.setLabelText(QFileDialog::Accept, QStringLiteral("Speichern"));
    files.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    saveMapImage(files.selectedFiles().first(), chosen->isChecked() ? width->value() : 0);
}
