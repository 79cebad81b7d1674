#include "saver/command_line.h"

#include <cctype>

#ifndef ZAZ_VERSION
#define ZAZ_VERSION "unknown"
#endif

namespace saver {

namespace {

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

}  // namespace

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
  const std::int64_t ms = std::stoll(text.substr(0, digits)) * per;
  return ms >= 1000 && ms <= kLongestMs ? ms : -1;
}

Command ParseCommandLine(const std::vector<std::string>& args) {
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
  } else {
    return Refused("unknown argument \"" + first + "\" (zaz --help lists the options)");
  }
  if (command.kind != Command::kRefused && args.size() > used)
    return Refused("unexpected argument \"" + args[used] + "\" (zaz --help lists the options)");
  return command;
}

std::string HelpText() {
  return "Usage: zaz [--idle DURATION]\n"
         "A flying saucer that roams over the desktop; without an option it flies at once\n"
         "and ends when the mouse moves away.\n"
         "\n"
         "  --idle DURATION  be the screen saver: fly each time the session has been idle\n"
         "                   for DURATION (90s, 5m, or a number of minutes)\n"
         "  --help           print this and exit\n"
         "  --version        print the version and exit\n";
}

std::string VersionText() { return "zaz " ZAZ_VERSION "\n"; }

}  // namespace saver
