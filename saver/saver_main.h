// zaz with arguments: the options, and the screen saver's watcher.
#pragma once

#include <optional>

namespace saver {

// For a command line that has arguments: what zaz does with them, and its exit status; or
// nothing where the program is to fly now, on the host's window it has installed as the
// desktop (--root from a screen-saver daemon, --window-id), or on the user's desktop where
// none is installed (--root alone).
std::optional<int> Main(int argc, char** argv);

}  // namespace saver
