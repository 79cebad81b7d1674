// What the Wayland tests share: a headless sway of their own (run as an unprivileged user,
// since sway refuses root), the test's own client of it (a desktop picture on the
// background layer, a window that counts clicks, a virtual pointer), and grim to look at
// the screen from outside.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/x11/x11_fixture.h"

struct wl_display;

namespace wltest {

using xtest::Image;
using xtest::Rect;

// sway on the headless backend with the pixman renderer: one output of 1920 x 1080, no
// Xwayland, no window borders, in a runtime directory (0700) of its own.
class SwayServer {
 public:
  SwayServer();
  ~SwayServer();
  SwayServer(const SwayServer&) = delete;
  SwayServer& operator=(const SwayServer&) = delete;

  const std::string& runtime_dir() const { return dir_; }
  const std::string& socket() const { return socket_; }  // WAYLAND_DISPLAY
  pid_t pid() const { return pid_; }
  // This process's environment for a client of this sway: WAYLAND_DISPLAY and
  // XDG_RUNTIME_DIR set, DISPLAY removed.
  std::vector<std::string> ClientEnv() const;
  // Points this process itself at the server (for clients opened in it).
  void UseHere() const;
  // Sends `sig` and reaps the server.
  void Kill(int sig);
  // A sway command through its IPC socket; true where sway took it.
  bool Command(const std::string& command);
  // What the screen shows, through grim (a client of its own).
  Image Grab(const Rect& r);
  Image GrabAll() { return Grab(Rect{0, 0, 1920, 1080}); }

 private:
  std::string dir_, socket_, log_;
  pid_t pid_ = -1;
};

// The test's own connection to the compositor.
class Client {
 public:
  explicit Client(const SwayServer& server);
  // A compositor of any kind, at `socket` in `runtime_dir`: it needs surfaces, shared
  // memory, xdg-shell and a seat; the background and the pointer need sway's extras.
  Client(const std::string& runtime_dir, const std::string& socket);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The desktop picture: a surface on the background layer over the whole output. Returns
  // once the compositor has drawn it.
  void PaintBackground(const std::function<std::uint32_t(int, int)>& pattern);
  // An ordinary window, tiled over the whole output, painted with pattern (window
  // coordinates). Returns once it is drawn.
  void OpenWindow(const std::function<std::uint32_t(int, int)>& pattern);
  // The same at a size of its own, where the compositor lets a window choose (GNOME).
  void OpenWindow(const std::function<std::uint32_t(int, int)>& pattern, int w, int h);
  // Paints the open window anew; returns once it is drawn.
  void RepaintWindow(const std::function<std::uint32_t(int, int)>& pattern);
  // Button presses the window has received so far.
  int Clicks();
  // A pointer of the seat, driven from here (a headless seat has none of its own).
  void AddPointer();
  void MovePointer(int x, int y);
  void Click();
  // Everything sent has been handled by the compositor.
  void Sync();

  struct State;

 private:
  std::unique_ptr<State> s_;
};

// The environment of this process with the given variables replaced or added ("NAME=value")
// and those named in `remove` taken out.
std::vector<std::string> Environment(const std::vector<std::string>& set,
                                     const std::vector<std::string>& remove);

}  // namespace wltest
