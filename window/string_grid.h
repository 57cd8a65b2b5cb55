// A string grid over one of the solving layer's TextTables, painted on a QAbstractScrollArea so
// that painting, scrolling and resizing cost what is visible, never what the table holds: the
// table may have 2147483647 rows. Scroll bars count cells, not pixels.
//
//   StringGrid grid(core.FeldA, {.editing = true, .tabs = true});
//   grid.setKeyPressHandler([&](char32_t& key) { guarded([&] { core.FeldAKeyPress(&grid, key); }); });
//
// The grid renders the table and forwards typing into it; the table holds every text.
#pragma once

#include <QAbstractScrollArea>
#include <functional>

#include "solving/tables.h"

namespace gauss {

class StringGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Options {
    bool editing = false;               // goEditing: body cells edited in place
    bool tabs = false;                  // goTabs: Tab/Shift+Tab move between cells
    bool horizontalScrollBar = true;    // FeldX and FeldB have a vertical bar only
  };
  // Cell metrics at 96 dpi.
  static constexpr int DefaultColWidth = 64;
  static constexpr int DefaultRowHeight = 24;
  static constexpr int GridLineWidth = 1;

  StringGrid(TextTable& table, Options options, QWidget* parent = nullptr);
  ~StringGrid() override;

  // Called with every character that reaches the grid (browsing or editing, Enter, Tab and
  // Backspace included) before it is applied; it may replace the character. The window wraps
  // the handler in its error guard.
  void setKeyPressHandler(std::function<void(char32_t&)> handler);

  // The current cell [column, row]; always a body cell when the table has one.
  int currentColumn() const;
  int currentRow() const;
  void setCurrentCell(int col, int row);
  // The selected rectangle (the current cell alone when nothing else is selected).
  CellRange selection() const;
  bool isEditing() const;
  // The open cell editor, or nullptr while browsing (for tests and accessibility).
  QWidget* cellEditor() const;
};

}  // namespace gauss
