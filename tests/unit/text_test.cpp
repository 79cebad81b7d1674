// The banner's text: FreeType coverage of the font fontconfig matches, blended over the
// screen's own pixels inside the text's box and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sim/sim_desktop.h"
#include "platform/text/text_raster.h"

namespace {

using platform::FontRequest;
using platform::Pixel;
using platform::sim::SimDesktop;
using platform::text::Coverage;

FontRequest Banner(Pixel colour = 0xFFFFFF) {
  FontRequest f;
  f.name = "Arial";
  f.points = 9;
  f.bold = true;
  f.italic = true;
  f.colour = colour;
  return f;
}

// Rows of the coverage that hold any ink.
std::pair<int, int> InkRows(const Coverage& c) {
  int first = -1, last = -1;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.alpha[std::size_t(y) * c.width + x] > 0) {
        if (first < 0) first = y;
        last = y;
      }
  return {c.top + first, c.top + last};
}

TEST(TextTest, NinePointsAtNinetySixDpiIsATwelvePixelFontHangingFromItsTop) {
  // A capital stands on the baseline, the ascender below the text's top; at twice the
  // resolution everything is twice as large.
  const Coverage h12 = platform::text::Rasterise("H", Banner(), 96);
  const Coverage h24 = platform::text::Rasterise("H", Banner(), 192);
  ASSERT_FALSE(h12.alpha.empty());
  const auto [top12, bottom12] = InkRows(h12);
  const auto [top24, bottom24] = InkRows(h24);
  EXPECT_EQ(bottom12, 10);  // baseline at the ascender of a 12-pixel cell, 11
  EXPECT_GE(top12, 1);
  EXPECT_NEAR(bottom12 - top12 + 1, 9, 1);  // the cap height of a 12-pixel Arial
  EXPECT_NEAR(bottom24 - top24 + 1, 2 * (bottom12 - top12 + 1), 1);
  // A descender goes below the baseline, still inside the cell.
  const Coverage g = platform::text::Rasterise("g", Banner(), 96);
  EXPECT_GT(InkRows(g).second, 10);
  EXPECT_LT(InkRows(g).second, 14);
}

struct DrawCase {
  const char* what;
  std::int32_t x, y;
  Pixel colour;
  int width, height;
  bool pattern;  // a patterned screen, else a flat grey
};

TEST(TextTest, TheTextBlendsOverTheScreenInsideItsBoxAndNowhereElse) {
  const DrawCase cases[] = {
      {"white on the pattern", 600, 500, 0xFFFFFF, 1920, 1080, true},
      {"red on grey, no channel mixed up", 40, 30, 0xFF0000, 200, 200, false},
      {"half off the top-left corner", -30, -5, 0xFFFFFF, 200, 200, true},
      {"half off the bottom-right corner", 150, 195, 0xFFFFFF, 200, 200, true},
  };
  const std::string text = "Zimbrel by Tovrick";
  const Coverage cov = platform::text::Rasterise(text, Banner(), 96);
  ASSERT_FALSE(cov.alpha.empty());
  // The box stays within the line: 12 pixels high plus a little descent and italic lean.
  EXPECT_GE(cov.top, 0);
  EXPECT_LE(cov.top + cov.height, 15);
  EXPECT_GE(cov.left, -2);
  EXPECT_GT(cov.width, 90);
  EXPECT_LT(cov.width, 140);
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    SimDesktop desk(c.width, c.height);
    if (c.pattern)
      desk.FillPattern();
    else
      std::fill(desk.Pixels().begin(), desk.Pixels().end(), 0x336699);
    const std::vector<Pixel> before = desk.Pixels();
    desk.DrawText(c.x, c.y, text, Banner(c.colour));

    const int w = desk.ScreenWidth(), h = desk.ScreenHeight();
    int full = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Pixel was = before[std::size_t(y) * w + x], now = desk.At(x, y);
        const int cx = x - c.x - cov.left, cy = y - c.y - cov.top;
        const int a = cx >= 0 && cy >= 0 && cx < cov.width && cy < cov.height
                          ? cov.alpha[std::size_t(cy) * cov.width + cx]
                          : 0;
        // out = colour * a + screen * (1 - a), per channel, a = coverage / 255.
        for (int shift = 0; shift <= 16; shift += 8) {
          const double f =
              ((c.colour >> shift) & 0xFF) * a / 255.0 + ((was >> shift) & 0xFF) * (1 - a / 255.0);
          const int got = int((now >> shift) & 0xFF);
          ASSERT_NEAR(got, f, 0.51) << x << "," << y << " a=" << a;
        }
        if (a == 0) {
          ASSERT_EQ(now, was) << x << "," << y;
        } else if (a == 255) {
          ASSERT_EQ(now, c.colour) << x << "," << y;
          ++full;
        }
      }
    EXPECT_GT(full, c.x >= 0 && c.x < 100 ? 100 : 10);
  }
}

TEST(TextTest, WithNoFontAtAllNothingIsDrawnAndNothingBreaks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process whose fontconfig knows no fonts.
  const std::string conf = ::testing::TempDir() + "zaz_no_fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        SimDesktop desk(300, 100);
        desk.FillPattern();
        const std::vector<Pixel> before = desk.Pixels();
        desk.DrawText(10, 10, "Zimbrel by Tovrick", Banner());
        desk.DrawText(10, 40, "Zimbrel by Tovrick", Banner());  // and again, from the cache
        std::exit(platform::text::Rasterise("x", Banner(), 96).alpha.empty() &&
                          desk.Pixels() == before
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
