#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "window/grid_accessible.h"
#include "window/long_operation.h"
#include "window/spin_edit.h"
#include "window/string_grid.h"

namespace gauss {

namespace {

// The dimension selector is a line edit with arrow buttons; it is announced as a spin box with
// a value: the value reading of its text, set through the selector's set value (clamped to
// 1..10), so that a screen reader or an automation tool can set N as the arrows do.
class SpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SpinEditAccessible(SpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  QVariant currentValue() const override { return spin()->value(); }
  void setCurrentValue(const QVariant& value) override {
    bool ok = false;
    const double v = value.toDouble(&ok);
    // No dimension routine while a long command holds the window, as for typed text.
    if (!ok || std::isnan(v) || inputHeldBack(spin())) {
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
};

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
  // A widget still being constructed reports a base class name; the key names the class the
  // object has become.
  if (key == QLatin1String("gauss::StringGrid")) {
    if (auto* grid = qobject_cast<StringGrid*>(object)) {
      return new GridAccessible(grid);
    }
  }
  // The main window is a plain QWidget, which Qt would announce as a filler, not a frame.
  if (key == QLatin1String("gauss::TGauss")) {
    if (auto* w = qobject_cast<QWidget*>(object); w != nullptr && w->isWindow()) {
      return new QAccessibleWidget(w, QAccessible::Window);
    }
  }
  // The "keine Lösung!" dialog is announced like a message box.
  if (key == QLatin1String("gauss::ErrorDialogWindow")) {
    if (auto* w = qobject_cast<QWidget*>(object)) {
      return new QAccessibleWidget(w, QAccessible::AlertMessage);
    }
  }
  if (key == QLatin1String("gauss::SpinEdit")) {
    if (auto* spin = qobject_cast<SpinEdit*>(object)) {
      return new SpinEditAccessible(spin);
    }
  }
  return nullptr;
}

}  // namespace

void installAccessibilityFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace gauss
