// zaz as a program of an X screen-saver daemon: the window it is given is its screen. The
// real xscreensaver on a private Xvfb, as an unprivileged user with a home of its own and
// zaz its one program; and zaz on a small window of the test's (the settings' preview), with
// the host's endings (SIGTERM mid-leg, SIGSTOP and SIGCONT, the window going away).
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/design.h"
#include "platform/hosted/hosted_screen.h"
#include "platform/x11/x11_host_window.h"
#include "tests/x11/x11_fixture.h"

using fixtures::Describe;
using fixtures::ExitedWith;
using xtest::Image;
using xtest::Rect;

namespace {

constexpr std::uint32_t kDark = platform::hosted::kDark;

// --- who may show the desktop's picture

struct GrabCase {
  const char* name;
  const char* init_file;
  const char* resources;  // null: none on the display
  bool shows;
};

void PrintTo(const GrabCase& c, std::ostream* os) { *os << c.name; }

class DesktopPicture : public ::testing::TestWithParam<GrabCase> {};

TEST_P(DesktopPicture, ShownOnlyWhereTheUserSaysSo) {
  const GrabCase& c = GetParam();
  EXPECT_EQ(platform::x11::GrabDesktopImages(c.init_file, c.resources), c.shows);
}

const GrabCase kGrabCases[] = {
    {"unset_anywhere", "", nullptr, false},
    {"init_file_true", "mode: one\ngrabDesktopImages: True\n", nullptr, true},
    {"init_file_false", "grabDesktopImages:\tFalse\n", nullptr, false},
    {"init_file_yes_in_any_case", "grabDesktopImages:  YES \n", nullptr, true},
    {"init_file_wins_over_resources", "grabDesktopImages: False\n",
     "xscreensaver.grabDesktopImages: True\n", false},
    {"resources_where_the_file_is_silent", "mode: one\n", "xscreensaver.grabDesktopImages: True\n",
     true},
    {"resources_by_wildcard", "", "*grabDesktopImages: on\n", true},
    {"resources_of_another_program", "", "xterm.grabDesktopImages: True\n", false},
    {"after_a_list_of_programs",
     "programs: a --root \\n\\\n  b --root \\n\\\n\ngrabDesktopImages: True\n", nullptr, true},
    {"not_a_boolean", "grabDesktopImages: maybe\n", "*grabDesktopImages: True\n", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DesktopPicture, ::testing::ValuesIn(kGrabCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- screens

// A pixel that is not the dark background: part of the banner or the saucer.
bool Lit(std::uint32_t p) {
  auto d = [&](int shift) {
    return std::abs(int((p >> shift) & 0xFF) - int((kDark >> shift) & 0xFF));
  };
  return std::max({d(16), d(8), d(0)}) > 40;
}

int CountLit(const Image& img, const Rect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += Lit(img.At(x, y));
  return n;
}

// The box holding the lit pixels of r outside `skip` (w = 0 where there are none).
Rect LitBox(const Image& img, const Rect& r, const std::vector<Rect>& skip) {
  int l = r.x + r.w, t = r.y + r.h, right = r.x - 1, bottom = r.y - 1;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (!Lit(img.At(x, y))) continue;
      bool skipped = false;
      for (const Rect& s : skip) skipped = skipped || s.Contains(x, y);
      if (skipped) continue;
      l = std::min(l, x), t = std::min(t, y), right = std::max(right, x),
      bottom = std::max(bottom, y);
    }
  return right < l ? Rect{} : Rect{l, t, right - l + 1, bottom - t + 1};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

// A process that has ended: reaped where it is this process's (a subreaper's orphan), or
// gone from /proc.
bool Ended(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// --- the preview: zaz on a small window of the test's

constexpr Rect kPreview{400, 300, 320, 240};

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    server_ = std::make_unique<xtest::XvfbServer>("1280x1024x24");
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    screen_->PaintRoot();
    // The host's windows on a connection of their own, as a daemon's are: closing it takes
    // them away.
    host_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(host_, nullptr);
    for (const Rect& r : Places()) {
      const unsigned long window =
          XCreateSimpleWindow(host_, DefaultRootWindow(host_), r.x, r.y, r.w, r.h, 0, 0, 0x808080);
      XSetWindowAttributes set{};
      set.override_redirect = True;
      XChangeWindowAttributes(host_, window, CWOverrideRedirect, &set);
      XMapWindow(host_, window);
      windows_.push_back(window);
    }
    window_ = windows_[0];
    XSync(host_, False);
    start_ = screen_->GrabAll();
  }
  void TearDown() override {
    zaz_.reset();
    if (host_) XCloseDisplay(host_);
  }
  // Where the host's windows lie, one zaz for each.
  virtual std::vector<Rect> Places() const { return {kPreview}; }
  std::unique_ptr<fixtures::Child> StartZazOn(unsigned long window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    return std::make_unique<fixtures::Child>(ZAZ_BINARY, server_->ClientEnv(),
                                             std::vector<std::string>{"--window-id", id});
  }
  void StartZaz() { zaz_ = StartZazOn(window_); }
  // Waits until the saucer flies in the window at `r`: lit pixels outside the banner's place.
  bool Flying(int timeout_ms, const Rect& r = kPreview) {
    return fixtures::WaitFor(
        [&] {
          const Image now = screen_->Grab(r);
          return LitBox(now, r, {BannerBox(r)}).w > 0;
        },
        timeout_ms, 50);
  }
  // The banner's place in the window at `r`, scaled as the window shows the flight.
  static Rect BannerBox(const Rect& r = kPreview) {
    const platform::hosted::HostedScreen scaled(r.w, r.h, design::kFlightWidth,
                                                design::kFlightHeight);
    const double s = double(r.w) / scaled.Width();
    return Rect{r.x + int(design::kBannerX * s) - 2, r.y + int(design::kBannerY * s) - 2,
                int(200 * s) + 4, int(40 * s) + 4};
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  Display* host_ = nullptr;
  std::vector<unsigned long> windows_;
  unsigned long window_ = 0;
  Image start_;
  std::unique_ptr<fixtures::Child> zaz_;
};

TEST_F(Preview, FliesTheScaledSaucerInsideTheWindowOnly) {
  StartZaz();
  ASSERT_TRUE(Flying(10'000)) << zaz_->Stderr();
  // The saucer scaled with the whole flight to the window: one small shape, a quarter of its
  // size or so, away from the banner; the leftward legs' starting cells are left out.
  const platform::hosted::HostedScreen scaled(kPreview.w, kPreview.h, design::kFlightWidth,
                                              design::kFlightHeight);
  ASSERT_TRUE(scaled.Scaled());
  const double s = double(kPreview.w) / scaled.Width();
  const Rect cells{kPreview.x + int(design::kLeftwardStartsX * s) - 1,
                   kPreview.y + int(design::kLeftwardRow * s) - 1, kPreview.w, kPreview.h};
  bool seen = false;
  for (int look = 0; look < 20 && !seen; ++look) {
    const Image now = screen_->GrabAll();
    EXPECT_EQ(xtest::ChangedOutside(now, start_, {kPreview}), "") << "zaz drew outside its window";
    const Rect saucer = LitBox(now, kPreview, {BannerBox(), cells});
    seen = saucer.w >= int(design::kFrameWidth * s * 0.6) &&
           saucer.w <= int(design::kFrameWidth * s) + 2 &&
           saucer.h >= int(design::kFrameHeight * s * 0.6) &&
           saucer.h <= int(design::kFrameHeight * s) + 2;
    if (!seen) fixtures::SleepMs(100);
  }
  EXPECT_TRUE(seen) << "no saucer of about " << int(design::kFrameWidth * s) << " x "
                    << int(design::kFrameHeight * s) << " in the window";
  EXPECT_GT(CountLit(screen_->Grab(BannerBox()), BannerBox()), 10) << "no banner";
  EXPECT_EQ(zaz_->Wait(0), std::nullopt) << "zaz ended by itself: " << zaz_->Stderr();
}

// How the host ends it, or does not.
enum class HostEnding { kSigterm, kWindowGone, kStopThenContinue };

class HostEnds : public Preview, public ::testing::WithParamInterface<HostEnding> {};

TEST_P(HostEnds, AsTheHostAsks) {
  StartZaz();
  ASSERT_TRUE(Flying(10'000)) << zaz_->Stderr();
  // A leg is in flight all the time now, but for the pauses between them.
  fixtures::SleepMs(300);
  switch (GetParam()) {
    case HostEnding::kSigterm: {
      const std::int64_t sent = fixtures::NowMs();
      kill(zaz_->pid(), SIGTERM);
      const auto status = zaz_->Wait(1000);
      ASSERT_TRUE(status) << "still running a second after SIGTERM";
      EXPECT_LT(fixtures::NowMs() - sent, 1000);
      // Ended by the signal itself: xscreensaver logs that as a normal end.
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << Describe(status);
      break;
    }
    case HostEnding::kWindowGone: {
      XDestroyWindow(host_, window_);
      XSync(host_, False);
      const auto status = zaz_->Wait(2000);
      EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
      break;
    }
    case HostEnding::kStopThenContinue: {
      kill(zaz_->pid(), SIGSTOP);
      fixtures::SleepMs(300);
      const Image stopped = screen_->Grab(kPreview);
      fixtures::SleepMs(300);
      EXPECT_TRUE(screen_->Grab(kPreview).px == stopped.px) << "drew while stopped";
      kill(zaz_->pid(), SIGCONT);
      EXPECT_TRUE(
          fixtures::WaitFor([&] { return screen_->Grab(kPreview).px != stopped.px; }, 3000, 50))
          << "did not fly on after SIGCONT";
      EXPECT_EQ(zaz_->Wait(0), std::nullopt) << zaz_->Stderr();
      break;
    }
  }
  EXPECT_EQ(zaz_->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, HostEnds,
                         ::testing::Values(HostEnding::kSigterm, HostEnding::kWindowGone,
                                           HostEnding::kStopThenContinue),
                         [](const auto& p) {
                           switch (p.param) {
                             case HostEnding::kSigterm:
                               return "sigterm_mid_leg";
                             case HostEnding::kWindowGone:
                               return "window_destroyed";
                             default:
                               return "sigstop_sigcont";
                           }
                         });

TEST_F(Preview, RefusesAWindowThatIsNotThere) {
  zaz_ = std::make_unique<fixtures::Child>(ZAZ_BINARY, server_->ClientEnv(),
                                           std::vector<std::string>{"--window-id", "0x1fffff0"});
  const auto status = zaz_->Wait(5000);
  EXPECT_TRUE(ExitedWith(status, 1)) << Describe(status);
  const std::string err = zaz_->Stderr();
  EXPECT_NE(err.find("0x1fffff0"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// --- several monitors: a daemon's window on each, a zaz in each

// Two monitors of 640 x 480 side by side, each with its host's window.
constexpr Rect kLeftMonitor{0, 200, 640, 480};
constexpr Rect kRightMonitor{640, 200, 640, 480};

class SideBySide : public Preview {
 protected:
  std::vector<Rect> Places() const override { return {kLeftMonitor, kRightMonitor}; }
};

TEST_F(SideBySide, EachFliesItsOwnWindowAndOutlivesTheOther) {
  zaz_ = StartZazOn(windows_[0]);
  std::unique_ptr<fixtures::Child> right = StartZazOn(windows_[1]);
  EXPECT_TRUE(Flying(10'000, kLeftMonitor)) << zaz_->Stderr();
  EXPECT_TRUE(Flying(10'000, kRightMonitor)) << right->Stderr();
  // Both on the screen a while, nothing drawn outside the two windows, the banner in each.
  for (int look = 0; look < 10; ++look) {
    const Image now = screen_->GrabAll();
    ASSERT_EQ(xtest::ChangedOutside(now, start_, {kLeftMonitor, kRightMonitor}), "")
        << "drawn outside the windows";
    fixtures::SleepMs(100);
  }
  for (const Rect& r : {kLeftMonitor, kRightMonitor})
    EXPECT_GT(CountLit(screen_->Grab(BannerBox(r)), BannerBox(r)), 10) << "no banner";

  // The host ends the left one: the right one flies on, and nothing draws on the left now,
  // so nothing there was the right one's.
  kill(zaz_->pid(), SIGTERM);
  const auto status = zaz_->Wait(1000);
  ASSERT_TRUE(status) << "still running a second after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << Describe(status);
  const Image left = screen_->Grab(kLeftMonitor);
  Image before = screen_->Grab(kRightMonitor);
  int changes = 0;
  for (int look = 0; look < 15; ++look) {
    fixtures::SleepMs(100);
    const Image now = screen_->Grab(kRightMonitor);
    changes += now.px != before.px;
    before = now;
    EXPECT_TRUE(screen_->Grab(kLeftMonitor).px == left.px) << "drawn in the ended one's window";
  }
  EXPECT_GE(changes, 5) << "the right one stopped flying";
  EXPECT_EQ(right->Wait(0), std::nullopt) << "the right one ended: " << right->Stderr();
  EXPECT_EQ(right->Stderr(), "");
}

// --- under a screen-saver daemon

constexpr Rect kDesktopWindow{100, 100, 500, 300};
// Right of the play area: the saucer never comes here, the banner neither.
constexpr Rect kBeyondTheFlight{1000, 50, 200, 900};

// What every daemon's run shares: an Xvfb with a desktop the daemon blanks, a home of the
// daemon's own holding its copy of zaz, and the end of whatever the daemon left behind.
class DaemonSession {
 protected:
  // A fatal failure where the session cannot be set up.
  void SetUpSession(const char* home_template) {
    // zaz may outlive a daemon that exits without reaping it: it comes to us.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The first client's exit must not clear the root the daemon took a picture of.
    server_ =
        std::make_unique<xtest::XvfbServer>("1280x1024x24", std::vector<std::string>{"-noreset"});
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    screen_->PaintRoot();
    screen_->MapWindow(kDesktopWindow);
    XSync(screen_->display(), False);
    start_ = screen_->GrabAll();

    std::string dir = home_template;
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    home_ = dir;
    chmod(dir.c_str(), 0755);
    zaz_ = home_ + "/zaz";
    std::filesystem::copy_file(ZAZ_BINARY, zaz_);
    chmod(zaz_.c_str(), 0755);
  }
  void EndZaz() {
    if (zaz_pid_ > 0 && !Ended(zaz_pid_)) {
      kill(zaz_pid_, SIGKILL);
      fixtures::WaitFor([&] { return Ended(zaz_pid_); }, 2000);
    }
  }
  void TearDownSession() {
    EndZaz();
    if (daemon_ > 0) fixtures::StopWithin(&daemon_, SIGTERM, 3000);
    // What the daemon left to us, its subreaper (its helpers, a program it launched last),
    // and the session's own processes.
    for (pid_t pid : fixtures::ChildrenOf(getpid())) {
      if (server_ && pid == server_->pid()) continue;
      pid_t p = pid;
      fixtures::StopWithin(&p, SIGTERM, 2000);
    }
    screen_.reset();
    server_.reset();
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  // Runs `argv` with `env`, as `before_exec` makes it; its exit status.
  static int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::function<bool()>& before_exec = {}) {
    fixtures::SpawnOptions o;
    o.argv = argv;
    o.env = env;
    o.before_exec = before_exec;
    pid_t pid = fixtures::Spawn(o);
    const auto status = fixtures::WaitExit(pid, 5000);
    if (!status) fixtures::StopWithin(&pid, SIGKILL);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  // Waits for banner and saucer on the screen; the last look in *now.
  bool FlyingOnScreen(Image* now, int timeout_ms) {
    return fixtures::WaitFor(
        [&] {
          *now = screen_->GrabAll();
          return xtest::BannerIn(*now) && xtest::SaucerIn(fixtures::Crop(*now, {0, 0, 1000, 1000}));
        },
        timeout_ms, 100);
  }
  // The plain dark background where the desktop's picture is not shown, and nothing of the
  // desktop through it.
  void ExpectDark(const Image& now) {
    for (int y = kBeyondTheFlight.y; y < kBeyondTheFlight.y + kBeyondTheFlight.h; y += 37)
      for (int x = kBeyondTheFlight.x; x < kBeyondTheFlight.x + kBeyondTheFlight.w; x += 41)
        ASSERT_EQ(now.At(x, y) & 0xFFFFFF, kDark) << "at " << x << "," << y;
    EXPECT_EQ(CountLit(now, kDesktopWindow), 0) << "the desktop's window shows";
  }
  // The pointer moved `step` px each way by a user's hand (xdotool's absolute moves wake no
  // daemon), up to three times until zaz is gone.
  void NudgeUntilEnded(const std::vector<std::string>& env, int step) {
    for (int i = 0; i < 3 && !Ended(zaz_pid_); ++i) {
      const std::string by = std::to_string(step);
      RunTool({"xdotool", "mousemove_relative", by, by}, env);
      fixtures::WaitFor([&] { return Ended(zaz_pid_); }, 700);
    }
  }
  void ExpectDesktopAsItWas() {
    EXPECT_TRUE(fixtures::WaitFor(
        [&] { return xtest::ChangedOutside(screen_->GrabAll(), start_, {}).empty(); }, 3000, 100))
        << xtest::ChangedOutside(screen_->GrabAll(), start_, {});
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  Image start_;
  std::string home_, zaz_, log_;
  pid_t daemon_ = -1;
  pid_t zaz_pid_ = -1;
};

// --- under xscreensaver's daemon

class UnderXscreensaver : public ::testing::TestWithParam<bool>, protected DaemonSession {
 protected:
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    ZAZ_REQUIRE_TOOL("xscreensaver");
    ZAZ_REQUIRE_TOOL("xscreensaver-command");
    ZAZ_REQUIRE_TOOL("xdotool");
    // As root the daemon launches no programs: it runs as nobody, in a home of its own,
    // with its own copy of zaz that nobody can run.
    SetUpSession("/tmp/xss-home.XXXXXX");
    if (HasFatalFailure()) return;
    std::ofstream(home_ + "/.xscreensaver")
        << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nfade: False\n"
        << "unfade: False\nsplash: False\ndpmsEnabled: False\n"
        << "grabDesktopImages: " << (GetParam() ? "True" : "False") << "\n"
        << "programs: " << zaz_ << " --root \\n\n";
    if (geteuid() == 0) {
      ASSERT_EQ(chown(home_.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown((home_ + "/.xscreensaver").c_str(), 65534, 65534), 0);
    }
    log_ = home_ + "/daemon.log";
    fixtures::SpawnOptions o;
    o.argv = {"xscreensaver", "--no-splash", "--verbose"};
    o.env = Env();
    o.log = log_;
    o.own_group = true;
    o.before_exec = DropRoot;
    daemon_ = fixtures::Spawn(o);
    ASSERT_TRUE(fixtures::WaitFor([&] { return Command("--time") == 0; }, 10'000, 100))
        << ReadFile(log_);
  }
  void TearDown() override {
    EndZaz();
    if (daemon_ > 0) {
      Command("--deactivate");
      Command("--exit");
    }
    TearDownSession();
  }

  static bool DropRoot() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
  }
  std::vector<std::string> Env() const {
    return {"HOME=" + home_, "DISPLAY=" + server_->display(), "PATH=/usr/bin:/bin"};
  }
  // xscreensaver-command with `arg`, as the daemon's user; its exit status.
  int Command(const std::string& arg) {
    return RunTool({"xscreensaver-command", arg}, Env(), DropRoot);
  }
  // The pid of zaz as the daemon's log names it once it has launched it.
  pid_t Launched(int timeout_ms) {
    const std::string forked = "/zaz --root\" in pid ";
    pid_t pid = 0;
    fixtures::WaitFor(
        [&] {
          const std::string log = ReadFile(log_);
          const std::size_t at = log.find(forked);
          if (at != std::string::npos) pid = pid_t(std::atoi(log.c_str() + at + forked.size()));
          return pid > 0;
        },
        timeout_ms, 50);
    return pid;
  }
};

TEST_P(UnderXscreensaver, FliesInTheSaversWindowAndEndsAtTheUnblank) {
  const bool grab = GetParam();
  ASSERT_EQ(Command("--activate"), 0) << ReadFile(log_);
  zaz_pid_ = Launched(10'000);
  ASSERT_GT(zaz_pid_, 0) << ReadFile(log_);

  // Banner and saucer on the saver's window, over the desktop's picture or a dark one.
  Image now;
  EXPECT_TRUE(FlyingOnScreen(&now, 10'000))
      << "no banner and saucer: " << fixtures::SavePpm(now, "/tmp/zaz-xscreensaver-failure.ppm");
  if (grab) {
    EXPECT_TRUE(fixtures::Crop(now, kBeyondTheFlight).px ==
                fixtures::Crop(start_, kBeyondTheFlight).px)
        << "not over the desktop's picture";
  } else {
    ExpectDark(now);
  }
  EXPECT_FALSE(Ended(zaz_pid_)) << ReadFile(log_);

  // The unblank: a nudge of the pointer.
  NudgeUntilEnded(Env(), 40);
  EXPECT_TRUE(fixtures::WaitFor([&] { return Ended(zaz_pid_); }, 3000))
      << "zaz outlived the unblank";
  fixtures::SleepMs(300);

  // In the log, zaz's launch and its kill, and no word of it besides.
  const std::string log = ReadFile(log_);
  std::istringstream lines(log);
  std::string line;
  int launch = 0, kill_line = 0;
  const std::string pid = std::to_string(zaz_pid_);
  for (std::string l; std::getline(lines, l);) {
    if (l.find("zaz") == std::string::npos && l.find("pid " + pid + " ") == std::string::npos &&
        l.find("pid " + pid + ":") == std::string::npos)
      continue;
    if (l.find("forked") != std::string::npos)
      ++launch;
    else if (l.find("killing pid " + pid) != std::string::npos)
      ++kill_line;
    else
      ADD_FAILURE() << "the daemon logged: " << l;
  }
  EXPECT_EQ(launch, 1) << log;
  EXPECT_EQ(kill_line, 1) << log;
  for (const char* word : {"abnormally", "X Error", "BadWindow", "BadDrawable"})
    EXPECT_EQ(log.find(word), std::string::npos) << word << " in\n" << log;
  // And the desktop as it was.
  ExpectDesktopAsItWas();
}

// The daemon's own kill of a program while it stays up (the next in its cycle): zaz ends by
// its SIGTERM, which the daemon calls a normal end, and the next one flies.
TEST_P(UnderXscreensaver, EndsNormallyWhenTheDaemonCycles) {
  ASSERT_EQ(Command("--activate"), 0) << ReadFile(log_);
  zaz_pid_ = Launched(10'000);
  ASSERT_GT(zaz_pid_, 0) << ReadFile(log_);
  fixtures::SleepMs(1500);
  ASSERT_EQ(Command("--cycle"), 0);
  const std::string pid = std::to_string(zaz_pid_);
  EXPECT_TRUE(fixtures::WaitFor(
      [&] { return ReadFile(log_).find("child pid " + pid) != std::string::npos; }, 5000, 50));
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("child pid " + pid + " (" + home_ + "/zaz) exited normally with SIGTERM"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("abnormally"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(GrabDesktopImages, UnderXscreensaver, ::testing::Values(true, false),
                         [](const auto& p) {
                           return std::string(p.param ? "desktop_picture" : "dark");
                         });

// --- under MATE's daemon

// How the unblank comes: MATE's own command, or the user's hand on the pointer.
enum class MateUnblank { kCommand, kPointer };

// mate-screensaver on the Xvfb, headless: a session bus of its own, its settings compiled into
// a schema folder of the test's (mode single, zaz's entry its one theme, no lock), and an
// entry for the test's copy of zaz among the entries it reads.
class UnderMate : public ::testing::TestWithParam<MateUnblank>, protected DaemonSession {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "dbus-daemon", "glib-compile-schemas", "mate-screensaver",
                             "mate-screensaver-command", "xdotool"})
      ZAZ_REQUIRE_TOOL(tool);
    SetUpSession("/tmp/mate-home.XXXXXX");
    if (HasFatalFailure()) return;
    for (const char* dir : {"/run", "/schemas", "/data/applications/screensavers", "/config"})
      std::filesystem::create_directories(home_ + dir);
    chmod((home_ + "/run").c_str(), 0700);

    const std::string schemas = home_ + "/schemas";
    std::filesystem::copy_file(kMateSchema, schemas + "/org.mate.screensaver.gschema.xml");
    std::ofstream(schemas + "/90_zaz.gschema.override")
        << "[org.mate.screensaver]\nmode='single'\nthemes=['screensavers-zaz']\n"
        << "lock-enabled=false\nidle-activation-enabled=true\n";
    ASSERT_EQ(RunTool({"glib-compile-schemas", schemas}, Env()), 0);

    // The daemon runs only what lies in its own folders of programs (its savers',
    // xscreensaver's): an absolute Exec elsewhere it drops, a bare name it looks for there
    // only. A relative Exec is taken from those folders, and run from the daemon's working
    // folder, which is the root: one that climbs out of them names the test's copy either way.
    std::ofstream(home_ + "/data/applications/screensavers/zaz.desktop")
        << "[Desktop Entry]\nType=Application\nName=Zaz\nExec=../../../../../../.." << zaz_
        << " --root\nTryExec=" << zaz_
        << "\nStartupNotify=false\nTerminal=false\nCategories=Screensaver;\nOnlyShowIn=MATE;\n";

    bus_ = home_ + "/bus";
    fixtures::SpawnOptions bus;
    bus.argv = {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus_};
    bus.env = Env();
    bus.log = home_ + "/bus.log";
    bus_pid_ = fixtures::Spawn(bus);
    ASSERT_TRUE(fixtures::WaitFor([&] { return std::filesystem::exists(bus_); }, 5000, 20))
        << ReadFile(home_ + "/bus.log");

    log_ = home_ + "/daemon.log";
    fixtures::SpawnOptions o;
    o.argv = {"mate-screensaver", "--no-daemon", "--debug"};
    o.env = Env();
    o.log = log_;
    o.own_group = true;
    o.before_exec = [] { return chdir("/") == 0; };
    daemon_ = fixtures::Spawn(o);
    ASSERT_TRUE(fixtures::WaitFor([&] { return Command("--query") == 0; }, 10'000, 100))
        << ReadFile(log_);
  }
  void TearDown() override {
    EndZaz();
    if (daemon_ > 0) Command("--deactivate");
    TearDownSession();
    if (bus_pid_ > 0) fixtures::StopWithin(&bus_pid_, SIGTERM, 2000);
  }

  std::vector<std::string> Env() const {
    return {"HOME=" + home_,
            "DISPLAY=" + server_->display(),
            "PATH=/usr/bin:/bin",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus_,
            "GSETTINGS_SCHEMA_DIR=" + home_ + "/schemas",
            "GSETTINGS_BACKEND=memory",
            "XDG_DATA_DIRS=" + home_ + "/data:/usr/share",
            "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_RUNTIME_DIR=" + home_ + "/run",
            "XDG_CURRENT_DESKTOP=MATE"};
  }
  int Command(const std::string& arg) { return RunTool({"mate-screensaver-command", arg}, Env()); }
  // The daemon's child that runs the test's copy of zaz, once there is one. A process shows
  // its new program in /proc a moment before its arguments and environment are laid out, so
  // a child counts only once its environment reads.
  pid_t Launched(int timeout_ms) {
    pid_t found = 0;
    fixtures::WaitFor(
        [&] {
          for (pid_t pid : fixtures::ChildrenOf(daemon_)) {
            std::error_code error;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) ==
                    zaz_ &&
                !EnvironOf(pid).empty())
              found = pid;
          }
          return found > 0;
        },
        timeout_ms, 50);
    return found;
  }
  // The environment the daemon gave `pid`, one "NAME=value" a line.
  static std::string EnvironOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
    std::string all, entry;
    while (std::getline(in, entry, '\0')) all += entry + "\n";
    return all;
  }

  static constexpr const char* kMateSchema =
      "/usr/share/glib-2.0/schemas/org.mate.screensaver.gschema.xml";
  std::string bus_;
  pid_t bus_pid_ = -1;
};

TEST_P(UnderMate, FliesInTheSaversWindowAndEndsAtTheUnblank) {
  ASSERT_EQ(Command("--activate"), 0) << ReadFile(log_);
  zaz_pid_ = Launched(10'000);
  ASSERT_GT(zaz_pid_, 0) << ReadFile(log_);
  // MATE's way: the window in the environment, as xscreensaver's, and the daemon's form.
  const std::string environ = EnvironOf(zaz_pid_);
  EXPECT_NE(environ.find("XSCREENSAVER_WINDOW=0x"), std::string::npos) << environ;
  EXPECT_EQ(ReadFile("/proc/" + std::to_string(zaz_pid_) + "/cmdline"),
            "../../../../../../.." + zaz_ + "--root");

  // Banner and saucer on the saver's window; MATE's window holds no picture of the desktop,
  // so over the dark.
  Image now;
  EXPECT_TRUE(FlyingOnScreen(&now, 10'000))
      << "no banner and saucer: " << fixtures::SavePpm(now, "/tmp/zaz-mate-failure.ppm");
  ExpectDark(now);
  EXPECT_FALSE(Ended(zaz_pid_)) << ReadFile(log_);

  const std::int64_t asked = fixtures::NowMs();
  if (GetParam() == MateUnblank::kCommand) {
    EXPECT_EQ(Command("--deactivate"), 0);
  } else {
    // MATE's window takes its first motion as the pointer's place, then wakes at a tenth of
    // the screen's width from there.
    NudgeUntilEnded(Env(), 200);
  }
  // The daemon waits for its program to end before it goes on: zaz's SIGTERM ends it at once.
  // (The bound leaves room for a loaded machine: the command goes through the session bus.)
  EXPECT_TRUE(fixtures::WaitFor([&] { return Ended(zaz_pid_); }, 5000))
      << "zaz outlived the unblank";
  if (GetParam() == MateUnblank::kCommand) {
    EXPECT_LT(fixtures::NowMs() - asked, 5000);
  }
  EXPECT_TRUE(fixtures::WaitFor(
      [&] { return ReadFile(log_).find("Job died") != std::string::npos; }, 3000, 50))
      << ReadFile(log_);
  EXPECT_FALSE(fixtures::Gone(daemon_)) << "the daemon ended: " << ReadFile(log_);
  EXPECT_EQ(Command("--query"), 0) << ReadFile(log_);

  // Nothing from zaz in the daemon's log (it logs each line a program writes), and no
  // crash of it or of the daemon.
  const std::string log = ReadFile(log_);
  for (const char* word : {"command output", "X Error", "BadWindow", "BadDrawable", "CRITICAL",
                           "Segmentation", "Could not start"})
    EXPECT_EQ(log.find(word), std::string::npos) << word << " in\n" << log;
  ExpectDesktopAsItWas();
}

INSTANTIATE_TEST_SUITE_P(Unblank, UnderMate,
                         ::testing::Values(MateUnblank::kCommand, MateUnblank::kPointer),
                         [](const auto& p) {
                           return std::string(p.param == MateUnblank::kCommand ? "deactivate"
                                                                               : "pointer");
                         });

}  // namespace
