// The screen seen through an overlay: the rule every overlay path keeps (composited X11,
// Wayland, Windows). The program still sees one screen; the backend shows a click-through
// ARGB picture over the desktop, in windows or surfaces only where something is opaque
// (AnyOpaque), and keeps this object beside it.
//
// An overlay is seeing where the backend can capture what the screen shows, and blind
// where it cannot (a compositor that offers no screen copy, a root that cannot be read).
//
// The contract:
// - Write: a written pixel becomes transparent where it equals what the desktop itself
//   showed there when last seen through a transparent overlay pixel, and opaque with its
//   colour otherwise; a pixel never seen so is opaque. So a leg that puts its box back
//   leaves the desktop live under it, and what the program leaves on purpose (the banner,
//   the leftward leg's starting cell) stays on the screen.
// - Read: the backend captures what the screen shows (the composited picture) into dst and
//   hands it to Compose, which keeps it where the overlay is transparent and notes it as the
//   desktop's own pixel there. Opaque overlay pixels read as their own colour, so a read
//   after a write gives back what was written even before the compositor has repainted.
// - The stale read: a pixel just turned transparent may still show its old opaque colour
//   in a capture taken before the compositor has repainted. Until the backend says it has
//   (Repainted), such a pixel reads as what was written there, the desktop as last seen,
//   and the capture there is not taken for the desktop.
// - The blind read: where nothing can be captured (a blind overlay, or a capture that
//   failed), the backend hands the rectangle to ComposeUnseen instead. Opaque overlay pixels
//   read as their own colour, as above; a pixel seen before reads as last seen; every other
//   pixel on the screen reads as kLiveDesktop, which stands for "the desktop, as it is
//   now" (a blind overlay never sees, so all of them do). A written kLiveDesktop is transparent, so
//   whatever the program copies of what it read (a leg's box put back, the saucer's white filled
//   from it) shows the live desktop there, and everything it draws itself is opaque. A blind read
//   never gives back screen pixels: what is blended over kLiveDesktop (anti-aliased text) is
//   blended over black.
// - Forget: the program reads a box, draws over it and puts it back before it reads again,
//   so what was seen outside the next read is needed no more. A backend lets go of it as a
//   read begins, where nothing there is opaque or awaits a repaint: the overlay then holds
//   one box's sight at a time, not the whole play area's. A pixel seen before that and
//   written with the desktop's colour is opaque, as one never seen is.
// - CopyOut gives what the backend shows: premultiplied 0xAARRGGBB, 0xFFRRGGBB where opaque
//   and 0 where transparent. A fresh overlay is all transparent and has seen nothing.
//
// Coordinates are screen pixels; rectangles may lie partly or wholly off the screen, where
// nothing is read, written or noted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/port.h"

namespace platform::overlay {

// What a blind read gives for the desktop (port.h): no colour the program draws itself
// carries its top byte (its colours have 0 there, and so have a seeing overlay's reads).
using platform::kLiveDesktop;

class Overlay {
 public:
  Overlay(int width, int height);
  Overlay(const Overlay& other);
  Overlay& operator=(const Overlay& other);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // dst holds the capture of the w x h rectangle at (x, y) (row stride in pixels); turns it
  // into what the program reads.
  void Compose(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
  // The blind read of the w x h rectangle at (x, y): fills dst's on-screen part, leaves the
  // rest as it was.
  void ComposeUnseen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                     std::int64_t stride) const;
  // Turns the program's pixels into overlay pixels (the top byte of each is ignored, but
  // for kLiveDesktop, which is transparent).
  // Returns the part of the screen whose overlay pixels changed (empty when none did): the
  // part the backend has to show again.
  ScreenRect Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride);
  // Lets go of what was seen outside `keep` where nothing is opaque or awaits a repaint.
  void Forget(const ScreenRect& keep);
  // The compositor has shown every overlay pixel as it stands now: captures of pixels that
  // turned transparent before this call show the desktop again.
  void Repainted();
  // True while some pixel turned transparent since the last Repainted.
  bool RepaintPending() const { return !pending_.Empty(); }

  // The picture to show in r (on the screen), row-major into dst (row stride in pixels).
  void CopyOut(const ScreenRect& r, std::uint32_t* dst, std::int64_t stride) const;
  std::uint32_t At(int x, int y) const;
  bool Opaque(int x, int y) const { return At(x, y) != 0; }
  // True where some pixel of r (on the screen) is opaque: what a backend that shows only the
  // parts holding something asks of each part.
  bool AnyOpaque(const ScreenRect& r) const;
  // Bytes the overlay's state takes now: it grows with what was read and written, not with
  // the screen.
  std::size_t StateBytes() const;

 private:
  static constexpr std::uint32_t kOpaque = 0xFF000000u;
  static constexpr std::uint32_t kColour = 0xFFFFFFu;

  // The state is kept in square tiles, made the first time a read or a write that leaves
  // something opaque touches them; a tile never made is all transparent and has seen nothing.
  // A tile's picture is held only while something in it is opaque: most of what is read
  // (a leg's box) is see-through again once the leg is over, and then costs its sight alone,
  // which is packed: 3 bytes a pixel for the colour, a bit each for what is known of it.
  static constexpr int kTileShift = 5, kTile = 1 << kTileShift;
  static_assert(kTile == 32, "a row of a tile's flags is one 32-bit word");
  struct Tile {
    Tile() = default;
    Tile(const Tile& other);
    Tile& operator=(const Tile& other);
    // The picture's word at `at`, 0 where the tile holds none.
    std::uint32_t Cell(std::size_t at) const { return picture ? picture[at] : 0u; }
    // The desktop's colour as last seen at `at` (meaningful where Seen).
    std::uint32_t Colour(std::size_t at) const;
    void SetColour(std::size_t at, std::uint32_t colour);
    bool Seen(std::size_t at) const { return (seen[at >> kTileShift] >> (at & (kTile - 1))) & 1u; }
    // One byte more than the colours take, so that each is read as one 32-bit load.
    std::uint8_t colour[kTile * kTile * 3 + 1] = {};
    std::uint32_t seen[kTile] = {};            // seen through a transparent pixel, a row a word
    std::uint32_t pending[kTile] = {};         // turned transparent, maybe not shown yet
    std::unique_ptr<std::uint32_t[]> picture;  // null while nothing here is opaque
    int opaque = 0;                            // opaque words in picture
  };
  // Calls each(y, x, n, tile, at) for every run of n pixels of a row of `on` (on the screen)
  // that lies in one tile, with where the run starts in the tile: tile is null where it was
  // never made. Where `make`, such a tile is made first.
  template <bool make, class Self, class Each>
  static void ForRuns(Self& self, const ScreenRect& on, Each each);
  // The on-screen part of a rectangle; false when there is none.
  bool Clip(std::int32_t x, std::int32_t y, int w, int h, ScreenRect* on) const;

  int width_, height_;
  int tiles_across_, tiles_down_;
  std::vector<std::unique_ptr<Tile>> tiles_;  // row by row
  ScreenRect pending_{};                      // bounds every pixel whose pending bit is set
};

}  // namespace platform::overlay
