// A channel widened, a channel scaled, text blended: one table each, with the values the
// readers and the text renderer gave before these were shared.
#include "platform/common/pixels.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/common/pace.h"

namespace {

using platform::Pixel;

TEST(Pixels, WidenChannelRepeatsShortChannelsAndKeepsTheTopOfDeepOnes) {
  struct Case {
    std::uint32_t v;
    int bits;
    std::uint32_t widened;
  };
  const Case cases[] = {
      {0, 1, 0x00},      {1, 1, 0xFF},     // one bit: nothing or everything
      {0b101, 3, 0xB6},                    // 101 101 10
      {0x1F, 5, 0xFF},   {0x10, 5, 0x84},  // RGB565's red and blue
      {0x01, 5, 0x08},   {0x03, 5, 0x18},    {0x3F, 6, 0xFF},
      {0x20, 6, 0x82},  // its green
      {0x2A, 6, 0xAA},   {0x7F, 7, 0xFF},    {0x40, 7, 0x81},
      {0xA5, 8, 0xA5},                       // 8 bits as they are
      {0x3FF, 10, 0xFF}, {0x048, 10, 0x12},  // 10 bits: the top 8
      {0x0D1, 10, 0x34}, {0xFFFF, 16, 0xFF}, {0x8000, 16, 0x80},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::WidenChannel(c.v, c.bits), c.widened) << c.v << " of " << c.bits << " bits";
  // Every value of every width: a short channel's own bits come first, all ones stay all
  // ones, and a read written back is the same value (nothing is lost).
  for (int bits = 1; bits < 8; ++bits)
    for (std::uint32_t v = 0; v < (1u << bits); ++v) {
      const std::uint32_t w = platform::WidenChannel(v, bits);
      ASSERT_EQ(w >> (8 - bits), v) << v << " of " << bits << " bits";
      ASSERT_EQ(w == 0xFF, v == (1u << bits) - 1) << v << " of " << bits << " bits";
    }
}

TEST(Pixels, ScaleChannelRoundsToTheNearestAndMayDifferFromWidening) {
  struct Case {
    unsigned long pixel, mask;
    std::uint32_t scaled;
  };
  const Case cases[] = {
      {0xFF0000, 0xFF0000, 0xFF},
      {0x123456, 0x00FF00, 0x34},  // 8 bits as they are
      {0xF800, 0xF800, 0xFF},
      {0x0800, 0xF800, 0x08},  // RGB565's red
      {0x1800, 0xF800, 0x19},  // 3/31: 24.7, rounded up
      {0x07E0, 0x07E0, 0xFF},
      {0x0020, 0x07E0, 0x04},          // its green
      {0x3FF00000, 0x3FF00000, 0xFF},  // 10 bits
      {0x12345678, 0, 0},              // no such channel
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ScaleChannel(c.pixel, c.mask), c.scaled)
        << std::hex << c.pixel << " " << c.mask;
  // Where they differ, each keeps its own: a probe compares rounded values, a read keeps bits.
  EXPECT_EQ(platform::WidenChannel(3, 5), 0x18u);
  EXPECT_EQ(platform::ScaleChannel(0x1800, 0xF800), 0x19u);
}

TEST(Pixels, BlendOverGoesFromBeneathToTheColourAndRounds) {
  struct Case {
    Pixel colour, beneath;
    int alpha;
    Pixel blended;
  };
  const Case cases[] = {
      {0xFFFFFF, 0x000000, 0, 0x000000},
      {0xFFFFFF, 0x000000, 255, 0xFFFFFF},
      {0xFFFFFF, 0x000000, 128, 0x808080},
      {0xFF0000, 0x0000FF, 128, 0x80007F},
      {0x102030, 0x405060, 1, 0x405060},
      {0x102030, 0x405060, 254, 0x102030},
      {0xFFFFFF, 0x123456, 51, 0x415D78},
      // The top byte of either (a deep screen's low bits, the blind read's mark) is dropped.
      {0xFFFFFF, 0x5A000000, 0, 0x000000},
      {0xAAFFFFFF, 0x5A000000, 255, 0xFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::BlendOver(c.colour, c.beneath, c.alpha), c.blended)
        << std::hex << c.colour << " over " << c.beneath << " at " << std::dec << c.alpha;
}

TEST(Pace, HoldThenSleepEndsAfterTheHoldOrNowThenThePause) {
  struct Case {
    std::int64_t not_before, now;
    std::uint32_t ms;
    std::int64_t end;
  };
  const Case cases[] = {
      {5'000, 1'000, 10, 15'000},  // the hold is ahead: it, then the pause
      {1'000, 5'000, 10, 15'000},  // the hold has passed: from now
      {5'000, 5'000, 0, 5'000},
      {0, 0, 4'294'967'295u, 4'294'967'295'000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::HoldEndUs(c.not_before, c.now, c.ms), c.end)
        << c.not_before << " " << c.now;
}

}  // namespace
