// The planes: surfaces that show part of an output's overlay, each with two buffers filled
// from the overlay rule, committed as the compositor is ready for them. Their frame and
// buffer handlers get the plane.
#pragma once

#include <cstdint>

#include "platform/port.h"
#include "platform/wayland/shared_memory.h"

struct wl_buffer;
struct wl_callback;
struct wl_subsurface;
struct wl_surface;

namespace platform::wayland {

struct Output;
struct Scene;

// A surface that shows part of an output's overlay, the rectangle r (output pixels).
struct Plane {
  Output* out = nullptr;
  int index = 0;  // its tile
  wl_surface* surface = nullptr;
  wl_subsurface* sub = nullptr;  // null: the output's layer surface itself
  ScreenRect r{};
  // Two buffers of the overlay's picture for r (ARGB, premultiplied: 0 is see-through), at
  // the output's scale. The compositor may read a committed buffer until it releases it, so
  // a commit fills the other one: a step is never shown half drawn.
  struct Buffer {
    Plane* plane = nullptr;
    SharedMemory memory;
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    bool busy = false;  // committed and not yet released
    // What was written since this buffer was last filled (output pixels; empty: nothing).
    ScreenRect stale{};
  };
  Buffer buffers[2];
  Buffer* Free() {
    for (Buffer& b : buffers)
      if (!b.busy) return &b;
    return nullptr;
  }
  // What was written since the last commit (output pixels), and the frame callback asked for
  // with the last commit, while it has not come.
  bool dirty = false;
  ScreenRect damage{};
  wl_callback* frame = nullptr;
  std::int64_t frame_asked = 0;
  // The last commit showed nothing opaque: once shown, the plane can go.
  bool clear = false;
};

// A plane over the tile, with its buffers; null where there is no memory for it.
Plane* MakePlane(Output& out, int tile);
void DropPlane(Plane& plane);
// Commits what was written to a plane, asking for the next frame callback.
void Commit(Plane& plane);
// Commits every plane that waits to (Settle).
void CommitAll(Scene& scene);
// What was written in `part` (output pixels) is to be shown: the planes there show it
// again, and a tile that has none gets one where something there is opaque (or anyway,
// where `make`).
void Show(Output& out, const ScreenRect& part, bool make);

}  // namespace platform::wayland
