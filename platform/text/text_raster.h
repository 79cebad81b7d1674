// The banner's text on Linux (X11, Wayland and the simulated desktop): FreeType rasterises
// the font that fontconfig matches, and the coverage is blended over the screen's own pixels,
// so the simulated and the real desktop show the same banner. On Windows DrawOnScreen is
// GDI's (win32/gdi_text.cpp); platform/CMakeLists.txt links one or the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port.h"

namespace platform::text {

// Anti-aliased coverage of a line of text: 0 (none) to 255 (full), `width` x `height`,
// whose top-left pixel lies at (left, top) relative to the text's top-left corner.
struct Coverage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> alpha;
};

Coverage Rasterise(const std::string& text, const FontRequest& font, int dpi);

// Reads the pixels under the text, blends the font colour over them and writes them back.
void DrawOnScreen(Port& port, std::int32_t x, std::int32_t y, const std::string& text,
                  const FontRequest& font);

}  // namespace platform::text
