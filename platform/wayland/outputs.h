// The outputs: where each lies in the layout, and the overlay's surface over it, cut into
// tiles. The handlers of wl_output, xdg-output and the layer surface get their output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/geometry.h"
#include "platform/overlay/host.h"
#include "platform/port.h"
#include "platform/wayland/shared_memory.h"
#include "platform/wayland/text.h"

struct wl_buffer;
struct wl_output;
struct wl_surface;
struct wp_viewport;
struct zwlr_layer_surface_v1;
struct zxdg_output_v1;

namespace platform::wayland {

struct Plane;
struct Scene;

// One output and the overlay on it.
struct Output {
  Output(Scene& scene, std::uint32_t name, wl_output* output);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Scene* scene = nullptr;
  std::uint32_t name = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  // Its place in the layout and its size, in screen pixels: where the compositor says so,
  // its logical place and size (xdg-output), else what wl_output says (the current mode).
  std::int32_t x = 0, y = 0;
  int w = 0, h = 0;
  struct Said {
    bool known = false;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
  } geometry, mode, logical_place, logical_size, configured_size;
  // Rotated or flipped: its copies come in another orientation than the screen's.
  std::int32_t transform = 0;  // WL_OUTPUT_TRANSFORM_NORMAL
  // Device pixels to a screen pixel along each axis, as wl_output says; and as the buffers
  // are drawn (1 where the compositor cannot take a buffer scale).
  int said_scale = 1, scale = 1;

  // The layer surface over the whole output: it takes the pointer (but in the home box).
  // Where the compositor can stretch a buffer (wp_viewporter), it shows one see-through
  // pixel stretched over the output, and what is drawn lies in subsurfaces over it, one to a
  // tile that holds something opaque: the overlay costs what it shows. Elsewhere the layer
  // surface itself is the one plane, over the whole output.
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  bool configured = false;
  wp_viewport* viewport = nullptr;
  SharedMemory clear_memory;
  wl_buffer* clear = nullptr;
  // The tiles (output pixels, the last ones cut at the output's edges), row by row, and
  // the plane of each that has one.
  overlay::TileGrid grid;
  std::vector<std::unique_ptr<Plane>> tiles;
  // Text drawn at its device pixels, the newest last.
  std::vector<DeviceText> texts;

  // Screen coordinates of the output's corner.
  std::int32_t Left() const;
  std::int32_t Top() const;
  // Where it lies on the screen.
  ScreenRect OnScreen() const { return ScreenRect{Left(), Top(), Left() + w, Top() + h}; }
  // A rectangle of the screen in the output's own pixels.
  ScreenRect FromScreen(const ScreenRect& r) const { return Offset(r, -Left(), -Top()); }
  // A rectangle of the output's own on the screen.
  ScreenRect ToScreen(const ScreenRect& r) const { return Offset(r, Left(), Top()); }
  // Shows something, so the overlay covers it.
  bool Shown() const { return surface && w > 0 && h > 0; }

  // Asks where the output lies in the layout, where the compositor can say.
  void WatchLayout();
  // Takes the overlay off it and lets go of it.
  void Close();
};

// Lays the overlay over every output and shows it, all see-through; false with one line in
// `error` where it cannot.
bool MapOverlays(Scene& scene, std::string* error);

}  // namespace platform::wayland
