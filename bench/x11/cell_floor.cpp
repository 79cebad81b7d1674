/*
 * Measures the floor of an X client's step: FloorPace keeps an absolute CLOCK_MONOTONIC deadline,
 * and RunCellFloor attaches one white MIT-SHM image, then on each wake puts it on the root and
 * counts the put.
 */
#include "bench/x11/cell_floor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace bench {

// The first Wake sleeps until 10 ms after construction.
FloorPace::FloorPace() { clock_gettime(CLOCK_MONOTONIC, &next_); }

void FloorPace::Wake() {
  // The deadline moves from the previous deadline, not from now, so a late wake does not push
  // later ones back. Example: wakes_ 0..4 gives 10..14 ms, then 10 again.
  next_.tv_nsec += (10 + wakes_++ % 5) * 1'000'000L;
  // One carry is enough because the step adds at most 14 ms.
  if (next_.tv_nsec >= 1'000'000'000L) {
    next_.tv_nsec -= 1'000'000'000L;
    ++next_.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr);
}

void RunCellFloor(const std::string& display, int w, int h, std::atomic<std::int64_t>* puts) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) _exit(1);
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)),
                                  ZPixmap, nullptr, &info, unsigned(w), unsigned(h));
  if (!image) _exit(1);
  info.shmid =
      shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(h), IPC_CREAT | 0600);
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  if (info.shmid < 0 || !XShmAttach(d, &info)) _exit(1);
  XSync(d, False);
  // Marked for removal only after XSync, so the server has attached first. The segment is freed
  // once both sides detach.
  shmctl(info.shmid, IPC_RMID, nullptr);
  std::memset(image->data, 0xFF, std::size_t(image->bytes_per_line) * std::size_t(h));
  GC gc = XCreateGC(d, root, 0, nullptr);
  FloorPace pace;
  for (long i = 0;; ++i) {
    pace.Wake();
    // The x position runs from 100 to 899, then wraps; for example, i = 805 gives x = 105.
    XShmPutImage(d, root, gc, image, 0, 0, int(100 + i % 800), 300, unsigned(w), unsigned(h),
                 False);
    XFlush(d);
    puts->fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace bench
