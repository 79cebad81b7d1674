// What the KDE tests share: a headless KWin of their own on a private session bus, looked at
// through its screenshot service over D-Bus. The test's client and pointer are the Wayland
// tests' own (tests/wayland/sway_fixture.h), driven there through KWin's fake input.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/wayland/sway_fixture.h"

struct _GDBusConnection;
struct _GVariant;

namespace kdetest {

using wltest::Image;
using wltest::Rect;

// What a headless KWin needs that this machine lacks ("kwin_wayland", "dbus-daemon"), or
// empty where it has all.
std::string MissingTool();

// Where a tool is missing: a failure under CI=true (which installs everything), else a
// skip that names it. Call from a test or its SetUp, then return if the test is skipped.
void SkipOrFailWithout(const std::string& tool);

// kwin_wayland --virtual with one output of 1920 x 1080, in a folder of its own (a private
// HOME, a 0700 XDG_RUNTIME_DIR, the session bus's socket), run with this process's uid:
// KWin offers its fake input and its screenshots to clients of its own uid only.
class KWinServer : public wltest::Compositor {
 public:
  KWinServer();
  ~KWinServer() override;
  KWinServer(const KWinServer&) = delete;
  KWinServer& operator=(const KWinServer&) = delete;

  const std::string& runtime_dir() const override { return runtime_; }
  const std::string& socket() const override { return socket_; }
  pid_t pid() const override { return pid_; }
  // KWin alone; the bus stays until the server object goes.
  void Kill(int sig) override;
  // org.kde.KWin.ScreenShot2's CaptureArea, without the cursor.
  Image Grab(const Rect& r) override;

 private:
  _GVariant* Capture(const Rect& r, std::vector<unsigned char>* pixels);
  void StartBus();
  void StartKWin();
  // KWin by its pid, then the bus; the folder goes.
  void StopAll();

  std::string dir_, runtime_, socket_ = "wayland-kwin", bus_address_, log_;
  pid_t bus_pid_ = -1, pid_ = -1;
  _GDBusConnection* bus_ = nullptr;
};

}  // namespace kdetest
