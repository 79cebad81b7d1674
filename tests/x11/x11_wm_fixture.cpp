#include "tests/x11/x11_wm_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace xtest {

namespace {

bool OwnsSelection(Display* d, const char* name) {
  return XGetSelectionOwner(d, XInternAtom(d, name, False)) != 0;
}

// The window manager's check window on the root: a window manager has taken the screen.
bool Managed(Display* d) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(
                       d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                       0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                   count == 1;
  if (data) XFree(data);
  return has;
}

// The processes whose environment names `address` as their bus.
std::vector<pid_t> OnBus(const std::string& address) {
  std::vector<pid_t> out;
  const std::string entry = "=" + address;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (const dirent* e = readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(e->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
    const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 0; at < env.size();) {
      const std::size_t end = std::min(env.find('\0', at), env.size());
      const std::string var = env.substr(at, end - at);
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

}  // namespace

std::string MissingFor(const WindowManager& wm) {
  std::vector<std::string> tools = {"Xvfb", "dbus-daemon", "hsetroot", wm.argv[0]};
  if (!wm.schemas.empty()) tools.push_back("gsettings");
  if (!wm.compositing_off.empty()) tools.push_back(wm.compositing_off[0]);
  for (const std::string& t : tools)
    if (!testtools::HaveTool(t)) return "no " + t;
  for (const std::string& schema : wm.schemas) {
    fixtures::SpawnOptions o;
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
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  home_ = tmpl;
  runtime_ = home_ + "/runtime";
  mkdir(runtime_.c_str(), 0700);
  log_ = home_ + "/session.log";
  StartBus();
  StartWm({});
  SetBackground();
}

WmSession::~WmSession() {
  fixtures::StopWithin(&wm_pid_, SIGTERM, 5'000);
  StopHelpers();
  fixtures::StopWithin(&bus_, SIGTERM, 5'000);
  screen_.reset();
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

std::vector<std::string> WmSession::ClientEnv() const {
  return fixtures::Environment(
      {"DISPLAY=" + server_->display(), bus_address_, "XDG_RUNTIME_DIR=" + runtime_});
}

void WmSession::StartBus() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  fixtures::SpawnOptions o;
  o.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])};
  o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home_,
                                   "XDG_RUNTIME_DIR=" + runtime_, "DISPLAY=" + server_->display()};
  o.log = log_;
  o.keep_fd = fds[1];
  bus_ = fixtures::Spawn(o);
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
  o.env = std::vector<std::string>{"PATH=/usr/bin:/bin",
                                   "HOME=" + home_,
                                   "XDG_RUNTIME_DIR=" + runtime_,
                                   "DISPLAY=" + server_->display(),
                                   bus_address_,
                                   "NO_AT_BRIDGE=1"};
  o.log = log_;
  wm_pid_ = fixtures::Spawn(o);
  WaitForWm();
}

void WmSession::WaitForWm() {
  Display* d = screen_->display();
  const bool up = fixtures::WaitFor(
      [&] {
        if (!Running()) throw std::runtime_error(wm_.name + " ended; its log: " + log_);
        return Managed(d) && (!wm_.composites || OwnsSelection(d, "_NET_WM_CM_S0"));
      },
      30'000, 20);
  if (!up) throw std::runtime_error(wm_.name + " did not take the screen; its log: " + log_);
}

int WmSession::Run(const std::vector<std::string>& argv, int timeout_ms) {
  fixtures::SpawnOptions o;
  o.argv = argv;
  o.env =
      std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_,
                               "DISPLAY=" + server_->display(), bus_address_};
  o.log = log_;
  pid_t pid = fixtures::Spawn(o);
  std::optional<int> status = fixtures::WaitExit(pid, timeout_ms);
  if (!status) status = fixtures::StopWithin(&pid, SIGKILL, 1'000);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool WmSession::Running() {
  if (wm_pid_ <= 0) return false;
  if (!fixtures::WaitExit(wm_pid_, 0)) return true;
  wm_pid_ = -1;  // reaped
  return false;
}

bool WmSession::Compositing() { return OwnsSelection(screen_->display(), "_NET_WM_CM_S0"); }

void WmSession::SetCompositing(bool on) {
  if (Run(on ? wm_.compositing_on : wm_.compositing_off) != 0)
    throw std::runtime_error("cannot switch " + wm_.name + "'s compositing; see " + log_);
  if (!fixtures::WaitFor([&] { return Compositing() == on; }, 10'000, 5))
    throw std::runtime_error(wm_.name + " did not switch its compositing " + (on ? "on" : "off"));
}

void WmSession::Replace() {
  const pid_t old = wm_pid_;
  StartWm({"--replace"});
  pid_t gone = old;
  fixtures::StopWithin(&gone, SIGTERM, 5'000);
}

void WmSession::SetBackground() {
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%06X", unsigned(kBackground));
  // A background set before the window manager has painted once may be dropped: it is set
  // again until the screen shows it.
  bool shown = false;
  for (int tries = 0; tries < 5 && !shown; ++tries) {
    if (Run({"hsetroot", "-solid", colour}) != 0)
      throw std::runtime_error("hsetroot failed; see " + log_);
    shown = fixtures::WaitFor(
        [&] {
          return screen_->Grab(Rect{960, 540, 1, 1}).px[0] == kBackground;
        },
        5'000, 50);
  }
  if (!shown) throw std::runtime_error(wm_.name + " does not show the background");
  Still();
}

Image WmSession::Still(int timeout_ms) {
  Image last = screen_->GrabAll();
  const std::int64_t until = fixtures::NowMs() + timeout_ms;
  for (;;) {
    fixtures::SleepMs(wm_.settle_ms);
    Image now = screen_->GrabAll();
    if (now.px == last.px || fixtures::NowMs() > until) return now;
    last = std::move(now);
  }
}

void WmSession::StopHelpers() {
  const std::string address = bus_address_.substr(bus_address_.find('=') + 1);
  std::vector<pid_t> helpers = OnBus(address);
  for (pid_t p : helpers)
    if (p != bus_) kill(p, SIGTERM);
  fixtures::WaitFor(
      [&] {
        for (pid_t p : helpers)
          if (!fixtures::Gone(p)) return false;
        return true;
      },
      2'000, 20);
  for (pid_t p : helpers)
    if (p != bus_ && !fixtures::Gone(p)) kill(p, SIGKILL);
}

}  // namespace xtest
