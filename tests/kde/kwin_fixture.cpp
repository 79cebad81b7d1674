/*
 * Runs a headless kwin_wayland for the tests on a private dbus-daemon, with each process's files
 * under a fresh /tmp folder, and reads the screen back through KWin's ScreenShot2 D-Bus service.
 * The constructor makes the folder and starts the bus, waiting until a connection to it opens. It
 * then starts KWin with that bus address and waits until both its Wayland socket and the
 * screenshot name appear; the one connection bus_ serves that readiness check and every later
 * capture. Grab calls Capture, which hands KWin a pipe and collects the bytes on a thread, then
 * checks the reply's size and format and packs each pixel as 0xRRGGBB. StopAll tears everything
 * down in reverse order, from the destructor or from a constructor that failed.
 */
#include "tests/kde/kwin_fixture.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kdetest {

namespace {

constexpr char kKWin[] = "/usr/bin/kwin_wayland";
constexpr char kBus[] = "/usr/bin/dbus-daemon";

// Only existence is tested, with F_OK; the polls below use it to see a socket appear once a
// process is listening.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Starts `argv` with exactly `env`, its output into `log`, in a process group of its own (a
// terminal's signals meant for the test leave it be).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log) {
  return fixtures::Spawn({.argv = argv, .env = env, .log = log, .own_group = true});
}

void Stop(pid_t* pid, int sig) { fixtures::StopWithin(pid, sig); }

// Reads the whole file as text, for error messages; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads one numeric entry from the screenshot's a{sv} results, as uint32 or as int32 cast as it
// is; a missing key throws and names the key.
std::uint32_t Lookup(GVariant* dict, const char* key) {
  GVariant* v = g_variant_lookup_value(dict, key, nullptr);
  if (!v) throw std::runtime_error(std::string("the screenshot says no ") + key);
  std::uint32_t n = 0;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32))
    n = g_variant_get_uint32(v);
  else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
    n = std::uint32_t(g_variant_get_int32(v));
  g_variant_unref(v);
  return n;
}

}  // namespace

// Checks KWin before the bus and returns only the file name, so with neither installed the answer
// is "kwin_wayland".
std::string MissingTool() {
  for (const char* tool : {kKWin, kBus})
    if (!testtools::HaveTool(tool)) return std::filesystem::path(tool).filename();
  return "";
}

void SkipOrFailWithout(const std::string& tool) { ZAZ_SKIP_OR_FAIL_IF("no " + tool); }

KWinServer::KWinServer() {
  // mkdtemp replaces the XXXXXX in place, which is why the template is a writable array rather
  // than a literal.
  char tmpl[] = "/tmp/zaz-kwin-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  runtime_ = dir_ + "/run";
  log_ = dir_ + "/kwin.log";
  if (mkdir(runtime_.c_str(), 0700) != 0 || mkdir((dir_ + "/home").c_str(), 0700) != 0)
    throw std::runtime_error("cannot make KWin's folders in " + dir_);
  // A constructor that throws never runs the destructor, so the bus, KWin and the folder made so
  // far are torn down here before the error goes on.
  try {
    StartBus();
    StartKWin();
  } catch (...) {
    StopAll();
    throw;
  }
}

KWinServer::~KWinServer() { StopAll(); }

// Ends KWin while the bus it uses is still there, then drops the connection and ends the bus;
// nulling bus_ and clearing dir_ leaves a second call nothing to unref or remove.
void KWinServer::StopAll() {
  Stop(&pid_, SIGTERM);
  if (bus_) g_object_unref(bus_);
  bus_ = nullptr;
  Stop(&bus_pid_, SIGTERM);
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  dir_.clear();
}

void KWinServer::Kill(int sig) { Stop(&pid_, sig); }

// A session bus of its own that starts no services: nothing but KWin is on it, and
// nothing is left running once both are stopped.
void KWinServer::StartBus() {
  // The bus.conf written below listens on this path, and the path appearing on disk is the first
  // sign the daemon is up.
  const std::string socket = dir_ + "/bus";
  {
    std::ofstream config(dir_ + "/bus.conf");
    config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           << "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen>"
           << "<auth>EXTERNAL</auth><policy context=\"default\">"
           << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           << "<allow own=\"*\"/></policy></busconfig>\n";
  }
  // --nofork keeps the daemon as the spawned pid itself, so the waitpid below can see it exit and
  // Stop can end it.
  bus_pid_ = Spawn({kBus, "--nofork", "--nosyslog", "--config-file=" + dir_ + "/bus.conf"},
                   {"PATH=/usr/bin:/bin"}, dir_ + "/bus.log");
  bus_address_ = "unix:path=" + socket;
  // Polls every 10 ms for up to 10 s: a connection is tried only once the socket file exists, a
  // failed try just sleeps and tries again, and a daemon that has exited ends the wait at once
  // with its log.
  const std::int64_t until = fixtures::NowMs() + 10'000;
  while (!bus_) {
    if (fixtures::NowMs() > until || waitpid(bus_pid_, nullptr, WNOHANG) == bus_pid_)
      throw std::runtime_error("the session bus did not start: " + ReadAll(dir_ + "/bus.log"));
    if (Exists(socket))
      bus_ = g_dbus_connection_new_for_address_sync(
          bus_address_.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
    if (!bus_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void KWinServer::StartKWin() {
  const std::vector<std::string> env = {
      "PATH=/usr/bin:/bin", "HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + runtime_,
      "DBUS_SESSION_BUS_ADDRESS=" + bus_address_,
      // Fake input and screenshots for clients of KWin's own uid, with no one to ask.
      "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1"};
  std::vector<std::string> argv = {kKWin,
                                   "--virtual",
                                   "--width",
                                   "1920",
                                   "--height",
                                   "1080",
                                   "--socket",
                                   socket_,
                                   "--no-lockscreen",
                                   "--no-global-shortcuts",
                                   "--no-kactivities"};
  try {
    pid_ = Spawn(argv, env, log_);
  } catch (const fixtures::SpawnError& e) {
    // Only EPERM from exec gets the retry with a copy; any other spawn error goes straight to the
    // caller.
    if (e.error != EPERM) throw;
    // Debian's binary carries a file capability (cap_sys_resource) that a sandbox's
    // bounding set may lack, and then exec fails; a copy carries none.
    const std::string copy = dir_ + "/kwin_wayland";
    std::filesystem::copy_file(kKWin, copy);
    argv[0] = copy;
    pid_ = Spawn(argv, env, log_);
  }
  // Up once its socket is there and its screenshot service is on the bus.
  const std::int64_t until = fixtures::NowMs() + 30'000;
  // Polls every 20 ms for up to 30 s; KWin exiting ends the wait early, with the first 2000
  // characters of its log.
  for (;;) {
    if (fixtures::NowMs() > until || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("KWin did not start: " + ReadAll(log_).substr(0, 2000));
    }
    // The socket alone is not enough, since screenshots come next: readiness also needs
    // ScreenShot2 to own its name, and a failed or timed-out call counts as not yet.
    if (Exists(runtime_ + "/" + socket_)) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.kde.KWin.ScreenShot2"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      gboolean owned = false;
      if (reply) g_variant_get(reply, "(b)", &owned), g_variant_unref(reply);
      if (owned) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// CaptureArea's reply, and the pixels KWin wrote into the pipe it was given.
GVariant* KWinServer::Capture(const Rect& r, std::vector<unsigned char>* pixels) {
  std::vector<unsigned char>& data = *pixels;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // KWin writes the pixels once it has replied; read them meanwhile, so a full pipe never
  // holds either side.
  std::thread reader([&data, fd = fds[0]] {
    unsigned char chunk[65536];
    for (;;) {
      // A return of 0 means every write end is closed, KWin's and this process's alike; EINTR
      // retries, and any other error ends the read with what has arrived.
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0)
        data.insert(data.end(), chunk, chunk + n);
      else if (n == 0 || errno != EINTR)
        break;
    }
    close(fd);
  });
  GUnixFDList* list = g_unix_fd_list_new();
  // The list holds its own duplicate of the write end, so this process's copy can be closed at
  // once; the call names the descriptor by its index in the list.
  const int index = g_unix_fd_list_append(list, fds[1], nullptr);
  close(fds[1]);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(false));
  // Grab requires the reply's width and height to equal the rectangle asked for, so the capture is
  // requested at native resolution.
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(true));
  GError* error = nullptr;
  // Blocks for up to 10 s while the thread above drains the pipe.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus_, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
      "CaptureArea",
      g_variant_new("(iiuua{sv}h)", r.x, r.y, std::uint32_t(r.w), std::uint32_t(r.h), &options,
                    index),
      G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10'000, list, nullptr, nullptr, &error);
  // Unreffing the list closes its duplicate of the write end before the join; joining first would
  // wait for an end of file that this process itself was holding off.
  g_object_unref(list);
  reader.join();
  // The thread is joined on both outcomes, so `data` holds everything that arrived by the time
  // this returns or throws.
  if (!reply) {
    const std::string why = error ? error->message : "no reply";
    if (error) g_error_free(error);
    throw std::runtime_error("KWin gave no screenshot: " + why);
  }
  return reply;
}

Image KWinServer::Grab(const Rect& r) {
  std::vector<unsigned char> data;
  GVariant* reply = Capture(r, &data);
  // Child 0 of the (a{sv}) reply is the results dictionary that width, height, stride and format
  // come from.
  GVariant* results = g_variant_get_child_value(reply, 0);
  const std::uint32_t w = Lookup(results, "width"), h = Lookup(results, "height"),
                      stride = Lookup(results, "stride"), format = Lookup(results, "format");
  g_variant_unref(results);
  g_variant_unref(reply);
  // Each row must hold four bytes per pixel and all h rows must have arrived: for a 100 by 50 area
  // with stride 400, at least 20000 bytes are needed.
  if (int(w) != r.w || int(h) != r.h || std::size_t(stride) * h > data.size() || stride < w * 4)
    throw std::runtime_error("KWin's screenshot is not the area asked for");
  // QImage's formats: 4-6 are 32-bit words 0xAARRGGBB, 16-18 the bytes R, G, B, A.
  const bool words = format >= 4 && format <= 6, bytes = format >= 16 && format <= 18;
  if (!words && !bytes)
    throw std::runtime_error("KWin's screenshot is in format " + std::to_string(format));
  Image img{r.x, r.y, r.w, r.h, std::vector<std::uint32_t>(std::size_t(r.w) * r.h)};
  for (int y = 0; y < r.h; ++y) {
    // Rows start stride bytes apart, which may be more than w * 4; any padding at a row's end is
    // skipped.
    const unsigned char* row = data.data() + std::size_t(y) * stride;
    for (int x = 0; x < r.w; ++x) {
      const unsigned char* p = row + std::size_t(x) * 4;
      std::uint32_t px;
      // In the word formats the four bytes are read as one native word and the top byte is
      // dropped, leaving 0xRRGGBB.
      if (words) {
        std::memcpy(&px, p, 4);
        px &= 0xFFFFFFu;
      } else {
        // The byte formats are repacked into the same layout: bytes 0x12, 0x34, 0x56 give
        // 0x123456.
        px = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      }
      img.px[std::size_t(y) * r.w + x] = px;
    }
  }
  return img;
}

}  // namespace kdetest
