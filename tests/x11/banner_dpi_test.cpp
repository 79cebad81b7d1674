// The banner follows the font resolution the desktop asks text to be drawn for (Xft.dpi in
// the X resources, as Enlightenment sets 75): its first line's letters stand as many rows
// tall as that resolution makes nine points, against 12 rows where none is set (96).
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/fixtures/flight_boxes.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace {

struct DpiCase {
  const char* name;
  const char* resources;   // the root's RESOURCE_MANAGER, or none
  int rows_min, rows_max;  // how tall the first line's letters stand
};

void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }

// The rows of the first line's place that hold some of its white.
int WhiteRows(const xtest::Image& img) {
  int top = -1, bottom = -1;
  for (int y = img.y; y < img.y + img.h; ++y)
    for (int x = img.x; x < img.x + img.w; ++x)
      if (img.At(x, y) == 0xFFFFFF) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

class BannerDpi : public ::testing::TestWithParam<DpiCase> {};

TEST_P(BannerDpi, FirstLineStandsAsTallAsTheDesktopsFontResolutionMakesIt) {
  ZAZ_REQUIRE_TOOL("Xvfb");
  xtest::XvfbServer server;
  xtest::Screen screen(server.display());
  screen.PaintRoot();
  if (GetParam().resources) {
    const std::string r = GetParam().resources;
    XChangeProperty(screen.display(), screen.root(), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(r.c_str()),
                    int(r.size()));
    XSync(screen.display(), False);
  }
  screen.MovePointer(fixtures::kHome.x, fixtures::kHome.y);
  xtest::Child zaz(ZAZ_BINARY, server.ClientEnv());
  // The first line alone: from a little above it to the second line's top.
  const xtest::Rect line{design::kBannerX - 5, design::kBannerY - 5, 300,
                         design::kBannerLineY - design::kBannerY + 5};
  int rows = 0;
  fixtures::WaitFor([&] { return (rows = WhiteRows(screen.Grab(line))) > 0; }, 10'000, 50);
  fixtures::SleepMs(200);  // the line drawn whole
  rows = WhiteRows(screen.Grab(line));
  kill(zaz.pid(), SIGTERM);
  const auto status = zaz.Wait(30'000);
  EXPECT_TRUE(fixtures::ExitedWith(status, 0)) << fixtures::Describe(status) << zaz.Stderr();
  EXPECT_GE(rows, GetParam().rows_min);
  EXPECT_LE(rows, GetParam().rows_max);
}

// Nine points: 12 pixels at 96 dpi, 9.4 at 75 (the letters' ink a row or two less than the
// font's size); the two ranges do not meet.
INSTANTIATE_TEST_SUITE_P(Resolutions, BannerDpi,
                         ::testing::Values(DpiCase{"unset", nullptr, 10, 12},
                                           DpiCase{"dpi_75", "Xft.dpi:\t75\n", 7, 9}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
