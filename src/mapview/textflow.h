#pragma once

#include <QString>

// Texts laid out in narrow boxes keep together what a reader takes in as one: a number and
// its unit ("8 %", "75 kg N/ha", "7,5 t/ha"), a figure's reference ("Abb. CD.5.2.7") and an
// initial with its name ("T. Okonek"). Blanks there become no-break spaces, and a word
// joiner after the "/" inside a unit and after "CD." keeps the line from breaking there.
// Applying it twice changes nothing more.
namespace textflow {

QString keepTogether(const QString &text);

// The text without the word joiners keepTogether() put in, no-break spaces as blanks: as
// the data wrote it.
QString plain(const QString &text);

inline constexpr QChar NoBreakSpace{0x00A0};
inline constexpr QChar WordJoiner{0x2060};

} // namespace textflow
