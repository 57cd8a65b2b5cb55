// The lower yardstick for the start-up benchmark: the least a Qt Widgets program does to put a
// window of the main window's size on the screen. It draws no text, so the program's distance
// to it includes the font and style set-up that every window with text pays; stock_window is
// the anchor that pays it too.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(799, 341);
  window.show();
  return QApplication::exec();
}
