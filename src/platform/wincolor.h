/*
 * Converts between QColor and the packed Windows colour value. For example, 0x0000FF is pure red
 * and 0xFF0000 is pure blue.
 */
#pragma once

#include <QColor>
#include <cstdint>

// Windows colour values: red + 256 * green + 65536 * blue.
namespace wincolor {

inline QColor toQColor(std::uint32_t value)
{
    return QColor(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

inline std::uint32_t fromQColor(const QColor &c)
{
    return std::uint32_t(c.red()) + 256u * std::uint32_t(c.green()) + 65536u * std::uint32_t(c.blue());
}

inline std::uint32_t rgb(int r, int g, int b)
{
    // Each component is masked to its low byte, so 256 wraps to 0.
    return std::uint32_t(r & 0xff) + 256u * std::uint32_t(g & 0xff) + 65536u * std::uint32_t(b & 0xff);
}

} // namespace wincolor
