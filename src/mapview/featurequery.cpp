/*
 * Lets the user inspect what lies under a map click. An event filter on the map control catches
 * left-button presses while the checkable action is on or Shift is held, and hands the pixel to
 * queryAt. queryAt converts the pixel to map coordinates and asks the layer callback for the
 * current own layers. It fills a tree with one top entry per visible, valid layer: for a vector
 * layer, the fields of the features within a pixel-based tolerance; for a raster, its cell value.
 * The tool window is built on the first query, then cleared, refilled and raised by each later
 * one.
 */
#include "featurequery.h"

#include "imagelayer.h"
#include "mapcontrol.h"
#include "ownmap.h"
#include "ownquery.h"
#include "rasterinfo.h"
#include "vectorlayer.h"

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Passed to queryOwnFeatures as the cap on features returned for one vector layer at one click.
constexpr int kMaxFeatures = 50; // per layer: more under one click are not read one by one

} // namespace

FeatureQuery::FeatureQuery(mapcontrol::MapControl *map, Layers layers, QWidget *window)
    : QObject(window), m_map(map), m_layers(std::move(layers)), m_window(window),
      m_action(new QAction(QStringLiteral("Objekt abfragen"), this))
{
    m_action->setCheckable(true);
    m_action->setToolTip(QStringLiteral("Objekt abfragen (oder Umschalt+Klick)"));
    // An event filter on the map sees its mouse events before the map's own handlers do, which is
    // what lets eventFilter swallow them.
    map->installEventFilter(this);
}

FeatureQuery::~FeatureQuery()
{
    // m_dialog is a QPointer, so before the first query, or once the dialog is gone, it is null
    // and the delete does nothing.
    delete m_dialog;
}

bool FeatureQuery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_map)
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto *e = static_cast<QMouseEvent *>(event);
    // Other buttons, and any click while the map is dragging, go on to the map unchanged.
    if (e->button() != Qt::LeftButton || m_map->isDragging())
        return false;
    if (!m_action->isChecked() && !(e->modifiers() & Qt::ShiftModifier))
        return false;
    // The press queries; the release and a double click go no further, so that no tool acts.
    if (event->type() == QEvent::MouseButtonPress)
        queryAt(e->position());
    // Returning true consumes the event, so the map's current tool never acts on a query click.
    return true;
}

void FeatureQuery::queryAt(const QPointF &pixel)
{
    const QPointF at = m_map->toMapPoint(pixel.x(), pixel.y());
    // Map units per control pixel, which turns the pixel tolerance below into map units; a control
    // of zero width falls back to 1.
    const double perPixel = m_map->width() > 0 ? m_map->extent().width / m_map->width() : 1.0;

    if (!m_dialog) {
        m_dialog = new QDialog(m_window, Qt::Tool);
        m_dialog->setObjectName(QStringLiteral("objektAbfragen"));
        m_dialog->setWindowTitle(QStringLiteral("Objekt abfragen"));
        m_tree = new QTreeWidget(m_dialog);
        m_tree->setColumnCount(2);
        m_tree->setHeaderLabels({QStringLiteral("Feld"), QStringLiteral("Wert")});
        m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        auto *box = new QVBoxLayout(m_dialog);
        box->setContentsMargins(4, 4, 4, 4);
        box->addWidget(m_tree);
        m_dialog->resize(380, 320);
    }
    m_tree->clear();
    int found = 0;
    // The callback is called anew on every query, so layers added or removed since the last click
    // are seen.
    for (const Entry &entry : m_layers()) {
        const mapcontrol::Layer *layer = entry.layer.get();
        if (!layer || !layer->visible() || !layer->isValid())
            continue;
        auto *top = new QTreeWidgetItem(m_tree, {entry.title});
        if (const auto *vector = dynamic_cast<const mapcontrol::VectorLayer *>(layer)) {
            // The pick radius grows with the symbol. Size 6 gives 4 + 3 = 7 pixels; size 0 or less
            // counts as 1 and gives 4.5 pixels. Either is then scaled by perPixel.
            const double tolerance = (4.0 + std::max(1, vector->symbol().size) * 0.5) * perPixel;
            QString error;
            const std::vector<mapcontrol::QueriedFeature> features = mapcontrol::queryOwnFeatures(
                *vector, ownmap::kMapEpsg, at.x(), at.y(), tolerance, kMaxFeatures, error);
            if (!error.isEmpty())
                top->setText(1, error);
            else if (features.empty())
                top->setText(1, QStringLiteral("kein Objekt hier"));
            else
                top->setText(1, features.size() == 1 ? QStringLiteral("1 Objekt")
                                                     : QStringLiteral("%1 Objekte").arg(features.size()));
            for (size_t i = 0; i < features.size(); ++i) {
                QTreeWidgetItem *parent = top;
                // One feature's fields go straight under the layer's entry; several features each
                // get a numbered node of their own.
                if (features.size() > 1)
                    parent = new QTreeWidgetItem(top, {QStringLiteral("Objekt %1").arg(i + 1)});
                for (const auto &[field, value] : features[i].fields)
                    new QTreeWidgetItem(parent, {field, value});
            }
            found += int(features.size());
        } else if (const auto *raster = dynamic_cast<const mapcontrol::ImageLayer *>(layer)) {
            // A remote raster's cell would wait for the network here: its value is in the tip.
            const std::optional<double> value = layer->drawing() == mapcontrol::Layer::Drawing::Background
                                                    ? std::nullopt
                                                    : raster->cellValue(at.x(), at.y());
            top->setText(1, value ? QStringLiteral("Wert %1").arg(mapcontrol::formatNumber(*value))
                                  : QStringLiteral("kein Wert hier"));
            found += value ? 1 : 0;
        }
    }
    // Every visible, valid layer adds a top entry even when nothing is found, so an empty tree
    // means no layer qualified.
    if (m_tree->topLevelItemCount() == 0)
        new QTreeWidgetItem(m_tree, {QStringLiteral("Keine eigenen Ebenen in dieser Karte.")});
    m_tree->expandAll();
    m_dialog->show();
    m_dialog->raise();
}
