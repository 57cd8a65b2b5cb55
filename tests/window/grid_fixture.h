// Tables shaped like the main window's, the grids' options and the input helpers the widget
// tests share.
//
//   coefficientTable()          -> 6 x 6, "1".."5" across row 0 and down column 0 (FeldA, N = 5)
//   vectorTable("X", 3)         -> 2 x 4, "X1".."X3" down column 0 (FeldX, N = 3)
//   cellCentre(1, 2)            -> (97, 62): body cell [1, 2] of a grid scrolled to its origin
//   press(Qt::Key_C, Qt::ControlModifier)   // to the widget with the keyboard focus
//   type("12,5")                            // likewise
//   GridWindow w(coefficientTable(), FeldAOptions);  w.type("7");  w.cell(1, 1) -> "7"
//   class T : public QObject, MainWindowRig { ... init() { open(); } ... grid("FeldA") ... };
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPoint>
#include <QPushButton>
#include <QWidget>
#include <QtTest>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "tests/window/modal_watcher.h"
#include "window/access/accessibility.h"
#include "window/controls/cell_editor.h"
#include "window/controls/spin_edit.h"
#include "window/controls/string_grid.h"
#include "window/main/main_window.h"

namespace gauss::testing {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

// FeldA for five equations: 6 x 6, labels 1..5 across row 0 and down column 0.
inline TextTable coefficientTable() {
  TextTable t(6, 6);
  t.writeColumnLabels(5);
  t.writeRowLabels(5);
  return t;
}

// FeldB or FeldX for `n` equations: 2 columns, labels prefix1..prefixN down column 0.
inline TextTable vectorTable(const char* prefix, std::int32_t n = 5) {
  TextTable t(2, n + 1, prefix);
  t.writeRowLabels(n);
  return t;
}

constexpr StringGrid::Options FeldAOptions{.editing = true, .tabs = true};
constexpr StringGrid::Options FeldBOptions{.editing = true, .horizontalScrollBar = false};
constexpr StringGrid::Options FeldXOptions{.horizontalScrollBar = false};

// The centre of body or header cell [col, row] in the grid's viewport, with the grid scrolled
// to its origin: 64 x 24 cells and 1-pixel lines.
inline QPoint cellCentre(int col, int row) {
  return {col * (StringGrid::DefaultColWidth + StringGrid::GridLineWidth) +
              StringGrid::DefaultColWidth / 2,
          row * (StringGrid::DefaultRowHeight + StringGrid::GridLineWidth) +
              StringGrid::DefaultRowHeight / 2};
}

// Keys go where the user's keys go: to the widget that has the keyboard focus.
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// Typed text, too.
inline void type(const QString& text) {
  QTest::keyClicks(nullptr, text);
}

// A grid in a shown, active window with the keyboard focus, a focusable box after it and a
// button that takes no focus (as the solve button).
struct GridWindow {
  explicit GridWindow(TextTable t, StringGrid::Options options, QSize size = {361, 250})
      : table(std::move(t)) {
    // The program installs its accessibility factory from the top, before any grid exists.
    installAccessibilityFactory();
    grid = new StringGrid(table, options, &window);
    grid->setGeometry(QRect(QPoint(16, 16), size));
    after = new QLineEdit(&window);
    after->setGeometry(16, 280, 80, 22);
    noFocusButton = new QPushButton("R", &window);
    noFocusButton->setFocusPolicy(Qt::NoFocus);
    noFocusButton->setGeometry(120, 280, 25, 33);
    window.resize(400, 340);
    window.show();
    window.activateWindow();
    activated = QTest::qWaitForWindowActive(&window);
    grid->setFocus();
  }

  // Keys go where the keyboard focus is: the editor once it is open.
  QWidget* keyTarget() const { return grid->cellEditor() ? grid->cellEditor() : grid; }
  CellEditor* editor() const { return qobject_cast<CellEditor*>(grid->cellEditor()); }
  void type(const QString& text) const {
    for (QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClicks(keyTarget(), QString(c));
      } else {  // what the keyboard layout or a dead key composes
        QTest::sendKeyEvent(QTest::Click, keyTarget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    QTest::keyClick(keyTarget(), k, mods);
  }
  QString cell(int col, int row) const { return QString::fromStdString(table.cell(col, row)); }
  QPoint centre(int col, int row) const { return grid->cellRect(col, row).center(); }
  void click(int col, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, centre(col, row));
  }
  void dragMove(QPoint to) const {
    QMouseEvent move(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
  }
  QPoint current() const { return {grid->currentColumn(), grid->currentRow()}; }
  // The grid as assistive technology sees it.
  QAccessibleInterface* iface() const { return QAccessible::queryAccessibleInterface(grid); }
  QAccessibleTableInterface* tableIface() const { return iface()->tableInterface(); }

  TextTable table;  // outlives the grid, which the window deletes
  QWidget window;
  StringGrid* grid = nullptr;
  QLineEdit* after = nullptr;
  QPushButton* noFocusButton = nullptr;
  bool activated = false;
};

// The main window as the program shows it at start, centred and active, with its controls found
// by objectName, and a watcher that fails a test on a modal window nothing expected. A test
// class derives from it beside QObject and calls open() from init() and close() from cleanup().
class MainWindowRig {
 protected:
  void open(std::function<QString()> decimalPoint = [] { return QStringLiteral(","); }) {
    modals = std::make_unique<ModalWatcher>(ModalWatcher::Unexpected);
    window = std::make_unique<TGauss>(std::move(decimalPoint));
    window->showCentred();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  void close() {
    const bool none = noUnexpectedModal(*modals);
    window.reset();
    modals.reset();
    QVERIFY2(none, "a modal window that nothing expected opened");
  }

  template <typename T>
  T* control(const char* name) const {
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
      qFatal("no control %s", name);
    }
    return widget;
  }
  StringGrid* grid(const char* name) const { return control<StringGrid>(name); }
  QLineEdit* selectorBox() const { return control<SpinEdit>("SpinEditN")->lineEdit(); }
  // Replaces the selector's whole text by typing, as the user would.
  void typeIntoSelector(const QString& text) const {
    QTest::mouseClick(selectorBox(), Qt::LeftButton);
    QVERIFY(selectorBox()->hasFocus());
    press(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
      press(Qt::Key_Backspace);
    } else {
      type(text);
    }
  }
  // The offscreen platform has no window manager to give the activation back when a modal
  // window closes; a desktop does.
  void reactivate() const {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  const TextTable& table(std::string_view name) const {
    const GaussCore& core = window->core();
    if (name == "FeldA") {
      return core.FeldA;
    }
    return name == "FeldB" ? core.FeldB : core.FeldX;
  }
  void clickCell(const char* name, int col, int row, Qt::KeyboardModifiers mods = {}) const {
    QTest::mouseClick(grid(name)->viewport(), Qt::LeftButton, mods, cellCentre(col, row));
  }

  std::unique_ptr<TGauss> window;
  // Records every modal window; a test that expects one takes it from here.
  std::unique_ptr<ModalWatcher> modals;
};

}  // namespace gauss::testing
