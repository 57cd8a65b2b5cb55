// A cell's text on screen, shared by the grid and its editor so that an editor opening or
// closing over a cell leaves every glyph where it was: one line from CellTextMargin pixels
// inside the cell's top-left corner, control characters (tab, line break) shown as blanks. Only
// the start of a long text is converted and laid out, so a 50 MB cell paints as fast as a
// short one.
//
//   shownText("1\t2")            -> "1 2"
//   shownText(50 MB of "1", 10)  -> 1024 characters from byte 10 on
#pragma once

#include <QRect>
#include <QString>
#include <cstddef>
#include <string_view>

class QPainter;
class QTextLayout;

namespace gauss {

inline constexpr int CellTextMargin = 2;
// At most this much of a text is laid out: more than a cell shows of characters of any width
// (a cell is 64 pixels wide), and a bounded cost for any length.
inline constexpr std::size_t MaxLaidOutBytes = 1024;

QString toQString(std::string_view utf8);
// The whole text as a cell shows it: as many UTF-16 units as toQString gives, so offsets into
// it stay valid.
QString shownWhole(std::string_view utf8);
// The text from byte `from` on, up to MaxLaidOutBytes and cut at a character, as shown.
QString shownText(std::string_view utf8, std::size_t from = 0);
// Lays a shown text out as one line at the origin, in the layout's font.
void layOutCellLine(QTextLayout& layout);
// Draws a shown text into the cell rectangle `cell` in the painter's pen, clipped to the cell.
void drawCellText(QPainter& p, const QRect& cell, const QString& shown);

}  // namespace gauss
