#include "window/access/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QString>

#include "window/access/announcer.h"
#include "window/access/cell_editor_accessible.h"
#include "window/access/grid_accessible.h"
#include "window/access/line_edit_accessible.h"
#include "window/access/spin_edit_accessible.h"
#include "window/controls/cell_editor.h"
#include "window/controls/spin_edit.h"
#include "window/controls/string_grid.h"

namespace gauss {

namespace {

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
  // Messages such as a solve's outcome are read out like a desktop notification.
  if (key == QLatin1String("gauss::Announcer")) {
    if (auto* w = qobject_cast<Announcer*>(object)) {
      return new QAccessibleWidget(w, QAccessible::Notification);
    }
  }
  if (key == QLatin1String("gauss::SpinEdit")) {
    if (auto* spin = qobject_cast<SpinEdit*>(object)) {
      return newSpinEditAccessible(spin);
    }
  }
  // The selector's text box is a part of its spin button, which carries its text and its edits.
  if (key == QLatin1String("QLineEdit")) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
      if (qobject_cast<SpinEdit*>(edit->parentWidget()) != nullptr) {
        return newSpinEditBoxAccessible(edit);
      }
      // Every other line edit (a file dialog's name field) answers boundary questions itself.
      return newLineEditAccessible(edit);
    }
  }
  // The way of a solve reads as a document: its headings are headings.
  if (key == QLatin1String("gauss::RechenwegHeading")) {
    if (auto* w = qobject_cast<QWidget*>(object)) {
      return new QAccessibleWidget(w, QAccessible::Heading);
    }
  }
  if (key == QLatin1String("gauss::CellEditor")) {
    if (auto* editor = qobject_cast<CellEditor*>(object)) {
      return newCellEditorAccessible(editor);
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
