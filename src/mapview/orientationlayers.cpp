/*
 * Builds the "Orientierung" page of check boxes for a map window and keeps the vector layers
 * listed in kLayers in step with them. The constructor creates the boxes and connects each box's
 * toggled signal to its draw method, followed by a map refresh. addLayers() then loads the layer
 * files and styles them. The draw methods find their layer by name and set its visibility from the
 * box. store() and recall() copy the box states to and from the frame in one fixed order. The
 * boxes must exist before any draw method runs.
 */
#include "orientationlayers.h"

#include "datafiles.h"
#include "mapcontrol.h"
#include "panelwidgets.h"
#include "vectorlayer.h"
#include "wendmark.h"

#include <QCheckBox>
#include <QFrame>

#include <limits>

using namespace panelwidgets;

namespace {

// One row per layer. name is both the file's base name and the name the layer is later looked up
// by. The other fields are whether the file comes from the working folder, its starting
// visibility, its symbol colour and size, and the field its labels come from.
struct LayerRow {
    const char *name;
    bool inWorkFolder;
    bool visible;
    QColor color;
    int size;
    const char *labelField; // null: no labels
};

// Added in this order, each on top of the ones before.
const LayerRow kLayers[] = {
    {"wld", false, false, QColor(0, 128, 0), 1, nullptr},
    {"sfl", false, false, QColor(128, 128, 128), 1, nullptr},
    {"gre", false, true, QColor(192, 220, 192), 3, nullptr},
    {"str", true, false, QColor(128, 0, 0), 1, nullptr},
    {"gew", true, false, QColor(0, 0, 255), 1, nullptr},
    {"wdmbnd", false, false, QColor(0, 0, 0), 2, nullptr},
    {"ort1", false, false, QColor(255, 255, 208), 3, "GEMEINDE"},
    {"ort2", true, false, QColor(255, 255, 208), 3, "STADT_Name"},
};

// A layer that is missing, for example one addLayers() skipped, is silently ignored.
void follow(mapcontrol::MapControl *map, const char *name, const QCheckBox *box)
{
    if (mapcontrol::Layer *l = map->layers().item(QString::fromLatin1(name)))
        l->setVisible(box->isChecked());
}

} // namespace

OrientationLayers::OrientationLayers(mapcontrol::MapControl *map, TWendmark *frame, QWidget *page)
    : QObject(page), m_map(map), m_frame(frame)
{
    bevelPanel(page, 5, 8, 189, 187);
    QFrame *panel2 = bevelPanel(page, 5, 205, 189, 116);
    const QFont boxFont = sansFont(12, true);
    // Each box is stored at its enum index. All six Box values are created here, so box() never
    // yields null after construction.
    const auto checkBox = [&](Box which, const QString &text, int left, int top, int width, int height) {
        auto *cb = new QCheckBox(text, page);
        cb->setFont(boxFont);
        cb->setGeometry(left, top, width, height);
        m_boxes[size_t(which)] = cb;
    };
    checkBox(Boundary, QStringLiteral("Gebietsgrenze"), 14, 18, 162, 31);
    checkBox(PlaceNames, QStringLiteral("Ortsnamen"), 14, 52, 168, 31);
    checkBox(Roads, QStringLiteral("Fernverkehrsstraßen"), 14, 87, 162, 31);
    checkBox(Rivers, QStringLiteral("große Fließgewässer"), 14, 119, 168, 31);
    sourceNote(page, QStringLiteral("Quelle: \nArcDeutschland/ESRI\n°"), 14, 146, 135, 33);
    checkBox(Settlement, QStringLiteral("Siedlungsfläche"), 14, 207, 148, 31);
    checkBox(Forest, QStringLiteral("Wald"), 14, 240, 164, 31);
    sourceNote(panel2, QStringLiteral("Quelle: \nklassifizierte LANDSAT-5-TM-Szene \n1992"), 7, 73, 173, 49);
    // Checked before any connection exists, so no draw runs now. This matches "gre", the one row
    // that starts visible.
    box(Boundary)->setChecked(true);
    // The map follows every change of a box, by mouse or keyboard.
    const auto followBox = [this](Box which, void (OrientationLayers::*draw)()) {
        connect(box(which), &QCheckBox::toggled, this, [this, draw] {
            (this->*draw)();
            m_map->refresh();
        });
    };
    followBox(Forest, &OrientationLayers::drawForest);
    followBox(Settlement, &OrientationLayers::drawSettlement);
    followBox(Boundary, &OrientationLayers::drawBoundary);
    followBox(Rivers, &OrientationLayers::drawRivers);
    followBox(Roads, &OrientationLayers::drawRoads);
    followBox(PlaceNames, &OrientationLayers::drawPlaceNames);
}

void OrientationLayers::addLayers()
{
    for (const LayerRow &row : kLayers) {
        const QString name = QString::fromLatin1(row.name);
        // Working-folder files come from the frame, the others from the shared shape data. An
        // empty path skips the row.
        const QString path = row.inWorkFolder ? m_frame->workFile(name)
                                              : datafiles::shapeBase(QStringLiteral("data/shapes/") + name);
        if (path.isEmpty())
            continue; // the working folder was refused: nothing is read from it
        auto layer = std::make_shared<mapcontrol::VectorLayer>();
        layer->setFile(path);
        m_map->layers().add(layer);
        // The new layer is looked up again by the row's name. If none answers to it, the styling
        // below is skipped for that row.
        mapcontrol::Layer *l = m_map->layers().item(name);
        if (!l)
            continue;
        mapcontrol::Symbol symbol = l->symbol();
        symbol.color = row.color;
        symbol.size = row.size;
        if (row.labelField)
            symbol.marker = mapcontrol::MarkerStyle::Circle;
        l->setSymbol(symbol);
        if (row.labelField) {
            l->setLabelField(QString::fromLatin1(row.labelField));
            l->setLabelAlignment(mapcontrol::LabelAlignment::Right);
            l->setLabelPriorityField(QStringLiteral("EINW")); // larger places keep their names
        }
        l->setVisible(row.visible);
    }
    // The place-name layers take their visibility from the box rather than from the row, and get
    // their width ranges.
    drawPlaceNames();
}

void OrientationLayers::drawForest()
{
    follow(m_map, "wld", box(Forest));
}

void OrientationLayers::drawSettlement()
{
    follow(m_map, "sfl", box(Settlement));
}

void OrientationLayers::drawBoundary()
{
    follow(m_map, "gre", box(Boundary));
}

void OrientationLayers::drawRivers()
{
    follow(m_map, "gew", box(Rivers));
}

void OrientationLayers::drawRoads()
{
    follow(m_map, "str", box(Roads));
}

void OrientationLayers::drawPlaceNames()
{
    // The names switch with the zoom: a width range on each layer, judged by the control at
    // every draw (and export), so that no draw handler has to switch them.
    mapcontrol::Layer *gre = m_map->layers().item(QStringLiteral("gre"));
    mapcontrol::Layer *ort1 = m_map->layers().item(QStringLiteral("ort1"));
    mapcontrol::Layer *ort2 = m_map->layers().item(QStringLiteral("ort2"));
    // Half the boundary's width is the switch-over point. For a region 200 km wide, ort1 covers
    // view widths from 100 km up and ort2 those up to 100 km. Without "gre", half is 0.
    const double half = (gre ? gre->extent().width : 0.0) * 0.5;
    const bool on = box(PlaceNames)->isChecked();
    const double inf = std::numeric_limits<double>::infinity();
    if (ort1) { // the larger places, wider than half the region
        ort1->setVisible(on);
        ort1->setShownWidths(half, inf);
    }
    if (ort2) { // the detailed names, from half the region's width down
        ort2->setVisible(on);
        ort2->setShownWidths(-inf, half);
    }
}

void OrientationLayers::store()
{
    // The order PlaceNames, Roads, Forest, Settlement, Boundary, Rivers must match the order array
    // in recall().
    m_frame->storePutFlags({box(PlaceNames)->isChecked(), box(Roads)->isChecked(), box(Forest)->isChecked(),
                            box(Settlement)->isChecked(), box(Boundary)->isChecked(),
                            box(Rivers)->isChecked()});
}

void OrientationLayers::recall()
{
    const std::array<bool, 6> flags = m_frame->putFlags();
    const Box order[6] = {PlaceNames, Roads, Forest, Settlement, Boundary, Rivers};
    for (int i = 0; i < 6; ++i) {
        // Signals are blocked so that each setChecked triggers no draw and refresh of its own. All
        // layers are drawn afterwards, followed by one refresh.
        const QSignalBlocker block(box(order[i]));
        box(order[i])->setChecked(flags[size_t(i)]);
    }
    drawPlaceNames();
    drawRoads();
    drawForest();
    drawSettlement();
    drawBoundary();
    drawRivers();
    m_map->refresh();
}
