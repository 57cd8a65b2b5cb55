/*
 * Presents the dimension selector to assistive technology as one spin button with a value and an
 * editable text. Reads are answered from the SpinEdit and its line edit at the moment of the call,
 * as the object keeps no copy of either. New values and texts go through the SpinEdit's setValue()
 * and setText(), while caret and selection are set directly on the line edit. Offsets for
 * selecting, reading and editing are clamped to the text first.
 */
#include "window/spin_edit_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "window/accessible_text.h"
#include "window/spin_edit.h"

namespace gauss {

namespace {

class SpinEditAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public BoundedTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit SpinEditAccessible(SpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

  // The casts matter: each interface is a separate base class at its own address, and the caller
  // receives a bare void pointer, so a plain `this` would point to the wrong part.
  void* interface_cast(QAccessible::InterfaceType t) override {
    switch (t) {
      case QAccessible::ValueInterface:
        return static_cast<QAccessibleValueInterface*>(this);
      case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface*>(this);
      default:
        return QAccessibleWidget::interface_cast(t);
    }
  }

  // The text box is a part of the spin button, not a child of it.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return edit()->text();
    }
    return QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      spin()->setText(text);
    } else {
      QAccessibleWidget::setText(t, text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    return s;
  }

  // QAccessibleValueInterface
  QVariant currentValue() const override { return spin()->value(); }
  // A value that does not convert to a number is ignored. NaN needs its own test, because clamp()
  // would hand it on to llround(). Fractions are rounded, halves away from zero: 2.5 sets 3.
  void setCurrentValue(const QVariant& value) override {
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || std::isnan(v)) {
      return;
    }
    // Far outside 1..10 the set value clamps anyway; the bound keeps the conversion defined.
    spin()->setValue(std::llround(std::clamp(v, -1e15, 1e15)));
  }
  QVariant maximumValue() const override { return DimensionSelector::MaxValue; }
  QVariant minimumValue() const override { return DimensionSelector::MinValue; }
  QVariant minimumStepSize() const override { return 1; }

  // QAccessibleTextInterface, over the text box's text.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // A line edit has one selection at most, so only index 0 can give a range; otherwise both ends
    // stay 0.
    if (index == 0 && edit()->hasSelectedText()) {
      *start = edit()->selectionStart();
      *end = edit()->selectionEnd();
    }
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  // With room for a single selection, adding one replaces the one before.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) {
      edit()->deselect();
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      // QLineEdit wants a start and a length, not an end. In a text of 2 characters, 0 to 9
      // becomes start 0 and length 2.
      edit()->setSelection(clampOffset(start), clampOffset(end) - clampOffset(start));
    }
  }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override {
    edit()->setCursorPosition(clampOffset(position));
  }
  QString text(int start, int end) const override {
    const int from = clampOffset(start);
    // An end before the start gives length 0 and so an empty string; a negative length would make
    // mid() return the whole rest.
    return edit()->text().mid(from, std::max(0, clampOffset(end) - from));
  }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }
  QRect characterRect(int offset) const override {
    const QString shown = edit()->text();
    if (offset < 0 || offset >= shown.size()) {
      return {};
    }
    // The caret's rectangle is the one position Qt tells; others lie the text's advance away.
    const QFontMetrics metrics(edit()->font());
    // With the caret at 1 in "10", offset 1 begins at the caret, and offset 0 lies the width of
    // "1" to the left of it.
    const int cursor = edit()->cursorPosition();
    const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int x =
        offset >= cursor
            ? caret.center().x() + metrics.horizontalAdvance(shown.mid(cursor, offset - cursor))
            : caret.center().x() - metrics.horizontalAdvance(shown.mid(offset, cursor - offset));
    const QRect local(x, caret.top(), metrics.horizontalAdvance(shown.mid(offset, 1)),
                      caret.height());
    // Callers work in screen coordinates, here as in offsetAtPoint().
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
  }
  // Moving the caret does the scrolling, since a line edit keeps its caret in view.
  void scrollToSubstring(int start, int) override { setCursorPosition(start); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // QAccessibleEditableTextInterface: the edited text is set as a whole, as a paste would.
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // Deleting and inserting end here too, with an empty text or an empty range. In "10", replacing
  // 1 to 2 by "2" gives "12". A reversed range counts as empty at its start, so the text is
  // inserted there.
  void replaceText(int start, int end, const QString& text) override {
    const int from = clampOffset(start);
    const int to = std::max(from, clampOffset(end));
    QString edited = edit()->text();
    edited.replace(from, to - from, text);
    spin()->setText(edited);
  }

 private:
  // The cast holds because the constructor accepts nothing but a SpinEdit.
  SpinEdit* spin() const { return static_cast<SpinEdit*>(widget()); }
  QLineEdit* edit() const { return spin()->lineEdit(); }
  // The upper bound is the length itself, not the last character: the caret may stand behind the
  // text. In "10", -1 becomes 0 and 7 becomes 2.
  int clampOffset(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

}  // namespace

QAccessibleInterface* newSpinEditAccessible(SpinEdit* spin) {
  return new SpinEditAccessible(spin);
}

}  // namespace gauss
