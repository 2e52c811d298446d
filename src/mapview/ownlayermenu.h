#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QMenu;

namespace mapcontrol {
class Layer;
class MapControl;
} // namespace mapcontrol

// The context menu and keys of a map window's list of own layers (page "Orientierung"): remove
// a layer (Entf), move it up or down (Strg+Pfeil; further down in the list is drawn above),
// its opacity, colour and line width or symbol size, its labels on and off and their field,
// and zoom to it. The list's rows and `layers` go together, row for row.
class OwnLayerMenu : public QObject {
    Q_OBJECT
public:
    OwnLayerMenu(QListWidget *list, mapcontrol::MapControl *map,
                 std::vector<std::shared_ptr<mapcontrol::Layer>> &layers, std::function<void()> extentChanged);

    // The menu for the layer in `row`.
    void fillMenu(QMenu &menu, int row);
    // Entries of the window's own (how the file is read) added before "Entfernen".
    void setMoreEntries(std::function<void(QMenu &, int)> more);

    void remove(int row);
    void move(int row, int delta); // -1 up the list (drawn lower), +1 down
    void setOpacity(int row, double opacity);
    void setColor(int row, const QColor &color);
    void setSize(int row, int pixels);
    void setLabels(int row, bool on);
    void setLabelField(int row, const QString &field);
    void zoomTo(int row);

    // Labels of a layer with more features than this are off when it is added (they would
    // cost more than they tell); "Beschriftung" switches them on.
    static constexpr int kLabelsOffAbove = 10000;
    // Notes the label field found for the layer of `row` and switches labels off where the
    // layer is that large.
    void layerAdded(int row);

    // Asks for a colour ("Andere Farbe..."); invalid when cancelled. Replaceable for tests.
    using ColorChooser = std::function<QColor(const QColor &current, QWidget *parent)>;
    static void setColorChooser(ColorChooser chooser);

signals:
    void layerRemoved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    mapcontrol::Layer *layerAt(int row) const;
    void addStyleMenus(QMenu &menu, int row, bool point); // colour and line width or symbol size
    void changed(int row);

    QListWidget *m_list;
    QObject *m_viewport = nullptr;
    mapcontrol::MapControl *m_map;
    std::vector<std::shared_ptr<mapcontrol::Layer>> &m_layers;
    std::function<void()> m_extentChanged;
    std::function<void(QMenu &, int)> m_moreEntries;
};
