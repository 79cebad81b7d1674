// Flights as processes: this same program, started again with no argument, exactly as a
// person starting `zaz` would.
#pragma once

#include <string>
#include <vector>

#include "saver/watcher.h"

namespace saver {

class FlightProcess : public Flights {
 public:
  // Runs `path` with `argv` ("/proc/self/exe" with just the program's name, for the real
  // watcher: the same binary, even where it was replaced on disk since).
  FlightProcess(std::string path, std::vector<std::string> argv)
      : path_(std::move(path)), argv_(std::move(argv)) {}
  FlightEnd Fly(int wake_fd) override;

 private:
  std::string path_;
  std::vector<std::string> argv_;
};

}  // namespace saver
