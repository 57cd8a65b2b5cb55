#include "window/pictures.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <array>

namespace gauss {

QPixmap calculatorPicture() {
  // One character per pixel, in the 16-colour palette of a button glyph: a light grey body
  // lit from the top left (white edge) with a grey shadow edge, a black display with two cyan
  // dots, four rows of black keys and the wide red key at the right of the bottom row.
  static constexpr std::array<const char*, 16> rows = {
      "..KKKKKKKKKKKK..",  //
      "..KWWWWWWWWWSK..",  //
      "..KWKKKKKKKKDK..",  //
      "..KWKKKKCKCKDK..",  //
      "..KWKKKKKKKKDK..",  //
      "..KWSSSSSSSSDK..",  //
      "..KWSSSSSSSSDK..",  //
      "..KWKKSKKSKKDK..",  //
      "..KWSSSSSSSSDK..",  //
      "..KWKKSKKSKKDK..",  //
      "..KWSSSSSSSSDK..",  //
      "..KWKKSKKSKKDK..",  //
      "..KWSSSSSSSSDK..",  //
      "..KWKKSRRRRRDK..",  //
      "..KSDDDDDDDDDK..",  //
      "..KKKKKKKKKKKK..",  //
  };
  QImage image(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      QRgb rgb = qRgba(0, 0, 0, 0);
      switch (rows[static_cast<std::size_t>(y)][x]) {
        case 'K':
          rgb = qRgb(0, 0, 0);
          break;
        case 'W':
          rgb = qRgb(255, 255, 255);
          break;
        case 'S':
          rgb = qRgb(192, 192, 192);
          break;
        case 'D':
          rgb = qRgb(128, 128, 128);
          break;
        case 'C':
          rgb = qRgb(0, 255, 255);
          break;
        case 'R':
          rgb = qRgb(255, 0, 0);
          break;
        default:
          break;
      }
      image.setPixel(x, y, rgb);
    }
  }
  return QPixmap::fromImage(image);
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
