#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

// The pictures of the access windows, drawn by the program so that they stay crisp at any
// device pixel ratio: the tree's node images, the button glyphs and the book's logo.
namespace accessart {

// 0 closed book, 1 open book, 2 magnifier over a map; 16 x 16 (pixmaps at 16 and 32).
QIcon nodeIcon(int index);

enum class Glyph { View, Text, Collapse, Level1, Level2, Level3 };
// 32 x 32 (pixmaps at 32 and 64).
QIcon glyphIcon(Glyph glyph);
constexpr int kGlyphSize = 32;

// The logo of the book "Dorvandel", laid out for 285 x 162 pixels; its left part carries the
// emblem and the name, since the window shows only that part.
void paintLogo(QPainter &painter, const QRectF &target);
constexpr int kLogoWidth = 285;
constexpr int kLogoHeight = 162;

} // namespace accessart
