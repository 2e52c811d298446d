/*
 * Holds the book's contents as a static table of tree nodes in depth-first order, and derives from
 * a node's figure reference the two numbers a reader meets. cdNumber() spells out the reference's
 * digits. bookNumber() searches the table for the node carrying that reference and takes the start
 * of its text. toolTip() puts both in one German phrase for a figure node.
 */
#include "booktree.h"

#include <array>

namespace booktree {
namespace {

// Text of the leaf placed under every chapter or section that has no map figure, so each such node
// still has a child in the tree.
constexpr const char *kNone = "keine Abb.";

// Node order does not follow reference order (4.4.1 opens 524, 4.4.7 opens 447): the
// reference is kept beside the text, never read from it.
constexpr std::array<Node, 64> kNodes{{
    {0, "Dorvandel", OpenBook, -1},
    {1, "1 Einleitung", ClosedBook, -1},
    {2, kNone, ClosedBook, -1},
    {1, "2 Landschaftsmodellierung zwischen Forschung und Anwendung", ClosedBook, -1},
    {2, kNone, ClosedBook, -1},
    {1, "3 Untersuchungsgebiet und Datengrundlage", OpenBook, -1},
    {2, "3.1 Agrarlandschaft Wendmark", ClosedBook, -1},
    {3, kNone, ClosedBook, -1},
    {2, "3.2 Datengrundlage", OpenBook, -1},
    {3, "3.2.1 Landnutzung nach Satellitenbild 1987", Figure, 322},
    {3, "3.2.2 Bodengesellschaften nach BÜK200", Figure, 321},
    {3, "3.2.3 Biotope aus der Biotopkartierung Baden- Württemberg", Figure, 323},
    {3, "3.2.4 Biotopausstattung", Figure, 324},
    {1, "4 Entwicklung des Landschaftsmodells", OpenBook, -1},
    {2, "4.1 Überblick über die Modellstruktur und die Module", ClosedBook, -1},
    {3, kNone, ClosedBook, -1},
    {2, "4.2 Disziplinäre Module", OpenBook, -1},
    {3, "4.2.1 Niederschlagsverteilung", Figure, 421},
    {3, "4.2.2 Sickerwassermenge", Figure, 422},
    {2, "4.3 Interdisziplinäre Module", ClosedBook, -1},
    {3, kNone, ClosedBook, -1},
    {2, "4.4 Modul zur Übertragung aggregierter Daten in räumlich konkrete Daten", OpenBook, -1},
    {3, "4.4.1 Bodenabtrag 1987-91", Figure, 524},
    {3, "4.4.2 Bodenabtrag Ausgangszustand, ohne Mulchsaat", Figure, 525},
    {3, "4.4.3 Rasterorientiertes Modell der landwirtschaftlichen Nutzung, Ausgangszustand", Figure, 442},
    {3, "4.4.4 Viehbesatz der Nahbereiche", Figure, 443},
    {3, "4.4.5 Punkt-Dichte Schätzung des Viehbesatzes", Figure, 444},
    {3, "4.4.6 Viehbesatz je ha landwirtschaftlich genutzter Fläche", Figure, 445},
    {3, "4.4.7 Kulturspezifische Düngung mit organischem Stickstoff", Figure, 447},
    {3, "4.4.8 Rasterzellen mit Mulchsaat (Anteile nach InVeKoS)", Figure, 446},
    {2, "4.5 Integration ökonomischer und ökologischer Module in einem GIS-gestützten Landschaftsmodell",
     ClosedBook, -1},
    {3, kNone, ClosedBook, -1},
    {1, "5 Anwendung des Landschaftsmodells am Beispiel des Wendmark", OpenBook, -1},
    {2, "5.1 Ausgangszustand und Szenariotypen", ClosedBook, -1},
    {3, kNone, ClosedBook, -1},
    {2, "5.2 Analyse des Ausgangszustands", OpenBook, -1},
    {3, "5.2.1 Nitratkonzentration, Ausgangszustand, worst case", Figure, 521},
    {3, "5.2.2 Organische Stickstoffdüngung (Summe über 5 Jahre)", Figure, 522},
    {3, "5.2.3 Nitratkonzentration, Ausgangszustand, best case", Figure, 523},
    {3, "5.2.4 Bodenabtrag Ausgangszustand, mit Mulchsaat nach InVeKoS", Figure, 526},
    {3, "5.2.5 R-Faktor", Figure, 527},
    {3, "5.2.6 K-Faktor", Figure, 528},
    {3, "5.2.7 LS-Faktor", Figure, 529},
    {3, "5.2.8 C-Faktor, Ausgangszustand", Figure, 5210},
    {3, "5.2.9 Potentielle Eutrophierungsgefahr, Ausgangszustand", Figure, 5211},
    {2, "5.3 Szenarien", OpenBook, -1},
    {3, "5.3.1 N-Saldo, Ausgangszustand", Figure, 5311},
    {3, "5.3.2 Wirkung N-Steuer: N-Saldo", Figure, 5312},
    {3, "5.3.3 Wirkung N-Steuer: rel Differenz N-Saldo", Figure, 5313},
    {3, "5.3.4 Wirkung N-Steuer: rel Differenz Nitrat-Konzentraton", Figure, 531},
    {3, "5.3.5 Biotopentwicklungsflächen im Szenario \"Flächenentzug\"", Figure, 532},
    {3, "5.3.6 Kritische Standorte beim Szenario \"Anbautechnik\", Ausgangszustand", Figure, 537},
    {3, "5.3.7 Kritische Standorte beim Szenario \"Anbautechnik\" nach Szenariorechnung", Figure, 538},
    {3, "5.3.8 Relative Differenz Bodenabtrag beim Szenario \"Anbautechnik\"", Figure, 539},
    {3, "5.3.9 Flächen über 7.5 t / ha /Jahr beim Szenario \"Anbautechnik\"", Figure, 5310},
    {3, "5.3.10 Eutrophierungsrisiko Szenario \"Anbautechnik\"", Figure, 5314},
    {1, "6 Übertragbarkeit des Ansatzes auf andere Landschaften: Möglichkeiten und Grenzen", ClosedBook, -1},
    {2, kNone, ClosedBook, -1},
    {1, "7 Integrative Ergebnisse und Schlußfolgerungen", ClosedBook, -1},
    {2, kNone, ClosedBook, -1},
    {1, "8 Summary", ClosedBook, -1},
    {2, kNone, ClosedBook, -1},
    {1, "9 Anhang", ClosedBook, -1},
    {2, kNone, ClosedBook, -1},
}};

} // namespace

std::span<const Node> nodes()
{
    // A span over the static table itself, valid for the whole run of the program.
    return kNodes;
}

QString text(const Node &node)
{
    // Node texts are UTF-8 literals with umlauts such as "Ü", so they are decoded as UTF-8 and not
    // as Latin-1.
    return QString::fromUtf8(node.text);
}

QString cdNumber(int reference)
{
    // References of 9 or below, including the -1 of every non-figure node, give an empty string.
    if (!isFigureReference(reference))
        return {};
    const QString r = QString::number(reference);
    // The first digit is the chapter, the second the section, the rest the figure: 322 gives "3"
    // "." "2" "." "2" = "3.2.2", and 5210 gives "5" "." "2" "." "10" = "5.2.10".
    return r.left(1) + QLatin1Char('.') + r.mid(1, 1) + QLatin1Char('.') + r.mid(2);
}

QString bookNumber(int reference)
{
    if (!isFigureReference(reference))
        return {};
    // Linear search in tree order, where the first node with that reference wins; 322 finds "3.2.1
    // Landnutzung nach Satellitenbild 1987" and returns the text up to its first space, "3.2.1".
    for (const Node &node : kNodes) {
        if (node.reference == reference)
            return text(node).section(QLatin1Char(' '), 0, 0);
    }
    // No node carries that reference: empty.
    return {};
}

QString toolTip(const Node &node)
{
    // Chapter, section and placeholder nodes have no tooltip.
    if (!isFigureReference(node.reference))
        return {};
    // The non-breaking space keeps "Abb." and the number together; the node with reference 322
    // gives "Abb. CD.3.2.2 (im Buch: 3.2.1)".
    return QStringLiteral("Abb.\u00A0CD.%1 (im Buch: %2)").arg(cdNumber(node.reference), bookNumber(node.reference));
}

} // namespace booktree
