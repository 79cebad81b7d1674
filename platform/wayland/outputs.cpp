/*
 * Learns where each output lies and how it is scaled and turned, lays one layer-shell surface over
 * each, and makes the buffers the overlay is drawn into. Each announced wl_output becomes an
 * Output whose listeners store every report as a Said marked known. MapOverlays then runs a fixed
 * order: surfaces made and committed bare, a pump until each is configured, the screen box laid
 * out, buffers made, and everything committed see-through. A removed global that is one of the
 * outputs ends the overlay.
 */
#include "platform/wayland/outputs.h"

#include <wayland-client.h>

#include <algorithm>

#include "platform/wayland/planes.h"
#include "platform/wayland/scene.h"
#include "platform/wayland/tuning.h"
#include "protocols/viewporter-client-protocol.h"
#include "protocols/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "protocols/xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

void OutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                    std::int32_t, std::int32_t, const char*, const char*, std::int32_t transform) {
  auto* out = static_cast<Output*>(data);
  // Only the place is kept: the physical size is dropped and w, h stay 0, since the size comes
  // from the mode or from xdg-output.
  out->geometry = Output::Said{true, x, y, 0, 0};
  out->transform = transform;
}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                std::int32_t) {
  auto* out = static_cast<Output*>(data);
  // Only the current mode counts; where no mode is marked current, mode stays unknown.
  if (flags & WL_OUTPUT_MODE_CURRENT) out->mode = Output::Said{true, 0, 0, w, h};
}
void OutputDone(void*, wl_output*) {}
void OutputScale(void* data, wl_output*, std::int32_t factor) {
  // A factor below 1 is taken as 1, since buffer sizes are multiplied by the scale.
  static_cast<Output*>(data)->said_scale = std::max(1, factor);
}
// Binding version 2 brings no events beyond these.
const wl_output_listener kOutputListener = {.geometry = OutputGeometry,
                                            .mode = OutputMode,
                                            .done = OutputDone,
                                            .scale = OutputScale,
                                            .name = nullptr,
                                            .description = nullptr};

// wlroots says (0, 0) for every output's place in wl_output; xdg-output tells the layout.
void XdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  static_cast<Output*>(data)->logical_place = Output::Said{true, x, y, 0, 0};
}
void XdgSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
  static_cast<Output*>(data)->logical_size = Output::Said{true, 0, 0, w, h};
}
void XdgDone(void*, zxdg_output_v1*) {}
void XdgName(void*, zxdg_output_v1*, const char*) {}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {.logical_position = XdgPosition,
                                                    .logical_size = XdgSize,
                                                    .done = XdgDone,
                                                    .name = XdgName,
                                                    .description = XdgDescription};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
                    std::uint32_t h) {
  auto* out = static_cast<Output*>(data);
  // Acked at once: the compositor wants each configure acked before a buffer is committed.
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // A zero width or height leaves the size to the client, so configured_size stays unknown and
  // Layout falls back to xdg-output or the mode. Configured is set either way, for the wait in
  // MapOverlays.
  if (w > 0 && h > 0)
    out->configured_size = Output::Said{true, 0, 0, std::int32_t(w), std::int32_t(h)};
  out->configured = true;
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  // MapOverlays checks EndingSoon once its wait is over, so a close during the wait fails the
  // mapping.
  static_cast<Output*>(data)->scene->conn.EndSoon();
}
const zwlr_layer_surface_v1_listener kLayerListener = {.configure = LayerConfigure,
                                                       .closed = LayerClosed};

// A layer surface on each output that shows something, over every window.
void MakeSurfaces(Scene& scene) {
  const Globals& g = scene.conn.globals;
  for (const auto& out : scene.outputs) {
    // An output with no current mode and no logical size gets no surface, and everything after
    // skips it.
    if (!out->mode.known && !out->logical_size.known) continue;  // shows nothing
    out->surface = wl_compositor_create_surface(g.compositor);
    out->layer = zwlr_layer_shell_v1_get_layer_surface(g.layer_shell, out->surface, out->output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zaz");
    zwlr_layer_surface_v1_add_listener(out->layer, &kLayerListener, out.get());
    zwlr_layer_surface_v1_set_anchor(
        out->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // -1 lays the surface over other surfaces' exclusive zones too, so panels are covered; with no
    // keyboard interactivity, typing goes on to the windows beneath.
    zwlr_layer_surface_v1_set_exclusive_zone(out->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        out->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // The first commit carries no buffer; it asks for the configure that MapOverlays waits for.
    wl_surface_commit(out->surface);
  }
}

// Each output's place from xdg-output where it is offered, and its size as the compositor
// configured the overlay over it: both in screen pixels, a scaled output's logical ones. The
// screen is the box round them all; false where nothing is left to fly over.
bool Layout(Scene& scene) {
  Bounds box;
  for (const auto& out : scene.outputs) {
    if (!out->surface) continue;
    // The place falls back to wl_output's geometry; the size falls back from the configure to
    // xdg-output to the current mode.
    const Output::Said& place = out->logical_place.known ? out->logical_place : out->geometry;
    const Output::Said& size = out->configured_size.known ? out->configured_size
                               : out->logical_size.known  ? out->logical_size
                                                          : out->mode;
    out->x = place.x, out->y = place.y, out->w = size.w, out->h = size.h;
    // A zero size leaves the output out of the box, and Shown false.
    if (out->w <= 0 || out->h <= 0) continue;
    // Right and bottom are taken in 64 bits, so x + w cannot overflow. Outputs at (0, 0) 1920 x
    // 1080 and (1920, 0) 2560 x 1440 make a box 4480 x 1440 from (0, 0).
    box.Add(out->x, out->y, std::int64_t{out->x} + out->w, std::int64_t{out->y} + out->h);
  }
  const std::int64_t width = box.Right() - box.Left(), height = box.Bottom() - box.Top();
  // The box is empty when no output was added; a width or height past INT32_MAX would not fit the
  // int below.
  if (box.Empty() || width > INT32_MAX || height > INT32_MAX) return false;
  // Left() and Top() subtract this origin, so a leftmost output at x = -1280 lies at 0.
  scene.origin_x = std::int32_t(box.Left()), scene.origin_y = std::int32_t(box.Top());
  scene.width = int(width), scene.height = int(height);
  scene.overlay = std::make_unique<overlay::Overlay>(scene.width, scene.height);
  return true;
}

// The tiles of each output, and the one see-through pixel under them (or the one plane).
bool MakeBuffers(Scene& scene, std::string* error) {
  const Globals& g = scene.conn.globals;
  for (const auto& out : scene.outputs) {
    if (!out->Shown()) continue;
    // At the output's scale each screen pixel is a block of device pixels, so the compositor
    // shows the buffers as they are, unscaled.
    out->scale = g.compositor_version >= 3 ? out->said_scale : 1;
    if (g.viewporter && g.subcompositor) {
      // One see-through pixel, stretched over the output; the tiles come as they are drawn.
      if (!out->clear_memory.Allocate(4)) return *error = NoMemory(), false;
      out->clear = MakeBuffer(g.shm, out->clear_memory, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
      out->viewport = wp_viewporter_get_viewport(g.viewporter, out->surface);
      // The destination is in surface pixels, so the 1 x 1 buffer covers w x h whatever the scale.
      wp_viewport_set_destination(out->viewport, out->w, out->h);
      out->grid = overlay::TileGrid(out->w, out->h, kTilePixels, kTilePixels);
    } else {
      out->grid = overlay::TileGrid(out->w, out->h, out->w, out->h);
    }
    // One empty slot per tile: planes are made as tiles come to show something.
    out->tiles.resize(std::size_t(out->grid.Count()));
    // Only the one-plane case makes its plane now: tile 0, over the whole output.
    if (!out->viewport && !MakePlane(*out, 0)) return *error = NoMemory(), false;
  }
  return true;
}

}  // namespace

Output::Output(Scene& scene_, std::uint32_t name_, wl_output* output_)
    : scene(&scene_), name(name_), output(output_) {
  // Listening from the start, the Output catches the events the compositor sends on binding;
  // WatchLayout adds xdg-output where its manager is bound.
  wl_output_add_listener(output, &kOutputListener, this);
  WatchLayout();
}

Output::~Output() = default;

std::int32_t Output::Left() const { return x - scene->origin_x; }
std::int32_t Output::Top() const { return y - scene->origin_y; }

void Output::WatchLayout() {
  zxdg_output_manager_v1* manager = scene->conn.globals.xdg_outputs;
  // With no manager, or once already asked, nothing happens, so a second call makes no second
  // xdg_output.
  if (!manager || xdg) return;
  xdg = zxdg_output_manager_v1_get_xdg_output(manager, output);
  zxdg_output_v1_add_listener(xdg, &kXdgOutputListener, this);
}

void Output::Close() {
  // Children go before their parents: the planes' subsurfaces and the viewport before the surface,
  // the layer surface before its wl_surface, and xdg before the output.
  for (auto& plane : tiles)
    if (plane) DropPlane(*plane);
  if (viewport) wp_viewport_destroy(viewport);
  if (clear) wl_buffer_destroy(clear);
  clear_memory.Release();
  if (layer) zwlr_layer_surface_v1_destroy(layer);
  if (surface) wl_surface_destroy(surface);
  if (xdg) zxdg_output_v1_destroy(xdg);
  if (output) wl_output_destroy(output);
  viewport = nullptr, clear = nullptr, layer = nullptr, surface = nullptr, xdg = nullptr;
  output = nullptr;
}

bool MapOverlays(Scene& scene, std::string* error) {
  MakeSurfaces(scene);
  // Outputs without a surface count as configured; the wait ends after kReplyWaitUs.
  const bool configured = scene.conn.PumpUntil(
      [&scene] {
        return std::all_of(scene.outputs.begin(), scene.outputs.end(),
                           [](const auto& o) { return !o->surface || o->configured; });
      },
      kReplyWaitUs);
  if (!configured || scene.conn.EndingSoon()) {
    *error = "the Wayland compositor did not place the overlay";
    return false;
  }
  if (!Layout(scene)) {
    *error = "the Wayland compositor shows no output to fly over";
    return false;
  }
  if (!MakeBuffers(scene, error)) return false;
  // All see-through: the whole of each output, for the pointer to enter.
  for (const auto& out : scene.outputs) {
    if (!out->Shown()) continue;
    // The stretched clear pixel maps the surface over the whole output, so the pointer can enter
    // it.
    if (out->viewport) {
      wl_surface_attach(out->surface, out->clear, 0, 0);
      wl_surface_damage(out->surface, 0, 0, out->w, out->h);
      wl_surface_commit(out->surface);
    } else {
      Plane& whole = *out->tiles[0];
      whole.dirty = true;
      whole.damage = whole.r;
      Commit(whole);
    }
  }
  scene.conn.Flush();
  scene.conn.outputs_fixed = true;
  // Returns once the compositor has handled everything sent above.
  scene.conn.Roundtrip();
  return true;
}

void Scene::OutputAdded(std::uint32_t name, wl_output* output) {
  outputs.push_back(std::make_unique<Output>(*this, name, output));
}

void Scene::GlobalRemoved(std::uint32_t name) {
  for (const auto& out : outputs)
    if (out->name == name) conn.EndSoon();
}

}  // namespace platform::wayland
