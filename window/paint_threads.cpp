#include "window/paint_threads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <system_error>
#include <thread>

namespace gauss {

bool keepPaintingThread() {
  // Qt's pool does not report a thread it could not start: its task would simply never run.
  // A thread of the program's own, made and ended first, tells whether one can be had.
  try {
    std::thread([] {}).join();
  } catch (const std::system_error&) {
    return false;
  }
  QThreadPool* pool = QThreadPool::globalInstance();
  // Set before the first thread starts, which keeps it for good. One thread: the pool would
  // otherwise try to start more while it is busy, and wait for one the system refuses.
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(1);
  // Not waitForDone(), which ends the pool's threads.
  QSemaphore ran;
  pool->start([&ran] { ran.release(); });
  ran.acquire();
  return true;
}

}  // namespace gauss
