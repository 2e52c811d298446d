/*
 * Gives a list of the user's own layers a context menu and keys for zooming, reordering, styling,
 * labelling and removing. List row i, m_layers[i] and that layer's entry in the map's layer list
 * are kept together: every edit changes all of them and refreshes the map. Each item's data under
 * kSuggestedField holds the label field the layer's data was read with; the label toggle and field
 * choice compare against it. The context menu is built anew each time it opens, so its actions act
 * on the row current at that moment.
 */
#include "ownlayermenu.h"

#include "mapcontrol.h"
#include "messages.h"
#include "ownmap.h"
#include "ownquery.h"
#include "vectorlayer.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Kept at namespace scope, so setColorChooser() changes it for every menu. When empty,
// QColorDialog is used.
OwnLayerMenu::ColorChooser g_colorChooser;

// The item data role that holds the remembered field.
constexpr int kSuggestedField = Qt::UserRole + 1; // the label field found when the layer came

// Colours that stand out over the figures, and the usual plain ones.
const QColor kColors[] = {{214, 39, 40}, {148, 0, 211}, {255, 127, 14}, {0, 170, 190}, {227, 0, 140},
                          {0, 0, 0},     {255, 255, 255}, {0, 90, 200}, {0, 140, 60},  {120, 70, 20}};
const char *const kColorNames[] = {"Rot",     "Violett", "Orange", "Türkis", "Magenta",
                                   "Schwarz", "Weiß",    "Blau",   "Grün",   "Braun"};
// These are the only sizes offered; an entry is checked only when it equals the layer's current
// value.
const int kLineWidths[] = {1, 2, 3, 4, 6, 8, 12};
const int kMarkerSizes[] = {3, 5, 7, 9, 12, 16, 23};
const int kOpacities[] = {100, 75, 50, 25};

QIcon swatch(const QColor &c)
{
    QPixmap p(12, 12);
    p.fill(c);
    return QIcon(p);
}

} // namespace

OwnLayerMenu::OwnLayerMenu(QListWidget *list, mapcontrol::MapControl *map,
                           std::vector<std::shared_ptr<mapcontrol::Layer>> &layers, std::function<void()> extentChanged)
    : QObject(list), m_list(list), m_map(map), m_layers(layers), m_extentChanged(std::move(extentChanged))
{
    list->setContextMenuPolicy(Qt::DefaultContextMenu);
    list->installEventFilter(this);    // keys
    // Context menu events go to the viewport, so it is filtered too. The pointer is kept for
    // comparison only.
    m_viewport = list->viewport();     // the context menu comes to the viewport
    m_viewport->installEventFilter(this);
}

void OwnLayerMenu::setMoreEntries(std::function<void(QMenu &, int)> more)
{
    m_moreEntries = std::move(more);
}

void OwnLayerMenu::setColorChooser(ColorChooser chooser)
{
    g_colorChooser = std::move(chooser);
}

mapcontrol::Layer *OwnLayerMenu::layerAt(int row) const
{
    // Any row out of range, including -1, yields null, so every caller returns without effect.
    return row >= 0 && row < int(m_layers.size()) ? m_layers[size_t(row)].get() : nullptr;
}

void OwnLayerMenu::changed(int row)
{
    // Renews the item's colour swatch, then redraws the map.
    if (QListWidgetItem *item = m_list->item(row); item && layerAt(row))
        item->setIcon(swatch(layerAt(row)->symbol().color));
    m_map->refresh();
}

void OwnLayerMenu::layerAdded(int row)
{
    auto *layer = dynamic_cast<mapcontrol::VectorLayer *>(layerAt(row));
    QListWidgetItem *item = m_list->item(row);
    if (!layer || !item)
        return;
    // The field is remembered before it may be cleared. Layers with more than kLabelsOffAbove
    // features start unlabelled, but the menu can switch labels on again with that field.
    item->setData(kSuggestedField, layer->labelField());
    if (layer->featureCount() > kLabelsOffAbove)
        layer->setLabelField(QString());
}

void OwnLayerMenu::fillMenu(QMenu &menu, int row)
{
    mapcontrol::Layer *layer = layerAt(row);
    if (!layer)
        return;
    auto *vector = dynamic_cast<mapcontrol::VectorLayer *>(layer);
    const bool point = vector && vector->geometry() == mapcontrol::VectorLayer::Geometry::Point;

    // Each lambda captures the row by value, which holds because the menu lives only while it is
    // shown.
    QAction *zoom = menu.addAction(QStringLiteral("Auf Ebene zoomen"), this, [this, row] { zoomTo(row); });
    zoom->setObjectName(QStringLiteral("zoomTo"));
    menu.addSeparator();
    QAction *up = menu.addAction(QStringLiteral("Nach oben"), this, [this, row] { move(row, -1); });
    up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    // The first row cannot move up and the last cannot move down.
    up->setEnabled(row > 0);
    QAction *down = menu.addAction(QStringLiteral("Nach unten"), this, [this, row] { move(row, +1); });
    down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    down->setEnabled(row + 1 < int(m_layers.size()));
    menu.addSeparator();

    // A raster (a map service's) has colours of its own; only its opacity is the user's.
    if (vector)
        addStyleMenus(menu, row, point);
    QMenu *opacity = menu.addMenu(QStringLiteral("Deckkraft"));
    for (const int percent : kOpacities) {
        QAction *a = opacity->addAction(QStringLiteral("%1 %").arg(percent), this,
                                        [this, row, percent] { setOpacity(row, percent / 100.0); });
        a->setCheckable(true);
        // Compared in rounded percent, so an opacity of 0.75 checks "75 %".
        a->setChecked(std::lround(layer->opacity() * 100) == percent);
    }

    if (vector) {
        menu.addSeparator();
        const QString suggested = m_list->item(row) ? m_list->item(row)->data(kSuggestedField).toString() : QString();
        QAction *labels = menu.addAction(QStringLiteral("Beschriftung"), this,
                                         [this, row](bool on) { setLabels(row, on); });
        labels->setObjectName(QStringLiteral("labels"));
        labels->setCheckable(true);
        labels->setChecked(!layer->labelField().isEmpty());
        // The toggle is enabled when there is a remembered field to switch on or a current one to
        // switch off.
        labels->setEnabled(!suggested.isEmpty() || !layer->labelField().isEmpty());
        QMenu *fields = menu.addMenu(QStringLiteral("Beschriftungsfeld"));
        auto *group = new QActionGroup(fields);
        for (const QString &field : mapcontrol::ownFieldNames(*vector)) {
            QAction *a = fields->addAction(field, this, [this, row, field] { setLabelField(row, field); });
            a->setCheckable(true);
            // Field names match without regard to case.
            a->setChecked(!layer->labelField().isEmpty() && field.compare(layer->labelField(), Qt::CaseInsensitive) == 0);
            group->addAction(a);
        }
        // A layer with no own field names gets a disabled submenu.
        fields->setEnabled(!fields->isEmpty());
    }
    if (m_moreEntries) {
        menu.addSeparator();
        m_moreEntries(menu, row);
    }
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("Entfernen"), this, [this, row] { this->remove(row); });
    remove->setShortcut(QKeySequence::Delete);
}

void OwnLayerMenu::addStyleMenus(QMenu &menu, int row, bool point)
{
    const mapcontrol::Layer *layer = layerAt(row);
    QMenu *colors = menu.addMenu(QStringLiteral("Farbe"));
    for (size_t i = 0; i < std::size(kColors); ++i) {
        QAction *a = colors->addAction(swatch(kColors[i]), QString::fromUtf8(kColorNames[i]), this,
                                       [this, row, c = kColors[i]] { setColor(row, c); });
        a->setCheckable(true);
        // Colours are compared by their RGB value.
        a->setChecked(layer->symbol().color.rgb() == kColors[i].rgb());
    }
    colors->addSeparator();
    colors->addAction(QStringLiteral("Andere Farbe..."), this, [this, row] {
        mapcontrol::Layer *l = layerAt(row);
        if (!l)
            return;
        // A chooser gets the current colour and the list as parent. An invalid result, such as
        // from a cancelled dialog, changes nothing.
        const QColor c = g_colorChooser
                             ? g_colorChooser(l->symbol().color, m_list)
                             : QColorDialog::getColor(l->symbol().color, m_list, QStringLiteral("Farbe der Ebene"));
        if (c.isValid())
            setColor(row, c);
    });

    QMenu *sizes = menu.addMenu(point ? QStringLiteral("Symbolgröße") : QStringLiteral("Linienbreite"));
    // Point layers offer marker sizes; all other vector layers offer line widths.
    for (const int px : point ? kMarkerSizes : kLineWidths) {
        QAction *a =
            sizes->addAction(QStringLiteral("%1 Pixel").arg(px), this, [this, row, px] { setSize(row, px); });
        a->setCheckable(true);
        a->setChecked(layer->symbol().size == px);
    }
}

void OwnLayerMenu::remove(int row)
{
    if (!layerAt(row))
        return;
    // A copy of the shared pointer keeps the layer alive until both the map and the vector have
    // dropped it.
    const std::shared_ptr<mapcontrol::Layer> layer = m_layers[size_t(row)];
    // The map's index is looked up, since it can differ from the list row.
    m_map->layers().remove(m_map->layers().indexOf(layer.get()));
    m_layers.erase(m_layers.begin() + row);
    // takeItem detaches the item from the list, and delete frees it.
    delete m_list->takeItem(row);
    m_map->refresh();
    emit layerRemoved();
}

void OwnLayerMenu::move(int row, int delta)
{
    // delta is -1 or +1. If the row or its neighbour is out of range, nothing happens.
    const int other = row + delta;
    if (!layerAt(row) || !layerAt(other))
        return;
    // The two change places in the map's order too.
    m_map->layers().swap(m_map->layers().indexOf(m_layers[size_t(row)].get()),
                         m_map->layers().indexOf(m_layers[size_t(other)].get()));
    std::swap(m_layers[size_t(row)], m_layers[size_t(other)]);
    // Blocks the list's signals during the take and insert, so no listener sees the item missing
    // in between.
    const QSignalBlocker block(m_list);
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(other, item);
    m_list->setCurrentRow(other);
    m_map->refresh();
}

void OwnLayerMenu::setOpacity(int row, double opacity)
{
    if (mapcontrol::Layer *layer = layerAt(row)) {
        layer->setOpacity(opacity);
        changed(row);
    }
}

void OwnLayerMenu::setColor(int row, const QColor &color)
{
    if (mapcontrol::Layer *layer = layerAt(row); layer && color.isValid()) {
        mapcontrol::Symbol symbol = layer->symbol();
        // Rebuilding from rgb() drops any alpha; transparency is handled only through the layer's
        // opacity.
        symbol.color = QColor::fromRgb(color.rgb());
        layer->setSymbol(symbol);
        changed(row);
    }
}

void OwnLayerMenu::setSize(int row, int pixels)
{
    if (mapcontrol::Layer *layer = layerAt(row); layer && pixels > 0) {
        mapcontrol::Symbol symbol = layer->symbol();
        symbol.size = pixels;
        layer->setSymbol(symbol);
        changed(row);
    }
}

void OwnLayerMenu::setLabels(int row, bool on)
{
    mapcontrol::Layer *layer = layerAt(row);
    if (!layer)
        return;
    const QString suggested = m_list->item(row)->data(kSuggestedField).toString();
    // Switching on uses the remembered field only when no field is set; switching off clears the
    // field. An empty remembered field leaves the labels off.
    if (on && layer->labelField().isEmpty())
        layer->setLabelField(suggested);
    else if (!on)
        layer->setLabelField(QString());
    changed(row);
}

void OwnLayerMenu::setLabelField(int row, const QString &field)
{
    auto *vector = dynamic_cast<mapcontrol::VectorLayer *>(layerAt(row));
    QListWidgetItem *item = m_list->item(row);
    if (!vector || !item || field.isEmpty())
        return;
    // The data holds the field it was read with: another one means reading the file again.
    if (field.compare(item->data(kSuggestedField).toString(), Qt::CaseInsensitive) != 0) {
        QString error;
        std::shared_ptr<mapcontrol::VectorLayer> again;
        for (const auto &l : mapcontrol::VectorLayer::openOwn(vector->file(), ownmap::kMapEpsg, error, field)) {
            if (l->fileLayer() == vector->fileLayer() && l->geometry() == vector->geometry())
                again = l;
        }
        // It fails if no layer matches or the reopened layer did not take the field. The message
        // names the field, the item's text and the open error when there is one.
        if (!again || again->labelField().compare(field, Qt::CaseInsensitive) != 0) {
            messages::error(QStringLiteral("Das Feld „%1“ der Ebene „%2“ lässt sich nicht lesen%3")
                                .arg(field, item->text(), error.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + error));
            return;
        }
        // The old layer's display settings carry over to the reopened layer.
        again->setSymbol(vector->symbol());
        again->setOpacity(vector->opacity());
        again->setVisible(vector->visible());
        again->setLabelAlignment(vector->labelAlignment());
        again->setLabelStyle(vector->labelStyle());
        if (again->drawing() == mapcontrol::Layer::Drawing::InPlace)
            again->setDrawing(vector->drawing());
        // The new layer takes the old one's place in the map and in m_layers, keeping the order.
        // The remembered field becomes the new one.
        m_map->layers().replace(m_map->layers().indexOf(vector), again);
        m_layers[size_t(row)] = again;
        item->setData(kSuggestedField, again->labelField());
        changed(row);
        return;
    }
    // The chosen field is the remembered one, so no reread is needed: labels go on with the
    // remembered spelling.
    vector->setLabelField(item->data(kSuggestedField).toString());
    changed(row);
}

void OwnLayerMenu::zoomTo(int row)
{
    mapcontrol::Layer *layer = layerAt(row);
    if (!layer)
        return;
    mapcontrol::MapRect e = layer->extent();
    if (!e.isValid())
        return;
    // A margin, so that symbols at the edge show whole; a single point gets a few hundred metres.
    const double mx = std::max(e.width * 0.05, 250.0), my = std::max(e.height * 0.05, 250.0);
    m_map->setExtent(mapcontrol::MapRect::fromCorners(e.left - mx, e.bottom() - my, e.right() + mx, e.top + my));
    if (m_extentChanged)
        m_extentChanged();
    m_map->refresh();
}

bool OwnLayerMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as plain objects: events still come while the list is being destroyed, when it
    // is no longer a scroll area to ask for its viewport.
    if (watched == m_viewport && event->type() == QEvent::ContextMenu) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        // A right click on empty space falls back to the current item. With none, the event is
        // consumed and no menu opens.
        QListWidgetItem *item = m_list->itemAt(e->pos());
        if (!item)
            item = m_list->currentItem();
        if (!item)
            return true;
        m_list->setCurrentItem(item);
        QMenu menu(m_list);
        fillMenu(menu, m_list->row(item));
        menu.exec(e->globalPos());
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        const int row = m_list->currentRow();
        // Without a current row the key goes on to the list.
        if (row < 0)
            return false;
        // Delete and Ctrl+Up/Down are the same keys the menu entries show.
        if (e->matches(QKeySequence::Delete)) {
            remove(row);
            return true;
        }
        if (e->modifiers() == Qt::ControlModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
            move(row, e->key() == Qt::Key_Up ? -1 : +1);
            return true;
        }
    }
    return false;
}
