/*
 * Holds the one installed backend that Current() hands out, and gives every port a DrawText that
 * rasterises through the shared text code.
 */
#include "platform/port.h"

#include "platform/text/text_raster.h"

namespace platform {

namespace {
Port* current_port = nullptr;
}

// Current() dereferences whatever was installed, so Install must come first; Installed() tells
// whether it has.
Port& Current() { return *current_port; }
void Install(Port* port) { current_port = port; }
bool Installed() { return current_port != nullptr; }

void Port::DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                    const FontRequest& font) {
  text::DrawOnScreen(*this, x, y, text, font);
}

}  // namespace platform
