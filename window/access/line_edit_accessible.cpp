/*
 * Makes a line edit with normal echo readable and editable for assistive technology. State and
 * value are read from the widget at each question, so none is kept here, and a value written
 * through setText goes to setEditedText, which leaves a read-only edit as it is.
 */
#include "window/access/line_edit_accessible.h"

#include <QAccessibleWidget>

namespace gauss {

namespace {

class LineEditAccessible : public QAccessibleWidget, public LineEditText {
 public:
  using LineEditText::text;

  explicit LineEditAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    switch (t) {
      case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::EditableTextInterface:
        // Decided at each call, so a switch of the read-only flag shows at the next question.
        return lineEdit()->isReadOnly() ? nullptr
                                        : static_cast<QAccessibleEditableTextInterface*>(this);
      default:
        return QAccessibleWidget::interface_cast(t);
    }
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return lineEdit()->text();
    }
    return QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      setEditedText(text);
    } else {
      QAccessibleWidget::setText(t, text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectableText = true;
    s.editable = !lineEdit()->isReadOnly();
    s.readOnly = lineEdit()->isReadOnly();
    return s;
  }

 private:
  QLineEdit* lineEdit() const override { return static_cast<QLineEdit*>(widget()); }
  void setEditedText(const QString& text) override {
    // Checked again because setText(Value) comes here without asking for the editable interface.
    if (!lineEdit()->isReadOnly()) {
      lineEdit()->setText(text);
    }
  }
};

}  // namespace

QAccessibleInterface* newLineEditAccessible(QLineEdit* edit) {
  // With another echo mode, text() would give out the real characters behind the mask; null makes
  // no such object.
  if (edit->echoMode() != QLineEdit::Normal) {
    return nullptr;
  }
  return new LineEditAccessible(edit);
}

}  // namespace gauss
