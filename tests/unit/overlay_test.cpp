// The screen seen through an overlay: the rule on its own, then legs flown on a simulated
// composited desktop whose windows change under the overlay.
#include "platform/overlay/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/design.h"
#include "sprite/frame_loop.h"
#include "tests/unit/leg_fixture.h"
#include "tools/harness/sim_run.h"

namespace {

using platform::Pixel;
using platform::ScreenRect;
using platform::overlay::kLiveDesktop;
using platform::overlay::Overlay;
using platform::sim::SimDesktop;

std::vector<Pixel> Patterned(int w, int h, Pixel salt = 0) {
  std::vector<Pixel> p(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[std::size_t(y) * w + x] = SimDesktop::PatternAt(x, y) ^ salt;
  return p;
}

// What the program reads of the whole w x h overlay when the screen shows `capture`.
std::vector<Pixel> ReadAll(Overlay& o, std::vector<Pixel> capture) {
  o.Compose(0, 0, o.Width(), o.Height(), capture.data(), o.Width());
  return capture;
}

TEST(OverlayRule, NeverSeenPixelsAreOpaque) {
  Overlay o(8, 4);
  const auto desktop = Patterned(8, 4);
  // Written with exactly what the desktop shows, but never seen: nothing to compare with.
  const ScreenRect changed = o.Write(0, 0, 8, 4, desktop.data(), 8);
  EXPECT_EQ(changed.left, 0);
  EXPECT_EQ(changed.right, 8);
  EXPECT_EQ(changed.bottom, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(o.At(x, y), 0xFF000000u | desktop[y * 8 + x]);
  EXPECT_EQ(ReadAll(o, Patterned(8, 4, 0x123456)), desktop);
}

TEST(OverlayRule, WrittenPixelsEqualToTheDesktopAreTransparent) {
  Overlay o(8, 4);
  const auto desktop = Patterned(8, 4);
  EXPECT_EQ(ReadAll(o, desktop), desktop);  // a fresh overlay shows the desktop
  // A box written back over the desktop, but for two pixels; the top byte is ignored.
  std::vector<Pixel> box(desktop.begin(), desktop.end());
  for (auto& p : box) p |= 0xAB000000u;
  box[1 * 8 + 2] = 0x00FFFFFF;
  box[2 * 8 + 5] = 0x00000000;
  const ScreenRect changed = o.Write(0, 0, 8, 4, box.data(), 8);
  EXPECT_EQ(changed.left, 2);
  EXPECT_EQ(changed.top, 1);
  EXPECT_EQ(changed.right, 6);
  EXPECT_EQ(changed.bottom, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool opaque = (x == 2 && y == 1) || (x == 5 && y == 2);
      EXPECT_EQ(o.Opaque(x, y), opaque) << x << "," << y;
    }
  EXPECT_EQ(o.At(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(o.At(5, 2), 0xFF000000u);
  // The desktop changes: transparent pixels show it, opaque ones keep what was written.
  const auto later = Patterned(8, 4, 0x0F0F0F);
  const auto read = ReadAll(o, later);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(read[i], i == 1 * 8 + 2 ? 0xFFFFFFu : i == 2 * 8 + 5 ? 0u : later[i]) << i;
  // Writing the same again changes nothing the backend would have to show.
  EXPECT_TRUE(o.Write(0, 0, 8, 4, read.data(), 8).Empty());
  EXPECT_FALSE(o.RepaintPending());
}

TEST(OverlayRule, PixelTurnedTransparentReadsAsWrittenUntilRepainted) {
  Overlay o(4, 1);
  const std::vector<Pixel> desktop{0x101010, 0x202020, 0x303030, 0x404040};
  ReadAll(o, desktop);
  const std::vector<Pixel> saucer{0xAA0000, 0xBB0000, 0xCC0000, 0xDD0000};
  o.Write(1, 0, 2, 1, saucer.data() + 1, 2);
  // Opaque pixels read as themselves, whatever the capture still shows.
  EXPECT_EQ(ReadAll(o, desktop), (std::vector<Pixel>{0x101010, 0xBB0000, 0xCC0000, 0x404040}));
  // The box goes back: both turn transparent, but the compositor has not repainted yet.
  o.Write(0, 0, 4, 1, desktop.data(), 4);
  EXPECT_TRUE(o.RepaintPending());
  const std::vector<Pixel> stale{0x101010, 0xBB0000, 0xCC0000, 0x404040};
  EXPECT_EQ(ReadAll(o, stale), desktop);
  // Nor is the stale capture taken for the desktop: writing the saucer colour is opaque.
  o.Write(1, 0, 1, 1, saucer.data() + 1, 1);
  EXPECT_TRUE(o.Opaque(1, 0));
  o.Write(1, 0, 1, 1, desktop.data() + 1, 1);
  EXPECT_FALSE(o.Opaque(1, 0));
  // Once repainted, the capture is the desktop again, new lines and all.
  o.Repainted();
  EXPECT_FALSE(o.RepaintPending());
  const std::vector<Pixel> later{0x101010, 0x999999, 0x888888, 0x404040};
  EXPECT_EQ(ReadAll(o, later), later);
  o.Write(0, 0, 4, 1, desktop.data(), 4);  // the old desktop is no longer what it shows
  EXPECT_EQ(o.At(1, 0), 0xFF202020u);
  EXPECT_EQ(o.At(2, 0), 0xFF303030u);
  EXPECT_FALSE(o.Opaque(0, 0));
}

TEST(OverlayRule, RectanglesOffTheScreenTouchNothingThere) {
  Overlay o(4, 3);
  const std::vector<Pixel> block(36, 0x00C0FFEE);
  // 6 x 6 at (-1, -2): only (0..3, 0..2) lies on the screen; the strides stay the caller's.
  const ScreenRect changed = o.Write(-1, -2, 6, 6, block.data(), 6);
  EXPECT_EQ(changed.left, 0);
  EXPECT_EQ(changed.top, 0);
  EXPECT_EQ(changed.right, 4);
  EXPECT_EQ(changed.bottom, 3);
  EXPECT_TRUE(o.Write(-10, 0, 5, 3, block.data(), 5).Empty());
  EXPECT_TRUE(o.Write(0, 0, 0, 3, block.data(), 1).Empty());
  std::vector<Pixel> capture(36, 0x77);
  o.Compose(-1, -2, 6, 6, capture.data(), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool on = x >= 1 && x < 5 && y >= 2 && y < 5;
      EXPECT_EQ(capture[y * 6 + x], on ? 0xC0FFEEu : 0x77u) << x << "," << y;
    }
}

TEST(OverlayRule, ABlindReadGivesTheLiveDesktopAndItsPixelIsTransparent) {
  Overlay o(4, 2);
  const std::vector<Pixel> drawn{0x00C0FFEE, 0x00FFFFFF, 0x00000000, 0x00123456};
  o.Write(0, 0, 4, 1, drawn.data(), 4);
  // 6 x 3 at (-1, 0): the overlay's own colours, the live desktop elsewhere on the screen,
  // and what lies off the screen left as the caller had it.
  std::vector<Pixel> read(18, 0x77);
  o.ComposeUnseen(-1, 0, 6, 3, read.data(), 6);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool on = x >= 1 && x < 5 && y < 2;
      const Pixel want = !on ? 0x77u : y == 0 ? drawn[std::size_t(x - 1)] : kLiveDesktop;
      EXPECT_EQ(read[std::size_t(y) * 6 + x], want) << x << "," << y;
    }
  // What was read, put back: the drawn row stays, the live desktop is see-through; black
  // with another top byte is a colour the program drew.
  std::vector<Pixel> back(read.begin() + 1, read.begin() + 5);
  back[2] = kLiveDesktop;
  back[3] = 0xAB000000u;
  const ScreenRect changed = o.Write(0, 0, 4, 1, back.data(), 4);
  EXPECT_EQ(changed.left, 2);
  EXPECT_EQ(changed.right, 4);
  EXPECT_EQ(o.At(0, 0), 0xFFC0FFEEu);
  EXPECT_EQ(o.At(1, 0), 0xFFFFFFFFu);
  EXPECT_FALSE(o.Opaque(2, 0));
  EXPECT_EQ(o.At(3, 0), 0xFF000000u);
  EXPECT_TRUE(o.Write(0, 1, 4, 1, read.data() + 7, 6).Empty());  // the live row, put back
}

TEST(OverlayRule, AFailedCaptureKeepsTheLastSight) {
  Overlay o(4, 1);
  const std::vector<Pixel> desktop{0x101010, 0x202020, 0x303030, 0x404040};
  std::vector<Pixel> seen(desktop);
  o.Compose(0, 0, 2, 1, seen.data(), 4);  // only the left half seen
  const std::vector<Pixel> drawn{0xAA0000, 0xAA0000, 0xAA0000, 0xAA0000};
  o.Write(1, 0, 1, 1, drawn.data(), 1);
  // The capture fails: what was seen reads as then, what was drawn as drawn, the rest as
  // the live desktop; all of it written back leaves only the drawn pixel opaque.
  std::vector<Pixel> read(4, 0x77);
  o.ComposeUnseen(0, 0, 4, 1, read.data(), 4);
  EXPECT_EQ(read, (std::vector<Pixel>{0x101010, 0xAA0000, kLiveDesktop, kLiveDesktop}));
  o.Write(0, 0, 4, 1, read.data(), 4);
  EXPECT_FALSE(o.Opaque(0, 0));
  EXPECT_EQ(o.At(1, 0), 0xFFAA0000u);
  EXPECT_FALSE(o.Opaque(2, 0));
  EXPECT_FALSE(o.Opaque(3, 0));
  // Drawn pixels put back to the live desktop: until the compositor has repainted, a
  // capture there may still show red, and is not taken for the desktop; the one seen before
  // reads as then.
  o.Write(2, 0, 1, 1, drawn.data(), 1);
  const std::vector<Pixel> live{kLiveDesktop, kLiveDesktop};
  o.Write(1, 0, 2, 1, live.data(), 2);
  EXPECT_FALSE(o.Opaque(1, 0));
  EXPECT_FALSE(o.Opaque(2, 0));
  std::vector<Pixel> stale{0x101010, 0xAA0000, 0xAA0000, 0x404040};
  o.Compose(0, 0, 4, 1, stale.data(), 4);
  EXPECT_EQ(stale, (std::vector<Pixel>{0x101010, 0x202020, kLiveDesktop, 0x404040}));
  o.Repainted();
  std::vector<Pixel> later(desktop);
  o.Compose(0, 0, 4, 1, later.data(), 4);
  EXPECT_EQ(later, desktop);
}

TEST(OverlayRule, ItsStateGrowsWithWhatIsDrawnNotWithTheScreen) {
  // An 8K screen; a leg's box read and put back, a saucer's cell drawn in it, the banner.
  Overlay o(7680, 4320);
  const std::size_t fresh = o.StateBytes();
  EXPECT_LT(fresh, std::size_t{1} << 20);
  std::vector<Pixel> box(std::size_t(1000) * 1000, 0x00336699);
  o.Compose(3000, 2000, 1000, 1000, box.data(), 1000);
  o.Write(3000, 2000, 77, 65, Patterned(77, 65).data(), 77);
  o.Write(3000, 2000, 1000, 1000, box.data(), 1000);
  o.Write(100, 100, 200, 30, Patterned(200, 30).data(), 200);
  // What was never touched reads and writes back as the live desktop, making nothing.
  std::vector<Pixel> far(std::size_t(500) * 500, 0x77);
  o.ComposeUnseen(6000, 3500, 500, 500, far.data(), 500);
  o.Write(6000, 3500, 500, 500, far.data(), 500);
  // Every tile that the box and the banner touch, and no more: what was seen of the box,
  // see-through again, packed at a little over 3 bytes a pixel; and of the banner, what was
  // seen and the 4 bytes a pixel of what shows.
  const std::size_t box_pixels = (1000 + 2 * 32) * (1000 + 2 * 32);
  const std::size_t banner = (200 + 2 * 32) * (30 + 2 * 32);
  EXPECT_LT(o.StateBytes(), fresh + box_pixels * 33 / 10 + banner * 8);
  EXPECT_EQ(o.At(3000, 2000), 0u);  // put back over what was seen
  EXPECT_EQ(o.At(100, 100), 0xFF000000u | SimDesktop::PatternAt(0, 0));
  EXPECT_EQ(far[0], kLiveDesktop);
}

TEST(OverlayRule, AnyOpaqueLooksOnlyAtTheRectangle) {
  Overlay o(300, 200);
  // One opaque pixel in the middle of a tile, and a whole tile of them.
  const Pixel red = 0xCC0000;
  o.Write(100, 100, 1, 1, &red, 1);
  const std::vector<Pixel> block(64 * 64, 0x00AA00);
  o.Write(192, 0, 64, 64, block.data(), 64);
  struct Case {
    ScreenRect r;
    bool opaque;
  } cases[] = {
      {{100, 100, 101, 101}, true},   // the pixel itself
      {{64, 64, 128, 128}, true},     // its whole tile
      {{101, 64, 128, 128}, false},   // its tile, cut just right of it
      {{64, 101, 128, 128}, false},   // and just below it
      {{0, 0, 192, 64}, false},       // beside the block
      {{250, 60, 260, 70}, true},     // a corner of the block
      {{-50, -50, 193, 1}, true},     // off the screen but for the block's first pixel
      {{300, 0, 400, 200}, false},    // wholly off the screen
      {{150, 150, 150, 190}, false},  // empty
  };
  for (const Case& c : cases)
    EXPECT_EQ(o.AnyOpaque(c.r), c.opaque)
        << c.r.left << "," << c.r.top << " " << c.r.right << "," << c.r.bottom;
}

TEST(OverlayRule, ForgetKeepsTheNextReadsBoxWhatIsOpaqueAndWhatAwaitsARepaint) {
  Overlay o(640, 480);
  std::vector<Pixel> desktop = Patterned(640, 480);
  ReadAll(o, desktop);
  // Something opaque, and something turned see-through that the compositor has not shown.
  o.Write(10, 10, 77, 65, Patterned(77, 65, 0x808080).data(), 77);
  o.Write(400, 300, 20, 20, Patterned(20, 20, 0x808080).data(), 20);
  std::vector<Pixel> back(400, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      back[std::size_t(y) * 20 + x] = desktop[(300u + y) * 640 + 400 + x];
  o.Write(400, 300, 20, 20, back.data(), 20);
  const std::size_t before = o.StateBytes();
  const ScreenRect keep{200, 200, 300, 260};
  o.Forget(keep);
  EXPECT_LT(o.StateBytes(), before / 4) << "the sight of the whole screen was kept";
  // Seen still: in the box kept, under the opaque cell, and where a repaint is awaited.
  for (const auto& [x, y] : {std::pair{250, 230}, {20, 20}, {405, 305}}) {
    const Pixel p = desktop[std::size_t(y) * 640 + x];
    o.Write(x, y, 1, 1, &p, 1);
    EXPECT_FALSE(o.Opaque(x, y)) << x << "," << y << ": its sight went";
  }
  // Elsewhere the desktop's colour written is opaque, as where nothing was ever seen.
  const Pixel p = desktop[std::size_t(400) * 640 + 50];
  o.Write(50, 400, 1, 1, &p, 1);
  EXPECT_TRUE(o.Opaque(50, 400));
}

// --- the simulated composited desktop

// How the compositor keeps up with the overlay.
enum class Compositor {
  kEveryWrite,  // repaints at once after each write
  kLagging,     // each repaint shows the overlay as it was one write before
  kBlind,       // repaints at once, and offers no copy of the screen
};

// A simulated desktop under a compositor: the SimDesktop's own pixels are the desktop's
// windows (a test may change them at any time), the overlay lies over them, and the screen
// shows both as of the compositor's last repaint. Everything but the screen is the desk's.
class Composited : public platform::Port {
 public:
  Composited(SimDesktop& desk, Compositor compositor)
      : desk_(desk),
        compositor_(compositor),
        overlay_(desk.ScreenWidth(), desk.ScreenHeight()),
        shown_(desk.Pixels()),
        first_desktop_(desk.Pixels()) {}

  Overlay& overlay() { return overlay_; }
  const std::vector<Pixel>& Shown() const { return shown_; }
  // Shows the overlay as it stands, and tells it so.
  void RepaintNow() {
    const ScreenRect all{0, 0, ScreenWidth(), ScreenHeight()};
    Show(all, Snapshot(all));
    overlay_.Repainted();
  }
  // A window beneath repaints r: the screen shows the desktop there, as the overlay's
  // picture stood at the last repaint.
  void ShowDesktop(const ScreenRect& r) {
    for (std::int32_t y = r.top; y < r.bottom; ++y)
      for (std::int32_t x = r.left; x < r.right; ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(ScreenWidth()) + std::size_t(x);
        if (!shown_opaque_[i]) shown_[i] = desk_.Pixels()[i];
      }
  }
  int read_after_write_faults = 0;

  int ScreenWidth() override { return desk_.ScreenWidth(); }
  int ScreenHeight() override { return desk_.ScreenHeight(); }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override {
    if (compositor_ == Compositor::kBlind) {
      for (int r = 0; r < h; ++r) std::fill_n(dst + r * stride, w, Pixel{0});
      overlay_.ComposeUnseen(x, y, w, h, dst, stride);
      return;
    }
    // As the real backends do: what was seen outside the read goes.
    overlay_.Forget(ScreenRect{0, 0, overlay_.Width(), overlay_.Height()}.Clip(x, y, w, h));
    Capture(x, y, w, h, dst, stride);
    overlay_.Compose(x, y, w, h, dst, stride);
  }
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override {
    const ScreenRect changed = overlay_.Write(x, y, w, h, src, stride);
    if (compositor_ != Compositor::kLagging) {
      Show(changed, Snapshot(changed));
      overlay_.Repainted();
    } else {
      Show(behind_rect_, behind_);
      behind_rect_ = changed;
      behind_ = Snapshot(changed);
    }
    // The promise: the next read gives the written pixels back exactly, wherever the
    // desktop beneath has not changed. Read from a copy, so the check changes nothing.
    if (w > 0 && h > 0 && w <= 4096 && h <= 4096) {
      std::vector<Pixel> back(std::size_t(w) * h);
      check_ = overlay_;  // into memory kept from the last check: no fresh pages each time
      if (compositor_ == Compositor::kBlind) {
        check_.ComposeUnseen(x, y, w, h, back.data(), w);
      } else {
        Capture(x, y, w, h, back.data(), w);
        check_.Compose(x, y, w, h, back.data(), w);
      }
      const int W = ScreenWidth(), H = ScreenHeight();
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const std::int64_t sx = std::int64_t{x} + c, sy = std::int64_t{y} + r;
          if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
          const std::size_t i = std::size_t(sy * W + sx);
          const Pixel p = src[r * stride + c];
          if (desk_.Pixels()[i] == first_desktop_[i] &&
              back[std::size_t(r) * w + c] != (p == kLiveDesktop ? p : p & 0xFFFFFF))
            ++read_after_write_faults;
        }
    }
  }
  platform::CursorPoint CursorPos() override { return desk_.CursorPos(); }
  platform::UtcTime TimeOfDay() override { return desk_.TimeOfDay(); }
  std::int64_t NowMicros() override { return desk_.NowMicros(); }
  void Sleep(std::uint32_t ms) override { desk_.Sleep(ms); }
  void WaitUntil(std::int64_t micros) override { desk_.WaitUntil(micros); }
  platform::Message WaitMessage(std::int64_t deadline) override {
    return desk_.WaitMessage(deadline);
  }
  bool InterruptPending() override { return desk_.InterruptPending(); }
  platform::WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                                      int height) override {
    return desk_.CreateMainWindow(caption, left, top, width, height);
  }
  void SetWindowGeometry(platform::WindowId window, int left, int top, int width,
                         int height) override {
    desk_.SetWindowGeometry(window, left, top, width, height);
  }
  void ShowWindow(platform::WindowId window) override { desk_.ShowWindow(window); }
  void MinimizeWindow(platform::WindowId window) override { desk_.MinimizeWindow(window); }
  void DestroyWindow(platform::WindowId window) override { desk_.DestroyWindow(window); }
  platform::WindowId ApplicationWindow() override { return desk_.ApplicationWindow(); }
  void SetToolWindow(platform::WindowId window, bool tool) override {
    desk_.SetToolWindow(window, tool);
  }
  [[noreturn]] void Halt(int status) override {
    desk_.Halt(status);
    std::abort();  // the desk's Halt never returns
  }

 private:
  // What the screen shows in the rectangle; black off the screen.
  void Capture(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride) {
    const int W = ScreenWidth(), H = ScreenHeight();
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const std::int64_t sx = std::int64_t{x} + c, sy = std::int64_t{y} + r;
        dst[r * stride + c] =
            sx < 0 || sy < 0 || sx >= W || sy >= H ? 0 : shown_[std::size_t(sy * W + sx)];
      }
  }
  // The overlay's picture in r, row-major.
  std::vector<std::uint32_t> Snapshot(const ScreenRect& r) const {
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t(r.Width() * r.Height()));
    for (std::int32_t y = r.top; y < r.bottom; ++y)
      for (std::int32_t x = r.left; x < r.right; ++x) out.push_back(overlay_.At(x, y));
    return out;
  }
  // Shows `picture` (a snapshot of r) over the desktop in r.
  void Show(const ScreenRect& r, const std::vector<std::uint32_t>& picture) {
    const auto& desktop = desk_.Pixels();
    std::size_t k = 0;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
      for (std::int32_t x = r.left; x < r.right; ++x, ++k) {
        const std::size_t i = std::size_t(y) * std::size_t(ScreenWidth()) + std::size_t(x);
        shown_opaque_[i] = picture[k] != 0;
        shown_[i] = picture[k] ? picture[k] & 0xFFFFFF : desktop[i];
      }
  }

  SimDesktop& desk_;
  Compositor compositor_;
  Overlay overlay_;
  Overlay check_{0, 0};
  std::vector<Pixel> shown_;
  std::vector<bool> shown_opaque_ = std::vector<bool>(shown_.size(), false);
  const std::vector<Pixel> first_desktop_;
  // The lagging compositor's next repaint: the picture as the last write left it, there.
  ScreenRect behind_rect_{};
  std::vector<std::uint32_t> behind_;
};

constexpr int kW = 1000, kH = 700;
// A leftward leg from (700, 495) whose box (550 .. 700 across, 495 .. 645 down) covers the
// end of the banner at (600, 500), then a rightward leg back over the same box.
constexpr std::int32_t kStartX = 700, kStartY = 495, kBack = 150, kSteps = 60;

// "Terminal" lines that appear during the first leg: one under the saucer's path and the
// box (and on past the box's left edge), one under the banner.
struct Line {
  int left, top, right, bottom;
  Pixel colour;
};
constexpr Line kLines[] = {{500, 540, 690, 552, 0x33CC33}, {560, 505, 690, 509, 0xCCCC33}};
bool InLine(int x, int y) {
  for (const Line& l : kLines)
    if (x >= l.left && x < l.right && y >= l.top && y < l.bottom) return true;
  return false;
}
bool InStartCell(int x, int y) {
  return x >= kStartX && x < kStartX + design::kFrameWidth && y >= kStartY &&
         y < kStartY + design::kFrameHeight;
}

// Where the banner lies, with room for its anti-aliased edges.
bool InBanner(int x, int y) { return x >= 595 && x < 740 && y >= 495 && y < 520; }

struct Flown {
  std::vector<Pixel> desktop_before, desktop_after, screen;
  std::vector<bool> opaque;
  int read_after_write_faults = 0;
  // Half way through the first leg, away from the banner and the leg's starting cell: the
  // overlay's opaque pixels, and those of them that are white.
  int mid_opaque = 0, mid_white = 0;
};

// The banner, a leftward leg, a rightward leg; with `compositor` the program draws through
// an overlay and, where `terminal`, lines appear on the desktop mid-way through the first leg.
Flown Fly(const Compositor* compositor, bool terminal) {
  harness::SimRun run(kW, kH);
  SimDesktop& desk = run.desk();
  desk.FillPattern();
  Flown out;
  out.desktop_before = desk.Pixels();
  TForm1& form = run.BuildForm();
  const PaceOff pace_off;
  std::unique_ptr<Composited> screen;
  if (compositor) {
    screen = std::make_unique<Composited>(desk, *compositor);
    platform::Install(screen.get());
  }
  int pauses = 0;
  desk.on_pause = [&](std::uint32_t) {
    if (terminal && ++pauses == 20)
      for (const Line& l : kLines)
        for (int y = l.top; y < l.bottom; ++y)
          for (int x = l.left; x < l.right; ++x) desk.Set(x, y, l.colour);
    // The compositor shows the terminal's lines (and, lagging, only them).
    if (terminal && pauses == 20 && screen) {
      for (const Line& l : kLines) screen->ShowDesktop({l.left, l.top, l.right, l.bottom});
    }
    if (pauses == kSteps / 2 && screen)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (InBanner(x, y) || InStartCell(x, y) || !screen->overlay().Opaque(x, y)) continue;
          ++out.mid_opaque;
          out.mid_white += screen->overlay().At(x, y) == 0xFFFFFFFFu;
        }
  };
  platform::FontRequest font;
  font.bold = font.italic = true;
  platform::Current().DrawText(design::kBannerX, design::kBannerY, "Zimbrel by Tovrick", font);
  PosX = kStartX;
  PosY = kStartY;
  BackSize = kBack;
  form.MoveLeft(form.PrismRight, PosX, PosY, kSteps, 3);
  form.MoveRight(form.PrismRight, PosX, PosY, kSteps / 2, 3);
  out.desktop_after = desk.Pixels();
  if (screen) {
    screen->RepaintNow();
    out.screen = screen->Shown();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out.opaque.push_back(screen->overlay().Opaque(x, y));
    out.read_after_write_faults = screen->read_after_write_faults;
    platform::Install(&desk);
  } else {
    out.screen = desk.Pixels();
  }
  desk.on_pause = nullptr;
  return out;
}

class OverlayFlight : public ::testing::TestWithParam<Compositor> {};

// What the program leaves on the screen is the same through the overlay as drawn straight
// onto the desktop; the rest of the screen is the desktop as it is now, lines and all.
TEST_P(OverlayFlight, DesktopStaysLiveUnderTheBox) {
  const Flown plain = Fly(nullptr, false);
  const Compositor compositor = GetParam();
  const Flown through = Fly(&compositor, true);
  EXPECT_EQ(through.read_after_write_faults, 0);

  int left_on_purpose = 0, lines_seen = 0, banner_over_line = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = std::size_t(y) * kW + x;
      const bool kept = plain.screen[i] != plain.desktop_before[i] || InStartCell(x, y);
      const Pixel want = kept ? plain.screen[i] : through.desktop_after[i];
      ASSERT_EQ(through.screen[i], want) << "pixel " << x << "," << y;
      // Opaque wherever it differs from the desktop, transparent wherever nothing was left.
      if (!kept || plain.screen[i] != through.desktop_after[i]) {
        ASSERT_EQ(through.opaque[i], kept) << "pixel " << x << "," << y;
      }
      left_on_purpose += kept;
      lines_seen += !kept && InLine(x, y);
      banner_over_line += kept && InLine(x, y) && y < 520;
    }
  // The banner and the starting cell are there, and so is nearly every line pixel.
  EXPECT_GT(left_on_purpose, design::kFrameWidth * design::kFrameHeight / 2);
  EXPECT_GT(banner_over_line, 20);
  EXPECT_GT(lines_seen, 190 * 12 + 130 * 4 - 300);
}

// Blind, the program reads nothing of the screen: the saucer is drawn over the desktop as it
// is now, its white letting the desktop through, and what it puts back is see-through.
TEST(BlindOverlayFlight, OnlyWhatTheProgramDrawsIsOpaque) {
  const Compositor blind = Compositor::kBlind;
  const Flown through = Fly(&blind, true);
  EXPECT_EQ(through.read_after_write_faults, 0);
  // Mid-leg: the saucer and nothing but it (one cell of 77 x 65, its white left out).
  EXPECT_GT(through.mid_opaque, 300);
  EXPECT_LT(through.mid_opaque, design::kFrameWidth * design::kFrameHeight);
  EXPECT_EQ(through.mid_white, 0);
  int banner = 0, white = 0, lines_seen = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = std::size_t(y) * kW + x;
      if (!through.opaque[i]) {
        lines_seen += InLine(x, y);
        continue;
      }
      // The banner stays: white glyphs, their edges blended over black. The leg's starting
      // cell keeps what the leg drew there last, as on any desktop.
      ASSERT_TRUE(InBanner(x, y) || InStartCell(x, y)) << "pixel " << x << "," << y;
      if (InStartCell(x, y)) continue;
      const Pixel p = through.screen[i];
      ASSERT_TRUE((p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == (p >> 16))
          << std::hex << p << std::dec << " at " << x << "," << y;
      ++banner;
      white += p == 0xFFFFFF;
    }
  EXPECT_GT(banner, 100);
  EXPECT_GT(white, 20);
  EXPECT_GT(lines_seen, 190 * 12 + 130 * 4 - 300);
}

INSTANTIATE_TEST_SUITE_P(Compositors, OverlayFlight,
                         ::testing::Values(Compositor::kEveryWrite, Compositor::kLagging),
                         [](const auto& test) {
                           return test.param == Compositor::kEveryWrite ? "EveryWrite" : "Lagging";
                         });

}  // namespace
