#include "platform/wayland/planes.h"

#include <wayland-client.h>

#include <algorithm>
#include <vector>

#include "platform/common/geometry.h"
#include "platform/wayland/outputs.h"
#include "platform/wayland/scene.h"
#include "platform/wayland/tuning.h"

namespace platform::wayland {

namespace {

void FrameDone(void* data, wl_callback*, std::uint32_t) {
  auto& plane = *static_cast<Plane*>(data);
  Scene& scene = *plane.out->scene;
  wl_callback_destroy(plane.frame);
  plane.frame = nullptr;
  // The compositor is ready for more: what came meanwhile goes now. A tile shown all
  // see-through goes, and its memory with it.
  if (plane.dirty)
    Commit(plane);
  else if (plane.clear && plane.sub)
    DropPlane(plane);
  // Every commit drawn: captures show the desktop again where the overlay turned clear.
  if (scene.AllShown()) scene.overlay->Repainted();
}
const wl_callback_listener kFrameListener = {.done = FrameDone};

// The compositor has let go of one of a plane's buffers.
void BufferRelease(void* data, wl_buffer*) {
  auto* b = static_cast<Plane::Buffer*>(data);
  b->busy = false;
  if (b->plane->dirty && !b->plane->frame) Commit(*b->plane);
}
const wl_buffer_listener kBufferListener = {.release = BufferRelease};

// Fills r (output pixels, in the plane) of a buffer from the overlay, each pixel a block of
// the output's scale: nearest neighbour, so every pixel keeps its own colour whole.
void FillScaled(const Plane& plane, std::uint32_t* pixels, const ScreenRect& r) {
  const Output& out = *plane.out;
  const int s = out.scale;
  const std::size_t stride = std::size_t(plane.r.Width()) * std::size_t(s);
  const std::size_t bx = std::size_t(r.left - plane.r.left) * std::size_t(s);
  const int w = int(r.Width());
  std::vector<std::uint32_t> band(std::size_t(w) * kFillBandRows);
  ForBands(int(r.Height()), kFillBandRows, [&](int top, int rows) {
    const ScreenRect rows_r{r.left, r.top + top, r.right, r.top + top + rows};
    out.scene->overlay->CopyOut(out.ToScreen(rows_r), band.data(), w);
    for (int y = 0; y < rows; ++y) {
      std::uint32_t* row =
          pixels + std::size_t(rows_r.top - plane.r.top + y) * std::size_t(s) * stride + bx;
      const std::uint32_t* from = band.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) std::fill_n(row + std::size_t(x) * s, s, from[x]);
      for (int k = 1; k < s; ++k)
        std::copy_n(row, std::size_t(w) * std::size_t(s), row + std::size_t(k) * stride);
    }
  });
}

// Fills r (output pixels, in the plane) of one of its buffers from the overlay, and the
// text's own device pixels where the text drawn there still stands.
void Fill(const Plane& plane, std::uint32_t* pixels, const ScreenRect& r) {
  const Output& out = *plane.out;
  if (out.scale == 1 && out.texts.empty()) {
    const std::size_t stride = std::size_t(plane.r.Width());
    out.scene->overlay->CopyOut(
        out.ToScreen(r),
        pixels + std::size_t(r.top - plane.r.top) * stride + std::size_t(r.left - plane.r.left),
        std::int64_t(stride));
    return;
  }
  FillScaled(plane, pixels, r);
  PutText(out, plane, pixels, r);
}

// Where a tile that has no plane shows something opaque in `in` (output pixels).
bool AnyOpaque(const Output& out, const ScreenRect& in) {
  for (int y = in.top; y < in.bottom; ++y)
    for (int x = in.left; x < in.right; ++x)
      if (out.scene->overlay->Opaque(out.Left() + x, out.Top() + y)) return true;
  return false;
}

}  // namespace

Plane* MakePlane(Output& out, int tile) {
  const Globals& g = out.scene->conn.globals;
  auto plane = std::make_unique<Plane>();
  plane->out = &out;
  plane->index = tile;
  plane->r = out.grid.Tile(tile);
  const int s = out.scale;
  const int bw = int(plane->r.Width()) * s, bh = int(plane->r.Height()) * s, stride = bw * 4;
  // Fresh shared memory is all zero, as a fresh tile is: what it shows is filled in by the
  // first commit.
  for (Plane::Buffer& b : plane->buffers) {
    if (!b.memory.Allocate(std::size_t(stride) * std::size_t(bh))) {
      for (Plane::Buffer& made : plane->buffers)
        if (made.buffer) wl_buffer_destroy(made.buffer);
      return nullptr;
    }
    b.plane = plane.get();
    b.pixels = static_cast<std::uint32_t*>(b.memory.data);
    b.buffer = MakeBuffer(g.shm, b.memory, bw, bh, stride, WL_SHM_FORMAT_ARGB8888);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    b.stale = plane->r;
  }
  if (out.viewport) {
    plane->surface = wl_compositor_create_surface(g.compositor);
    plane->sub = wl_subcompositor_get_subsurface(g.subcompositor, plane->surface, out.surface);
    wl_subsurface_set_position(plane->sub, plane->r.left, plane->r.top);
    // Shown as soon as it is committed; the pointer goes to the layer surface beneath.
    wl_subsurface_set_desync(plane->sub);
    wl_region* none = wl_compositor_create_region(g.compositor);
    wl_surface_set_input_region(plane->surface, none);
    wl_region_destroy(none);
  } else {
    plane->surface = out.surface;
    for (Plane::Buffer& b : plane->buffers) b.stale = ScreenRect{};
  }
  if (s > 1) wl_surface_set_buffer_scale(plane->surface, s);
  plane->damage = plane->r;
  plane->dirty = true;
  out.tiles[std::size_t(tile)] = std::move(plane);
  return out.tiles[std::size_t(tile)].get();
}

void DropPlane(Plane& plane) {
  Output& out = *plane.out;
  if (plane.frame) wl_callback_destroy(plane.frame);
  if (plane.sub) wl_subsurface_destroy(plane.sub);
  if (plane.sub) wl_surface_destroy(plane.surface);
  for (Plane::Buffer& b : plane.buffers) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b.memory.Release();
  }
  out.tiles[std::size_t(plane.index)].reset();
}

void Commit(Plane& plane) {
  if (!plane.dirty) return;
  // Both buffers still with the compositor: the next release commits.
  Plane::Buffer* b = plane.Free();
  if (!b) return;
  Connection& conn = plane.out->scene->conn;
  if (!b->stale.Empty()) {
    Fill(plane, b->pixels, b->stale);
    b->stale = ScreenRect{};
  }
  const int s = plane.out->scale;
  if (plane.sub) {
    const std::size_t n = std::size_t(plane.r.Width()) * std::size_t(plane.r.Height()) *
                          std::size_t(s) * std::size_t(s);
    plane.clear = std::all_of(b->pixels, b->pixels + n, [](std::uint32_t p) { return p == 0; });
  }
  b->busy = true;
  wl_surface_attach(plane.surface, b->buffer, 0, 0);
  const ScreenRect d = Offset(plane.damage, -plane.r.left, -plane.r.top);
  if (conn.globals.compositor_version >= 4)
    wl_surface_damage_buffer(plane.surface, d.left * s, d.top * s, int(d.Width()) * s,
                             int(d.Height()) * s);
  else
    wl_surface_damage(plane.surface, d.left, d.top, int(d.Width()), int(d.Height()));
  if (plane.frame) wl_callback_destroy(plane.frame);
  plane.frame = wl_surface_frame(plane.surface);
  wl_callback_add_listener(plane.frame, &kFrameListener, &plane);
  plane.frame_asked = MonotonicMicros();
  wl_surface_commit(plane.surface);
  conn.Flush();
  plane.dirty = false;
  plane.damage = ScreenRect{};
}

void CommitAll(Scene& scene) {
  for (const auto& out : scene.outputs)
    for (const auto& p : out->tiles)
      if (p && p->dirty) Commit(*p);
}

void Show(Output& out, const ScreenRect& part, bool make) {
  if (out.tiles.empty()) return;
  bool made = false;
  out.grid.ForTiles(part, [&](int i, const ScreenRect& in) {
    Plane* plane = out.tiles[std::size_t(i)].get();
    if (!plane) {
      // All see-through where there is no plane: nothing to show.
      if (!make && !AnyOpaque(out, in)) return;
      plane = MakePlane(out, i);
      if (!plane) out.scene->conn.Fail(NoMemory());
      made = true;
    }
    for (Plane::Buffer& b : plane->buffers) b.stale = b.stale.Union(in);
    plane->damage = plane->damage.Union(in);
    plane->dirty = true;
    // Held back only while the compositor has not drawn the last commit yet.
    if (!plane->frame) Commit(*plane);
  });
  // A new subsurface, and where it lies, come with its parent's commit.
  if (made) wl_surface_commit(out.surface);
}

bool Scene::AllShown() const {
  for (const auto& out : outputs)
    for (const auto& p : out->tiles)
      if (p && (p->dirty || p->frame)) return false;
  return true;
}

std::int64_t Scene::NextDue() {
  std::int64_t wake = INT64_MAX;
  for (const auto& out : outputs)
    for (const auto& p : out->tiles)
      if (p && p->dirty && p->frame && p->Free())
        wake = std::min(wake, p->frame_asked + kFrameWaitUs);
  return wake;
}

void Scene::Due(std::int64_t now) {
  for (const auto& out : outputs)
    for (const auto& p : out->tiles)
      if (p && p->dirty && (!p->frame || now >= p->frame_asked + kFrameWaitUs)) Commit(*p);
}

}  // namespace platform::wayland
