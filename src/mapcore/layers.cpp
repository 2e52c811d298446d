/*
 * Keeps a map's layers as shared pointers in drawing order, index 0 on top, along with the
 * Problems sink they report to. A layer gets the sink when it enters through add() or replace(),
 * and every present layer gets it when setProblems() is called. Each change of membership or order
 * bumps m_revision; a null layer or an index out of range changes nothing.
 */
#include "layers.h"

namespace mapcontrol {

void Layers::setProblems(std::shared_ptr<Problems> problems)
{
    m_problems = std::move(problems);
    // Layers already present get the new sink too, even a null one.
    for (const LayerPtr &layer : m_layers)
        layer->setProblems(m_problems);
}

void Layers::add(LayerPtr layer)
{
    if (!layer)
        return;
    if (m_problems)
        layer->setProblems(m_problems);
    // Inserting at the front moves every other layer one index up.
    m_layers.insert(m_layers.begin(), std::move(layer));
    ++m_revision;
}

Layer *Layers::item(const QString &name) const
{
    for (const LayerPtr &layer : m_layers) {
        // The first match by index wins, so of two layers with the same base name the one drawn
        // higher is found.
        if (layer->findable() && layer->name().compare(name, Qt::CaseInsensitive) == 0)
            return layer.get();
    }
    return nullptr;
}

Layer *Layers::at(int index) const
{
    return index >= 0 && index < count() ? m_layers[size_t(index)].get() : nullptr;
}

LayerPtr Layers::shared(int index) const
{
    return index >= 0 && index < count() ? m_layers[size_t(index)] : LayerPtr();
}

int Layers::indexOf(const Layer *layer) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_layers[size_t(i)].get() == layer)
            return i;
    }
    return -1;
}

void Layers::moveToBottom(int index)
{
    if (index < 0 || index >= count())
        return;
    LayerPtr layer = std::move(m_layers[size_t(index)]);
    m_layers.erase(m_layers.begin() + index);
    m_layers.push_back(std::move(layer));
    ++m_revision;
}

void Layers::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    m_layers.erase(m_layers.begin() + index);
    ++m_revision;
}

void Layers::replace(int index, LayerPtr layer)
{
    if (index < 0 || index >= count() || !layer)
        return;
    if (m_problems)
        layer->setProblems(m_problems);
    m_layers[size_t(index)] = std::move(layer);
    ++m_revision;
}

void Layers::clear()
{
    // Clearing an empty list leaves the revision as it is.
    if (m_layers.empty())
        return;
    m_layers.clear();
    ++m_revision;
}

void Layers::swap(int a, int b)
{
    // When a equals b, nothing changes and the revision stays.
    if (a < 0 || b < 0 || a >= count() || b >= count() || a == b)
        return;
    std::swap(m_layers[size_t(a)], m_layers[size_t(b)]);
    ++m_revision;
}

} // namespace mapcontrol
