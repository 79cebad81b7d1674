// zaz's command line. With no argument zaz flies at once, as it always has; `--idle`
// makes it the screen saver, which waits for the session to go idle before each flight.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace saver {

struct Command {
  enum Kind { kFly, kIdle, kHelp, kVersion, kRefused };
  Kind kind = kFly;
  std::int64_t idle_ms = 0;  // kIdle: how long the session must be idle first
  std::string refusal;       // kRefused: the one line that says why (no "zaz: ", no newline)
};

// The arguments after the program's name.
Command ParseCommandLine(const std::vector<std::string>& args);

// "90s", "5m" or a bare number of minutes, from 1 s to 9 h (X's screen saver counts its
// time in a 16-bit number of seconds); -1 where `text` is none of those.
std::int64_t ParseDuration(const std::string& text);

// What --help and --version print, each line ending in a newline.
std::string HelpText();
std::string VersionText();

}  // namespace saver
