// The grid's painting: only the cells on screen, and of those only the damaged ones, so a
// table of any size paints as fast as a small one.
#include <qdrawutil.h>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>

#include "window/controls/cell_painting.h"
#include "window/controls/string_grid.h"

namespace gauss {

namespace {

// The desktop's focus rectangle: a dotted frame on the cell's edge in the inverse of the colour
// under it, so it shows on the highlighted current cell. The style's own focus frame does not
// serve: Fusion draws it only after a Tab, as a faint outline in a shade of the highlight. The
// dots are logical pixels, every other one: a brush pattern would be dotted in screen pixels,
// a line of single screen pixels at scale 2.
void drawFocusRectangle(QPainter& p, const QRect& r, const QColor& under) {
  const QColor dots(under.red() ^ 0xff, under.green() ^ 0xff, under.blue() ^ 0xff);
  const auto dot = [&](int x, int y) {
    if ((x - r.left() + y - r.top()) % 2 == 0) {
      p.fillRect(QRect(x, y, 1, 1), dots);
    }
  };
  for (int x = r.left(); x <= r.right(); ++x) {
    dot(x, r.top());
    dot(x, r.bottom());
  }
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    dot(r.left(), y);
    dot(r.right(), y);
  }
}

}  // namespace

void StringGrid::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  const QRect dirty = e->rect();
  const QPalette& pal = palette();
  const CellRange sel = selection();
  const bool drawFocus = hasFocus() && !editing_;
  const GridAxis across = columns();
  const GridAxis down = rows();

  // Only the columns and rows on screen: the header ones, then the body from the scroll
  // position to the viewport's edge; of those, only the ones in the damaged rectangle.
  const auto paintRow = [&](std::int32_t row) {
    const int y = static_cast<int>(down.position(row));
    if (y > dirty.bottom() || y + static_cast<int>(RowPitch) <= dirty.top()) {
      return;
    }
    const auto paintCell = [&](std::int32_t col) {
      const int x = static_cast<int>(across.position(col));
      if (x > dirty.right() || x + static_cast<int>(ColPitch) <= dirty.left()) {
        return;
      }
      const QRect cell(x, y, DefaultColWidth, DefaultRowHeight);
      const bool header = col < across.fixed || row < down.fixed;
      QColor textColor;
      if (header) {
        p.fillRect(cell, pal.brush(QPalette::Button));
        qDrawShadePanel(&p, cell, pal, false, 1);
        textColor = pal.color(QPalette::ButtonText);
      } else if (sel.contains(col, row)) {
        p.fillRect(cell, pal.brush(QPalette::Highlight));
        textColor = pal.color(QPalette::HighlightedText);
      } else {
        textColor = pal.color(QPalette::Text);  // the viewport's fill is the Base colour
      }
      // Grid lines right of and below the cell.
      const QColor line = header ? pal.color(QPalette::Shadow) : pal.color(QPalette::Mid);
      p.fillRect(QRect(x + DefaultColWidth, y, GridLineWidth, DefaultRowHeight + GridLineWidth),
                 line);
      p.fillRect(QRect(x, y + DefaultRowHeight, DefaultColWidth, GridLineWidth), line);

      // Only the start of a long text is converted and laid out: a 50 MB cell paints as
      // fast as a short one. The editor draws through the same routine, on the same pixels.
      QString shown;
      table_.forEachInRow(row, col, col,
                          [&](std::int32_t, std::string_view text) { shown = shownText(text); });
      if (!shown.isEmpty()) {
        p.setPen(textColor);
        drawCellText(p, cell, shown);
      }
      if (drawFocus && !header && col == current_.col && row == current_.row) {
        drawFocusRectangle(p, cell, pal.color(QPalette::Highlight));
      }
    };
    across.forEachVisible(paintCell);
  };
  down.forEachVisible(paintRow);
}

// Two lines of one logical pixel each, as the frame's width reserves, in the colours of a sunken
// window panel: outside dark above and left, light below and right; inside the shadow above and
// left, the button face below and right. Qt draws this frame in screen pixels, one line each, so
// at scales 1.5 and 2 part of the frame stayed unpainted and the window's background showed
// between the border and the cells.
void StringGrid::paintBorder() {
  QPainter p(this);
  const QPalette& pal = palette();
  const int x = 0;
  const int y = 0;
  const int w = width();
  const int h = height();
  p.fillRect(QRect(x, y, w - 1, 1), pal.dark());
  p.fillRect(QRect(x, y, 1, h - 1), pal.dark());
  p.fillRect(QRect(x, y + h - 1, w, 1), pal.light());
  p.fillRect(QRect(x + w - 1, y, 1, h), pal.light());
  p.fillRect(QRect(x + 1, y + 1, w - 3, 1), pal.shadow());
  p.fillRect(QRect(x + 1, y + 1, 1, h - 3), pal.shadow());
  p.fillRect(QRect(x + 1, y + h - 2, w - 2, 1), pal.button());
  p.fillRect(QRect(x + w - 2, y + 1, 1, h - 2), pal.button());
}

// The focus rectangle comes and goes with the focus.
void StringGrid::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  updateCurrentCell();
}

void StringGrid::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  updateCurrentCell();
}

}  // namespace gauss
