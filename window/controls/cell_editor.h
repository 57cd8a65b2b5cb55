// The in-place editor of a grid cell: one line of text of any length, drawn on exactly the
// pixels where the grid draws the cell's text, and laid out only as far as it shows. A cell may
// hold 50 MB; shaping all of it (as QLineEdit does) costs minutes and gigabytes, so the editor
// shapes a window of at most MaxLaidOutBytes from its left edge, and every keystroke and every
// paint costs the same at any length, a copy of the text aside.
//
// The text is UTF-8, as the table keeps it; positions are byte offsets into text(), always at
// the start of a character.
//
//   CellEditor e;  e.setText("12,5");  e.selectAll();  e.insert("7")   -> text() "7", edited()
//   e.setText("ab");  e.backspace()                                    -> text() "a"
//   e.setText(std::string(50'000'000, '1'));  e.insert("2")            -> at once, 50000001 bytes
//
// Keys, mouse, input methods and the context menu behave as in a one-line text box; assistive
// technology sees an editable text (offsets there count UTF-16 units, as Qt's do).
//
// The text, the caret and undo are CellEditorText's (window/controls/cell_editor_text.h); the
// widget's view and painting are in cell_editor.cpp, its input (keys, input methods, mouse, menu,
// drops) in cell_editor_input.cpp, what assistive technology sees in cell_editor_accessible.cpp.
// The cell's text on screen, which the grid draws the same way, is window/controls/cell_painting.h.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "window/controls/cell_editor_text.h"

namespace gauss {

class CellEditor : public QWidget {
  Q_OBJECT

 public:
  explicit CellEditor(QWidget* parent = nullptr);
  ~CellEditor() override;

  const std::string& text() const { return model_.text(); }
  // Replaces the text as it is loaded, not as an edit: the caret after the last character, no
  // selection, nothing to undo, no edited().
  void setText(std::string text);

  std::size_t cursorPosition() const { return model_.cursor(); }
  // Moves the caret; with `mark` the selection reaches from its anchor to the new position.
  void setCursorPosition(std::size_t pos, bool mark = false);
  void setSelection(std::size_t anchor, std::size_t cursor);
  bool hasSelectedText() const { return model_.hasSelection(); }
  std::size_t selectionStart() const { return model_.selectionStart(); }
  std::size_t selectionEnd() const { return model_.selectionEnd(); }
  std::string selectedText() const { return model_.selectedText(); }
  void selectAll();
  void home(bool mark);
  void end(bool mark);

  // Edits; each is one step of undo (typing at the caret merges into one) and emits edited().
  // insert replaces the selection.
  void insert(std::string_view utf8);
  void backspace();
  void del();
  // Replaces the bytes [from, to); the caret goes after the new text.
  void replace(std::size_t from, std::size_t to, std::string_view utf8);
  void cut();
  void copy() const;
  void paste(QClipboard::Mode mode = QClipboard::Clipboard);
  // Where a paste from the clipboard goes when its text is a block of cells (isBlock in
  // solving/document/cell_block.h) instead of into the text: the grid pastes it from the editor's
  // cell. Unset, every paste goes into the text.
  void setBlockPaste(std::function<void()> pasteBlock) { blockPaste_ = std::move(pasteBlock); }
  void undo();
  void redo();
  bool isUndoAvailable() const { return model_.isUndoAvailable(); }
  bool isRedoAvailable() const { return model_.isRedoAvailable(); }

  // The byte shown first at the left edge; 0 until the caret has moved the view.
  std::size_t firstShownPosition() const { return scroll_; }
  // The caret's rectangle in the editor; empty while the caret is scrolled out of view.
  QRect cursorRect() const;

  // UTF-16 units in text()[0, bytes): the offsets Qt's text interfaces count in. Counted from
  // the nearer end, so that near the end of a long text (where typing goes on) they cost what
  // lies behind the offset.
  std::size_t utf16Offset(std::size_t bytes) const;
  // The byte offset of UTF-16 offset `units`, at a character.
  std::size_t byteOffset(std::size_t units) const;

 signals:
  // After every change of the text by an edit (typing, deleting, pasting, undo); never after
  // setText.
  void edited();

 public:
  // What a key asks of the editor's text: the keyboard scheme's keys translated once
  // (editKeyFor), acted on in one place (actOnEditKey). None leaves the key to the grid and the
  // window (Escape, Return, their shortcuts).
  enum class EditKey {
    None,
    Redo,
    Right,
    Left,
    SelectRight,
    SelectLeft,
    WordRight,
    WordLeft,
    SelectWordRight,
    SelectWordLeft,
    Home,
    SelectHome,
    End,
    SelectEnd,
    SelectAll,
    Copy,
    Cut,
    Paste,
    Undo,
    Delete,
    DeleteWordRight,
    DeleteWordLeft,
    Backspace,
    Type
  };
  static EditKey editKeyFor(const QKeyEvent& e);

 private:
  enum class Boundary { Character, Word };

  void actOnEditKey(EditKey key, const QString& typed);

  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

  void apply(std::size_t from, std::size_t to, std::string_view utf8, bool typing);
  void moveTo(std::size_t pos, bool mark);
  void selectFrom(std::size_t anchor, std::size_t cursor);
  void afterCaretMove();
  std::size_t nextPosition(std::size_t pos, Boundary boundary) const;
  std::size_t previousPosition(std::size_t pos, Boundary boundary) const;
  // The end of the shown window that starts at `begin`.
  std::size_t windowEnd(std::size_t begin) const;
  // The leftmost character start from which [start, end) fits into `room` pixels.
  std::size_t leftmostStartShowing(std::size_t end, double room) const;
  double widthBetween(std::size_t from, std::size_t to) const;
  void ensureCursorVisible();
  std::size_t positionAt(int x) const;
  int textRoom() const;
  void restartBlink();
  void notifyCursor() const;

  // The UTF-16 units of the whole text, once counted; kept through edits.
  std::size_t totalUnits() const;

  CellEditorText model_;
  mutable std::optional<std::size_t> units_;
  std::function<void()> blockPaste_;
  std::size_t scroll_ = 0;
  QString preedit_;
  int preeditCursor_ = 0;
  bool selecting_ = false;
  bool caretShown_ = true;
  QBasicTimer blinkTimer_;
  QBasicTimer tripleClick_;
  QPoint doubleClickPos_;
};

}  // namespace gauss
