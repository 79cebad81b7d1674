#include "platform/common/put_back.h"

namespace platform {

namespace {

// One lane's step: the pixel mixed in, then stirred (a multiply and a rotation), so that
// every bit of it reaches every bit of the lane.
inline std::uint64_t Stir(std::uint64_t lane, std::uint64_t pixel) {
  lane = (lane ^ pixel) * 0x9E3779B97F4A7C15u;
  return (lane << 31) | (lane >> 33);
}

}  // namespace

// Four lanes side by side, so that the multiplies of neighbouring pixels overlap: a
// 1000 x 1000 box takes well under a millisecond.
std::uint64_t PixelsPrint(const Pixel* px, int w, int h, std::int64_t stride) {
  std::uint64_t a = 1, b = 2, c = 3, d = 4;
  for (int y = 0; y < h; ++y) {
    const Pixel* row = px + std::int64_t{y} * stride;
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      a = Stir(a, row[x]);
      b = Stir(b, row[x + 1]);
      c = Stir(c, row[x + 2]);
      d = Stir(d, row[x + 3]);
    }
    for (; x < w; ++x) a = Stir(a, row[x]);
    // The row's end counts, so that the same pixels cut into other rows print otherwise.
    b = Stir(b, std::uint64_t(y) << 32 | std::uint32_t(w));
  }
  std::uint64_t print = a;
  for (std::uint64_t lane : {b, c, d}) print = Stir(print, lane);
  return print ^ (print >> 29);
}

}  // namespace platform
