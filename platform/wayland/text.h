// Text on a scaled screen: rasterised at each output's scale and kept at its device pixels,
// while reads give each screen pixel as a copy of the screen would (port.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port.h"

namespace platform::wayland {

struct Output;
struct Plane;
struct Scene;

// Text drawn at an output's device pixels (output pixels): what it left in each screen
// pixel (what reads give), and its device pixels, 0 where the glyphs do not reach. A pixel
// written over with anything else shows the screen pixel again.
struct DeviceText {
  ScreenRect r{};
  std::vector<Pixel> left;
  std::vector<std::uint8_t> stands;
  std::vector<std::uint32_t> device;  // r.Width() * scale a row
};

// Draws the line at the device pixels of every scaled output, reading and writing the
// screen through `port`; false where no output is scaled (the text is drawn as anywhere).
bool DrawDeviceText(Scene& scene, Port& port, std::int32_t x, std::int32_t y,
                    const std::string& text, const FontRequest& font);
// What was written over text drawn at device pixels: where it differs from what the text
// left there, the text's device pixels no longer stand.
void Overwrite(Output& out, std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
               std::int64_t stride);
// The text's device pixels where it still stands, into r (output pixels) of a buffer of
// the plane.
void PutText(const Output& out, const Plane& plane, std::uint32_t* pixels, const ScreenRect& r);

}  // namespace platform::wayland
