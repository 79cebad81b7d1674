/*
 * Turns the argument list into one Command. The first argument picks the kind, at most one value
 * may follow, and anything after that is refused. Durations and window ids go through
 * ParseDuration and ParseWindowId, which report bad input as -1 and 0.
 */
#include "saver/command_line.h"

#include <cctype>

#ifndef ZAZ_VERSION
#define ZAZ_VERSION "unknown"
#endif

namespace saver {

namespace {

// 9 h is 32,400,000 ms, the longest idle time accepted.
constexpr std::int64_t kLongestMs = 9LL * 3600 * 1000;

Command Refused(const std::string& why) { return Command{Command::kRefused, 0, why}; }

Command Idle(const std::string& duration) {
  const std::int64_t ms = ParseDuration(duration);
  if (ms < 0)
    return Refused(
        "--idle takes a DURATION of 90s, 5m or a number of minutes, from 1s to 9h; not \"" +
        duration + "\"");
  return Command{Command::kIdle, ms, {}};
}

// The host's window given by name: --window-id's, or $XSCREENSAVER_WINDOW's.
Command Hosted(const std::string& where, const std::string& id) {
  const std::uint32_t window = ParseWindowId(id);
  if (!window)
    return Refused(where + " takes a window's id, hex (0x...) or decimal; not \"" + id + "\"");
  Command command{Command::kHosted, 0, {}};
  command.window = window;
  return command;
}

}  // namespace

std::uint32_t ParseWindowId(const std::string& text) {
  // "0x" alone is too short to count as hex, so it is read as decimal digits and fails on the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > 10) return 0;
  std::uint64_t id = 0;
  for (char c : digits) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!(hex ? std::isxdigit(u) : std::isdigit(u))) return 0;
    // A hex letter counts from ten: 'B' becomes 'b' - 'a' + 10 = 11.
    id = id * (hex ? 16 : 10) +
         std::uint64_t(std::isdigit(u) ? c - '0' : std::tolower(u) - 'a' + 10);
  }
  // X gives out ids of 29 bits.
  return id < (std::uint64_t{1} << 29) ? std::uint32_t(id) : 0;
}

// Digits followed by "s", "m" or nothing (minutes). For example, "90s" gives 90,000, "5" gives
// 300,000, "0s" gives 0 and is refused as under 1 s, and "540" is exactly 9 h and accepted.
std::int64_t ParseDuration(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Nine digits already pass 9 h in seconds; the length check keeps the sum from overflowing.
  if (digits == 0 || digits > 9) return -1;
  const std::string unit = text.substr(digits);
  std::int64_t per = 0;
  if (unit == "s")
    per = 1000;
  else if (unit.empty() || unit == "m")
    per = 60'000;
  else
    return -1;
  // This cannot throw: the text is one to nine digits only.
  const std::int64_t ms = std::stoll(text.substr(0, digits)) * per;
  return ms >= 1000 && ms <= kLongestMs ? ms : -1;
}

Command ParseCommandLine(const std::vector<std::string>& args, const char* screensaver_window) {
  if (args.empty()) return Command{};
  const std::string& first = args[0];
  Command command;
  std::size_t used = 1;
  if (first == "--help") {
    command.kind = Command::kHelp;
  } else if (first == "--version") {
    command.kind = Command::kVersion;
  } else if (first == "--idle") {
    if (args.size() < 2) return Refused("--idle needs a DURATION (90s, 5m or a number of minutes)");
    command = Idle(args[1]);
    used = 2;
  } else if (first.rfind("--idle=", 0) == 0) {
    command = Idle(first.substr(7));
  } else if (first == "--root" || first == "-root") {
    // Without a non-empty $XSCREENSAVER_WINDOW, command keeps its default, the same as no argument
    // at all.
    if (screensaver_window && *screensaver_window)
      command = Hosted("$XSCREENSAVER_WINDOW", screensaver_window);
  } else if (first == "--window-id" || first == "-window-id") {
    if (args.size() < 2) return Refused(first + " needs a window's id (hex 0x... or decimal)");
    command = Hosted(first, args[1]);
    used = 2;
  } else {
    return Refused("unknown argument \"" + first + "\" (zaz --help lists the options)");
  }
  // A refusal keeps its own reason rather than being replaced by the extra-argument one.
  if (command.kind != Command::kRefused && args.size() > used)
    return Refused("unexpected argument \"" + args[used] + "\" (zaz --help lists the options)");
  return command;
}

std::string HelpText() {
  return "Usage: zaz [--idle DURATION | --root | --window-id ID]\n"
         "A flying saucer that roams over the desktop; without an option it flies at once\n"
         "and ends when the mouse moves away.\n"
         "\n"
         "  --idle DURATION  be the screen saver: fly each time the session has been idle\n"
         "                   for DURATION (90s, 5m, or a number of minutes)\n"
         "  --root           as a screen-saver daemon's program (xscreensaver, MATE): fly in\n"
         "                   the window $XSCREENSAVER_WINDOW names until the daemon ends it;\n"
         "                   without it, over the desktop as with no option\n"
         "  --window-id ID   fly in the window ID (hex 0x... or decimal), scaled to fit\n"
         "  --help           print this and exit\n"
         "  --version        print the version and exit\n";
}

// Adjacent literals join at compile time; the version macro reads "unknown" when the build defines
// none.
std::string VersionText() { return "zaz " ZAZ_VERSION "\n"; }

}  // namespace saver
