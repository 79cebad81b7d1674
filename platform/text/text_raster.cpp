#include "platform/text/text_raster.h"

namespace platform::text {

Coverage Rasterise(const std::string&, const FontRequest&, int) { return {}; }

void DrawOnScreen(Port&, std::int32_t, std::int32_t, const std::string&, const FontRequest&) {}

}  // namespace platform::text
