#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QTreeWidget;
class QWidget;

namespace mapcontrol {
class Layer;
class MapControl;
} // namespace mapcontrol

// "Objekt abfragen": a click on the map with this tool, or a Shift+click with any, lists what
// lies under the cursor in every visible layer of the user's own: the fields of the features
// there as the file holds them, a raster's cell value. The list shows in a window of its own
// beside the map, filled anew by every click.
class FeatureQuery : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString title;
        std::shared_ptr<mapcontrol::Layer> layer;
    };
    using Layers = std::function<std::vector<Entry>()>; // the own layers, top first

    FeatureQuery(mapcontrol::MapControl *map, Layers layers, QWidget *window);
    ~FeatureQuery() override;

    // The tool, checkable: while on, a left click queries.
    QAction *action() const { return m_action; }
    // Queries at a point of the map (control pixels) and shows the list.
    void queryAt(const QPointF &pixel);
    // The list of the last query; null before the first.
    QTreeWidget *results() const { return m_tree; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    mapcontrol::MapControl *m_map;
    Layers m_layers;
    QWidget *m_window;
    QAction *m_action;
    QPointer<QDialog> m_dialog;
    QTreeWidget *m_tree = nullptr;
};
