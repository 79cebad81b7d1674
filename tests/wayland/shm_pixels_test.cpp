// The formats a copy of the screen may come in, read as the program's pixels.
#include "platform/wayland/shm_pixels.h"

#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstdint>
#include <vector>

namespace {

using platform::Pixel;
using namespace platform::wayland;

TEST(ScreenCopyFormats, EachReadableFormatGivesTheSameColours) {
  // Two pixels: a colour whose channels all differ, and white.
  struct Case {
    std::uint32_t format;
    std::vector<unsigned char> bytes;  // as the compositor's buffer holds them
    Pixel first;                       // what the first pixel reads as
  };
  const Case cases[] = {
      {WL_SHM_FORMAT_XRGB8888, {0x56, 0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0x00}, 0x123456},
      {WL_SHM_FORMAT_ARGB8888, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x123456},
      {WL_SHM_FORMAT_XBGR8888, {0x12, 0x34, 0x56, 0x00, 0xFF, 0xFF, 0xFF, 0x00}, 0x123456},
      {WL_SHM_FORMAT_ABGR8888, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x123456},
      // 10 bits a channel: r = 0x048, g = 0x0D1, b = 0x15B; the top 8 bits of each.
      {WL_SHM_FORMAT_XRGB2101010, {0x5B, 0x45, 0x83, 0x04, 0xFF, 0xFF, 0xFF, 0x3F}, 0x123456},
      {WL_SHM_FORMAT_ARGB2101010, {0x5B, 0x45, 0x83, 0xC4, 0xFF, 0xFF, 0xFF, 0xFF}, 0x123456},
      {WL_SHM_FORMAT_XBGR2101010, {0x48, 0x44, 0xB3, 0x15, 0xFF, 0xFF, 0xFF, 0x3F}, 0x123456},
      // 5-6-5: r = 0x02, g = 0x0D, b = 0x0A, widened with their top bits repeated.
      {WL_SHM_FORMAT_RGB565, {0xAA, 0x11, 0xFF, 0xFF}, 0x103452},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.format);
    ASSERT_GT(FormatRank(c.format), 0);
    ASSERT_EQ(std::size_t(BytesPerPixel(c.format)) * 2, c.bytes.size());
    Pixel out[3] = {0, 0, 0xABCDEF};
    ConvertRow(c.format, c.bytes.data(), 2, out);
    EXPECT_EQ(out[0], c.first);
    EXPECT_EQ(out[1], 0xFFFFFFu);
    EXPECT_EQ(out[2], 0xABCDEFu);  // nothing past the row
  }
}

TEST(ScreenCopyFormats, TheProgramsOwnFormatIsPreferredAndOthersRefused) {
  EXPECT_GT(FormatRank(WL_SHM_FORMAT_XRGB8888), FormatRank(WL_SHM_FORMAT_XBGR8888));
  EXPECT_GT(FormatRank(WL_SHM_FORMAT_XBGR8888), FormatRank(WL_SHM_FORMAT_XRGB2101010));
  EXPECT_GT(FormatRank(WL_SHM_FORMAT_XRGB2101010), FormatRank(WL_SHM_FORMAT_RGB565));
  for (std::uint32_t refused :
       {std::uint32_t(WL_SHM_FORMAT_RGB888), std::uint32_t(WL_SHM_FORMAT_C8),
        std::uint32_t(WL_SHM_FORMAT_XRGB16161616F), 0x12345678u}) {
    EXPECT_EQ(FormatRank(refused), 0) << std::hex << refused;
    EXPECT_EQ(BytesPerPixel(refused), 0) << std::hex << refused;
  }
}

}  // namespace
