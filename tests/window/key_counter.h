// Counts the key presses that reach a widget, the modifier keys' own presses (which QTest sends
// before a combination) aside. Installed on a window, it sees the keys that its focused control
// left (ignored keys travel up to the parents), so a test can tell that a control kept a key.
//
//   int keys = 0;
//   KeyCounter counter(&window, keys);
//   QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);   // keys == 0: the editor took it
#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace gauss::testing {

class KeyCounter : public QObject {
 public:
  KeyCounter(QWidget* widget, int& count) : count_(count) { widget->installEventFilter(this); }

 private:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt &&
          key != Qt::Key_Meta) {
        ++count_;
      }
    }
    return false;
  }

  int& count_;
};

}  // namespace gauss::testing
