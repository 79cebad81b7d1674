/*
 * Draws text on scaled outputs at their device pixels. DrawDeviceText rasterises the line once for
 * each scale, reads the screen under its box and composes for each output a DeviceText that keeps
 * the device pixels and, for each screen pixel, the value reads should give. It then writes those
 * values through the port and shows the part. Later writes go through Overwrite, which stops
 * device pixels wherever the written value differs from what the text left, and drops texts with
 * nothing standing. PutText copies what still stands into a plane buffer's rectangle.
 */
#include "platform/wayland/text.h"

#include <algorithm>

#include "platform/common/geometry.h"
#include "platform/common/pixels.h"
#include "platform/text/text_raster.h"
#include "platform/wayland/outputs.h"
#include "platform/wayland/planes.h"
#include "platform/wayland/scene.h"

namespace platform::wayland {

namespace {

// The line rasterised at one scale.
struct AtScale {
  int scale;
  text::Coverage cov;
};

// The line rasterised once at each scale there is, and its box on the screen that holds
// them all; none where nothing is drawn or the box leaves the screen's coordinates.
std::vector<AtScale> RasteriseAtScales(const Scene& scene, int dpi, std::int32_t x, std::int32_t y,
                                       const std::string& text, const FontRequest& font,
                                       ScreenRect* box) {
  std::vector<AtScale> rasters;
  Bounds bounds;
  for (const auto& out : scene.outputs) {
    if (!out->surface) continue;
    const int s = out->scale;
    // Outputs of one scale share a single raster.
    if (std::any_of(rasters.begin(), rasters.end(), [s](const AtScale& a) { return a.scale == s; }))
      continue;
    AtScale a{s, text::Rasterise(text, font, dpi * s)};
    if (a.cov.alpha.empty()) continue;
    // Rounds towards minus infinity: s 2, v -3 gives -((3+1)/2) = -2, the floor of -1.5.
    const auto floor_div = [s](std::int64_t v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    // The right and bottom edges use -floor(-v), a ceiling, so a screen pixel that glyphs only
    // partly reach is inside the box: s 2, left+width 5 gives 3.
    bounds.Add(x + floor_div(a.cov.left), y + floor_div(a.cov.top),
               x - floor_div(-(a.cov.left + a.cov.width)),
               y - floor_div(-(a.cov.top + a.cov.height)));
    rasters.push_back(std::move(a));
  }
  // On an empty result `box` is left untouched.
  if (rasters.empty() || !bounds.Fits32()) return {};
  *box = bounds.Rect();
  return rasters;
}

// The line as it lies over one output: in `on` (screen pixels, within the box), each
// screen pixel's device pixels blended over what was beneath; each screen pixel left as a
// copy of the screen gives it, the middle device pixel (capture.cpp), in `left` too.
DeviceText Compose(const Output& out, const ScreenRect& on, const AtScale& raster, std::int32_t x,
                   std::int32_t y, const FontRequest& font, const ScreenRect& box,
                   const std::vector<Pixel>& under, std::vector<Pixel>& left) {
  const int s = raster.scale;
  const text::Coverage& cov = raster.cov;
  const std::size_t bw = std::size_t(box.Width());
  DeviceText txt;
  txt.r = out.FromScreen(on);
  // A device row is s times as wide as a screen row.
  const std::size_t tw = std::size_t(on.Width()), dw = tw * std::size_t(s);
  txt.left.resize(tw * std::size_t(on.Height()));
  // Every screen pixel of a new text starts as standing.
  txt.stands.assign(txt.left.size(), 1);
  txt.device.assign(dw * std::size_t(on.Height()) * std::size_t(s), 0);
  // The coverage at a device pixel of the screen pixel (sx, sy).
  const auto alpha = [&](std::int32_t sx, std::int32_t sy, int dx, int dy) -> int {
    // Device pixel offsets from the raster's own origin; anything outside the coverage counts as
    // 0.
    const std::int64_t cx = (std::int64_t{sx} - x) * s + dx - cov.left;
    const std::int64_t cy = (std::int64_t{sy} - y) * s + dy - cov.top;
    if (cx < 0 || cy < 0 || cx >= cov.width || cy >= cov.height) return 0;
    return cov.alpha[std::size_t(cy) * std::size_t(cov.width) + std::size_t(cx)];
  };
  for (int sy = on.top; sy < on.bottom; ++sy)
    for (int sx = on.left; sx < on.right; ++sx) {
      const std::size_t at = std::size_t(sy - box.top) * bw + std::size_t(sx - box.left);
      // A screen pixel whose middle device pixel the glyphs miss reads back as it was beneath.
      Pixel middle = under[at];
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx) {
          const int a = alpha(sx, sy, dx, dy);
          if (a == 0) continue;
          const Pixel p = BlendOver(font.colour, under[at], a);
          txt.device[(std::size_t(sy - on.top) * s + dy) * dw + std::size_t(sx - on.left) * s +
                     std::size_t(dx)] = 0xFF000000u | p;
          // The middle of s x s is (s/2, s/2): (1,1) for both s 2 and s 3.
          if (dx == s / 2 && dy == s / 2) middle = p;
        }
      txt.left[std::size_t(sy - on.top) * tw + std::size_t(sx - on.left)] = middle;
      // The whole-box copy gets the same value, so one WriteScreen carries every output's part.
      left[at] = middle;
    }
  return txt;
}

// Older text under the new one no longer stands where the new one lies.
void MarkOverwritten(Output& out, const DeviceText& txt) {
  for (DeviceText& older : out.texts) {
    // Both rectangles are in output pixels, so only the overlap is marked.
    const ScreenRect both = older.r.Clip(txt.r);
    for (int oy = both.top; oy < both.bottom; ++oy)
      for (int ox = both.left; ox < both.right; ++ox)
        older.stands[std::size_t(oy - older.r.top) * std::size_t(older.r.Width()) +
                     std::size_t(ox - older.r.left)] = 0;
  }
}

}  // namespace

bool DrawDeviceText(Scene& scene, Port& port, std::int32_t x, std::int32_t y,
                    const std::string& text, const FontRequest& font) {
  // Only outputs with a surface and a scale above 1 need device pixels.
  if (std::none_of(scene.outputs.begin(), scene.outputs.end(),
                   [](const auto& o) { return o->surface && o->scale > 1; }))
    return false;
  ScreenRect box;
  const std::vector<AtScale> rasters =
      RasteriseAtScales(scene, port.ScreenDpi(), x, y, text, font, &box);
  // True with nothing drawn where no glyph is drawn or the box leaves 32-bit coordinates, so no
  // fallback draws it either.
  if (rasters.empty()) return true;
  const int bw = int(box.Width()), bh = int(box.Height());
  std::vector<Pixel> under(std::size_t(bw) * std::size_t(bh));
  // One read of the whole box; every output composes from the same pixels.
  port.ReadScreen(box.left, box.top, bw, bh, under.data(), bw);
  // Starts as a copy, so pixels outside every output are written back unchanged.
  std::vector<Pixel> left = under;
  std::vector<DeviceText> made(scene.outputs.size());
  for (std::size_t o = 0; o < scene.outputs.size(); ++o) {
    const Output& out = *scene.outputs[o];
    const ScreenRect on = out.OnScreen().Clip(box);
    if (!out.surface || on.Empty()) continue;
    const auto raster = std::find_if(rasters.begin(), rasters.end(),
                                     [&out](const AtScale& a) { return a.scale == out.scale; });
    // An output whose scale gave an empty raster gets no text.
    if (raster != rasters.end()) made[o] = Compose(out, on, *raster, x, y, font, box, under, left);
  }
  // Written before the new texts join out.texts, so Overwrite checks this write only against older
  // texts; the new text's own pixels are then marked over them just after.
  port.WriteScreen(box.left, box.top, bw, bh, left.data(), bw);
  for (std::size_t o = 0; o < scene.outputs.size(); ++o) {
    Output& out = *scene.outputs[o];
    if (made[o].r.Empty()) continue;
    MarkOverwritten(out, made[o]);
    // Pixels whose middle device pixel the glyphs miss are written as they were, so the
    // overlay does not count them as changed: they are shown again all the same.
    const ScreenRect part = made[o].r;
    out.texts.push_back(std::move(made[o]));
    // make is true so a tile gets a plane even where the overlay finds nothing changed.
    Show(out, part, true);
  }
  scene.conn.Flush();
  return true;
}

void Overwrite(Output& out, std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
               std::int64_t stride) {
  const ScreenRect written = out.OnScreen().Clip(x, y, w, h);
  if (written.Empty()) return;
  for (DeviceText& t : out.texts) {
    const ScreenRect on = out.ToScreen(t.r);
    const ScreenRect both = on.Clip(written);
    const std::size_t tw = std::size_t(t.r.Width());
    for (int sy = both.top; sy < both.bottom; ++sy)
      for (int sx = both.left; sx < both.right; ++sx) {
        const std::size_t i = std::size_t(sy - on.top) * tw + std::size_t(sx - on.left);
        const Pixel p = src[std::int64_t(sy - y) * stride + (sx - x)];
        // Writing the very value the text left keeps its device pixels.
        if (p != t.left[i]) t.stands[i] = 0;
      }
  }
  // A text with no screen pixel standing is gone for good.
  std::erase_if(out.texts, [](const DeviceText& t) {
    return std::none_of(t.stands.begin(), t.stands.end(), [](std::uint8_t v) { return v != 0; });
  });
}

void PutText(const Output& out, const Plane& plane, std::uint32_t* pixels, const ScreenRect& r) {
  const int s = out.scale;
  // A buffer row is the plane's width in device pixels.
  const std::size_t stride = std::size_t(plane.r.Width()) * std::size_t(s);
  for (const DeviceText& t : out.texts) {
    const ScreenRect both = t.r.Clip(r);
    const std::size_t tw = std::size_t(t.r.Width()), dw = tw * std::size_t(s);
    for (int y = both.top; y < both.bottom; ++y)
      for (int x = both.left; x < both.right; ++x) {
        // A screen pixel written over since shows the buffer's own pixels.
        if (!t.stands[std::size_t(y - t.r.top) * tw + std::size_t(x - t.r.left)]) continue;
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) {
            const std::uint32_t p = t.device[(std::size_t(y - t.r.top) * s + dy) * dw +
                                             std::size_t(x - t.r.left) * s + std::size_t(dx)];
            // Device pixels the glyphs miss leave the buffer's pixel as it was.
            if (p)
              pixels[(std::size_t(y - plane.r.top) * s + dy) * stride +
                     std::size_t(x - plane.r.left) * s + dx] = p;
          }
      }
  }
}

}  // namespace platform::wayland
