// Whether a text box's caret blinks on the screen: the window's pixels as the screen shows them
// change within `within` while nothing else happens. A widget's grab() would paint it whole
// and hide a blink that repaints pixels other than the caret's.
//
//   QGuiApplication::styleHints()->setCursorFlashTime(100);
//   QVERIFY(blinksOnScreen(editor, std::chrono::milliseconds(1000)));
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QtTest>
#include <chrono>

namespace gauss::testing {

inline bool blinksOnScreen(QWidget* box, std::chrono::milliseconds within) {
  QWidget* window = box->window();
  const auto shot = [window] { return window->screen()->grabWindow(window->winId()).toImage(); };
  // Whatever was still to paint, before the first picture.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const QImage first = shot();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < within.count()) {
    QTest::qWait(10);
    if (shot() != first) {
      return true;
    }
  }
  return false;
}

}  // namespace gauss::testing
