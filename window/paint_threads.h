// Qt's raster engine hands parts of a large fill, of an image scaled or converted, to Qt's
// global thread pool and waits for them. A pool thread that the system refuses later (the
// process limit of ulimit -u reached once Qt's own threads are running) never runs its part,
// and the window, mapped, never paints. So the pool gets its one thread at start-up, before
// Qt makes threads of its own, and keeps it: every part then runs there, one after the other,
// and painting needs no thread the system might refuse.
//
//   keepPaintingThread() -> true     // the pool's thread runs; painting starts no other
//   keepPaintingThread() -> false    // not even one thread now: the window could not paint
//
// The program's main() only, once, before the application object; the program's own threads
// (the solve's, the files') are not the pool's and are not limited by it.
#pragma once

namespace gauss {

bool keepPaintingThread();

}  // namespace gauss
