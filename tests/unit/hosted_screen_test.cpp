// A host's window as the screen: its size, the read-back, the scaled picture and what the
// port shows of it.
#include "platform/hosted/hosted_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/design.h"
#include "platform/hosted/hosted_port.h"

namespace {

using platform::CursorPoint;
using platform::Pixel;
using platform::ScreenRect;
using platform::hosted::HostedScreen;
using platform::hosted::kDark;

bool Same(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(HostedScreen, FliesOnTheWindowOrOnTheFlightWidenedToItsShape) {
  struct Case {
    int window_w, window_h;
    int width, height;
    bool scaled;
  };
  constexpr int kW = design::kFlightWidth, kH = design::kFlightHeight;  // 977 x 965
  const Case cases[] = {
      {1920, 1080, 1920, 1080, false},  // a monitor's saver window: the window itself
      {kW, kH, kW, kH, false},          // just holds the flight
      {kW - 1, kH, kW, 966, true},      // one column short: scaled, widened downwards
      {320, 240, 1287, kH, true},       // xscreensaver's preview: 965 * 4 / 3, rounded up
      {152, 112, 1310, kH, true},       // the Screen Saver dialog's monitor
      {100, 400, kW, 3908, true},       // tall and narrow: widened downwards
      {0, -5, kW, kW, true},            // no area: a 1 x 1 window, square
  };
  for (const Case& c : cases) {
    const HostedScreen s(c.window_w, c.window_h, kW, kH);
    EXPECT_EQ(s.Width(), c.width) << c.window_w << "x" << c.window_h;
    EXPECT_EQ(s.Height(), c.height) << c.window_w << "x" << c.window_h;
    EXPECT_EQ(s.Scaled(), c.scaled) << c.window_w << "x" << c.window_h;
    EXPECT_GE(s.Width(), kW);
    EXPECT_GE(s.Height(), kH);
  }
}

TEST(HostedScreen, ReadsBackWhatWasWrittenAndBlackOffTheScreen) {
  HostedScreen s(16, 8, 40, 40);  // scaled: the read-back is the screen's, not the window's
  ASSERT_TRUE(s.Scaled());
  const std::vector<Pixel> box{0x12345678, 0x00FFFFFF, 0xAB000001, 0x00000000};
  s.Write(-1, -1, 2, 2, box.data(), 2);  // only the last pixel lands, at (0, 0)
  s.Write(5, 6, 2, 2, box.data(), 2);
  std::vector<Pixel> back(4, 0xEEEEEEEE);
  s.Read(5, 6, 2, 2, back.data(), 2);
  EXPECT_EQ(back, box);  // bit for bit, the top byte too
  s.Read(-1, -1, 2, 2, back.data(), 2);
  EXPECT_EQ(back, (std::vector<Pixel>{0, 0, 0, 0x00000000}));
  s.Read(s.Width() - 1, 0, 2, 1, back.data(), 2);
  EXPECT_EQ(back[0], kDark);
  EXPECT_EQ(back[1], 0u);
}

TEST(HostedScreen, EachWindowPixelIsTheAverageOfTheBlockItShows) {
  HostedScreen s(10, 10, 40, 40);  // four screen pixels a window pixel, each way
  ASSERT_EQ(s.Width(), 40);
  (void)s.TakeDamage();
  const std::vector<Pixel> red(16, 0xFF0000);
  s.Write(8, 8, 4, 4, red.data(), 4);
  EXPECT_TRUE(Same(s.TakeDamage(), ScreenRect{2, 2, 3, 3}));
  EXPECT_EQ(s.Frame()[2 * 10 + 2] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(s.Frame()[2 * 10 + 3] & 0xFFFFFF, kDark);

  // Half a block white over the dark: the mean of the two, rounded.
  const std::vector<Pixel> white(8, 0xFFFFFF);
  s.Write(20, 0, 2, 4, white.data(), 2);
  EXPECT_TRUE(Same(s.TakeDamage(), ScreenRect{5, 0, 6, 1}));
  const Pixel mean =
      ((0xFF + 0x10 + 1) / 2) << 16 | ((0xFF + 0x14 + 1) / 2) << 8 | ((0xFF + 0x18 + 1) / 2);
  EXPECT_EQ(s.Frame()[5] & 0xFFFFFF, mean);
  // A write across two blocks changes both.
  s.Write(23, 4, 2, 1, white.data(), 2);
  EXPECT_TRUE(Same(s.TakeDamage(), ScreenRect{5, 1, 7, 2}));
  EXPECT_TRUE(s.TakeDamage().Empty());
}

TEST(HostedScreen, ThePictureIsScaledToTheScreen) {
  // Smaller than the screen: each picture pixel repeated.
  HostedScreen big(4, 4, 4, 4);
  const std::vector<Pixel> two{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  big.SetPicture(two.data(), 2, 2, 2);
  std::vector<Pixel> got(16);
  big.Read(0, 0, 4, 4, got.data(), 4);
  EXPECT_EQ(got[0], 0x0000FFu);
  EXPECT_EQ(got[1 * 4 + 1], 0x0000FFu);
  EXPECT_EQ(got[3], 0x00FF00u);
  EXPECT_EQ(got[3 * 4 + 3], 0xFFFFFFu);
  EXPECT_TRUE(Same(big.TakeDamage(), ScreenRect{0, 0, 4, 4}));

  // Larger: averaged, and the top byte left out.
  HostedScreen small(2, 1, 2, 1);
  const std::vector<Pixel> four{0xFF000000, 0x00000000, 0x00FFFFFF, 0x00FFFFFF};
  small.SetPicture(four.data(), 4, 1, 4);
  small.Read(0, 0, 2, 1, got.data(), 2);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(got[1], 0xFFFFFFu);

  small.SetDark();
  small.Read(0, 0, 2, 1, got.data(), 2);
  EXPECT_EQ(got[0], kDark);
}

// The rest of a port, for the hosted part to stand on.
class Bare : public platform::Port {
 public:
  platform::UtcTime TimeOfDay() override { return {}; }
  std::int64_t NowMicros() override { return 0; }
  void Sleep(std::uint32_t) override {}
  void WaitUntil(std::int64_t) override {}
  platform::Message WaitMessage(std::int64_t) override { return platform::Message::kDeadline; }
  [[noreturn]] void Halt(int) override { throw 0; }
};

class Shown : public platform::hosted::HostedPort<Bare> {
 public:
  using HostedPort::HostedPort;
  std::vector<ScreenRect> presented;

 private:
  void Present(const ScreenRect& r, const Pixel*, int stride) override {
    EXPECT_EQ(stride, screen().WindowWidth());
    presented.push_back(r);
  }
};

TEST(HostedPort, ThePointerNeverMovesAndEachWriteIsPresented) {
  Shown port(20, 10, 80, 40);
  const CursorPoint home = port.CursorPos();
  EXPECT_EQ(home.x, port.ScreenWidth() / 2);
  EXPECT_EQ(home.y, port.ScreenHeight() / 2);
  const std::vector<Pixel> px(4, 0xFFFFFF);
  port.WriteScreen(0, 0, 2, 2, px.data(), 2);  // the first Present carries the whole window
  port.WriteScreen(8, 8, 2, 2, px.data(), 2);
  port.WriteScreen(-9, -9, 2, 2, px.data(), 2);  // off the screen: nothing to show
  ASSERT_EQ(port.presented.size(), 2u);
  EXPECT_TRUE(Same(port.presented[0], ScreenRect{0, 0, 20, 10}));
  EXPECT_TRUE(Same(port.presented[1], ScreenRect{2, 2, 3, 3}));
  EXPECT_EQ(port.CursorPos().x, home.x);
  // The program's windows are ids, and none is the application's.
  const platform::WindowId a = port.CreateMainWindow("Form1", -10, -10, 0, 0);
  EXPECT_NE(a, port.ApplicationWindow());
  EXPECT_NE(port.CreateMainWindow("Form2", 0, 0, 1, 1), a);
}

}  // namespace
