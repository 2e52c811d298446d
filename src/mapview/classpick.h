#pragma once

#include <QList>

// The legend classes picked out on the map, by raster value. A plain click picks one class
// alone, or shows all again when the class clicked is already picked; a click with Ctrl adds
// or removes one class. Empty: every class shows in its colour.
class ClassPick {
public:
    // Returns true when the set changed.
    bool click(int value, bool withCtrl)
    {
        const QList<int> before = m_values;
        if (withCtrl) {
            if (!m_values.removeOne(value))
                m_values.append(value);
        } else if (m_values.contains(value)) {
            m_values.clear();
        } else {
            m_values = {value};
        }
        return m_values != before;
    }
    bool clear()
    {
        const bool changed = !m_values.isEmpty();
        m_values.clear();
        return changed;
    }
    const QList<int> &values() const { return m_values; }
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QList<int> m_values;
};
