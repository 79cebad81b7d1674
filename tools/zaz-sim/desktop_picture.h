// Starting screens drawn by zaz-sim itself: the test pattern, and an everyday desktop
// (wallpaper, a few application windows, a taskbar) for previews.
#pragma once

#include <cstdint>
#include <vector>

namespace zazsim {

// Fills a w x h screen with the desktop picture. Its layout is made for 1920 x 1080;
// other sizes show as much of it as fits, over the wallpaper.
void DrawDesktop(std::vector<std::uint32_t>& pixels, int width, int height);

}  // namespace zazsim
