// The scenario on an X11 desktop of a window manager of its own (x11_wm_desktop.h).
#include "tests/e2e/x11_wm_desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/x11/x11_overlay.h"
#include "tests/fixtures/flight_boxes.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace e2e {
namespace {

// The processes other than this one whose environment holds `entry` ("NAME=value").
std::vector<pid_t> ProcessesWith(const std::string& entry) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string env((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t at = 0; at < env.size();) {
      const std::size_t end = std::min(env.find('\0', at), env.size());
      if (env.compare(at, end - at, entry) == 0) {
        out.push_back(pid);
        break;
      }
      at = end + 1;
    }
  }
  closedir(proc);
  return out;
}

// Stops what a session started and left behind (settings daemons, file watchers, the
// accessibility bus): each by its pid, SIGTERM and then SIGKILL.
void StopProcessesWith(const std::string& entry) {
  for (int round = 0; round < 2; ++round) {
    const std::vector<pid_t> left = ProcessesWith(entry);
    if (left.empty()) return;
    for (pid_t pid : left) kill(pid, round ? SIGKILL : SIGTERM);
    fixtures::WaitFor([&] { return ProcessesWith(entry).empty(); }, 2'000, 50);
  }
}

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window the window manager manages with the title `title`, or 0. A window listed may
// be gone by the time it is asked for its title.
Window ClientTitled(Display* d, Window root, const std::string& title) {
  XSync(d, False);
  const auto old = XSetErrorHandler(IgnoreError);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) != Success) {
    XSetErrorHandler(old);
    return 0;
  }
  Window found = 0;
  for (unsigned long k = 0; k < count && format == 32 && !found; ++k) {
    const Window w = reinterpret_cast<const unsigned long*>(data)[k];
    // Its title in whatever encoding it has: Enlightenment's are UTF-8.
    Atom name_type = 0;
    int name_format = 0;
    unsigned long length = 0, name_after = 0;
    unsigned char* name = nullptr;
    if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &name_type,
                           &name_format, &length, &name_after, &name) == Success &&
        name && name_format == 8 && title == std::string(reinterpret_cast<char*>(name), length))
      found = w;
    if (name) XFree(name);
  }
  if (data) XFree(data);
  XSync(d, False);
  XSetErrorHandler(old);
  return found;
}

// Waits for the desktop's notice titled `title` and dismisses it as a user does: the notice
// brought to the front, and Return pressed on its one button.
bool Dismiss(Display* d, Window root, const std::string& title, int timeout_ms) {
  Window w = 0;
  if (!fixtures::WaitFor([&] { return (w = ClientTitled(d, root, title)) != 0; }, timeout_ms, 50))
    return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager, as a user's click
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
  fixtures::SleepMs(300);
  const KeyCode enter = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, enter, True, 0);
  XTestFakeKeyEvent(d, enter, False, 0);
  XSync(d, False);
  return fixtures::WaitFor([&] { return ClientTitled(d, root, title) == 0; }, 5'000, 50);
}

bool Running(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

Capabilities WmCapabilities(const WmDesktopCase& c) {
  Capabilities can;
  can.away = fixtures::kAway;
  // Frames are looked for all over the window but where the program changes the screen
  // otherwise (the banner, the leftward legs' starting cells, the home box).
  std::vector<fixtures::Place> places;
  for (Rect r : fixtures::kSearchesOverTheOutput) {
    r.h = std::min(r.h, X11WmDesktop::kWindow.h - 40 - r.y);
    places.push_back({r, r});
  }
  can.first.watch = {{0, 0, 1920, 1080}, places, 2, 30'000, 15};
  can.first.banner_by_then = true;
  can.first.banner_wait_ms = 5'000;
  // The overlay lets a click at home through to the window beneath.
  can.home = HomeMove{{fixtures::kHome.x + 50, fixtures::kHome.y - 50}, true, 300};
  // The banner and the starting cells go with the overlay: only what the desktop changes by
  // itself may differ.
  can.may_differ = c.shows_by_itself;
  return can;
}

}  // namespace

// --- the session

WmSession::WmSession(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : wm_name_(argv.at(0)) {
  server_ = std::make_unique<xtest::XvfbServer>(
      "1920x1080x24", std::vector<std::string>{"+extension", "Composite"});
  screen_ = std::make_unique<xtest::Screen>(server_->display());
  // The window manager repaints the root from its own idea of the desktop: the test's
  // pattern is its background, set before it starts.
  screen_->PaintRoot();
  char tmpl[] = "/tmp/zaz-wm-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("no folder for the session");
  home_ = tmpl;
  runtime_ = home_ + "/runtime";
  mkdir(runtime_.c_str(), 0700);
  log_ = home_ + "/desktop.log";

  // The session bus, its address read from a pipe it is given.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  fixtures::SpawnOptions bus;
  bus.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])};
  bus.env = Env();
  bus.log = log_;
  bus.keep_fd = fds[1];
  bus_ = fixtures::Spawn(bus);
  close(fds[1]);
  std::string address;
  char ch = 0;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') address += ch;
  close(fds[0]);
  if (address.empty()) throw std::runtime_error("the session bus did not start");
  bus_address_ = "DBUS_SESSION_BUS_ADDRESS=" + address;

  fixtures::SpawnOptions wm;
  wm.argv = argv;
  wm.env = Env();
  wm.env->insert(wm.env->end(), env.begin(), env.end());
  wm.log = log_;
  wm_ = fixtures::Spawn(wm);
}

WmSession::~WmSession() {
  fixtures::StopWithin(&wm_, SIGTERM, 5'000);
  fixtures::StopWithin(&bus_, SIGTERM, 5'000);
  if (!bus_address_.empty()) StopProcessesWith(bus_address_);
  screen_.reset();
  server_.reset();
  if (!home_.empty()) std::filesystem::remove_all(home_);
}

std::vector<std::string> WmSession::Env() const {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home_,
                                  "XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=" + server_->display()};
  if (!bus_address_.empty()) env.push_back(bus_address_);
  return env;
}

bool WmSession::WaitComposites(int timeout_ms, std::string* why) {
  Display* d = screen_->display();
  const Atom cm = XInternAtom(d, "_NET_WM_CM_S0", False);
  const std::int64_t until = fixtures::NowMs() + timeout_ms;
  while (XGetSelectionOwner(d, cm) == 0) {
    if (!Running(wm_) || fixtures::NowMs() > until) {
      *why = wm_name_ + " did not take the compositing selection; its log: " + log_;
      return false;
    }
    fixtures::SleepMs(20);
  }
  // And blends: a busy machine may take seconds from the one to the other.
  while (!platform::x11::CompositorBlends(d, 0)) {
    if (!Running(wm_) || fixtures::NowMs() > until) {
      *why = wm_name_ + " does not blend; its log: " + log_;
      return false;
    }
  }
  return true;
}

// --- the driver

X11WmDesktop::X11WmDesktop(WmDesktopCase c) : case_(std::move(c)), can_(WmCapabilities(case_)) {}

X11WmDesktop::~X11WmDesktop() = default;

void X11WmDesktop::Start() {
  for (const std::string tool : {"Xvfb", "dbus-daemon", case_.argv.at(0).c_str()})
    ZAZ_REQUIRE_TOOL(tool);
  session_ = std::make_unique<WmSession>(case_.argv, case_.env);
  std::string why;
  ASSERT_TRUE(session_->WaitComposites(30'000, &why)) << why;
  xtest::Screen& screen = session_->screen();
  for (const std::string& notice : case_.notices)
    ASSERT_TRUE(Dismiss(screen.display(), screen.root(), notice, 30'000))
        << case_.name << " showed no \"" << notice << "\" to dismiss; its log: " << session_->log();
  window_ = screen.MapWindow(kWindow);
  XSelectInput(screen.display(), window_, ButtonPressMask);
  screen.MovePointer(fixtures::kHome.x, fixtures::kHome.y);
  // The window shows once the window manager has placed it and the compositor has drawn
  // it; a window manager also settles its own furniture for a while: the desktop is as it
  // shows once two looks a second apart agree, but for what it changes by itself.
  Image last;
  bool settled = false;
  for (int tries = 0; tries < 30 && !settled; ++tries) {
    fixtures::SleepMs(tries ? 1'000 : 300);
    shows_ = screen.GrabAll();
    settled =
        !last.px.empty() && fixtures::ChangedOutside(shows_, last, case_.shows_by_itself).empty();
    last = shows_;
  }
  ASSERT_TRUE(settled) << case_.name << " did not settle; its log: " << session_->log();
  // Where the window manager put the window, and its pattern shown there.
  Window child = 0;
  int wx = 0, wy = 0;
  XTranslateCoordinates(screen.display(), window_, screen.root(), 0, 0, &wx, &wy, &child);
  int wrong = 0;
  for (int y = std::max(wy, 0); y < std::min(wy + kWindow.h, 1080); ++y)
    for (int x = std::max(wx, 0); x < std::min(wx + kWindow.w, 1920); ++x)
      wrong += shows_.At(x, y) != fixtures::WindowPattern(x - wx, y - wy);
  EXPECT_LT(wy, 100) << "the window is not under the flight";
  ASSERT_EQ(wrong, 0) << "the test window does not show as painted at (" << wx << ", " << wy
                      << "); the screen is in " << Save(shows_, "start");
}

std::vector<std::string> X11WmDesktop::ClientEnv() const {
  // The test's own environment (the sanitizers' options among it), in the session.
  std::vector<std::string> set;
  for (const std::string& e : session_->Env())
    if (e.rfind("PATH=", 0) != 0 && e.rfind("HOME=", 0) != 0) set.push_back(e);
  return fixtures::Environment(set, {"WAYLAND_DISPLAY"});
}

int X11WmDesktop::Clicks() {
  Display* d = session_->screen().display();
  XSync(d, False);
  XEvent e;
  while (XCheckWindowEvent(d, window_, ButtonPressMask, &e)) ++clicks_;
  return clicks_;
}

void X11WmDesktop::Click() {
  Display* d = session_->screen().display();
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
  // The press reaches the window through the server's queue.
  const int before = clicks_;
  fixtures::WaitFor([&] { return Clicks() > before; }, 2'000);
}

void X11WmDesktop::Sync() {
  // A compositor may animate a window's going (Enlightenment fades one out): handled once
  // the screen has stopped changing.
  xtest::Screen& screen = session_->screen();
  XSync(screen.display(), False);
  Image last = screen.GrabAll();
  fixtures::WaitFor(
      [&] {
        Image now = screen.GrabAll();
        const bool same = now.px == last.px;
        last = std::move(now);
        return same;
      },
      5'000, 250);
}

}  // namespace e2e
