#include "window/main/pictures.h"

#include <QColor>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <algorithm>
#include <cmath>

namespace gauss {

namespace {

// The calculator on a grid of 16 x 16 units. Each shape's edges are rounded to whole device
// pixels and nothing is smoothed, so at any size every edge is sharp; the outline and the lit
// and shaded edges stay one unit wide up to 3 px a unit, then grow slowly, so that a larger
// rendering shows finer lines than the 16 px picture enlarged.
QImage drawCalculator(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double unit = side / 16.0;
  const auto at = [unit](double units) { return static_cast<int>(std::lround(units * unit)); };
  // Unit coordinates, left and top inclusive, right and bottom exclusive.
  const auto cells = [&at](double x0, double y0, double x1, double y1) {
    return QRect(QPoint(at(x0), at(y0)), QPoint(at(x1) - 1, at(y1) - 1));
  };
  const int line = std::max(1, static_cast<int>(std::floor(unit / 2)));

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const QColor light(192, 192, 192);
  const QColor dark(128, 128, 128);

  // Body: outline, light face, lit edge top and left, shaded edge right and bottom; the two
  // corners where lit and shaded edges meet stay light.
  const QRect body = cells(2, 0, 14, 16);
  p.fillRect(body, black);
  const QRect face = body.adjusted(line, line, -line, -line);
  p.fillRect(face, light);
  p.fillRect(QRect(face.left(), face.top(), face.width() - line, line), white);
  p.fillRect(QRect(face.left(), face.top(), line, face.height() - line), white);
  p.fillRect(QRect(face.right() - line + 1, face.top() + line, line, face.height() - line), dark);
  p.fillRect(QRect(face.left() + line, face.bottom() - line + 1, face.width() - line, line), dark);

  // Display with two dots.
  p.fillRect(cells(4, 2, 12, 5), black);
  p.fillRect(cells(8, 3, 9, 4), QColor(0, 255, 255));
  p.fillRect(cells(10, 3, 11, 4), QColor(0, 255, 255));

  // Keys: three rows of three, then one key and the wide red one.
  for (const double row : {7.0, 9.0, 11.0}) {
    for (const double col : {4.0, 7.0, 10.0}) {
      p.fillRect(cells(col, row, col + 2, row + 1), black);
    }
  }
  p.fillRect(cells(4, 13, 6, 14), black);
  p.fillRect(cells(7, 13, 12, 14), QColor(255, 0, 0));
  return image;
}

// The embossed look of a disabled button: every dark part as a grey shape over its white
// shadow, one line down and right.
QImage emboss(const QImage& normal, int line) {
  QImage out(normal.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const auto isDark = [&normal](int x, int y) {
    if (x < 0 || y < 0 || x >= normal.width() || y >= normal.height()) {
      return false;
    }
    const QRgb c = normal.pixel(x, y);
    return qAlpha(c) == 255 && qGray(c) < 128;
  };
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      if (isDark(x, y)) {
        out.setPixel(x, y, qRgb(128, 128, 128));
      } else if (isDark(x - line, y - line)) {
        out.setPixel(x, y, qRgb(255, 255, 255));
      }
    }
  }
  return out;
}

class CalculatorEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    QPixmap pixmap = scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio);
    pixmap.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect.topLeft(), pixmap);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1);
  }

  // QIcon asks for `size` in device pixels already multiplied by `scale`.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/,
                       qreal /*scale*/) override {
    const int side = std::max(1, std::min(size.width(), size.height()));
    QImage image = drawCalculator(side);
    if (mode == QIcon::Disabled) {
      image = emboss(image, std::max(1, side / 32));
    }
    return QPixmap::fromImage(image);
  }

  QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }

  QIconEngine* clone() const override { return new CalculatorEngine; }
  QString key() const override { return QStringLiteral("gauss-calculator"); }
};

}  // namespace

QIcon calculatorPicture() {
  return QIcon(new CalculatorEngine);
}

QIcon applicationIcon() {
  QIcon icon;
  for (const int size : {16, 22, 32, 48, 64, 128}) {
    const QString path = QStringLiteral(":/icons/gauss-%1.png").arg(size);
    if (QFile::exists(path)) {
      icon.addFile(path, QSize(size, size));
    }
  }
  return icon;
}

}  // namespace gauss
