// Painting where the system gives no new thread (ulimit -u reached): with the pool's thread kept
// from start-up, a large scaled image, a conversion and a gradient fill all finish. Without it
// each waits for ever for a pool thread that cannot start (the test's timeout catches that).
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>
#include <QtTest>

#include "tests/solving/refused_threads.h"
#include "window/paint_threads.h"

class PaintThreadsTest : public QObject {
  Q_OBJECT

 private slots:
  void largePaintingNeedsNoNewThread() {
    QVERIFY(gauss::keepPaintingThread());
    const gauss::testing::RefusedThreads refused(0);
    // Large enough that Qt cuts each into parts for its pool.
    QImage image(3000, 3000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    const QImage scaled = image.scaled(1500, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(scaled.pixelColor(700, 700), QColor(Qt::red));
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    QCOMPARE(converted.pixelColor(10, 10), QColor(Qt::red));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3000, 0);
    gradient.setColorAt(0, Qt::blue);
    gradient.setColorAt(1, Qt::blue);
    painter.fillRect(image.rect(), gradient);
    painter.drawImage(QRect(0, 0, 2999, 2999), scaled);
    painter.end();
    QCOMPARE(image.pixelColor(1500, 1500), QColor(Qt::red));
    QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), 1);
  }

  // No thread at all: said at once, instead of a window that never paints.
  void noThreadAtAllIsToldAtOnce() {
    const gauss::testing::RefusedThreads refused(0);
    QVERIFY(!gauss::keepPaintingThread());
  }
};

QTEST_APPLESS_MAIN(PaintThreadsTest)
#include "paint_threads_test.moc"
