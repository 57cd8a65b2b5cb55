// What assistive technology reads and edits of a QLineEdit's text, answered by us rather than
// by Qt's own interface, whose word and sentence questions at the end of the text never end
// ("2000", textAtOffset(4, Word) loops for good in Qt 6.4): a text interface over the line
// edit's public API with bounded boundary answers (window/accessible_text.h), and an editable
// text whose edits set the edited text as a whole through setEditedText().
//
//   newLineEditAccessible(edit)->textInterface()->textAtOffset(4, Sentence) on "2000"
//                                               -> "2000", 0..4, at once
//
// The selector's spin button (window/spin_edit_accessible.h) carries its text box's text this
// way; the accessibility factory gives every other line edit (a file dialog's name field) the
// interface made by newLineEditAccessible().
#pragma once

#include <QAccessible>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <algorithm>

#include "window/accessible_text.h"

namespace gauss {

class LineEditText : public BoundedTextInterface, public QAccessibleEditableTextInterface {
 public:
  // QAccessibleTextInterface, over the line edit's text.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && lineEdit()->hasSelectedText()) {
      *start = lineEdit()->selectionStart();
      *end = lineEdit()->selectionEnd();
    }
  }
  int selectionCount() const override { return lineEdit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) {
      lineEdit()->deselect();
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      lineEdit()->setSelection(clampOffset(start), clampOffset(end) - clampOffset(start));
    }
  }
  int cursorPosition() const override { return lineEdit()->cursorPosition(); }
  void setCursorPosition(int position) override {
    lineEdit()->setCursorPosition(clampOffset(position));
  }
  QString text(int start, int end) const override {
    const int from = clampOffset(start);
    return lineEdit()->text().mid(from, std::max(0, clampOffset(end) - from));
  }
  int characterCount() const override { return static_cast<int>(lineEdit()->text().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = lineEdit()->text();
    if (offset < 0 || offset >= shown.size()) {
      return {};
    }
    // The caret's rectangle is the one position Qt tells; others lie the text's advance away.
    const QFontMetrics metrics(lineEdit()->font());
    const int cursor = lineEdit()->cursorPosition();
    const QRect caret = lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int x =
        offset >= cursor
            ? caret.center().x() + metrics.horizontalAdvance(shown.mid(cursor, offset - cursor))
            : caret.center().x() - metrics.horizontalAdvance(shown.mid(offset, cursor - offset));
    const QRect local(x, caret.top(), metrics.horizontalAdvance(shown.mid(offset, 1)),
                      caret.height());
    return QRect(lineEdit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override { setCursorPosition(start); }

  // QAccessibleEditableTextInterface: the edited text is set as a whole, as a paste would.
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    const int from = clampOffset(start);
    const int to = std::max(from, clampOffset(end));
    QString edited = lineEdit()->text();
    edited.replace(from, to - from, text);
    setEditedText(edited);
  }

 protected:
  virtual QLineEdit* lineEdit() const = 0;
  // An edit's result, as the whole new text.
  virtual void setEditedText(const QString& text) = 0;

 private:
  int clampOffset(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// A line edit in normal echo mode as an editable text; nullptr for one that hides its text.
QAccessibleInterface* newLineEditAccessible(QLineEdit* edit);

}  // namespace gauss
