#include "xview.h"

#include "cursorcross.h"
#include "datafiles.h"
#include "extentwriter.h"
#include "mapcontrol.h"
#include "messages.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScopedValueRollback>

namespace {

constexpr int kBaseLayers = 5;
constexpr int kOutlineIndex = 1; // the extent's outline: above all base layers but the names
const QColor kExtentColor(255, 0, 0);

// A shapefile in data/shapes, without its extension, in the letter case found on disk.
QString shapePath(const QString &base)
{
    return datafiles::shapeBase(QStringLiteral("data/shapes/") + base);
}

} // namespace

Tx_View::Tx_View(TWendmark *frame) : MdiForm(frame, nullptr, QStringLiteral("x_View"))
{
    FormCreate();
}

Tx_View::~Tx_View() = default;

void Tx_View::FormCreate()
{
    setCaption(QStringLiteral("Übersicht"));
    QFont f = font();
    f.setFamily(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    setClientSize(280, 301);
    setToolWindowBorder();
    moveTo(5, 5);

    Map1 = new mapcontrol::MapControl(this);
    Map1->setObjectName(QStringLiteral("Map1"));
    Map1->layers().setProblems(frame()->problems());
    Map1->setGeometry(0, 0, 280, 280);
    // The overview map has no mouse handling: clicks and drags change nothing.
    Map1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cross = std::make_unique<CursorCross>(Map1);

    StaticText1 = new QLabel(QStringLiteral("Ausschnitt:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(16, 284, 56, 17);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setGeometry(72, 284, 121, 14);
    MaskEdit1->setReadOnly(true);
    MaskEdit1->setFrame(false);
    MaskEdit1->setFocusPolicy(Qt::NoFocus);
    MaskEdit1->setTextMargins(0, 0, 0, 0);
    MaskEdit1->setContentsMargins(0, 0, 0, 0);
    QPalette pal = MaskEdit1->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    MaskEdit1->setPalette(pal);
    // Opaque, so that a new text does not call for a paint of the window, which would
    // redraw the extent once more.
    MaskEdit1->setAutoFillBackground(true);

    // Added bottom first: the last one added lies on top.
    addBaseLayer(frame()->workFile(QStringLiteral("str")), QColor(128, 0, 0), 1, false);
    addBaseLayer(frame()->workFile(QStringLiteral("gew")), QColor(0, 0, 255), 1, false);
    addBaseLayer(shapePath(QStringLiteral("wdmbnd")), QColor(0, 0, 0), 2, false);
    addBaseLayer(shapePath(QStringLiteral("gre")), QColor(192, 220, 192), 3, false);
    addBaseLayer(shapePath(QStringLiteral("ort1")), QColor(255, 255, 208), 5, true);

    // The region of the base layers stays in view whatever extent is outlined, so the
    // extent layer added later never widens the overview.
    const mapcontrol::MapRect region = Map1->fullExtent();
    if (region.isValid())
        Map1->setExtent(region);

    frame()->setOverview(this);
    showForm();
    activate();
    drawAnnounced(frame()->sharedExtent()); // the extent shared when the overview opens
    // Restored from minimised, it catches up with the extents it missed.
    connect(subWindow(), &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMinimized))
                    drawAnnounced(this->frame()->sharedExtent());
            });
}

void Tx_View::addBaseLayer(const QString &path, const QColor &color, int size, bool labelled)
{
    if (path.isEmpty())
        return; // the working folder was refused: left out
    auto layer = std::make_shared<mapcontrol::VectorLayer>();
    layer->setFile(path); // a missing file leaves the layer empty; the map shows the rest
    Map1->layers().add(layer);
    mapcontrol::Layer *l = Map1->layers().item(QFileInfo(path).fileName());
    if (!l)
        return;
    l->setVisible(true);
    mapcontrol::Symbol symbol = l->symbol();
    symbol.color = color;
    symbol.size = size;
    if (labelled) {
        symbol.marker = mapcontrol::MarkerStyle::Circle;
        l->setLabelField(QStringLiteral("GEMEINDE"));
        l->setLabelAlignment(mapcontrol::LabelAlignment::Right);
        l->setLabelPriorityField(QStringLiteral("EINW")); // larger places keep their names
    }
    l->setSymbol(symbol);
}

QString Tx_View::sizeText() const
{
    return MaskEdit1->text();
}

void Tx_View::sharedExtentChanged(const mapcontrol::MapRect &extent)
{
    drawAnnounced(extent);
}

void Tx_View::sharedCursorChanged(const std::optional<QPointF> &ground)
{
    m_cross->show(ground);
}

void Tx_View::drawAnnounced(const mapcontrol::MapRect &ext)
{
    // Announcements come from inside other windows' handlers (a map window's mouse release,
    // the frame's passes): no modal box in the middle of them.
    QScopedValueRollback<bool> defer(m_deferReport, true);
    xDraw(ext);
}

void Tx_View::xDraw(const mapcontrol::MapRect &ext)
{
    ++m_redraws;
    mapcontrol::Layers &layers = Map1->layers();
    if (layers.count() > kBaseLayers)
        layers.remove(kOutlineIndex);

    int code = 0;
    if (!extentwriter::writeExtentShapefile(frame()->workFolder(), ext, &code)) {
        Map1->update();
        // A working folder that could not be made was told once at start-up.
        if (frame()->workFolderReady())
            reportFailure(code, ext);
        return;
    }
    m_lastFailure.reset();

    auto x = std::make_shared<mapcontrol::VectorLayer>();
    x->setFile(frame()->workFile(QStringLiteral("x")));
    // Beneath the place names, so that the outline hides none of them; their halo keeps
    // them readable where it crosses them.
    layers.add(x);
    if (const mapcontrol::LayerPtr names = layers.shared(kOutlineIndex)) {
        layers.remove(kOutlineIndex);
        layers.add(names);
    }
    x->setVisible(true);
    mapcontrol::Symbol outline = x->symbol();
    outline.color = kExtentColor;
    outline.size = 2;
    x->setSymbol(outline);

    const QString w = QString::number(ext.width * 0.001, 'f', 2);
    const QString text = w + QStringLiteral(" km * ") + w + QStringLiteral(" km");
    if (MaskEdit1->text() != text)
        MaskEdit1->setText(text);
    // Only scheduled: the frame's pass repaints the window right after the announcement.
    Map1->update();
}

void Tx_View::reportFailure(int code, const mapcontrol::MapRect &ext)
{
    // Every announcement tries again; the same failure at the same extent is shown once,
    // a new extent's again.
    const bool repeat = m_lastFailure && m_lastFailure->code == code && m_lastFailure->ext == ext;
    m_lastFailure = Failure{code, ext};
    if (repeat || m_reporting || m_reportPending)
        return;
    if (m_deferReport) {
        m_reportPending = true;
        QMetaObject::invokeMethod(this, [this, code] {
            m_reportPending = false;
            showReport(code);
        }, Qt::QueuedConnection);
        return;
    }
    showReport(code);
}

void Tx_View::showReport(int code)
{
    QScopedValueRollback<bool> reporting(m_reporting, true);
    messages::ioError(code);
}

void Tx_View::FormClose()
{
    if (QAction *oView = frame()->oViewAction())
        oView->setChecked(false);
    mapcontrol::Layers &layers = Map1->layers();
    for (int n = layers.count(); n > 0; --n)
        layers.remove(0);
}
