// The command line as a table: what each argument list makes of zaz.
#include "saver/command_line.h"

#include <gtest/gtest.h>

namespace {

using saver::Command;

struct Case {
  std::vector<std::string> args;
  Command::Kind kind;
  // Compared only when the expected kind is kIdle.
  std::int64_t idle_ms = 0;
  const char* refusal_holds = "";            // a word the one line must name
  // nullptr leaves the variable unset, while "" sets it empty; for --root the table expects both
  // to mean the desktop.
  const char* screensaver_window = nullptr;  // $XSCREENSAVER_WINDOW
  std::uint32_t window = 0;                  // kHosted: the window it names
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, ParsesAsGiven) {
  const Case& c = GetParam();
  const Command got = saver::ParseCommandLine(c.args, c.screensaver_window);
  EXPECT_EQ(got.kind, c.kind);
  // idle_ms is checked only for kIdle, but window is checked for every row, so any other kind must
  // leave it 0.
  if (c.kind == Command::kIdle) {
    EXPECT_EQ(got.idle_ms, c.idle_ms);
  }
  EXPECT_EQ(got.window, c.window);
  if (c.kind == Command::kRefused) {
    // Only a fragment is matched, so the table fixes what the message names and not its wording.
    EXPECT_NE(got.refusal.find(c.refusal_holds), std::string::npos) << got.refusal;
    EXPECT_EQ(got.refusal.find('\n'), std::string::npos) << "one line";
  } else {
    // Every accepted command carries an empty refusal.
    EXPECT_EQ(got.refusal, "");
  }
}

// A bare number is read as minutes ("5" gives 5 * 60 000 = 300 000 ms); 540m, or 32 400 000 ms, is
// taken, while 541m is refused with a message naming 9h. Window ids take 0x or 0X hex or decimal;
// 0x1a00003 is taken and 0x20000000 refused.
const Case kCases[] = {
    {{}, Command::kFly},
    {{"--help"}, Command::kHelp},
    {{"--version"}, Command::kVersion},
    {{"--idle", "90s"}, Command::kIdle, 90'000},
    {{"--idle", "5m"}, Command::kIdle, 300'000},
    {{"--idle", "5"}, Command::kIdle, 300'000},
    {{"--idle=3s"}, Command::kIdle, 3'000},
    {{"--idle", "1s"}, Command::kIdle, 1'000},
    {{"--idle", "540m"}, Command::kIdle, 540LL * 60'000},
    {{"--idle"}, Command::kRefused, 0, "DURATION"},
    {{"--idle", "0"}, Command::kRefused, 0, "\"0\""},
    {{"--idle", "0s"}, Command::kRefused, 0, "\"0s\""},
    {{"--idle", "541m"}, Command::kRefused, 0, "9h"},
    {{"--idle", "99999999999"}, Command::kRefused, 0, "99999999999"},
    {{"--idle", "1.5m"}, Command::kRefused, 0, "1.5m"},
    {{"--idle", "-5"}, Command::kRefused, 0, "-5"},
    {{"--idle", "5h"}, Command::kRefused, 0, "5h"},
    {{"--idle", "m"}, Command::kRefused, 0, "\"m\""},
    {{"--idle", ""}, Command::kRefused, 0, "\"\""},
    {{"--idle", "5m", "extra"}, Command::kRefused, 0, "extra"},
    {{"--help", "--idle"}, Command::kRefused, 0, "--idle"},
    // A daemon's program: the window in $XSCREENSAVER_WINDOW, hex or decimal; without it
    // the desktop, as with no argument.
    {{"--root"}, Command::kFly},
    {{"-root"}, Command::kFly},
    {{"--root"}, Command::kFly, 0, "", ""},
    {{"--root"}, Command::kHosted, 0, "", "0x600008", 0x600008},
    {{"-root"}, Command::kHosted, 0, "", "6291464", 6291464},
    {{"--root"}, Command::kRefused, 0, "XSCREENSAVER_WINDOW", "0xzz"},
    {{"--root"}, Command::kRefused, 0, "\"-5\"", "-5"},
    {{"--root", "extra"}, Command::kRefused, 0, "extra", "0x600008"},
    // The settings' preview.
    {{"--window-id", "0x1a00003"}, Command::kHosted, 0, "", nullptr, 0x1a00003},
    {{"-window-id", "27262979"}, Command::kHosted, 0, "", nullptr, 27262979},
    {{"--window-id", "0X1A"}, Command::kHosted, 0, "", nullptr, 0x1a},
    {{"--window-id"}, Command::kRefused, 0, "--window-id"},
    {{"--window-id", "0"}, Command::kRefused, 0, "\"0\""},
    {{"--window-id", "0x"}, Command::kRefused, 0, "\"0x\""},
    {{"--window-id", "0x20000000"}, Command::kRefused, 0, "0x20000000"},
    {{"--window-id", "99999999999"}, Command::kRefused, 0, "99999999999"},
    {{"--window-id", "12ab"}, Command::kRefused, 0, "12ab"},
    {{"--window-id", "0x10", "--root"}, Command::kRefused, 0, "\"--root\""},
    {{"-h"}, Command::kRefused, 0, "-h"},
    {{"5m"}, Command::kRefused, 0, "5m"},
};

// Case has no name, so each row's test is named by its index.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases));

TEST(CommandLineText, HelpNamesEveryOptionAndVersionItsNumber) {
  const std::string help = saver::HelpText();
  for (const char* option :
       {"--idle DURATION", "--root", "--window-id ID", "--help", "--version", "90s", "5m"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // The help text ends in a newline, and the version is exactly "zaz ", then ZAZ_VERSION, then a
  // newline.
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(saver::VersionText(), "zaz " ZAZ_VERSION "\n");
}

}  // namespace
