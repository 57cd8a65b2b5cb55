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
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QTextLayout;

namespace gauss {

// A cell's text on screen, shared by the grid and its editor so that an editor opening or
// closing over a cell leaves every glyph where it was: one line from CellTextMargin pixels
// inside the cell's top-left corner, control characters (tab, line break) shown as blanks.
inline constexpr int CellTextMargin = 2;
// At most this much of a text is laid out: more than a cell shows of characters of any width
// (a cell is 64 pixels wide), and a bounded cost for any length.
inline constexpr std::size_t MaxLaidOutBytes = 1024;

// The text from byte `from` on, up to MaxLaidOutBytes and cut at a character, as shown.
//   shownText("1\t2", 0) -> "1 2"
QString shownText(std::string_view utf8, std::size_t from = 0);
// Lays a shown text out as one line at the origin, in the layout's font.
void layOutCellLine(QTextLayout& layout);
// Draws a shown text into the cell rectangle `cell` in the painter's pen, clipped to the cell.
void drawCellText(QPainter& p, const QRect& cell, const QString& shown);

class CellEditor : public QWidget {
  Q_OBJECT

 public:
  explicit CellEditor(QWidget* parent = nullptr);
  ~CellEditor() override;

  const std::string& text() const { return text_; }
  // Replaces the text as it is loaded, not as an edit: the caret after the last character, no
  // selection, nothing to undo, no edited().
  void setText(std::string text);

  std::size_t cursorPosition() const { return cursor_; }
  // Moves the caret; with `mark` the selection reaches from its anchor to the new position.
  void setCursorPosition(std::size_t pos, bool mark = false);
  void setSelection(std::size_t anchor, std::size_t cursor);
  bool hasSelectedText() const { return cursor_ != anchor_; }
  std::size_t selectionStart() const;
  std::size_t selectionEnd() const;
  std::string selectedText() const;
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
  void undo();
  void redo();
  bool isUndoAvailable() const { return !undo_.empty(); }
  bool isRedoAvailable() const { return !redo_.empty(); }

  // The byte shown first at the left edge; 0 until the caret has moved the view.
  std::size_t firstShownPosition() const { return scroll_; }
  // The caret's rectangle in the editor; empty while the caret is scrolled out of view.
  QRect cursorRect() const;

  // UTF-16 units in text()[0, bytes): the offsets Qt's text interfaces count in.
  std::size_t utf16Offset(std::size_t bytes) const;
  // The byte offset of UTF-16 offset `units`, at a character.
  std::size_t byteOffset(std::size_t units) const;

 signals:
  // After every change of the text by an edit (typing, deleting, pasting, undo); never after
  // setText.
  void edited();

 private:
  struct Edit {
    std::size_t pos = 0;
    std::string removed;
    std::string inserted;
    std::size_t cursorBefore = 0;
    std::size_t anchorBefore = 0;
    bool typing = false;
  };
  enum class Step { Character, Word };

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
  void afterCaretMove();
  std::size_t charStart(std::size_t pos) const;
  std::size_t nextPosition(std::size_t pos, Step step) const;
  std::size_t previousPosition(std::size_t pos, Step step) const;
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

  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;
  std::size_t scroll_ = 0;
  QString preedit_;
  int preeditCursor_ = 0;
  std::vector<Edit> undo_;
  std::vector<Edit> redo_;
  bool selecting_ = false;
  bool caretShown_ = true;
  QBasicTimer blinkTimer_;
  QBasicTimer tripleClick_;
  QPoint doubleClickPos_;
};

}  // namespace gauss
