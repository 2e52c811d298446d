#pragma once

#include <QColor>
#include <QList>

#include <algorithm>
#include <cmath>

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

namespace classpick {

// Contrast of two colours as the WCAG defines it: 1 (alike) to 21 (black on white).
inline double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour the classes not picked are drawn in: a light grey, so that the picked ones
// stand out as on paper, unless a picked colour is itself light (a pale grey, a yellow) and
// would hardly differ from it; then a dark grey.
inline QColor dimmedColour(const QList<QColor> &picked)
{
    const QColor light(230, 230, 230), dark(90, 90, 90);
    double onLight = 21.0, onDark = 21.0;
    for (const QColor &c : picked) {
        onLight = std::min(onLight, contrast(c, light));
        onDark = std::min(onDark, contrast(c, dark));
    }
    constexpr double kEnough = 1.6;
    return onLight >= kEnough || onLight >= onDark ? light : dark;
}

} // namespace classpick
