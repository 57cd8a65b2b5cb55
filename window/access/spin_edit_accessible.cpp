#include "window/access/spin_edit_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "window/access/line_edit_accessible.h"
#include "window/controls/spin_edit.h"

namespace gauss {

namespace {

class SpinEditAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public LineEditText {
 public:
  using LineEditText::text;

  explicit SpinEditAccessible(SpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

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
      return lineEdit()->text();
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

 private:
  SpinEdit* spin() const { return static_cast<SpinEdit*>(widget()); }
  QLineEdit* lineEdit() const override { return spin()->lineEdit(); }
  // Through the selector's box, as typing: the one way a text reaches the selector.
  void setEditedText(const QString& text) override { spin()->setText(text); }
};

// The text box inside the spin button: assistive technology never reaches it (the spin button
// has no children), but Qt's line edit reports its own caret moves, and Qt's bridge warns of
// every one from an object without a text. It reads the text; edits go through the spin button.
class SpinEditBoxAccessible : public QAccessibleWidget, public LineEditText {
 public:
  explicit SpinEditBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::Client) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                           : QAccessibleWidget::interface_cast(t);
  }

 private:
  QLineEdit* lineEdit() const override { return static_cast<QLineEdit*>(widget()); }
  void setEditedText(const QString&) override {}
};

}  // namespace

QAccessibleInterface* newSpinEditAccessible(SpinEdit* spin) {
  return new SpinEditAccessible(spin);
}

QAccessibleInterface* newSpinEditBoxAccessible(QLineEdit* box) {
  return new SpinEditBoxAccessible(box);
}

}  // namespace gauss
