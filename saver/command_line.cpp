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

// --- Windows' forms

namespace saver {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An unsigned decimal window handle, or -1 where `text` is not one.
std::int64_t ParseHandle(const std::string& text) {
  if (text.empty() || text.size() > 18) return -1;  // 18 digits stay clear of overflow
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  return std::stoll(text);
}

Command RefusedOnWindows(const std::string& why) {
  return Refused(why + " (zaz takes /s, /p N, /c or /c:N)");
}

}  // namespace

Command ParseWindowsCommandLine(const std::vector<std::string>& args, bool as_scr) {
  Command command;
  if (args.empty()) {
    if (as_scr) command.kind = Command::kSettings;
    return command;
  }
  const std::string first = Lower(args[0]);
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-') ||
      (first[1] != 's' && first[1] != 'p' && first[1] != 'c'))
    return RefusedOnWindows("unknown argument \"" + args[0] + "\"");
  const char form = first[1];
  // The number: glued on, after a colon, or the next argument.
  std::string number = first.substr(2);
  if (!number.empty() && number[0] == ':') number = number.substr(1);
  std::size_t used = 1;
  if (number.empty() && form != 's' && args.size() > 1) {
    number = args[1];
    used = 2;
  }
  if (args.size() > used) return RefusedOnWindows("unexpected argument \"" + args[used] + "\"");
  if (form == 's') {
    if (!number.empty() || first.size() > 2)
      return RefusedOnWindows("unknown argument \"" + args[0] + "\"");
    return command;
  }
  const std::int64_t handle = number.empty() ? 0 : ParseHandle(number);
  if (handle < 0)
    return RefusedOnWindows("\"" + number + "\" is not a window handle (an unsigned number)");
  if (form == 'p' && handle == 0) return RefusedOnWindows("/p needs the window to show in");
  command.kind = form == 'p' ? Command::kPreview : Command::kSettings;
  command.window = std::uint64_t(handle);
  return command;
}

bool IsScreenSaverFile(const std::string& path) {
  return path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".scr";
}

}  // namespace saver
