// Off-screen bitmaps: sizes, and what their pixels hold after a change of size, when the
// memory of an earlier size is kept and still holds its pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vcl/graphics.h"

namespace {

void Paint(TBitmap& b, std::uint32_t seed) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.ScanLine(y)[x] = (seed + std::uint32_t(x * 7 + y * 131));
}

int NotBlack(const TBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.ScanLine(y)[x] != clBlack;
  return n;
}

TEST(Bitmap, EverySizeChangeGivesBlackThroughoutWhateverTheMemoryHeld) {
  struct Size {
    int w, h;
  };
  // Growing, shrinking into the memory already held, a wider and shorter shape of the
  // same pixel count, nothing, and negative sizes (none).
  const Size sizes[] = {{40, 30}, {1000, 1000}, {77, 65}, {65, 77},    {2000, 500},
                        {0, 0},   {10, 1},      {-5, 8},  {1000, 1000}};
  TBitmap b;
  std::uint32_t seed = 0x123456;
  for (const Size& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.w << " x " << s.h);
    b.SetSize(s.w, s.h);
    EXPECT_EQ(b.Width(), s.w < 0 ? 0 : s.w);
    EXPECT_EQ(b.Height(), s.h < 0 ? 0 : s.h);
    EXPECT_EQ(NotBlack(b), 0);
    Paint(b, seed += 0x10101);
  }
}

TEST(Bitmap, AnUnfilledBitmapTakesEveryPixelWrittenAndAssignCopiesThemAll) {
  TBitmap b;
  b.SetSize(300, 200);
  Paint(b, 1);
  // Rows of a new shape over the old memory: each row starts where the new width says.
  b.SetSizeUnfilled(120, 90);
  ASSERT_EQ(b.Width(), 120);
  ASSERT_EQ(b.Height(), 90);
  EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), 120);
  Paint(b, 99);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x)
      ASSERT_EQ(b.ScanLine(y)[x], 99 + std::uint32_t(x * 7 + y * 131)) << x << "," << y;

  std::vector<std::uint32_t> px(50 * 20);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
  b.Assign(50, 20, px.data());
  ASSERT_EQ(b.Width(), 50);
  ASSERT_EQ(b.Height(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(b.ScanLine(y)[x], px[std::size_t(y) * 50 + x]);
}

}  // namespace
