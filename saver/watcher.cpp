/*
 * Alternates waiting for idle and flying one flight, until a signal, the idle source ending or
 * repeated instant failures stop it.
 */
#include "saver/watcher.h"

namespace saver {

int Watch(IdleSource& source, Flights& flights, int wake_fd, std::FILE* report) {
  int failed_at_once = 0;
  for (;;) {
    const IdleEvent event = source.WaitIdle(wake_fd);
    if (event != IdleEvent::kIdle) return 0;
    const FlightEnd end = flights.Fly(wake_fd);
    if (end.woken) return 0;
    if (end.ok) {
      failed_at_once = 0;
      continue;
    }
    std::fprintf(report, "zaz: a flight failed (%s)\n", end.how.c_str());
    // A failure after 2000 ms or more resets the count: failures at 500 ms, 3000 ms and 100 ms
    // leave it at 1.
    failed_at_once = end.ran_ms < kAtOnceMs ? failed_at_once + 1 : 0;
    if (failed_at_once == 2) {
      std::fprintf(report, "zaz: two flights in a row failed at once; the watcher gives up\n");
      return 1;
    }
  }
}

}  // namespace saver
