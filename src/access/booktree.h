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

// A reference of 9 or less names no figure.
constexpr bool isFigureReference(int reference)
{
    return reference > 9;
}

} // namespace booktree
