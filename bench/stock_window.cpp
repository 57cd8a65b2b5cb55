// The fair yardstick for the start-up benchmark: a Qt Widgets window of the main window's size
// made of the same stock controls, laid out and labelled the same way, with the same fonts:
// three QTableWidgets of six rows (and six columns for the first) with their header labels, a
// QSpinBox, two buttons and three labels on a green ground. It pays what every such window pays
// (the font set-up, the style, the first layout and paint of text) and nothing of the program's
// own: no solving core, no grid of its own, no accessibility factory.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <tuple>

namespace {

QFont font(int pixelSize, bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  f.setStretch(QFont::SemiCondensed);
  return f;
}

QTableWidget* table(QWidget* parent, QRect geometry, int columns, const QStringList& rowLabels,
                    const QStringList& columnLabels) {
  auto* t = new QTableWidget(6, columns, parent);
  t->setGeometry(geometry);
  t->setVerticalHeaderLabels(rowLabels);
  t->setHorizontalHeaderLabels(columnLabels);
  t->horizontalHeader()->setDefaultSectionSize(64);
  t->verticalHeader()->setDefaultSectionSize(24);
  return t;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("stock"));
  window.setFixedSize(799, 341);
  QPalette green = window.palette();
  green.setColor(QPalette::Window, QColor(0, 128, 0));
  window.setPalette(green);
  window.setAutoFillBackground(true);
  window.setFont(font(11, false));

  const QStringList numbers{QStringLiteral(""),  QStringLiteral("1"), QStringLiteral("2"),
                            QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
  QStringList b{QString()};
  QStringList x{QString()};
  for (int k = 1; k <= 5; ++k) {
    b << QStringLiteral("B%1").arg(k);
    x << QStringLiteral("X%1").arg(k);
  }
  table(&window, QRect(16, 16, 361, 250), 6, numbers, numbers);
  table(&window, QRect(419, 16, 153, 250), 2, x, {});
  table(&window, QRect(619, 16, 153, 250), 2, b, {});

  for (const auto& [text, pos, size] :
       {std::tuple{"*", QPoint(392, 144), 24}, std::tuple{"=", QPoint(592, 144), 24},
        std::tuple{"Anzahl der Gleichungen", QPoint(16, 296), 16}}) {
    auto* label = new QLabel(QString::fromUtf8(text), &window);
    label->setFont(font(size, true));
    label->move(pos);
    label->adjustSize();
  }
  auto* spin = new QSpinBox(&window);
  spin->setGeometry(216, 296, 49, 22);
  spin->setRange(1, 10);
  spin->setValue(5);
  auto* solve = new QToolButton(&window);
  solve->setGeometry(352, 296, 25, 33);
  solve->setToolTip(QStringLiteral("löse das Gleichungssystem"));
  auto* example = new QPushButton(QStringLiteral("Beispiel"), &window);
  example->setGeometry(424, 296, 81, 33);
  example->setFont(font(13, true));

  window.show();
  return QApplication::exec();
}
