// zaz with arguments: the options, and the screen saver's watcher.
#pragma once

namespace saver {

// For a command line that has arguments: what zaz does with them, and its exit status.
int Main(int argc, char** argv);

}  // namespace saver
