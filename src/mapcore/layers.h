#pragma once

#include "layer.h"
#include "problems.h"

#include <QObject>
#include <vector>

namespace mapcontrol {

// The layer collection of a map. Index 0 is drawn last, above all others; drawing goes
// from the highest index down to 0.
class Layers {
public:
    // Where the layers report files that are there but unusable (problems.h); each layer
    // added from now on reports there too.
    void setProblems(std::shared_ptr<Problems> problems);

    void add(LayerPtr layer);               // becomes index 0
    Layer *item(const QString &name) const; // by base name, case-insensitive, findable ones; null if none
    Layer *at(int index) const;             // null when out of range
    LayerPtr shared(int index) const;
    int indexOf(const Layer *layer) const; // -1 if absent
    void moveToBottom(int index);          // drawn below all others
    int count() const { return int(m_layers.size()); }
    void remove(int index); // out of range: nothing happens
    void swap(int a, int b); // two layers change places; out of range: nothing happens
    void replace(int index, LayerPtr layer); // out of range: nothing happens
    void clear();

    // Bumped on every change, so that the control knows its image is stale.
    quint64 revision() const { return m_revision; }

private:
    std::vector<LayerPtr> m_layers; // m_layers[0] is index 0
    std::shared_ptr<Problems> m_problems;
    quint64 m_revision = 0;
};

} // namespace mapcontrol
