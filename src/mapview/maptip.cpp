/*
 * Builds the rich-text tooltip for a map point. It always shows the two coordinates as grouped
 * whole metres. If the main image has a cell value there that is a valid legend number, it adds a
 * bordered colour swatch with that legend entry's text. text() calls coordinates(), which formats
 * each axis with groupedMetres().
 */
#include "maptip.h"

#include "figureloader.h"
#include "imagelayer.h"
#include "mapcontrol.h"
#include "ownmap.h"

#include <cmath>

namespace maptip {

QString groupedMetres(double v)
{
    // The magnitude is rounded to whole metres and the sign is added back at the end, so grouping
    // only ever sees digits.
    QString digits = QString::number(std::llround(std::abs(v)));
    // Starting three digits from the right, this puts a no-break space before each group:
    // "3512345" gets one at index 4, then at 1, giving "3 512 345". The i > 0 test keeps a space
    // from landing in front of the first digit.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QChar(0x00A0));
    // Values from -0.5 upward carry no sign, so -0.3 shows as "0" rather than "-0".
    return v < -0.5 ? QLatin1Char('-') + digits : digits;
}

QString coordinates(double x, double y)
{
    return QStringLiteral("<p style=\"white-space:pre\">R %1  H %2</p>")
        .arg(groupedMetres(x), groupedMetres(y));
}

QString text(const mapcontrol::MapControl &map, double x, double y, const FigureLoader &legend)
{
    QString tip = coordinates(x, y);
    const mapcontrol::ImageLayer *image = ownmap::mainImage(map.layers());
    const std::optional<int> value = image ? image->valueAt(x, y) : std::nullopt;
    // A cell value v names legend entry v - 1. A missing image, no value, 0, a negative value or
    // one above legendCount() leaves only the coordinates.
    if (!value || *value < 1 || *value > legend.legendCount())
        return tip;
    const LegendItem item = legend.legendItem(*value - 1);
    tip += QStringLiteral(
               "<table cellspacing=\"0\" cellpadding=\"0\"><tr>"
               "<td><table border=\"1\" cellspacing=\"0\" cellpadding=\"0\" style=\"border-color:#000000;"
               "border-style:solid\"><tr><td bgcolor=\"%1\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td>"
               "</tr></table></td><td>&nbsp;%2</td></tr></table>")
               .arg(item.colour.name(), item.text.trimmed().toHtmlEscaped());
    return tip;
}

} // namespace maptip
