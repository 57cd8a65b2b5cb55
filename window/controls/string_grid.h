// A string grid over one of the solving layer's TextTables, painted on a QAbstractScrollArea so
// that painting, scrolling and resizing cost what is visible, never what the table holds: the
// table may have 2147483647 rows. Scroll bars count cells, not pixels.
//
//   StringGrid grid(core.FeldA, {.editing = true, .tabs = true});
//   grid.setKeyPressHandler(
//       [&](char32_t& key) { dispatch([&] { core.FeldAKeyPress(&grid, key); }); });
//
// The grid renders the table and forwards typing into it; the table holds every text. While a
// cell editor is open, every change of its text is written into the cell at once:
//
//   [1, 1] current, browsing; type "7"  -> editor open, table.cell(1, 1) == "7"
//   type "." with a handler mapping '.' to ','  -> table.cell(1, 1) == "7,"
//
// Header cells (row 0 and column 0 while the table has them) stay in place, are never current
// and never edited.
//
// Blocks go through the clipboard as spreadsheets exchange them (solving/document/cell_block.h):
// Ctrl+C copies the selected rectangle (as plain text and as an HTML table), Ctrl+X in a grid with
// editing copies it and then empties its cells, Ctrl+V in a grid with editing pastes a block
// with its top-left cell at the current cell (also from an open cell editor, when the text
// holds a tab or a line break); the context menu offers them ("Ausschneiden", "Kopieren",
// "Einfügen", and what the window adds: undo, redo, open, save), also from the keyboard
// (Shift+F10, the Menu key). Assistive technology sees the grid as a table of its body cells
// with the header cells as row and column headers
// (window/access/grid_accessible.h).
//
// The grid's jobs each have a file: the state, the geometry and the current cell here and in
// string_grid.cpp, with the per-axis arithmetic in window/controls/grid_axis.h; painting in
// string_grid_paint.cpp; keys and the in-place editor in string_grid_keys.cpp; the clipboard
// and the context menu in string_grid_clipboard.cpp; the mouse (drag selection, the wheel) in
// string_grid_mouse.cpp.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "solving/document/table_history.h"
#include "solving/document/tables.h"
#include "window/controls/grid_axis.h"

class QContextMenuEvent;
class QKeyEvent;
class QMenu;

namespace gauss {

class CellEditor;

class StringGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Options {
    bool editing = false;             // goEditing: body cells edited in place
    bool tabs = false;                // goTabs: Tab/Shift+Tab move between cells
    bool horizontalScrollBar = true;  // FeldX and FeldB have a vertical bar only
  };
  // Cell metrics at 96 dpi.
  static constexpr int DefaultColWidth = 64;
  static constexpr int DefaultRowHeight = 24;
  static constexpr int GridLineWidth = 1;

  // A cell address [column, row].
  struct Cell {
    std::int32_t col = 0;
    std::int32_t row = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  StringGrid(TextTable& table, Options options, QWidget* parent = nullptr);
  ~StringGrid() override;

  // Called with every character that reaches the grid (browsing or editing, Enter, Tab and
  // Backspace included) before it is applied; it may replace the character, and a character
  // replaced by 0 is dropped. The window wraps the handler in its error guard.
  void setKeyPressHandler(std::function<void(char32_t&)> handler);

  // The current cell [column, row]; always a body cell when the table has one.
  int currentColumn() const;
  int currentRow() const;
  // Clamped to the body cells; collapses the selection and scrolls the cell into view.
  void setCurrentCell(int col, int row);
  // The selected rectangle (the current cell alone when nothing else is selected).
  CellRange selection() const;
  bool isEditing() const;
  // Moves the keyboard focus to the next (previous) control in tab order, closing an open cell
  // editor first, as Tab does in a grid without goTabs and Ctrl+Tab in every grid.
  void focusNextControl(bool backwards);
  // The open cell editor, or nullptr while browsing (for tests and accessibility).
  QWidget* cellEditor() const;

  // The table the grid shows (read-only; for assistive technology).
  const TextTable& table() const { return table_; }
  // The text shown in a cell (any address; the table's text).
  QString cellText(int col, int row) const;
  // The undo history the grid's own writes are steps of: each editor session from opening to
  // closing ("Eingabe"), each cut ("Ausschneiden") and each paste ("Einfügen"). Null (the default)
  // records nothing.
  void setHistory(TableHistory* history) { history_ = history; }
  // Closes an open cell editor, its text staying in the cell (as Enter does).
  void finishEditing() { closeEditor(); }
  // Adds the window's own entries at the end of the grid's context menu.
  void setContextMenuExtension(std::function<void(QMenu&)> extend) {
    menuExtension_ = std::move(extend);
  }

  // Whether the grid takes pasted blocks (only grids with editing do).
  bool acceptsPaste() const { return options_.editing; }
  // Puts the selected rectangle on the clipboard: tabs between cells, newlines between rows.
  void copySelection() const;
  // Copies the selection as copySelection() does, then empties its cells (one undo step
  // "Ausschneiden"), in steps with the window alive when it is large. Nothing happens while
  // editing (the editor cuts its own text) or in a grid without editing. Returns whether the
  // selection was emptied.
  bool cutSelection();
  // Writes the clipboard's text as a block from the current cell on, not through the key-press
  // handler. Nothing happens while editing, in a grid without editing, or when the clipboard
  // holds no text. Returns whether any cell was written.
  bool pasteClipboard();

  // A cell's rectangle in viewport coordinates, grid lines excluded; an empty rectangle when
  // the cell lies outside the table or is scrolled out of view.
  QRect cellRect(int col, int row) const;
  // The cell under a viewport point; nothing past the last column or row.
  std::optional<Cell> posAt(QPoint viewportPos) const;
  // The columns and the rows as they stand: counts, scroll position and viewport size.
  GridAxis columns() const;
  GridAxis rows() const;

 signals:
  void currentCellChanged(int col, int row);
  // The table's texts in `cells` may have changed (one signal for a whole pasted block).
  void cellsChanged(const gauss::CellRange& cells);
  // The table's counts or header flags changed.
  void countsChanged();
  // A paste wrote `rows` rows (by key, menu or an open editor's block paste).
  void pasted(std::int64_t rows);

 private:
  enum class EditorStart { SelectAll, CaretAtEnd };
  // What a key pressed in the open cell editor asks of the grid, as a delegate's end-edit hint
  // asks of its view: the filter only translates the key (editorHintFor), and actOnEditorHint
  // alone moves, closes, types or opens the menu. None leaves the key to the editor itself
  // (caret keys, Delete, its shortcuts).
  enum class EditorHint { None, NextCell, PreviousCell, Submit, OpenMenu, CloseAndMove, Type };
  static EditorHint editorHintFor(const QKeyEvent* k);
  // True when the grid took the key; `k` is the key pressed (null for OpenMenu from the
  // keyboard's context-menu event).
  bool actOnEditorHint(EditorHint hint, QKeyEvent* k);
  static constexpr std::int64_t ColPitch = DefaultColWidth + GridLineWidth;
  static constexpr std::int64_t RowPitch = DefaultRowHeight + GridLineWidth;

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  // The sunken border around the viewport, over the one Qt draws.
  void paintBorder();
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  // Shift+F10 or the Menu key, also from an open cell editor: the context menu just below the
  // current cell, its first enabled entry chosen.
  void openMenuAtCurrentCell();
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

  // Scroll-bar ranges and the clamped current cell from the counts and the viewport size.
  void updateMetrics();
  void applyMetrics();
  void onTableChanged(const TableChange& change);

  // The viewport rectangle of the visible part of a cell range, grid lines included.
  QRect visibleRangeRect(const CellRange& range) const;
  // Repaints the current cell: its focus rectangle, or the editor opening or closing over it.
  void updateCurrentCell();
  Cell clampToBody(std::int64_t col, std::int64_t row) const;

  void moveCurrent(std::int64_t col, std::int64_t row, bool extend);
  void ensureVisible(Cell cell);
  void handleMovementKey(QKeyEvent* e);
  static bool isMovementKey(int key);
  void handleTab(bool backwards);
  void dragTo(QPoint viewportPos, bool autoScrollStep);

  // The selection's plain text and HTML table on the clipboard; throws as copyBlock does.
  void putSelectionOnClipboard() const;
  // Runs the handler; false when it dropped the character.
  bool passHandler(char32_t& c);
  // Applies a key's text to the open editor, each character through the handler first.
  void typeIntoEditor(const QString& text);
  void openEditor(EditorStart start);
  void closeEditor();
  void placeEditor();
  void editorEdited();

  TextTable& table_;
  Options options_;
  std::function<void(char32_t&)> keyPressHandler_;
  TableHistory* history_ = nullptr;
  std::function<void(QMenu&)> menuExtension_;
  Cell current_{1, 1};
  Cell anchor_{1, 1};
  CellEditor* editor_ = nullptr;
  bool editing_ = false;
  bool writingCell_ = false;
  bool inMetrics_ = false;
  bool metricsDirty_ = false;
  bool dragging_ = false;
  QPoint dragPos_;
  QBasicTimer dragTimer_;
  int wheelRemainder_ = 0;
};

}  // namespace gauss
