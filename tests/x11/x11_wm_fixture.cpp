/*
 * Brings up a window manager's desktop session on a private Xvfb for tests and takes it down
 * again. The constructor runs the steps in a fixed order: session bus, window manager, dismissal
 * of its start-up notices, then the background. Stop undoes them in reverse. The window manager
 * and each helper command get the environment from SessionEnv, whose bus address exists only once
 * StartBus has read it. Readiness is judged from the X server itself (EWMH root properties, the
 * compositing selection, screen grabs) rather than from process output. Helpers the bus started
 * are found afterwards by scanning /proc for that bus address.
 */
#include "tests/x11/x11_wm_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "platform/x11/x11_overlay.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace xtest {

namespace {

// A nonzero owner means some client holds the selection; for _NET_WM_CM_S0 that is a compositing
// manager on screen 0.
bool OwnsSelection(Display* d, const char* name) {
  return XGetSelectionOwner(d, XInternAtom(d, name, False)) != 0;
}

// The window manager's check window on the root: a window manager has taken the screen.
bool Managed(Display* d) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Exactly one window must come back; an absent property yields count 0, so the screen counts as
  // unmanaged.
  const bool has = XGetWindowProperty(
                       d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                       0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                   count == 1;
  if (data) XFree(data);
  return has;
}

// The processes whose environment names `address` as their bus (DBUS_SESSION_BUS_ADDRESS,
// or DBUS_STARTER_ADDRESS for one the bus started).
std::vector<pid_t> OnBus(const std::string& address) {
  std::vector<pid_t> out;
  const std::string entry = "=" + address;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = readdir(proc)) {
    // Entries such as "self" parse to 0 and are skipped, as is this test process.
    const pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
    // An environ that cannot be read (gone, or another user's) reads as empty and never matches.
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at < env.size();) {
      const std::size_t end = std::min(env.find('\0', at), env.size());
      const std::string var = env.substr(at, end - at);
      // Matches a DBUS_ variable whose value is the whole address: for address "unix:path=/tmp/b"
      // the entry is "=unix:path=/tmp/b", so "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/b" matches
      // and the pid is added once.
      if (var.size() > entry.size() &&
          var.compare(var.size() - entry.size(), entry.size(), entry) == 0 &&
          var.rfind("DBUS_", 0) == 0) {
        out.push_back(pid);
        break;
      }
      at = end + 1;
    }
  }
  closedir(proc);
  return out;
}

// Returning 0 lets a BadWindow from a window that closed meanwhile pass instead of ending the
// process.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window the window manager manages with the title `title`, or 0. A window listed may
// be gone by the time it is asked for its title.
Window ClientTitled(Display* d, const std::string& title) {
  // Flushes errors from earlier requests to the previous handler before errors start being
  // ignored.
  XSync(d, False);
  const auto old = XSetErrorHandler(IgnoreError);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0,
                         1024, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) != Success) {
    XSetErrorHandler(old);
    return 0;
  }
  Window found = 0;
  // Format-32 property data comes back from Xlib as an array of unsigned long, whatever the
  // platform's width.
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
  // Makes any error from these requests arrive while IgnoreError is still installed.
  XSync(d, False);
  XSetErrorHandler(old);
  return found;
}

// Waits for the notice titled `title` and dismisses it as a user does: the notice brought
// to the front, and Return pressed on its one button.
bool Dismiss(Display* d, const std::string& title, int timeout_ms) {
  Window w = 0;
  if (!fixtures::WaitFor([&] { return (w = ClientTitled(d, title)) != 0; }, timeout_ms, 50))
    return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  // An EWMH activation request, sent to the root with the substructure masks the window manager
  // listens on.
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager, as a user's click
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
  // Gives the window manager time to raise and focus the notice, so that Return reaches it.
  fixtures::SleepMs(300);
  const KeyCode enter = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, enter, True, 0);
  XTestFakeKeyEvent(d, enter, False, 0);
  XSync(d, False);
  // The notice counts as dismissed only once it has left _NET_CLIENT_LIST.
  return fixtures::WaitFor([&] { return ClientTitled(d, title) == 0; }, 5'000, 50);
}

}  // namespace

std::string MissingFor(const WindowManager& wm) {
  // hsetroot is needed only where the session sets the background, and only the first word of the
  // compositing-off command is checked. The first lack found is the one reported.
  std::vector<std::string> tools = {"Xvfb", "dbus-daemon", wm.argv[0]};
  if (!wm.own_wallpaper) tools.push_back("hsetroot");
  if (!wm.schemas.empty()) tools.push_back("gsettings");
  if (!wm.compositing_off.empty()) tools.push_back(wm.compositing_off[0]);
  for (const std::string& t : tools)
    if (!testtools::HaveTool(t)) return "no " + t;
  for (const std::string& schema : wm.schemas) {
    fixtures::SpawnOptions o;
    // A schema counts as present only if list-keys exits 0 within 10 s; a hung gsettings is
    // killed.
    o.argv = {"gsettings", "list-keys", schema};
    pid_t pid = fixtures::Spawn(o);
    std::optional<int> status = fixtures::WaitExit(pid, 10'000);
    if (!status) status = fixtures::StopWithin(&pid, SIGKILL, 1'000);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
      return "no GSettings schema " + schema;
  }
  return "";
}

WmSession::WmSession(WindowManager wm, const std::string& screen) : wm_(std::move(wm)) {
  server_ =
      std::make_unique<XvfbServer>(screen, std::vector<std::string>{"+extension", "Composite"});
  screen_ = std::make_unique<Screen>(server_->display());
  char tmpl[] = "/tmp/zaz-wm-XXXXXX";
  // mkdtemp fills in the X's in tmpl, which then holds the new directory's path.
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  home_ = tmpl;
  runtime_ = home_ + "/runtime";
  mkdir(runtime_.c_str(), 0700);
  log_ = home_ + "/session.log";
  // The order matters: the window manager's environment needs the bus address, and notices must be
  // gone before the background is checked at the screen's centre.
  try {
    StartBus();
    StartWm({});
    DismissNotices();
    SetBackground();
  } catch (...) {
    // A destructor does not run for a constructor that throws, so everything started so far is
    // stopped here.
    Stop();  // a session that did not come up leaves nothing running either
    throw;
  }
}

WmSession::~WmSession() { Stop(); }

void WmSession::Stop() {
  // The window manager goes first, then the bus's helpers, which are located through bus_address_
  // with the bus's own pid left out, then the bus itself, and the X server last. The error_code
  // overload keeps remove_all from throwing inside the destructor.
  fixtures::StopWithin(&wm_pid_, SIGTERM, 5'000);
  StopHelpers();
  fixtures::StopWithin(&bus_, SIGTERM, 5'000);
  screen_.reset();
  server_.reset();
  std::error_code ignored;
  if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
}

std::vector<Rect> WmSession::ShowsByItself() const {
  if (!wm_.shelf) return {};
  // A strip along the bottom edge: on a 1920x1080 screen with shelf 32 this gives {0, 1048, 1920,
  // 32}.
  return {{0, screen_->height() - wm_.shelf, screen_->width(), wm_.shelf}};
}

std::vector<std::string> WmSession::ClientEnv() const {
  return fixtures::Environment(
      {"DISPLAY=" + server_->display(), bus_address_, "XDG_RUNTIME_DIR=" + runtime_},
      {"WAYLAND_DISPLAY"});
}

std::vector<std::string> WmSession::SessionEnv() const {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home_,
                                  "XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=" + server_->display()};
  // Empty while StartBus runs, so dbus-daemon itself is given no bus address.
  if (!bus_address_.empty()) env.push_back(bus_address_);
  return env;
}

void WmSession::StartBus() {
  int fds[2];
  // O_CLOEXEC keeps the pipe out of other children; keep_fd hands the write end to dbus-daemon
  // alone.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  fixtures::SpawnOptions o;
  o.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])};
  o.env = SessionEnv();
  o.log = log_;
  o.keep_fd = fds[1];
  bus_ = fixtures::Spawn(o);
  // With the parent's write end closed, the read loop sees end-of-file if the daemon dies without
  // printing an address.
  close(fds[1]);
  std::string address;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  if (address.empty()) throw std::runtime_error("the session bus did not start; see " + log_);
  bus_address_ = "DBUS_SESSION_BUS_ADDRESS=" + address;
}

void WmSession::StartWm(const std::vector<std::string>& more) {
  fixtures::SpawnOptions o;
  o.argv = wm_.argv;
  o.argv.insert(o.argv.end(), more.begin(), more.end());
  o.env = SessionEnv();
  o.env->push_back("NO_AT_BRIDGE=1");
  // The window manager's own variables follow the session's.
  o.env->insert(o.env->end(), wm_.env.begin(), wm_.env.end());
  o.log = log_;
  wm_pid_ = fixtures::Spawn(o);
  WaitForWm();
}

void WmSession::WaitForWm() {
  Display* d = screen_->display();
  // Each phase is polled every 20 ms for up to 30 s, and fails at once if the window manager has
  // exited.
  const auto up = [&](const char* what, const std::function<bool()>& done) {
    const bool ok = fixtures::WaitFor(
        [&] {
          if (!Running()) throw std::runtime_error(wm_.name + " ended; its log: " + log_);
          return done();
        },
        30'000, 20);
    if (!ok) throw std::runtime_error(wm_.name + " " + what + "; its log: " + log_);
  };
  up("did not take the screen",
     [&] { return Managed(d) && (!wm_.composites || OwnsSelection(d, "_NET_WM_CM_S0")); });
  // And blends: a busy machine may take seconds from the one to the other.
  if (wm_.composites) up("does not blend", [&] { return platform::x11::CompositorBlends(d, 0); });
}

void WmSession::DismissNotices() {
  for (const std::string& notice : wm_.notices)
    if (!Dismiss(screen_->display(), notice, 30'000))
      throw std::runtime_error(wm_.name + " showed no \"" + notice +
                               "\" to dismiss; its log: " + log_);
}

int WmSession::Run(const std::vector<std::string>& argv, int timeout_ms) {
  fixtures::SpawnOptions o;
  o.argv = argv;
  o.env = SessionEnv();
  o.log = log_;
  pid_t pid = fixtures::Spawn(o);
  std::optional<int> status = fixtures::WaitExit(pid, timeout_ms);
  // A timeout is followed by SIGKILL; a timeout or death by signal both return -1.
  if (!status) status = fixtures::StopWithin(&pid, SIGKILL, 1'000);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool WmSession::Running() {
  if (wm_pid_ <= 0) return false;
  // A zero-timeout wait reaps an exited window manager; clearing the pid keeps Stop from
  // signalling a pid that may be reused.
  if (!fixtures::WaitExit(wm_pid_, 0)) return true;
  wm_pid_ = -1;  // reaped
  return false;
}

bool WmSession::Compositing() { return OwnsSelection(screen_->display(), "_NET_WM_CM_S0"); }

void WmSession::SetCompositing(bool on) {
  if (Run(on ? wm_.compositing_on : wm_.compositing_off) != 0)
    throw std::runtime_error("cannot switch " + wm_.name + "'s compositing; see " + log_);
  // Polled every 5 ms for up to 10 s until the selection's ownership matches `on`.
  if (!fixtures::WaitFor([&] { return Compositing() == on; }, 10'000, 5))
    throw std::runtime_error(wm_.name + " did not switch its compositing " + (on ? "on" : "off"));
}

void WmSession::Replace() {
  const pid_t old = wm_pid_;
  // The new instance takes over and is waited for before the old pid, now held only in `old`, is
  // stopped; a copy is passed so wm_pid_ keeps the new pid.
  StartWm({"--replace"});
  pid_t gone = old;
  fixtures::StopWithin(&gone, SIGTERM, 5'000);
}

void WmSession::SetBackground() {
  if (wm_.own_wallpaper) {
    Still();
    return;
  }
  char colour[16];
  // kBackground formatted as "#2A5D8F".
  std::snprintf(colour, sizeof colour, "#%06X", unsigned(kBackground));
  // A background set before the window manager has painted once may be dropped: it is set
  // again until the screen shows it.
  bool shown = false;
  for (int tries = 0; tries < 5 && !shown; ++tries) {
    if (Run({"hsetroot", "-solid", colour}) != 0)
      throw std::runtime_error("hsetroot failed; see " + log_);
    shown = fixtures::WaitFor(
        [&] {
          // A single pixel at the centre of the default 1920x1080 screen.
          return screen_->Grab(Rect{960, 540, 1, 1}).px[0] == kBackground;
        },
        5'000, 50);
  }
  if (!shown) throw std::runtime_error(wm_.name + " does not show the background");
  Still();
}

Image WmSession::Still(int timeout_ms) {
  const std::vector<Rect> by_itself = ShowsByItself();
  Image last = screen_->GrabAll();
  // Once the deadline has passed, the latest grab is returned whether or not the screen has
  // settled.
  const std::int64_t until = fixtures::NowMs() + timeout_ms;
  for (;;) {
    fixtures::SleepMs(wm_.settle_ms);
    Image now = screen_->GrabAll();
    // Consecutive grabs are compared, and the shelf's strip is left out so its clock does not keep
    // the screen from counting as still.
    if (fixtures::ChangedOutside(now, last, by_itself).empty() || fixtures::NowMs() > until)
      return now;
    last = std::move(now);
  }
}

void WmSession::StopHelpers() {
  // Each by its pid, SIGTERM and then SIGKILL; looked for again each round, as the bus may
  // start another while the first go.
  if (bus_address_.empty()) return;
  // Drops the variable name: "DBUS_SESSION_BUS_ADDRESS=unix:path=/x" gives "unix:path=/x".
  const std::string address = bus_address_.substr(bus_address_.find('=') + 1);
  for (int round = 0; round < 2; ++round) {
    std::vector<pid_t> helpers;
    for (pid_t p : OnBus(address))
      if (p != bus_) helpers.push_back(p);
    if (helpers.empty()) return;
    // Round 0 sends SIGTERM and round 1 SIGKILL, each followed by up to 2 s of waiting for the
    // pids to be gone.
    for (pid_t p : helpers) kill(p, round ? SIGKILL : SIGTERM);
    fixtures::WaitFor(
        [&] {
          for (pid_t p : helpers)
            if (!fixtures::Gone(p)) return false;
          return true;
        },
        2'000, 20);
  }
}

}  // namespace xtest
