// zaz's command line. With no argument zaz flies at once, as it always has; `--idle`
// makes it the screen saver, which waits for the session to go idle before each flight.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace saver {

struct Command {
  enum Kind { kFly, kIdle, kHelp, kVersion, kRefused, kHosted };
  Kind kind = kFly;
  std::int64_t idle_ms = 0;  // kIdle: how long the session must be idle first
  std::string refusal;       // kRefused: the one line that says why (no "zaz: ", no newline)
  std::uint32_t window = 0;  // kHosted: the host's window, the screen zaz flies on
};

// The arguments after the program's name. A screen-saver daemon (xscreensaver, MATE's) starts
// its programs with --root and the window to draw on in $XSCREENSAVER_WINDOW, passed here as
// `screensaver_window` (null where it is not set); its settings' preview with --window-id.
// --root without that window is the desktop, as with no argument.
Command ParseCommandLine(const std::vector<std::string>& args,
                         const char* screensaver_window = nullptr);

// An X window's id as the hosts write it, hex (0x...) or decimal; 0 where `text` is neither
// or names no window (0, or past X's 29 bits of id).
std::uint32_t ParseWindowId(const std::string& text);

// "90s", "5m" or a bare number of minutes, from 1 s to 9 h (X's screen saver counts its
// time in a 16-bit number of seconds); -1 where `text` is none of those.
std::int64_t ParseDuration(const std::string& text);

// What --help and --version print, each line ending in a newline.
std::string HelpText();
std::string VersionText();

}  // namespace saver
