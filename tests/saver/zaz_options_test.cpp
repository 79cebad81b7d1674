// The options through the built program: what each prints where, and its status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// status stays -1 when zaz did not exit normally or the pipes could not be made.
struct Ran {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buf[512];
  // Reads to end of file, so it returns only once every write end of the pipe is closed.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  close(fd);
  return text;
}

// Runs zaz with `args` and no desktop at all: none of these may need one.
Ran RunZaz(const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv{const_cast<char*>(ZAZ_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The environment holds PATH alone, so no display variable is set and the NoDesktop and
    // NoHostDisplay cases find no display.
    char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    execve(ZAZ_BINARY, argv.data(), env);
    // Reached only if execve fails, and then the test sees status 127.
    _exit(127);
  }
  // The parent closes its copies of the write ends, or ReadAll would never see end of file.
  close(out[1]);
  close(err[1]);
  Ran run;
  run.out = ReadAll(out[0]);
  run.err = ReadAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

int Lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out_starts;  // "": nothing on stdout
  const char* err_holds;   // "": nothing on stderr, else its one line holds this
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ZazOptions : public ::testing::TestWithParam<Case> {};

TEST_P(ZazOptions, PrintsAndEndsAsDocumented) {
  const Case& c = GetParam();
  const Ran run = RunZaz(c.args);
  EXPECT_EQ(run.status, c.status) << run.err;
  // rfind(prefix, 0) == 0 is a starts-with test; an empty prefix always passes, hence the exact
  // check below.
  EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << run.out;
  if (!*c.out_starts) {
    EXPECT_EQ(run.out, "");
  }
  if (*c.err_holds) {
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    // An error is a single line that starts with "zaz: ".
    EXPECT_EQ(run.err.rfind("zaz: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.err_holds), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZazOptions,
    ::testing::Values(
        Case{"Help", {"--help"}, 0, "Usage: zaz [--idle DURATION | --root | --window-id ID]\n", ""},
        Case{"Version", {"--version"}, 0, "zaz " ZAZ_VERSION "\n", ""},
        Case{"UnknownOption", {"--fly"}, 1, "", "\"--fly\""},
        Case{"BadDuration", {"--idle", "soon"}, 1, "", "\"soon\""},
        Case{"NoDuration", {"--idle"}, 1, "", "DURATION"},
        Case{"NoDesktop", {"--idle", "3s"}, 1, "", "DISPLAY is not set"},
        Case{"NoHostDisplay", {"--window-id", "0x400007"}, 1, "", "DISPLAY is not set"},
        Case{"BadWindowId", {"-window-id", "window"}, 1, "", "\"window\""}),
    [](const auto& test) { return std::string(test.param.name); });

// The version output ends in exactly one newline.
TEST(ZazOptionsText, VersionIsOneLine) { EXPECT_EQ(Lines(RunZaz({"--version"}).out), 1); }

}  // namespace
