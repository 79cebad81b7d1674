// Placeholder until the drawn strip lands: a plain disc, enough to fly.
#include "assets/prism_right.h"

void LoadPrismRight(TImageList& list) {
  list.SetSize(77, 65);
  for (int f = 0; f < 5; ++f) {
    std::vector<TColor> colour(77 * 65, clBlack);
    std::vector<bool> opaque(77 * 65, false);
    for (int y = 12; y <= 52; ++y)
      for (int x = 1; x <= 75; ++x) {
        const double dx = (x - 38) / 37.5, dy = (y - 32) / 20.5;
        if (dx * dx + dy * dy <= 1.0) {
          opaque[y * 77 + x] = true;
          colour[y * 77 + x] = 0x806040 + ((x + f * 3) % 15 == 0 ? 0x202020 : 0);
        }
      }
    list.AddMasked(colour, opaque);
  }
}
