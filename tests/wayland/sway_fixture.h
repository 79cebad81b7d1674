// What the Wayland tests share: a headless sway of their own (run as an unprivileged user,
// since sway refuses root), the test's own client of a compositor (a desktop picture on the
// background layer, a window that counts clicks, a pointer of the seat), and grim to look at
// sway's screen from outside. tests/kde runs the same client on a headless KWin.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/x11/x11_fixture.h"

struct wl_display;

namespace wltest {

using fixtures::Describe;
using fixtures::Environment;
using fixtures::ExitedWith;
using fixtures::SavePpm;
using xtest::Image;
using xtest::Rect;

// A headless compositor a test started, with one output of 1920 x 1080 at (0, 0).
class Compositor : public fixtures::Server {
 public:
  virtual const std::string& runtime_dir() const = 0;
  virtual const std::string& socket() const = 0;  // WAYLAND_DISPLAY
  // This process's environment for a client of the compositor: WAYLAND_DISPLAY and
  // XDG_RUNTIME_DIR set, DISPLAY removed.
  std::vector<std::string> ClientEnv() const override;
  // Points this process itself at the compositor (for clients opened in it).
  virtual void UseHere() const;
  // What the screen shows, looked at from outside.
  virtual Image Grab(const Rect& r) = 0;
  // Where its outputs lie in the layout, in the order the compositor announces them.
  virtual std::vector<Rect> Outputs() const { return {Rect{0, 0, 1920, 1080}}; }
  Image GrabAll() { return Grab(Rect{0, 0, 1920, 1080}); }
};

// sway on the headless backend with the pixman renderer: no Xwayland, no window borders,
// in a runtime directory (0700) of its own.
class SwayServer : public Compositor {
 public:
  // One output of 1920 x 1080 at the origin, or headless outputs laid out as given.
  SwayServer();
  // Outputs in logical pixels; `scale` is each one's (its mode is that many times larger),
  // and `turn` the degrees each is rotated by (0, 90, 180, 270).
  explicit SwayServer(const std::vector<Rect>& outputs, int scale = 1, int turn = 0);
  ~SwayServer() override;
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;

  const std::string& runtime_dir() const override { return dir_; }
  const std::string& socket() const override { return socket_; }
  pid_t pid() const override { return pid_; }
  void Kill(int sig) override;
  // A sway command through its IPC socket; true where sway took it.
  bool Command(const std::string& command);
  // Through grim (a client of its own).
  Image Grab(const Rect& r) override;
  // The same in device pixels, at the outputs' scale: r's corner and size times the scale.
  Image GrabDevice(const Rect& r);
  int scale() const { return scale_; }
  std::vector<Rect> Outputs() const override { return outputs_; }

 private:
  void WriteConfig(int turn);
  void WaitForSocket();

  std::string dir_, socket_, log_;
  pid_t pid_ = -1;
  std::vector<Rect> outputs_;
  int scale_ = 1;
};

// The test's own connection to the compositor.
class Client {
 public:
  explicit Client(const Compositor& server);
  // A compositor of any kind, at `socket` in `runtime_dir`: it needs surfaces, shared
  // memory, xdg-shell and a seat; the background and the pointer need sway's or KWin's
  // extras.
  Client(const std::string& runtime_dir, const std::string& socket);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The desktop picture: a surface on the background layer over the whole output. Returns
  // once the compositor has drawn it.
  void PaintBackground(const std::function<std::uint32_t(int, int)>& pattern);
  // An ordinary window over the whole output (tiled by sway, full screen on KWin), painted
  // with pattern (window coordinates). Returns once it is drawn.
  void OpenWindow(const std::function<std::uint32_t(int, int)>& pattern);
  // The same at a size of its own, where the compositor lets a window choose (GNOME).
  void OpenWindow(const std::function<std::uint32_t(int, int)>& pattern, int w, int h);
  // Paints the open window anew; returns once it is drawn.
  void PaintWindow(const std::function<std::uint32_t(int, int)>& pattern);
  // Button presses the window has received so far.
  int Clicks();
  // A pointer of the seat, driven from here (a headless seat has none of its own): wlroots'
  // virtual pointer, or KWin's fake input, whose pointer lasts while this client is
  // connected.
  void AddPointer();
  void MovePointer(int x, int y);
  void Click();
  // Everything sent has been handled by the compositor.
  void Sync();

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// What a grab in device pixels shows as screen pixels: each from the middle of its block.
Image ScreenPixels(const Image& device, int scale);

}  // namespace wltest
