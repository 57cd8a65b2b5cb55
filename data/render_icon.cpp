// Build tool: renders the scalable program icon to one PNG of the hicolor theme.
//
//   gauss_render_icon icon.svg 32 32 gauss-32.png            the whole drawing, 32-unit grid
//   gauss_render_icon icon.svg 48 32 gauss-48.png            the same at 48 x 48 px
//   gauss_render_icon icon.svg 16 16 gauss-16.png pixel-16   only the element "pixel-16" (a
//                                                            16-unit redrawing), its bounds
//                                                            filling 16 x 16 px
//
// The drawing is made of rectangles on a pixel grid of <grid> units. At a size that is a
// multiple of the grid every edge falls on a pixel boundary. At any other size a plain render
// would smear each edge over two pixels, so the drawing is rendered at the next multiple of the
// grid and sampled down to the size without smoothing: each unit becomes one or two whole
// pixels, and none disappears as long as the size is at least the grid.
//
// Exit status 0 on success; 1 with a message on stderr when the arguments are bad, the drawing
// cannot be read, the element does not exist or the PNG cannot be written, so the build stops
// instead of installing an empty icon.
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

int fail(const QString& message) {
  QTextStream(stderr) << "gauss_render_icon: " << message << '\n';
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList args;
  for (int i = 1; i < argc; ++i) {
    args.append(QString::fromLocal8Bit(argv[i]));
  }
  if (args.size() != 4 && args.size() != 5) {
    return fail("usage: gauss_render_icon <drawing.svg> <size> <grid> <out.png> [element-id]");
  }
  bool sizeOk = false;
  bool gridOk = false;
  const int size = args.at(1).toInt(&sizeOk);
  const int grid = args.at(2).toInt(&gridOk);
  if (!sizeOk || !gridOk || grid < 1 || size < grid || size > 1024) {
    return fail("size " + args.at(1) + " must lie between the grid " + args.at(2) + " and 1024");
  }
  QSvgRenderer renderer(args.at(0));
  if (!renderer.isValid()) {
    return fail("cannot read " + args.at(0));
  }
  const QString element = args.size() == 5 ? args.at(4) : QString();
  if (!element.isEmpty() && !renderer.elementExists(element)) {
    return fail("no element " + element + " in " + args.at(0));
  }

  const int renderSize = (size + grid - 1) / grid * grid;
  QImage image(renderSize, renderSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    const QRectF target(0, 0, renderSize, renderSize);
    if (element.isEmpty()) {
      renderer.render(&painter, target);
    } else {
      renderer.render(&painter, element, target);
    }
  }
  if (renderSize != size) {
    image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  if (!image.convertToFormat(QImage::Format_ARGB32).save(args.at(3), "PNG")) {
    return fail("cannot write " + args.at(3));
  }
  return 0;
}
