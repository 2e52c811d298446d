#include "textflow.h"

#include <QRegularExpression>

namespace textflow {

namespace {

// Units written after a number in the figures' texts; "kg N", "mg NO3" and the like follow
// from the unit before them.
const QString kUnits = QStringLiteral(
    "%|‰|°|mm|cm|m|km|m²|km²|ha|t|kg|g|mg|µg|GV|DM|EUR|€|Prozent|Jahre?|Tage?|Stück|Einwohner");

} // namespace

QString keepTogether(const QString &text)
{
    QString s = text;
    const QString nb(NoBreakSpace), wj(WordJoiner);
    // A number and its unit; a unit's element after it ("kg N/ha", "mg NO3/l").
    static const QRegularExpression numberUnit(
        QStringLiteral("(\\d) +(?=(?:%1)(?![\\p{L}\\d]))").arg(kUnits));
    s.replace(numberUnit, QStringLiteral("\\1") + nb);
    static const QRegularExpression unitElement(
        QStringLiteral("(?<![\\p{L}\\d])(kg|g|mg|t) +(N|P|K|NO3|P2O5|CO2)(?=/)"));
    s.replace(unitElement, QStringLiteral("\\1") + nb + QStringLiteral("\\2"));
    // Nor after the "/" inside a unit ("t/ha", "kg N/ha", "GV/ha", "mg/l"): short letter
    // groups on both sides.
    static const QRegularExpression unitSlash(
        QStringLiteral("(?<![\\p{L}\\d])([\\p{L}\\d²³]{1,4})/(?!%1)(?=[\\p{L}]{1,5}(?![\\p{L}\\d]))").arg(wj));
    s.replace(unitSlash, QStringLiteral("\\1/") + wj);
    // A figure's reference: "Abb. CD.5.2.7".
    static const QRegularExpression figure(QStringLiteral("\\bAbb\\. +CD\\."));
    s.replace(figure, QStringLiteral("Abb.") + nb + QStringLiteral("CD."));
    static const QRegularExpression cd(QStringLiteral("\\bCD\\.(?!%1)(?=\\d)").arg(wj));
    s.replace(cd, QStringLiteral("CD.") + wj);
    // An initial and the name after it: "T. Okonek".
    static const QRegularExpression initial(QStringLiteral("(?<![\\p{L}\\d.])(\\p{Lu})\\. +(?=\\p{Lu}\\p{Ll})"));
    s.replace(initial, QStringLiteral("\\1.") + nb);
    return s;
}

QString plain(const QString &text)
{
    QString s = text;
    s.remove(WordJoiner);
    s.replace(NoBreakSpace, QLatin1Char(' '));
    return s;
}

} // namespace textflow
