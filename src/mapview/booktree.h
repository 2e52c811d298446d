#pragma once

#include <QString>
#include <span>

// The book's table of contents: every map figure is a leaf under the section that prints it.
namespace booktree {

// Node images of the tree.
enum Image { ClosedBook = 0, OpenBook = 1, Figure = 2 };

struct Node {
    int level;        // 0 root, 1 chapter, 2 section, 3 figure or "keine Abb."
    const char *text; // UTF-8, shown verbatim
    int image;
    int reference; // the figure reference; -1 for none
};

// All 64 nodes in tree order (depth first); a node's parent is the nearest earlier node one
// level up.
std::span<const Node> nodes();

QString text(const Node &node);

// The two numberings a reader meets: the book numbers its figures by section ("3.2.1", the
// start of a figure node's text); the CD reference on the map's caption spells the figure
// reference with the chapter and section in its first two digits ("Abb. CD.3.2.2" for 322).
// The CD number of a reference: "3.2.2" for 322, "5.2.10" for 5210; empty for no figure.
QString cdNumber(int reference);
// The book's number of the figure of that reference ("3.2.1" for 322); empty when the
// contents name no such figure.
QString bookNumber(int reference);
// What a figure node's tooltip says: its CD reference beside the book's number.
QString toolTip(const Node &node);

// A reference of 9 or less names no figure.
constexpr bool isFigureReference(int reference)
{
    return reference > 9;
}

} // namespace booktree
