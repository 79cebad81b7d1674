// The promises of platform/port.h, each stated once, run against every backend. Each
// backend's own file instantiates this suite with its driver (backend.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "platform/sim/sim_desktop.h"
#include "tests/conformance/backend.h"

namespace conformance {

using platform::Pixel;
using platform::ScreenRect;

TEST_P(PortContract, ReadsGiveTheScreenAndBlackOffIt) {
  // Blind, the screen reads as the live desktop wherever the program has not drawn.
  const bool sees = backend_->ReadsTheScreen();
  for (const Box& b : Boxes()) {
    SCOPED_TRACE(::testing::Message() << b.x << "," << b.y << " " << b.w << "x" << b.h);
    // A wider stride, with guards between the rows that must survive.
    const int stride = b.w + 3;
    std::vector<Pixel> buf(std::size_t(stride) * b.h, 0xABCDEF);
    port().ReadScreen(b.x, b.y, b.w, b.h, buf.data(), stride);
    int wrong = 0;
    for (int r = 0; r < b.h; ++r)
      for (int c = 0; c < stride; ++c) {
        const std::int64_t sx = std::int64_t{b.x} + c, sy = std::int64_t{b.y} + r;
        // The desktop's pattern only on the screen: far off it, its arithmetic would overflow.
        const Pixel want = c >= b.w            ? 0xABCDEF
                           : !OnScreen(sx, sy) ? 0
                           : sees              ? Desktop(int(sx), int(sy))
                                               : platform::kLiveDesktop;
        wrong += buf[std::size_t(r) * stride + c] != want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_P(PortContract, EmptyRectanglesReadAndWriteNothing) {
  Pixel guard = 0x123456;
  const Pixel white = 0xFFFFFF;
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -5}, {0, 0}}) {
    port().ReadScreen(10, 10, w, h, &guard, 1);
    port().WriteScreen(10, 10, w, h, &white, 1);
  }
  EXPECT_EQ(guard, 0x123456u);
  const std::vector<Pixel> shown = backend_->Look(ScreenRect{0, 0, 40, 40});
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(shown[std::size_t(y) * 40 + x], Desktop(x, y));
}

TEST_P(PortContract, WritesAreClippedAndShown) {
  for (const Box& b : Boxes()) {
    if (b.w <= 0 || b.h <= 0) continue;
    SCOPED_TRACE(::testing::Message() << b.x << "," << b.y << " " << b.w << "x" << b.h);
    backend_->PaintDesktop(Desktop);
    const int stride = b.w + 5;
    std::vector<Pixel> src(std::size_t(stride) * b.h);
    for (int r = 0; r < b.h; ++r)
      for (int c = 0; c < stride; ++c) src[std::size_t(r) * stride + c] = Written(c, r);
    // Saved first and put back after, as a leg does with its box: an overlay keeps what was
    // written over a desktop painted anew, until the desktop's own pixels are put back.
    std::vector<Pixel> saved(std::size_t(b.w) * b.h);
    port().ReadScreen(b.x, b.y, b.w, b.h, saved.data(), b.w);
    port().WriteScreen(b.x, b.y, b.w, b.h, src.data(), stride);
    const std::vector<Pixel> shown = LookAll();
    int wrong = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const std::int64_t c = x - std::int64_t{b.x}, r = y - std::int64_t{b.y};
        const bool in = c >= 0 && r >= 0 && c < b.w && r < b.h;
        const Pixel want = in ? Written(int(c), int(r)) : Desktop(x, y);
        wrong += shown[std::size_t(y) * width_ + x] != want;
      }
    EXPECT_EQ(wrong, 0);
    port().WriteScreen(b.x, b.y, b.w, b.h, saved.data(), b.w);
  }
}

TEST_P(PortContract, AReadAfterAWriteGivesBackTheSamePixels) {
  // A saucer's cell and a leg's box; the top byte set, which a write ignores.
  for (auto [w, h] : {std::pair{77, 65}, {300, 280}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    std::vector<Pixel> src(std::size_t(w) * h), back(src.size(), 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) src[std::size_t(r) * w + c] = 0xFF000000u | Written(c, r);
    for (int round = 0; round < 3; ++round) {
      const int x = 40 + round * 5, y = 30 + round * 3;  // overlapping the last write
      port().WriteScreen(x, y, w, h, src.data(), w);
      port().ReadScreen(x, y, w, h, back.data(), w);
      int wrong = 0;
      for (std::size_t i = 0; i < src.size(); ++i) wrong += back[i] != (src[i] & 0xFFFFFF);
      EXPECT_EQ(wrong, 0) << "round " << round;
    }
  }
}

TEST_P(PortContract, ABoxPutBackShowsTheDesktopAsItIsNow) {
  if (backend_->WritesOutliveTheProgram())
    GTEST_SKIP() << "writes land on the desktop itself: a box put back is the desktop as it was";
  const Box b{300, 200, 120, 90};
  std::vector<Pixel> saved(std::size_t(b.w) * b.h), src(saved.size());
  for (int r = 0; r < b.h; ++r)
    for (int c = 0; c < b.w; ++c) src[std::size_t(r) * b.w + c] = Written(c, r);
  port().ReadScreen(b.x, b.y, b.w, b.h, saved.data(), b.w);
  port().WriteScreen(b.x, b.y, b.w, b.h, src.data(), b.w);
  port().WriteScreen(b.x, b.y, b.w, b.h, saved.data(), b.w);
  // The windows beneath change once the box is back.
  const auto later = [](int x, int y) { return Desktop(x, y) ^ 0x5A5A5A; };
  backend_->PaintDesktop(later);
  const ScreenRect area{b.x - 10, b.y - 10, b.x + b.w + 10, b.y + b.h + 10};
  const std::vector<Pixel> shown = backend_->Look(area);
  int wrong = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      wrong += shown[std::size_t(y - area.top) * std::size_t(area.Width()) +
                     std::size_t(x - area.left)] != later(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_P(PortContract, TextHasNoBackground) {
  platform::FontRequest font;
  font.bold = font.italic = true;
  font.colour = 0xFFFFFF;
  const int x = 120, y = 100;
  port().DrawText(x, y, "Zimbrel by Tovrick", font);
  const ScreenRect area{x - 20, y - 20, x + 300, y + 60};
  const std::vector<Pixel> shown = backend_->Look(area);
  int changed = 0, white = 0, outside = 0;
  for (int sy = area.top; sy < area.bottom; ++sy)
    for (int sx = area.left; sx < area.right; ++sx) {
      const Pixel p = shown[std::size_t(sy - area.top) * (area.right - area.left) +
                            std::size_t(sx - area.left)];
      if (p == Desktop(sx, sy)) continue;
      ++changed;
      white += p == 0xFFFFFF;
      // Nothing above or left of the corner, nothing far below the line.
      outside += sx < x - 2 || sy < y - 2 || sy > y + 30;
    }
  // Glyphs, in the colour asked for, and far fewer pixels than a filled box of the line.
  EXPECT_GT(white, 20);
  EXPECT_GT(changed, 50);
  EXPECT_LT(changed, 300 * 20 / 2);
  EXPECT_EQ(outside, 0);
}

TEST_P(PortContract, TextIsTheSharedRenderersPixels) {
  if (!backend_->SharedTextRenderer()) GTEST_SKIP() << "the platform draws its own text";
  platform::FontRequest font;
  font.bold = font.italic = true;
  const int x = 600, y = 150;
  const std::string line = "          tovrick@example.org ";
  port().DrawText(x, y, line, font);
  // The same line on a simulated desktop with the same picture and dpi; blind, over black
  // (what the live desktop reads as), with the desktop itself showing around the glyphs. On
  // a scaled output, the desktop's pixels made blocks of device pixels and the line drawn
  // over them at the device's dpi: a screen pixel shows the middle of its block.
  const bool sees = backend_->ReadsTheScreen();
  const int s = backend_->TextScale();
  platform::sim::SimDesktop device(width_ * s, height_ * s);
  device.SetDpi(port().ScreenDpi() * s);
  for (int dy = 0; dy < height_ * s; ++dy)
    for (int dx = 0; dx < width_ * s; ++dx) device.Set(dx, dy, sees ? Desktop(dx / s, dy / s) : 0);
  device.DrawText(x * s, y * s, line, font);
  struct {
    const platform::sim::SimDesktop& device;
    int s;
    Pixel At(int sx, int sy) const { return device.At(sx * s + s / 2, sy * s + s / 2); }
  } reference{device, s};
  const ScreenRect area{x - 10, y - 10, std::min(x + 400, width_), y + 40};  // on the screen
  const std::vector<Pixel> shown = backend_->Look(area);
  int wrong = 0, drawn = 0;
  for (int sy = area.top; sy < area.bottom; ++sy)
    for (int sx = area.left; sx < area.right; ++sx) {
      const Pixel want = sees || reference.At(sx, sy) ? reference.At(sx, sy) : Desktop(sx, sy);
      drawn += want != Desktop(sx, sy);
      wrong += shown[std::size_t(sy - area.top) * (area.right - area.left) +
                     std::size_t(sx - area.left)] != want;
    }
  EXPECT_GT(drawn, 50);
  EXPECT_EQ(wrong, 0);
}

TEST_P(PortContract, TheClockIsMonotonicAndWaitsEndOnTime) {
  // Loose bounds: the waits end no earlier than asked, and not seconds late.
  constexpr std::int64_t kLate = 2'000'000;
  std::int64_t last = port().NowMicros();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now = port().NowMicros();
    ASSERT_GE(now, last);
    last = now;
  }
  std::int64_t t0 = port().NowMicros();
  port().Sleep(20);
  std::int64_t t1 = port().NowMicros();
  EXPECT_GE(t1 - t0, 20'000);
  EXPECT_LT(t1 - t0, 20'000 + kLate);

  t0 = port().NowMicros();
  port().WaitUntil(t0 + 30'000);
  t1 = port().NowMicros();
  EXPECT_GE(t1, t0 + 30'000);
  EXPECT_LT(t1, t0 + 30'000 + kLate);

  // A deadline already passed returns at once.
  t0 = port().NowMicros();
  port().WaitUntil(t0 - 1'000'000);
  EXPECT_LT(port().NowMicros() - t0, kLate);

  // The pace, then the pause.
  t0 = port().NowMicros();
  port().HoldThenSleep(t0 + 15'000, 10);
  t1 = port().NowMicros();
  EXPECT_GE(t1 - t0, 25'000);
  EXPECT_LT(t1 - t0, 25'000 + kLate);

  // A message wait with nothing to take ends at its deadline.
  t0 = port().NowMicros();
  EXPECT_EQ(port().WaitMessage(t0 + 20'000), platform::Message::kDeadline);
  t1 = port().NowMicros();
  EXPECT_GE(t1, t0 + 20'000);
  EXPECT_LT(t1, t0 + 20'000 + kLate);
}

TEST_P(PortContract, TheCloseCommandIsDeliveredOnce) {
  const platform::WindowId w = port().CreateMainWindow("zaz", -10, -10, 0, 0);
  port().ShowWindow(w);
  backend_->SendClose(w);
  const std::int64_t deadline = port().NowMicros() + 10'000'000;
  EXPECT_EQ(port().WaitMessage(deadline), platform::Message::kClose);
  EXPECT_LT(port().NowMicros(), deadline);
  EXPECT_EQ(port().WaitMessage(port().NowMicros() + 20'000), platform::Message::kDeadline);
  port().DestroyWindow(w);
}

TEST_P(PortContract, AnInterruptIsNotedAndDeliveredOnceAsAClose) {
  const platform::WindowId w = port().CreateMainWindow("zaz", -10, -10, 0, 0);
  backend_->SendInterrupt();
  // A leg in flight sees it at its next step ...
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = port().InterruptPending();
    if (!seen) port().Sleep(10);
  }
  EXPECT_TRUE(seen);
  // ... and the message loop as a close command, once.
  EXPECT_EQ(port().WaitMessage(port().NowMicros() + 5'000'000), platform::Message::kClose);
  EXPECT_EQ(port().WaitMessage(port().NowMicros() + 20'000), platform::Message::kDeadline);
  port().DestroyWindow(w);
}

TEST_P(PortContract, TheTimeOfDayIsUtc) {
  // A zone far from UTC (a POSIX rule, no tzdata needed), so local time would show.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "XYZ-5:45", 1);
  tzset();
  const platform::UtcTime t = port().TimeOfDay();
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  // Within the same minute or the one just turned.
  const int ours = t.hour * 60 + t.minute, theirs = utc.tm_hour * 60 + utc.tm_min;
  EXPECT_LE((theirs - ours + 1440) % 1440, 1);
  EXPECT_GE(t.second, 0);
  EXPECT_LE(t.second, 59);
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LE(t.millisecond, 999);
}

TEST_P(PortContract, HaltEndsWithTheStatusGiven) {
  for (int status : {0, 3}) {
    EXPECT_EQ(backend_->ExitStatusOf([status](platform::Port& p) { p.Halt(status); }), status);
  }
  // What was written just before the end is shown: the box a last leg puts back stays. On
  // an overlay it goes with the program, and the desktop beneath shows again.
  const int status = backend_->ExitStatusOf([](platform::Port& p) {
    std::vector<Pixel> src(std::size_t(30) * 20);
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 30; ++c) src[std::size_t(r) * 30 + c] = Written(c, r);
    p.WriteScreen(5, 5, 30, 20, src.data(), 30);
    p.Halt(0);
  });
  EXPECT_EQ(status, 0);
  const std::vector<Pixel> shown = backend_->Look(ScreenRect{5, 5, 35, 25});
  int wrong = 0;
  const bool stays = backend_->WritesOutliveTheProgram();
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c)
      wrong += shown[std::size_t(r) * 30 + c] != (stays ? Written(c, r) : Desktop(c + 5, r + 5));
  EXPECT_EQ(wrong, 0);
}

}  // namespace conformance
