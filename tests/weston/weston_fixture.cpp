/*
 * Runs a headless Weston for tests in a temporary runtime folder of its own, optionally with
 * Xwayland, and gives test clients the environment that reaches it. The constructor starts Weston
 * and waits for its socket and, with Xwayland, for the X display it announces in its log; Kill and
 * the destructor stop Weston and any Xwayland child left behind. Grab takes a screenshot with
 * weston-screenshooter and crops it. XClient drives that X display: it opens a maximised window,
 * moves the pointer by relative XTest motion and counts the button presses the window receives.
 */
#include "tests/weston/weston_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/fixtures/png_file.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/tool_check.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace westontest {
namespace {

constexpr const char* kSocket = "zaz-weston";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

// Returns the first missing tool as "no <tool>", or an empty string when all the needed ones are
// present.
std::string Missing(bool xwayland) {
  for (const char* tool : {"weston", "weston-screenshooter"})
    if (!testtools::HaveTool(tool)) return std::string("no ") + tool;
  if (xwayland && !testtools::HaveTool("Xwayland")) return "no Xwayland";
  return "";
}

WestonServer::WestonServer(bool xwayland) {
  char tmpl[] = "/tmp/zaz-weston-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("no runtime folder for weston");
  runtime_ = tmpl;
  log_ = runtime_ + "/weston.log";
  fixtures::SpawnOptions o;
  o.argv = {"weston",
            "--backend=headless-backend.so",
            "--use-pixman",
            "--width=" + std::to_string(kWidth),
            "--height=" + std::to_string(kHeight),
            std::string("--socket=") + kSocket,
            "--idle-time=0",
            "--debug"};
  if (xwayland) o.argv.push_back("--xwayland");
  // Weston gets the private runtime folder, and the caller's Wayland and X display variables are
  // removed so none of them reach it.
  o.env = fixtures::Environment({"XDG_RUNTIME_DIR=" + runtime_},
                                {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"});
  o.log = log_;
  pid_ = fixtures::Spawn(o);
  // Up once its socket is there and, with Xwayland, it says where X clients connect.
  const std::string listening = "xserver listening on display :";
  const bool up = fixtures::WaitFor(
      [&] {
        if (access((runtime_ + "/" + kSocket).c_str(), F_OK) != 0) return false;
        if (!xwayland) return true;
        const std::string log = ReadAll(log_);
        const std::size_t at = log.find(listening);
        if (at == std::string::npos) return false;
        // Starts at the colon. For "...display :1\n", the substring runs from ':' to the newline,
        // giving ":1"; a size above 1 means at least one digit followed.
        const std::size_t from = at + listening.size() - 1;
        x_display_ = log.substr(from, log.find_first_not_of("0123456789", from + 1) - from);
        return x_display_.size() > 1;
      },
      20'000, 20);
  // A constructor that throws never runs the destructor, so Weston is stopped here before the
  // exception leaves.
  if (!up) {
    Kill(SIGKILL);
    throw std::runtime_error("weston did not start; its log: " + ReadAll(log_));
  }
}

WestonServer::~WestonServer() {
  Kill(SIGTERM);
  std::filesystem::remove_all(runtime_);
}

void WestonServer::Kill(int sig) {
  // Weston stops its Xwayland as it goes; one that did not go is stopped by its pid.
  const pid_t xwayland = XwaylandPid();
  fixtures::StopWithin(&pid_, sig, 5'000);
  if (xwayland > 0 && !fixtures::Gone(xwayland)) {
    pid_t x = xwayland;
    kill(x, SIGKILL);
    fixtures::WaitFor([&] { return fixtures::Gone(x); }, 2'000);
  }
}

std::vector<std::string> WestonServer::ClientEnv() const {
  std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + runtime_,
                                  std::string("WAYLAND_DISPLAY=") + kSocket};
  std::vector<std::string> remove = {"WAYLAND_SOCKET"};
  // Without Xwayland, DISPLAY is removed so that no inherited X display reaches the client.
  if (x_display_.empty())
    remove.push_back("DISPLAY");
  else
    set.push_back("DISPLAY=" + x_display_);
  return fixtures::Environment(set, remove);
}

pid_t WestonServer::XwaylandPid() const {
  if (pid_ <= 0) return -1;
  for (pid_t child : fixtures::ChildrenOf(pid_)) {
    std::string comm = ReadAll("/proc/" + std::to_string(child) + "/comm");
    // Prefix test on /proc/<pid>/comm, which ends in a newline.
    if (comm.rfind("Xwayland", 0) == 0) return child;
  }
  return -1;
}

Image WestonServer::Grab(const Rect& r) {
  // weston-screenshooter writes wayland-screenshot-<time>.png where it runs: a folder of
  // its own for each shot.
  const std::string dir = runtime_ + "/shot";
  // The folder is emptied before each shot, so the only file the loop below can find is the one
  // this run wrote.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  fixtures::SpawnOptions o;
  o.argv = {"weston-screenshooter"};
  o.env = fixtures::Environment(
      {"XDG_RUNTIME_DIR=" + runtime_, std::string("WAYLAND_DISPLAY=") + kSocket});
  o.before_exec = [&dir] { return chdir(dir.c_str()) == 0; };
  pid_t shooter = fixtures::Spawn(o);
  const auto status = fixtures::WaitExit(shooter, 10'000);
  // A screenshooter still running after 10 s is killed; its empty status then fails the check
  // below, and Grab throws.
  if (!status) fixtures::StopWithin(&shooter, SIGKILL);
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) file = entry.path();
  if (!fixtures::ExitedWith(status, 0) || file.empty())
    throw std::runtime_error("no screenshot of weston (" + fixtures::Describe(status) + ")");
  const Image all = fixtures::ReadPng(file);
  // The shot must cover the whole output before Rect r is cut from it.
  if (all.w != kWidth || all.h != kHeight)
    throw std::runtime_error("weston's screenshot is not of its output");
  return fixtures::Crop(all, r);
}

// --- the test's X client

XClient::XClient(const std::string& display) : screen_(std::make_unique<xtest::Screen>(display)) {}

XClient::~XClient() = default;

void XClient::OpenWindow() {
  Display* d = screen_->display();
  window_ = screen_->MapWindow(Rect{0, 0, kWidth, kHeight});
  XSelectInput(d, window_, ButtonPressMask);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window_;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // add
  e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  // Sent to the root window with the redirect mask so that the window manager, not the window,
  // acts on the maximise request.
  XSendEvent(d, screen_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
}

void XClient::MovePointer(int x, int y) {
  Display* d = screen_->display();
  Window root = 0, child = 0;
  int px = 0, py = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, screen_->root(), &root, &child, &px, &py, &wx, &wy, &mask);
  // The move is the offset from where the server reports the pointer: from (100, 50) to (300, 200)
  // is a motion of (200, 150).
  XTestFakeRelativeMotionEvent(d, x - px, y - py, 0);
  XSync(d, False);
}

void XClient::Click() {
  Display* d = screen_->display();
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
  // Clicks drains the queued presses into clicks_, so Click waits until a press newer than those
  // counted before it arrives.
  const int before = clicks_;
  fixtures::WaitFor([&] { return Clicks() > before; }, 2'000);
}

int XClient::Clicks() {
  Display* d = screen_->display();
  XSync(d, False);
  XEvent e;
  while (XCheckWindowEvent(d, window_, ButtonPressMask, &e)) ++clicks_;
  return clicks_;
}

void XClient::Sync() { XSync(screen_->display(), False); }

}  // namespace westontest
