// What the X11 tests and the X benchmarks share: a private Xvfb on a free display, child
// processes with a deadline, patterned screens and a finder for the saucer's frames.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/tool_check.h"

struct _XDisplay;

namespace xtest {

// An Xvfb of its own, on the display it picked itself, listening on local sockets only.
class XvfbServer {
 public:
  explicit XvfbServer(const std::string& screen = "1920x1080x24",
                      const std::vector<std::string>& extra = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }
  // Sends `sig` and reaps the server.
  void Kill(int sig);

 private:
  std::string display_;
  pid_t pid_ = -1;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Pixels as the screen holds them (0x00RRGGBB on a 24-bit screen), row-major.
struct Image {
  int x = 0, y = 0, w = 0, h = 0;  // where it was taken
  std::vector<std::uint32_t> px;
  std::uint32_t At(int sx, int sy) const { return px[std::size_t(sy - y) * w + (sx - x)]; }
};

// The root's pattern and the client window's (window coordinates): every pixel differs from
// its neighbours, no pixel is white, and the two patterns differ everywhere.
std::uint32_t RootPattern(int x, int y);
std::uint32_t WindowPattern(int x, int y);

// A test's own connection to the server.
class Screen {
 public:
  explicit Screen(const std::string& display);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  _XDisplay* display() const { return display_; }
  unsigned long root() const { return root_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Makes RootPattern the root's background, so that it also comes back on exposure.
  void PaintRoot();
  // Maps an ordinary window with WindowPattern as its background.
  unsigned long MapWindow(const Rect& r);
  // Repaints the root and every window from their backgrounds.
  void Repaint();
  // What the screen shows (plain GetImage, so independent of the backend's transfers).
  Image Grab(const Rect& r);
  Image GrabAll() { return Grab(Rect{0, 0, width_, height_}); }
  // Moves the pointer through XTest.
  void MovePointer(int x, int y);
  // The next MapNotify of a window other than `except` among the root's children, within
  // `timeout_ms`; 0 if none came.
  unsigned long WaitForMap(unsigned long except, int timeout_ms);
  // Asks for the root's substructure notifications (before WaitForMap).
  void WatchRoot();
  // The system's close command to a window.
  void SendClose(unsigned long window);

 private:
  std::vector<unsigned long> windows_;
  _XDisplay* display_ = nullptr;
  unsigned long root_ = 0;
  int width_ = 0, height_ = 0;
};

// A child process with its stderr collected.
class Child {
 public:
  // Runs `path` with exactly the environment `env` ("NAME=value" each).
  Child(const std::string& path, const std::vector<std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // The wait status, or nothing if it is still running after `timeout_ms`.
  std::optional<int> Wait(int timeout_ms);
  std::string Stderr();

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string err_;
  std::optional<int> status_;
};

// The environment of this process with DISPLAY replaced (or removed, for nothing).
std::vector<std::string> EnvWithDisplay(const std::optional<std::string>& display);

// The saucer's five frames as the program draws them: 77 x 65, white where transparent.
struct Frames {
  int w = 0, h = 0;
  std::vector<std::vector<std::uint32_t>> frame;
  static const Frames& Saucer();
};

struct Sighting {
  int x = 0, y = 0, frame = 0;
  bool operator==(const Sighting&) const = default;
};

// True where some pixel of r on img is white.
bool WhiteIn(const Image& img, const Rect& r);
// The pixels of `now` that differ from `start` outside every rectangle of `allowed`: empty
// where there are none, else their count and the box that holds them.
std::string ChangedOutside(const Image& now, const Image& start, const std::vector<Rect>& allowed);

// True where one of the saucer's frames lies whole in img, matched on 95 % of its opaque
// pixels.
bool SaucerIn(const Image& img);
// True where the banner's white text shows at (600, 500): enough pure white pixels there.
bool BannerIn(const Image& img);

// Looks for one whole frame of the saucer lying inside `within` on `now`: every opaque
// pixel in the frame's colour, every transparent one showing `before` (the background as
// it was), and nothing else changed in `search` (which holds `within` and a margin).
std::optional<Sighting> FindSaucer(const Image& now, const Image& before, const Rect& within,
                                   const Rect& search);

}  // namespace xtest
