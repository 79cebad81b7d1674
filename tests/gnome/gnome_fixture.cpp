#include "tests/gnome/gnome_fixture.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glob.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/fixtures/png_file.h"
#include "tests/wayland/sway_fixture.h"

namespace gnometest {

namespace {

// A start takes about 2.5 s on an idle machine; one that has not come up by then has hung
// (gnome-shell 43 deadlocks in about one start of eight, in a child it forks for ibus).
constexpr int kStartMs = 25'000;
constexpr int kStartTries = 4;

using fixtures::NowMs;
using fixtures::SleepMs;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool OnPath(const char* tool) { return testtools::HaveTool(std::string("/usr/bin/") + tool); }

// Into a mount and network namespace of this process's own, once: a private /tmp (where
// Xwayland keeps its sockets and locks) and an empty /run/systemd. Nothing mounted here is
// seen outside.
void EnterNamespace() {
  static bool entered = false;
  if (entered) return;
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
    throw std::runtime_error(std::string("unshare: ") + std::strerror(errno));
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    throw std::runtime_error(std::string("mount: ") + std::strerror(errno));
  // A checkout under /tmp (the tests, zaz, the sources) stays where it is: what the test
  // binary and its working folder lie in is bound into the fresh /tmp again.
  std::vector<std::string> kept;
  for (const char* link : {"/proc/self/exe", "/proc/self/cwd"}) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(link, error);
    auto part = real.begin();
    if (error || real.empty() || ++part == real.end() || *part != "tmp" || ++part == real.end())
      continue;
    if (std::find(kept.begin(), kept.end(), part->string()) == kept.end())
      kept.push_back(part->string());
  }
  const int old_tmp = open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (old_tmp < 0 || mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
    throw std::runtime_error(std::string("mount /tmp: ") + std::strerror(errno));
  for (const std::string& name : kept) {
    const std::string from = "/proc/self/fd/" + std::to_string(old_tmp) + "/" + name;
    const std::string to = "/tmp/" + name;
    const bool folder = std::filesystem::is_directory(from);
    const int made = folder ? mkdir(to.c_str(), 0755) : open(to.c_str(), O_CREAT | O_CLOEXEC, 0600);
    if (made < 0 || (!folder && close(made) != 0) ||
        mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      throw std::runtime_error("cannot keep " + to + ": " + std::strerror(errno));
  }
  close(old_tmp);
  struct stat st {};
  if (stat("/run/systemd", &st) == 0 && mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=755") != 0)
    throw std::runtime_error(std::string("mount /run/systemd: ") + std::strerror(errno));
  mkdir("/tmp/.X11-unix", 01777);
  chmod("/tmp/.X11-unix", 01777);
  entered = true;
}

// The pids whose parent is `pid`, and theirs, from /proc.
void Descendants(pid_t pid, std::vector<pid_t>* out) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll("/proc/" + name + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      const pid_t child = pid_t(std::stoi(name));
      out->push_back(child);
      Descendants(child, out);
    }
  }
}

// Ends `pid` and everything it started, each by its pid: SIGTERM, then SIGKILL for what is
// still there after `grace_ms` (a hung gnome-shell ignores SIGTERM).
void EndTree(pid_t pid, int grace_ms) {
  if (pid <= 0) return;
  std::vector<pid_t> tree;
  Descendants(pid, &tree);
  kill(pid, SIGTERM);
  for (pid_t p : tree) kill(p, SIGTERM);
  if (!fixtures::WaitExit(pid, grace_ms)) fixtures::StopWithin(&pid, SIGKILL);
  // What it started is not ours to reap; it goes once killed.
  for (pid_t p : tree) kill(p, SIGKILL);
}

bool WaitForFile(const std::string& path, int timeout_ms) {
  return fixtures::WaitFor([&] { return access(path.c_str(), F_OK) == 0; }, timeout_ms);
}

}  // namespace

std::string Missing() {
  for (const char* tool : {"gnome-shell", "Xwayland", "dbus-daemon"})
    if (!OnPath(tool)) return std::string("no ") + tool;
  if (geteuid() != 0) return "not root (the GNOME tests need a mount namespace of their own)";
  // Tried in a child, which throws its namespaces away. In a chroot the root is no mount
  // point, so its mounts cannot be made private: what the tests mounted would be seen
  // outside.
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) _exit(1);
    _exit(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 2);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return "no mount and network namespace of their own to be had here (unshare failed)";
  if (WEXITSTATUS(status) == 1)
    return "no mount and network namespace of their own to be had here (unshare refused)";
  if (WEXITSTATUS(status) == 2)
    return "no private mounts to be had here (the root is no mount point, as in a chroot)";
  return "";
}

// --- the session bus

struct GnomeShell::Bus {
  GDBusConnection* connection = nullptr;
  std::string session;  // the RemoteDesktop session's object path

  explicit Bus(const std::string& address) {
    GError* error = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) throw Failure("cannot reach the session bus", error);
  }
  ~Bus() {
    // A shell that has gone by itself (with its Xwayland) has no session left to stop.
    if (!session.empty()) try {
        GVariant* r = Call("org.gnome.Mutter.RemoteDesktop", session.c_str(),
                           "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr, nullptr);
        if (r) g_variant_unref(r);
      } catch (const std::exception&) {
      }
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
  }
  static std::runtime_error Failure(const std::string& what, GError* error) {
    std::string text = what + (error ? std::string(": ") + error->message : std::string());
    if (error) g_error_free(error);
    return std::runtime_error(text);
  }
  // The reply, or null with the error in `why` (thrown where `why` is null).
  GVariant* Call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* args, std::string* why) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection, name, path, interface, method, args, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
    if (!reply) {
      const std::runtime_error e = Failure(std::string(interface) + "." + method, error);
      if (!why) throw e;
      *why = e.what();
    }
    return reply;
  }
  void Pointer(const char* method, GVariant* args) {
    GVariant* r = Call("org.gnome.Mutter.RemoteDesktop", session.c_str(),
                       "org.gnome.Mutter.RemoteDesktop.Session", method, args, nullptr);
    g_variant_unref(r);
  }
};

// --- the shell

GnomeShell::GnomeShell() {
  const std::string missing = Missing();
  if (!missing.empty()) throw std::runtime_error(missing);
  EnterNamespace();
  char tmpl[] = "/tmp/zaz-gnome-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  tmp_ = tmpl;
  runtime_dir_ = tmp_ + "/runtime";
  home_ = tmp_ + "/home";
  log_ = tmp_ + "/gnome-shell.log";
  mkdir(runtime_dir_.c_str(), 0700);
  mkdir(home_.c_str(), 0700);

  std::string why;
  for (int tries = 0; tries < kStartTries; ++tries) {
    if (Start(&why)) break;
    Stop();
    ++hung_starts_;
  }
  if (pid_ < 0) throw std::runtime_error("GNOME Shell did not start: " + why);
}

GnomeShell::~GnomeShell() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(tmp_, ignored);
}

bool GnomeShell::Start(std::string* why) {
  const std::vector<std::string> base_env = {"PATH=/usr/bin:/bin", "HOME=" + home_,
                                             "XDG_RUNTIME_DIR=" + runtime_dir_, "LANG=C.UTF-8"};
  return StartBuses(base_env, why) && StartShell(base_env, why) && OpenSession(why);
}

// A system bus (gnome-shell dies without one) and the session's, each of its own.
bool GnomeShell::StartBuses(const std::vector<std::string>& env, std::string* why) {
  const std::string system_socket = tmp_ + "/system_bus", session_socket = runtime_dir_ + "/bus";
  unlink(system_socket.c_str());
  unlink(session_socket.c_str());
  system_bus_ = fixtures::Spawn({.argv = {"/usr/bin/dbus-daemon", "--system", "--nofork",
                                          "--nopidfile", "--address=unix:path=" + system_socket},
                                 .env = env,
                                 .log = tmp_ + "/dbus.log"});
  session_bus_ = fixtures::Spawn({.argv = {"/usr/bin/dbus-daemon", "--session", "--nofork",
                                           "--address=unix:path=" + session_socket},
                                  .env = env,
                                  .log = tmp_ + "/dbus.log"});
  if (!WaitForFile(system_socket, 10'000) || !WaitForFile(session_socket, 10'000)) {
    *why = "no bus: " + ReadAll(tmp_ + "/dbus.log");
    return false;
  }
  return true;
}

// The shell, up once its log says so, with its Xwayland's display and authority.
bool GnomeShell::StartShell(std::vector<std::string> env, std::string* why) {
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + tmp_ + "/system_bus");
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_dir_ + "/bus");
  env.push_back("NO_AT_BRIDGE=1");
  std::remove(log_.c_str());
  pid_ = fixtures::Spawn(
      {.argv = {"/usr/bin/gnome-shell", "--headless", "--wayland", "--wayland-display", wayland_,
                "--virtual-monitor", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                "--unsafe-mode"},
       .env = env,
       .log = log_});
  const std::int64_t until = NowMs() + kStartMs;
  std::string log;
  while ((log = ReadAll(log_)).find("GNOME Shell started") == std::string::npos) {
    if (NowMs() > until || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      *why = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
      return false;
    }
    SleepMs(50);
  }
  const auto at = log.find("Using public X11 display ");
  if (at == std::string::npos) {
    *why = "the shell named no X display";
    return false;
  }
  x_display_ = log.substr(at + 25, log.find_first_of(",\n", at + 25) - (at + 25));
  glob_t found{};
  if (glob((runtime_dir_ + "/.mutter-Xwaylandauth.*").c_str(), 0, nullptr, &found) == 0 &&
      found.gl_pathc > 0)
    xauthority_ = found.gl_pathv[0];
  globfree(&found);
  if (xauthority_.empty()) *why = "no Xwayland authority file";
  return !xauthority_.empty();
}

// The session's bus, the overview hidden, and the seat's pointer.
bool GnomeShell::OpenSession(std::string* why) {
  bus_ = std::make_unique<Bus>("unix:path=" + runtime_dir_ + "/bus");
  // The shell starts in the overview, which hides every window (and zaz); banners would
  // cover the screen now and then.
  Eval("Main.messageTray.bannerBlocked = true; Main.overview.hide();");
  const std::int64_t hidden_by = NowMs() + 10'000;
  while (Eval("Main.overview.visible || Main.overview.animationInProgress") != "false") {
    if (NowMs() > hidden_by) {
      *why = "the overview stays open";
      return false;
    }
    SleepMs(50);
  }
  // The headless seat has a pointer only while a remote desktop session is open.
  GVariant* r = bus_->Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                           "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, nullptr);
  const gchar* path = nullptr;
  g_variant_get(r, "(&o)", &path);
  bus_->session = path;
  g_variant_unref(r);
  bus_->Pointer("Start", nullptr);
  return true;
}

void GnomeShell::Stop() {
  bus_.reset();
  EndTree(pid_, 5'000);
  EndTree(session_bus_, 2'000);
  EndTree(system_bus_, 2'000);
  pid_ = session_bus_ = system_bus_ = -1;
  pointer_x_ = pointer_y_ = -1;
}

pid_t GnomeShell::xwayland_pid() const {
  std::vector<pid_t> tree;
  Descendants(pid_, &tree);
  for (pid_t p : tree)
    if (ReadAll("/proc/" + std::to_string(p) + "/comm") == "Xwayland\n") return p;
  return -1;
}

std::vector<std::string> GnomeShell::ClientEnv() const {
  return fixtures::Environment(
      {"WAYLAND_DISPLAY=" + wayland_, "DISPLAY=" + x_display_, "XAUTHORITY=" + xauthority_,
       "XDG_RUNTIME_DIR=" + runtime_dir_, "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME",
       "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_dir_ + "/bus"},
      {"WAYLAND_SOCKET"});
}

void GnomeShell::UseHere() const {
  setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
  setenv("DISPLAY", x_display_.c_str(), 1);
  setenv("XAUTHORITY", xauthority_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
}

std::string GnomeShell::Eval(const std::string& script) {
  GVariant* r = bus_->Call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                           g_variant_new("(s)", script.c_str()), nullptr);
  gboolean ok = FALSE;
  const gchar* result = nullptr;
  g_variant_get(r, "(b&s)", &ok, &result);
  std::string out = result ? result : "";
  g_variant_unref(r);
  if (!ok) throw std::runtime_error("the shell refused " + script + ": " + out);
  return out;
}

Image GnomeShell::Grab(const Rect& r) {
  const std::string file = tmp_ + "/grab.png";
  GVariant* reply =
      bus_->Call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                 "org.gnome.Shell.Screenshot", "ScreenshotArea",
                 g_variant_new("(iiiibs)", r.x, r.y, r.w, r.h, FALSE, file.c_str()), nullptr);
  g_variant_unref(reply);
  Image img = fixtures::ReadPng(file, r.x, r.y);
  std::remove(file.c_str());
  if (img.w != r.w || img.h != r.h)
    throw std::runtime_error("the shell's screenshot is not of the area asked for");
  return img;
}

void GnomeShell::MovePointer(int x, int y) {
  if (pointer_x_ < 0) {
    // Clamped to the bottom-right corner, where the place is known.
    bus_->Pointer("NotifyPointerMotionRelative",
                  g_variant_new("(dd)", 2.0 * kWidth, 2.0 * kHeight));
    pointer_x_ = kWidth - 1;
    pointer_y_ = kHeight - 1;
  }
  bus_->Pointer("NotifyPointerMotionRelative",
                g_variant_new("(dd)", double(x - pointer_x_), double(y - pointer_y_)));
  pointer_x_ = x;
  pointer_y_ = y;
  // The shell has handled the motion once it answers the next call.
  Eval("true");
}

void GnomeShell::Click() {
  constexpr int kLeftButton = 0x110;  // BTN_LEFT
  bus_->Pointer("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE));
  bus_->Pointer("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
  Eval("true");
}

}  // namespace gnometest
