// A screen that is a host's window: the window a screen-saver daemon gives to fly in
// (xscreensaver's, MATE's), or a preview pane (Windows' Screen Saver dialog, xscreensaver's
// settings). The program flies on it unchanged, on a screen kept in memory: where the window
// holds the whole flight the screen is the window, shown 1:1; where it is smaller the screen
// is the flight's area widened to the window's shape, and the window shows it scaled down,
// each window pixel the average of the screen pixels it covers, so the small saucer still
// reads as the saucer. A read sees what was written over the host's picture of the desktop
// (or a plain dark background), never the window itself, so the put-back is exact however
// the window is scaled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/port.h"

namespace platform::hosted {

// The plain dark background where there is no picture of the desktop, or the user does not
// let it be shown.
inline constexpr Pixel kDark = 0x101418;

class HostedScreen {
 public:
  // A window of window_w x window_h pixels (at least 1 x 1 is taken) for a flight that draws
  // on play_w x play_h pixels from the screen's top-left corner.
  HostedScreen(int window_w, int window_h, int play_w, int play_h);

  // The screen the program flies on.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int WindowWidth() const { return window_w_; }
  int WindowHeight() const { return window_h_; }
  // True where the window shows the screen scaled down.
  bool Scaled() const { return scaled_; }

  // The picture the flight starts over: the desktop as the host took it, w x h pixels of
  // any size, scaled to the screen (averaged where it is larger, repeated where smaller).
  void SetPicture(const Pixel* src, int w, int h, std::int64_t stride);
  // A plain dark background instead.
  void SetDark();

  // Port::ReadScreen and WriteScreen over the screen in memory: off the screen a read gives
  // black and a write is dropped; a read gives back bit for bit what was written.
  void Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride) const;
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);

  // The window's pixels that changed since the last call, as one rectangle in window pixels
  // (empty where none did); Frame() holds them.
  ScreenRect TakeDamage();
  // The whole window's picture, row-major, WindowWidth() pixels a row; the low 24 bits of
  // each pixel are its colour.
  const Pixel* Frame() const { return scaled_ ? frame_.data() : screen_.data(); }

 private:
  // Works out the window's pixels over the screen's rectangle r (clipped to the screen),
  // and adds them to the damage.
  void Show(const ScreenRect& r);

  int window_w_, window_h_;
  int width_, height_;
  bool scaled_;
  std::vector<Pixel> screen_;
  std::vector<Pixel> frame_;  // scaled only; 1:1 the window shows screen_ itself
  // The window column of each screen column, the window row of each screen row (scaled).
  std::vector<int> column_of_, row_of_;
  // Each window column's first screen column, and one past its last (the same for rows).
  std::vector<int> column_start_, row_start_;
  ScreenRect damage_;
};

}  // namespace platform::hosted
