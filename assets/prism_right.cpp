// The saucer's frame strip: five frames side by side in one XPM image, drawn by
// tools/prism_gen and compiled in, so the program reads no files.
#include "assets/prism_right.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/prism_right.xpm"

namespace {

constexpr int kFrameW = 77, kFrameH = 65, kFrames = 5;

struct Entry {
  TColor colour = clBlack;
  bool opaque = false;
};

}  // namespace

// Reads only what the generator writes: a "w h colours chars" header, one line per colour
// ("<chars> c None" or "<chars> c #RRGGBB"), then the rows.
void LoadPrismRight(TImageList& list) {
  list.SetSize(kFrameW, kFrameH);
  int width = 0, height = 0, colours = 0, cpp = 0;
  std::sscanf(prism_right_xpm[0], "%d %d %d %d", &width, &height, &colours, &cpp);

  std::unordered_map<std::string, Entry> table;
  for (int i = 1; i <= colours; ++i) {
    const char* line = prism_right_xpm[i];
    const char* value = std::strstr(line + cpp, " c ") + 3;
    Entry e;
    if (*value == '#') {
      e.colour = TColor(std::strtoul(value + 1, nullptr, 16)) & 0xFFFFFF;
      e.opaque = true;
    }
    table[std::string(line, std::size_t(cpp))] = e;
  }

  const char* const* rows = prism_right_xpm + 1 + colours;
  for (int f = 0; f < kFrames; ++f) {
    // Transparent pixels stay black in the colour image.
    std::vector<TColor> colour(kFrameW * kFrameH, clBlack);
    std::vector<bool> opaque(kFrameW * kFrameH, false);
    for (int y = 0; y < kFrameH && y < height; ++y)
      for (int x = 0; x < kFrameW && f * kFrameW + x < width; ++x) {
        const char* code = rows[y] + std::size_t(f * kFrameW + x) * std::size_t(cpp);
        const Entry& e = table[std::string(code, std::size_t(cpp))];
        colour[std::size_t(y * kFrameW + x)] = e.colour;
        opaque[std::size_t(y * kFrameW + x)] = e.opaque;
      }
    list.AddMasked(colour, opaque);
  }
}
