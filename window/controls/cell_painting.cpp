/*
 * Converts a cell's UTF-8 bytes to a displayable QString, then lays that out as a single unwrapped
 * line and paints it clipped to the cell.
 */
#include "window/controls/cell_painting.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "window/controls/cell_editor_text.h"

namespace gauss {

QString toQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString shownWhole(std::string_view s) {
  QString shown = toQString(s);
  for (QChar& c : shown) {
    // One unit replaces one unit, so the length stays the same; a separator left in would end the
    // single laid-out line early.
    if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      c = QLatin1Char(' ');
    }
  }
  return shown;
}

QString shownText(std::string_view utf8, std::size_t from) {
  // A start past the end becomes the end and gives an empty text; otherwise the subtraction below
  // would wrap and substr() throw. With 3000 bytes and from = 2500, min(500, 1024) puts the limit
  // at 3000.
  from = std::min(from, utf8.size());
  const std::size_t end =
      cutAtCharacter(utf8, from + std::min(utf8.size() - from, MaxLaidOutBytes));
  return shownWhole(utf8.substr(from, end - from));
}

void layOutCellLine(QTextLayout& layout) {
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
}

void drawCellText(QPainter& p, const QRect& cell, const QString& shown) {
  QTextLayout layout(shown, p.font(), p.device());
  layOutCellLine(layout);
  p.save();
  // Intersecting keeps a clip the caller has already set; restore() brings it back for the next
  // cell.
  p.setClipRect(cell, Qt::IntersectClip);
  layout.draw(&p, QPointF(cell.left() + CellTextMargin, cell.top() + CellTextMargin));
  p.restore();
}

}  // namespace gauss
