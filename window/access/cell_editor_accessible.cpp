/*
 * Presents a CellEditor to assistive technology as an editable, selectable text. Qt fetches the
 * text and editing sides through interface_cast(), then asks and edits in UTF-16 units; bytes()
 * turns those into the byte offsets the editor takes, and utf16Offset() with clampToInt() leads
 * back. No text, caret or selection is kept here, so each answer comes from the editor as it
 * stands. Edits pass through dispatch(), while caret and selection calls go straight to the
 * editor.
 */
#include "window/access/cell_editor_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <string_view>

#include "window/access/accessible_text.h"
#include "window/base/error_display.h"
#include "window/controls/cell_editor.h"
#include "window/controls/cell_editor_text.h"
#include "window/controls/cell_painting.h"

namespace gauss {

namespace {

// The editor as an editable text. Offsets count UTF-16 units over the whole text; what is
// read for a boundary question is a bounded piece around its offset
// (window/access/accessible_text.h).
class CellEditorAccessible : public QAccessibleWidget,
                             public BoundedTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  explicit CellEditorAccessible(CellEditor* editor)
      : QAccessibleWidget(editor, QAccessible::EditableText) {}

  // Each base has its own address inside the object and void* carries no type, so the pointer must
  // be cast to the exact interface asked for before it is returned.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return toQString(editor()->text());
    }
    return QAccessibleWidget::text(t);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && editor()->hasSelectedText()) {
      *start = clampToInt(editor()->utf16Offset(editor()->selectionStart()));
      *end = clampToInt(editor()->utf16Offset(editor()->selectionEnd()));
    }
  }
  int selectionCount() const override { return editor()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  // Setting the caret where it already stands is meant to drop the selection without moving; this
  // relies on setCursorPosition() clearing it.
  void removeSelection(int index) override {
    if (index == 0) {
      editor()->setCursorPosition(editor()->cursorPosition());
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      editor()->setSelection(bytes(start), bytes(end));
    }
  }
  int cursorPosition() const override {
    return clampToInt(editor()->utf16Offset(editor()->cursorPosition()));
  }
  void setCursorPosition(int position) override { editor()->setCursorPosition(bytes(position)); }
  QString text(int start, int end) const override {
    const std::size_t from = bytes(start);
    // An end before the start gives an empty text; without the max the unsigned to - from would
    // wrap to a huge length. In "a😀b", text(1, 3) covers bytes 1 to 5, the emoji.
    const std::size_t to = std::max(from, bytes(end));
    return toQString(std::string_view(editor()->text()).substr(from, to - from));
  }
  int characterCount() const override {
    return clampToInt(editor()->utf16Offset(editor()->text().size()));
  }
  QRect characterRect(int offset) const override {
    // Only the shown window is laid out; the caret's rectangle stands for its character.
    const CellEditor* e = editor();
    if (bytes(offset) != e->cursorPosition()) {
      return {};
    }
    const QRect r = e->cursorRect();
    // The caret's rectangle is in the editor's coordinates, while Qt's accessibility expects
    // screen coordinates.
    return r.isEmpty() ? QRect() : QRect(e->mapToGlobal(r.topLeft()), r.size());
  }
  // The point is ignored: the answer is the caret's offset wherever it lies.
  int offsetAtPoint(const QPoint&) const override { return cursorPosition(); }
  void scrollToSubstring(int start, int) override { setCursorPosition(start); }

  // An edit writes the cell at once, so it is a handler like a keystroke's: dispatch() refuses
  // it while a long command holds the table, and shows what it throws.
  void deleteText(int start, int end) override {
    dispatch([&] { editor()->replace(bytes(start), bytes(end), {}); });
  }
  void insertText(int offset, const QString& text) override {
    // An insertion is a replacement of the empty range at the offset.
    dispatch([&] { editor()->replace(bytes(offset), bytes(offset), text.toStdString()); });
  }
  void replaceText(int start, int end, const QString& text) override {
    dispatch([&] { editor()->replace(bytes(start), bytes(end), text.toStdString()); });
  }

 private:
  CellEditor* editor() const { return static_cast<CellEditor*>(widget()); }
  // Negative offsets count as 0; cast directly, -1 would become the largest std::size_t.
  std::size_t bytes(int units) const {
    return editor()->byteOffset(static_cast<std::size_t>(std::max(0, units)));
  }
};

}  // namespace

// The caller takes over the new object; the accessibility factory passes it on to Qt, which then
// owns it.
QAccessibleInterface* newCellEditorAccessible(CellEditor* editor) {
  return new CellEditorAccessible(editor);
}

}  // namespace gauss
