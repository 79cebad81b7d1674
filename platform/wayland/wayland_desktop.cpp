#include "platform/wayland/wayland_desktop.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/clock.h"
#include "platform/posix/signals.h"
#include "platform/text/text_raster.h"
#include "platform/wayland/shm_pixels.h"
#include "protocols/viewporter-client-protocol.h"
#include "protocols/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "protocols/wlr-screencopy-unstable-v1-client-protocol.h"
#include "protocols/xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// How long the start waits for the compositor to say where the pointer is.
constexpr std::int64_t kEnterWaitUs = 300'000;
// The most a copy of the screen takes at once.
constexpr std::int64_t kCaptureBytes = 1 << 20;
// The overlay's tiles, in screen pixels: what a drawn part costs is what its tiles hold.
constexpr int kTile = 128;
// A frame callback that has not come by then (an output that shows nothing just now) no
// longer holds back what was written.
constexpr std::int64_t kFrameWaitUs = 50'000;
// Replies the compositor owes (configure, a copy of the screen).
constexpr std::int64_t kReplyWaitUs = 2'000'000;

// Shared memory the compositor can map: an anonymous file, sized and mapped here.
struct SharedMemory {
  int fd = -1;
  void* data = nullptr;
  std::size_t bytes = 0;

  bool Allocate(std::size_t size) {
    Release();
    fd = memfd_create("zaz", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, off_t(size)) != 0) return Release(), false;
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return data = nullptr, Release(), false;
    bytes = size;
    return true;
  }
  void Release() {
    if (data) munmap(data, bytes);
    if (fd >= 0) close(fd);
    fd = -1, data = nullptr, bytes = 0;
  }
};

wl_buffer* MakeBuffer(wl_shm* shm, const SharedMemory& memory, int w, int h, int stride,
                      std::uint32_t format) {
  wl_shm_pool* pool = wl_shm_create_pool(shm, memory.fd, std::int32_t(memory.bytes));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, format);
  wl_shm_pool_destroy(pool);
  return buffer;
}

}  // namespace

// One output and the overlay on it.
struct Desktop::Output {
  Desktop* desk = nullptr;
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
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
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
  // The tiles (output pixels, the last ones cut at the output's edges), row by row.
  int tile_w = 0, tile_h = 0, tiles_across = 0, tiles_down = 0;
  std::vector<std::unique_ptr<Plane>> tiles;
  ScreenRect Tile(int i) const {
    const int l = (i % tiles_across) * tile_w, t = (i / tiles_across) * tile_h;
    return ScreenRect{l, t, std::min(l + tile_w, w), std::min(t + tile_h, h)};
  }
  // Text drawn at the output's device pixels (output pixels): what it left in each screen
  // pixel (what reads give), and its device pixels, 0 where the glyphs do not reach. A pixel
  // written over with anything else shows the screen pixel again.
  struct Text {
    ScreenRect r{};
    std::vector<Pixel> left;
    std::vector<std::uint8_t> stands;
    std::vector<std::uint32_t> device;  // r.Width() * scale a row
  };
  std::vector<Text> texts;

  // Screen coordinates of the output's corner.
  std::int32_t Left() const { return x - desk->origin_x_; }
  std::int32_t Top() const { return y - desk->origin_y_; }
  // Where it lies on the screen.
  ScreenRect OnScreen() const { return ScreenRect{Left(), Top(), Left() + w, Top() + h}; }
};

// A surface that shows part of an output's overlay, the rectangle r (output pixels).
struct Desktop::Plane {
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

// One copy of part of an output's picture.
struct Desktop::Capture {
  bool offered = false, listed = false, ready = false, failed = false;
  // The best buffer offered that the backend can read (shm_pixels.h).
  std::uint32_t format = 0, w = 0, h = 0, stride = 0, flags = 0;
};

namespace {

using Output = Desktop::Output;
using Plane = Desktop::Plane;
using Capture = Desktop::Capture;

// --- listeners

void RegistryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                    std::uint32_t version) {
  static_cast<Desktop*>(data)->OnGlobal(registry, name, interface, version);
}
void RegistryGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  static_cast<Desktop*>(data)->OnGlobalRemove(name);
}
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void OutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                    std::int32_t, std::int32_t, const char*, const char*, std::int32_t transform) {
  auto* out = static_cast<Output*>(data);
  out->geometry = Output::Said{true, x, y, 0, 0};
  out->transform = transform;
}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                std::int32_t) {
  auto* out = static_cast<Output*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) out->mode = Output::Said{true, 0, 0, w, h};
}
void OutputDone(void*, wl_output*) {}
void OutputScale(void* data, wl_output*, std::int32_t factor) {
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
const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName,
                                                    XdgDescription};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
                    std::uint32_t h) {
  auto* out = static_cast<Output*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  if (w > 0 && h > 0)
    out->configured_size = Output::Said{true, 0, 0, std::int32_t(w), std::int32_t(h)};
  out->configured = true;
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<Output*>(data)->desk->EndSoon();
}
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void FrameDone(void* data, wl_callback*, std::uint32_t) {
  auto* plane = static_cast<Plane*>(data);
  plane->out->desk->OnFrameDone(*plane);
}
const wl_callback_listener kFrameListener = {FrameDone};

void BufferRelease(void* data, wl_buffer*) {
  auto* b = static_cast<Plane::Buffer*>(data);
  b->busy = false;
  b->plane->out->desk->OnReleased(*b->plane);
}
const wl_buffer_listener kBufferListener = {BufferRelease};

void SeatCapabilities(void* data, wl_seat*, std::uint32_t caps) {
  static_cast<Desktop*>(data)->OnSeatCapabilities(caps);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void PointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t sx,
                  wl_fixed_t sy) {
  static_cast<Desktop*>(data)->OnPointerAt(surface, wl_fixed_to_double(sx), wl_fixed_to_double(sy));
}
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
  static_cast<Desktop*>(data)->OnPointerLeave();
}
void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
  // Motion belongs to the surface last entered.
  static_cast<Desktop*>(data)->OnPointerAt(nullptr, wl_fixed_to_double(sx), wl_fixed_to_double(sy));
}
void PointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
}
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// Binding version 5 brings no events beyond these.
const wl_pointer_listener kPointerListener = {.enter = PointerEnter,
                                              .leave = PointerLeave,
                                              .motion = PointerMotion,
                                              .button = PointerButton,
                                              .axis = PointerAxis,
                                              .frame = PointerFrame,
                                              .axis_source = PointerAxisSource,
                                              .axis_stop = PointerAxisStop,
                                              .axis_discrete = PointerAxisDiscrete,
                                              .axis_value120 = nullptr};

void CaptureBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w,
                   std::uint32_t h, std::uint32_t stride) {
  auto* c = static_cast<Capture*>(data);
  if (FormatRank(format) <= (c->offered ? FormatRank(c->format) : 0)) return;
  c->offered = true;
  c->format = format, c->w = w, c->h = h, c->stride = stride;
}
void CaptureFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Capture*>(data)->flags = flags;
}
void CaptureReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                  std::uint32_t) {
  static_cast<Capture*>(data)->ready = true;
}
void CaptureFailed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Capture*>(data)->failed = true;
}
void CaptureDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t) {}
void CaptureDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void CaptureBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Capture*>(data)->listed = true;
}
const zwlr_screencopy_frame_v1_listener kCaptureListener = {
    CaptureBuffer, CaptureFlags,  CaptureReady,     CaptureFailed,
    CaptureDamage, CaptureDmabuf, CaptureBufferDone};

}  // namespace

// --- opening and closing

std::unique_ptr<Desktop> Desktop::Open(const char* display, std::string* error, Refusal* refusal,
                                       const Options& options) {
  std::unique_ptr<Desktop> desk(new Desktop);
  if (!desk->Connect(display, options, error, refusal)) return nullptr;
  *refusal = Refusal::kCannotOverlay;
  if (!desk->MapOverlays(error)) return nullptr;
  desk->TakeHome();
  Signals::Install();
  return desk;
}

bool Desktop::Connect(const char* display, const Options& options, std::string* error,
                      Refusal* refusal) {
  const std::string named = display ? display : (std::getenv("WAYLAND_DISPLAY") ?: "");
  *refusal = Refusal::kNoCompositor;
  // libwayland's own messages would make a second line: CheckConnection says what happened.
  wl_log_set_handler_client([](const char*, va_list) {});
  display_ = wl_display_connect(display);
  if (!display_) {
    *error = "cannot connect to the Wayland compositor \"" + named + "\"";
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs and the seat say of themselves. A compositor that
  // answers nothing is no way out to X11 either.
  *refusal = Refusal::kCannotOverlay;
  if (!Answered() || !Answered()) {
    *error = "the Wayland compositor \"" + named + "\" did not answer within " +
             std::to_string(kReplyWaitUs / 1'000'000) + " s";
    return false;
  }
  std::string missing;
  if (!layer_shell_)
    missing = "layer shell (zwlr_layer_shell_v1)";
  else if (!compositor_ || !shm_)
    missing = "surfaces in shared memory";
  if (!missing.empty()) {
    *error = "the Wayland compositor \"" + named + "\" offers no " + missing +
             ", so zaz cannot draw over its windows";
    return false;
  }
  if (viewporter_ && !options.tiles) {
    wp_viewporter_destroy(viewporter_);
    viewporter_ = nullptr;
  }
  // Without a copy of the screen the overlay flies blind.
  if (screencopy_ && !options.screen_copy) {
    zwlr_screencopy_manager_v1_destroy(screencopy_);
    screencopy_ = nullptr;
  }
  return true;
}

void Desktop::OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
  const std::string kind = interface;
  if (kind == wl_compositor_interface.name) {
    compositor_version_ = std::min(version, 4u);
    compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, compositor_version_));
  } else if (kind == wl_subcompositor_interface.name) {
    subcompositor_ = static_cast<wl_subcompositor*>(
        wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  } else if (kind == wp_viewporter_interface.name) {
    viewporter_ =
        static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  } else if (kind == wl_shm_interface.name) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == wl_seat_interface.name && !seat_) {
    seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(seat_, &kSeatListener, this);
  } else if (kind == zwlr_layer_shell_v1_interface.name) {
    layer_shell_ = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (kind == zwlr_screencopy_manager_v1_interface.name) {
    screencopy_version_ = std::min(version, 3u);
    screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_screencopy_manager_v1_interface, screencopy_version_));
  } else if (kind == zxdg_output_manager_v1_interface.name) {
    xdg_outputs_ = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
    for (const auto& out : outputs_) WatchLayout(*out);
  } else if (kind == wl_output_interface.name) {
    // The screen is the layout of the outputs there were at the start.
    if (mapped_) return EndSoon();
    auto out = std::make_unique<Output>();
    out->desk = this;
    out->name = name;
    out->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
    wl_output_add_listener(out->output, &kOutputListener, out.get());
    WatchLayout(*out);
    outputs_.push_back(std::move(out));
  }
}

void Desktop::WatchLayout(Output& out) {
  if (!xdg_outputs_ || out.xdg) return;
  out.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_outputs_, out.output);
  zxdg_output_v1_add_listener(out.xdg, &kXdgOutputListener, &out);
}

void Desktop::OnGlobalRemove(std::uint32_t name) {
  for (const auto& out : outputs_)
    if (out->name == name) EndSoon();
}

void Desktop::OnSeatCapabilities(std::uint32_t caps) {
  const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
  if (has && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!has && pointer_) {
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
  }
}

bool Desktop::MapOverlays(std::string* error) {
  MakeSurfaces();
  const bool configured = PumpUntil(
      [this] {
        return std::all_of(outputs_.begin(), outputs_.end(),
                           [](const auto& o) { return !o->surface || o->configured; });
      },
      kReplyWaitUs);
  if (!configured || ending_) {
    *error = "the Wayland compositor did not place the overlay";
    return false;
  }
  if (!Layout()) {
    *error = "the Wayland compositor shows no output to fly over";
    return false;
  }
  if (!MakeBuffers(error)) return false;
  // All see-through: the whole of each output, for the pointer to enter.
  for (const auto& out : outputs_) {
    if (!out->surface || out->w <= 0 || out->h <= 0) continue;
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
  wl_display_flush(display_);
  mapped_ = true;
  Roundtrip();
  return true;
}

void Desktop::MakeSurfaces() {
  for (const auto& out : outputs_) {
    if (!out->mode.known && !out->logical_size.known) continue;  // shows nothing
    out->surface = wl_compositor_create_surface(compositor_);
    out->layer = zwlr_layer_shell_v1_get_layer_surface(layer_shell_, out->surface, out->output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zaz");
    zwlr_layer_surface_v1_add_listener(out->layer, &kLayerListener, out.get());
    zwlr_layer_surface_v1_set_anchor(
        out->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(out->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        out->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_commit(out->surface);
  }
}

// Each output's place from xdg-output where it is offered, and its size as the compositor
// configured the overlay over it: both in screen pixels, a scaled output's logical ones. The
// screen is the box round them all.
bool Desktop::Layout() {
  std::int64_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const auto& out : outputs_) {
    if (!out->surface) continue;
    const Output::Said& place = out->logical_place.known ? out->logical_place : out->geometry;
    const Output::Said& size = out->configured_size.known ? out->configured_size
                               : out->logical_size.known  ? out->logical_size
                                                          : out->mode;
    out->x = place.x, out->y = place.y, out->w = size.w, out->h = size.h;
    if (out->w <= 0 || out->h <= 0) continue;
    x0 = std::min<std::int64_t>(x0, out->x), y0 = std::min<std::int64_t>(y0, out->y);
    x1 = std::max<std::int64_t>(x1, std::int64_t{out->x} + out->w);
    y1 = std::max<std::int64_t>(y1, std::int64_t{out->y} + out->h);
  }
  if (x1 <= x0 || y1 <= y0 || x1 - x0 > INT32_MAX || y1 - y0 > INT32_MAX) return false;
  origin_x_ = std::int32_t(x0), origin_y_ = std::int32_t(y0);
  width_ = int(x1 - x0), height_ = int(y1 - y0);
  overlay_ = std::make_unique<overlay::Overlay>(width_, height_);
  return true;
}

bool Desktop::MakeBuffers(std::string* error) {
  for (const auto& out : outputs_) {
    if (!out->surface || out->w <= 0 || out->h <= 0) continue;
    // At the output's scale each screen pixel is a block of device pixels, so the compositor
    // shows the buffers as they are, unscaled.
    out->scale = compositor_version_ >= 3 ? out->said_scale : 1;
    if (viewporter_ && subcompositor_) {
      // One see-through pixel, stretched over the output; the tiles come as they are drawn.
      if (!out->clear_memory.Allocate(4)) {
        *error = std::string("no shared memory for the overlay: ") + std::strerror(errno);
        return false;
      }
      out->clear = MakeBuffer(shm_, out->clear_memory, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
      out->viewport = wp_viewporter_get_viewport(viewporter_, out->surface);
      wp_viewport_set_destination(out->viewport, out->w, out->h);
      out->tile_w = out->tile_h = kTile;
    } else {
      out->tile_w = out->w, out->tile_h = out->h;
    }
    out->tiles_across = (out->w + out->tile_w - 1) / out->tile_w;
    out->tiles_down = (out->h + out->tile_h - 1) / out->tile_h;
    out->tiles.resize(std::size_t(out->tiles_across) * std::size_t(out->tiles_down));
    if (!out->viewport && !MakePlane(*out, 0)) {
      *error = std::string("no shared memory for the overlay: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

Desktop::Plane* Desktop::MakePlane(Output& out, int tile) {
  auto plane = std::make_unique<Plane>();
  plane->out = &out;
  plane->index = tile;
  plane->r = out.Tile(tile);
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
    b.buffer = MakeBuffer(shm_, b.memory, bw, bh, stride, WL_SHM_FORMAT_ARGB8888);
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    b.stale = plane->r;
  }
  if (out.viewport) {
    plane->surface = wl_compositor_create_surface(compositor_);
    plane->sub = wl_subcompositor_get_subsurface(subcompositor_, plane->surface, out.surface);
    wl_subsurface_set_position(plane->sub, plane->r.left, plane->r.top);
    // Shown as soon as it is committed; the pointer goes to the layer surface beneath.
    wl_subsurface_set_desync(plane->sub);
    wl_region* none = wl_compositor_create_region(compositor_);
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

void Desktop::DropPlane(Plane& plane) {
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

void Desktop::Show(Output& out, const ScreenRect& part, bool make) {
  if (out.tiles.empty()) return;
  bool made = false;
  const int tx0 = part.left / out.tile_w, tx1 = (part.right - 1) / out.tile_w;
  const int ty0 = part.top / out.tile_h, ty1 = (part.bottom - 1) / out.tile_h;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      const int i = ty * out.tiles_across + tx;
      const ScreenRect in = out.Tile(i).Clip(part);
      Plane* plane = out.tiles[std::size_t(i)].get();
      if (!plane) {
        bool opaque = make;
        for (int y = in.top; y < in.bottom && !opaque; ++y)
          for (int x = in.left; x < in.right && !opaque; ++x)
            opaque = overlay_->Opaque(out.Left() + x, out.Top() + y);
        // All see-through where there is no plane: nothing to show.
        if (!opaque) continue;
        plane = MakePlane(out, i);
        if (!plane) Fail(std::string("no shared memory for the overlay: ") + std::strerror(errno));
        made = true;
      }
      for (Plane::Buffer& b : plane->buffers) b.stale = b.stale.Union(in);
      plane->damage = plane->damage.Union(in);
      plane->dirty = true;
      // Held back only while the compositor has not drawn the last commit yet.
      if (!plane->frame) Commit(*plane);
    }
  // A new subsurface, and where it lies, come with its parent's commit.
  if (made) wl_surface_commit(out.surface);
}

// The pointer's place at the start is home: the compositor says where it is as soon as the
// overlay lies under it. Then the overlay lets the home box through to the windows beneath.
void Desktop::TakeHome() {
  if (pointer_) PumpUntil([this] { return home_known_; }, kEnterWaitUs);
  if (!home_known_) {
    // Nothing said yet (no pointer, or it is away): the first word the compositor sends
    // will be the place the program took as home, the middle of the screen.
    last_ = CursorPoint{width_ / 2, height_ / 2};
    provisional_ = true;
  }
}

void Desktop::CutHomeBox() {
  for (const auto& out : outputs_) {
    if (!out->surface) continue;
    wl_region* region = wl_compositor_create_region(compositor_);
    wl_region_add(region, 0, 0, out->w, out->h);
    wl_region_subtract(region, home_.x - kHomeReach - out->Left(),
                       home_.y - kHomeReach - out->Top(), 2 * kHomeReach + 1, 2 * kHomeReach + 1);
    wl_surface_set_input_region(out->surface, region);
    wl_region_destroy(region);
    wl_surface_commit(out->surface);
  }
  wl_display_flush(display_);
}

Desktop::~Desktop() { Close(); }

void Desktop::Close() {
  if (!display_) return;
  for (const auto& out : outputs_) {
    for (auto& plane : out->tiles)
      if (plane) DropPlane(*plane);
    if (out->viewport) wp_viewport_destroy(out->viewport);
    if (out->clear) wl_buffer_destroy(out->clear);
    out->clear_memory.Release();
    if (out->layer) zwlr_layer_surface_v1_destroy(out->layer);
    if (out->surface) wl_surface_destroy(out->surface);
    if (out->xdg) zxdg_output_v1_destroy(out->xdg);
    if (out->output) wl_output_destroy(out->output);
  }
  outputs_.clear();
  if (pointer_) wl_pointer_destroy(pointer_);
  if (seat_) wl_seat_destroy(seat_);
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (xdg_outputs_) zxdg_output_manager_v1_destroy(xdg_outputs_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  // Bound at version 1, which has no destroy request: only our side lets go.
  if (layer_shell_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layer_shell_));
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
  display_ = nullptr;
}

// --- the event loop

void Desktop::CheckConnection() {
  const int error = wl_display_get_error(display_);
  if (error == EPROTO) {
    // The compositor cut us off for a request of ours it refused: zaz's own fault.
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    Fail("the Wayland compositor ended the connection over a protocol error: " +
         std::string(interface ? interface->name : "unknown") + "@" + std::to_string(id) +
         ", code " + std::to_string(code));
  }
  // The compositor is gone, and the overlay with it: nothing of ours is left on the screen.
  if (error == EPIPE || error == ECONNRESET) _exit(0);
  if (error != 0)
    Fail(std::string("the connection to the Wayland compositor failed: ") + std::strerror(error));
  if (ending_) Halt(0);
}

void Desktop::Fail(const std::string& why) {
  std::fprintf(stderr, "zaz: %s\n", why.c_str());
  Desktop::Halt(1);
}

bool Desktop::Answered() {
  bool done = false;
  wl_callback* sync = wl_display_sync(display_);
  static constexpr wl_callback_listener kSyncListener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kSyncListener, &done);
  const bool answered = PumpUntil([&done] { return done; }, kReplyWaitUs);
  wl_callback_destroy(sync);
  return answered;
}

void Desktop::Roundtrip() {
  if (!Answered())
    Fail("the Wayland compositor did not answer within " +
         std::to_string(kReplyWaitUs / 1'000'000) + " s");
}

void Desktop::Pump(std::int64_t deadline, bool signals) {
  for (;;) {
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) CheckConnection();
    wl_display_flush(display_);
    // A frame callback that does not come stops holding back what was written (a buffer
    // the compositor still holds is waited for: its release wakes this loop).
    std::int64_t wake = deadline;
    const std::int64_t now = MonotonicMicros();
    for (const auto& out : outputs_)
      for (const auto& p : out->tiles)
        if (p && p->dirty && p->frame && p->Free())
          wake = std::min(wake, p->frame_asked + kFrameWaitUs);
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {Signals::ReadFd(), POLLIN, 0}};
    const int count = signals && fds[1].fd >= 0 ? 2 : 1;
    int ready = 0;
    if (wake > now) {
      timespec timeout{};
      if (wake != INT64_MAX) timeout = ToTimespec(wake - now);
      ready = ppoll(fds, nfds_t(count), wake == INT64_MAX ? nullptr : &timeout, nullptr);
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (wl_display_read_events(display_) < 0) CheckConnection();
    } else {
      wl_display_cancel_read(display_);
    }
    wl_display_dispatch_pending(display_);
    CheckConnection();
    const std::int64_t after = MonotonicMicros();
    for (const auto& out : outputs_)
      for (const auto& p : out->tiles)
        if (p && p->dirty && (!p->frame || after >= p->frame_asked + kFrameWaitUs)) Commit(*p);
    if (after >= deadline || (count == 2 && (fds[1].revents & POLLIN))) return;
    if (ready < 0 && errno == EINTR && signals) return;
  }
}

template <class Done>
bool Desktop::PumpUntil(Done done, std::int64_t timeout_us) {
  const std::int64_t until = MonotonicMicros() + timeout_us;
  while (!done()) {
    if (MonotonicMicros() >= until) return false;
    // Woken by each event; the loop looks again.
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) CheckConnection();
    if (done()) {
      wl_display_cancel_read(display_);
      break;
    }
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    const timespec timeout = ToTimespec(std::max<std::int64_t>(until - MonotonicMicros(), 0));
    if (ppoll(&fd, 1, &timeout, nullptr) > 0) {
      if (wl_display_read_events(display_) < 0) CheckConnection();
    } else {
      wl_display_cancel_read(display_);
    }
    wl_display_dispatch_pending(display_);
    CheckConnection();
  }
  return true;
}

void Desktop::Commit(Plane& plane) {
  if (!plane.dirty) return;
  // Both buffers still with the compositor: the next release commits.
  Plane::Buffer* b = plane.Free();
  if (!b) return;
  const Output& out = *plane.out;
  if (!b->stale.Empty()) {
    Fill(plane, b->pixels, b->stale);
    b->stale = ScreenRect{};
  }
  const int s = out.scale;
  if (plane.sub) {
    const std::size_t n = std::size_t(plane.r.Width()) * std::size_t(plane.r.Height()) *
                          std::size_t(s) * std::size_t(s);
    plane.clear = std::all_of(b->pixels, b->pixels + n, [](std::uint32_t p) { return p == 0; });
  }
  b->busy = true;
  wl_surface_attach(plane.surface, b->buffer, 0, 0);
  const ScreenRect d{plane.damage.left - plane.r.left, plane.damage.top - plane.r.top,
                     plane.damage.right - plane.r.left, plane.damage.bottom - plane.r.top};
  if (compositor_version_ >= 4)
    wl_surface_damage_buffer(plane.surface, d.left * s, d.top * s, int(d.Width()) * s,
                             int(d.Height()) * s);
  else
    wl_surface_damage(plane.surface, d.left, d.top, int(d.Width()), int(d.Height()));
  if (plane.frame) wl_callback_destroy(plane.frame);
  plane.frame = wl_surface_frame(plane.surface);
  wl_callback_add_listener(plane.frame, &kFrameListener, &plane);
  plane.frame_asked = MonotonicMicros();
  wl_surface_commit(plane.surface);
  wl_display_flush(display_);
  plane.dirty = false;
  plane.damage = ScreenRect{};
}

void Desktop::Fill(Plane& plane, std::uint32_t* pixels, const ScreenRect& r) {
  const Output& out = *plane.out;
  const int s = out.scale;
  const std::size_t stride = std::size_t(plane.r.Width()) * std::size_t(s);
  const ScreenRect on_screen{out.Left() + r.left, out.Top() + r.top, out.Left() + r.right,
                             out.Top() + r.bottom};
  // Where r lies in the buffer, in screen pixels.
  const int bx = r.left - plane.r.left, by = r.top - plane.r.top;
  if (s == 1 && out.texts.empty()) {
    overlay_->CopyOut(on_screen, pixels + std::size_t(by) * stride + std::size_t(bx),
                      std::int64_t(stride));
    return;
  }
  // A band of screen rows at a time, each pixel made a block: nearest neighbour, so every
  // pixel keeps its own colour whole.
  constexpr int kBand = 16;
  const int w = int(r.Width());
  std::vector<std::uint32_t> band(std::size_t(w) * kBand);
  for (int top = r.top; top < r.bottom; top += kBand) {
    const int rows = std::min(kBand, r.bottom - top);
    overlay_->CopyOut(
        ScreenRect{on_screen.left, out.Top() + top, on_screen.right, out.Top() + top + rows},
        band.data(), w);
    for (int y = 0; y < rows; ++y) {
      std::uint32_t* row = pixels + std::size_t(top - plane.r.top + y) * std::size_t(s) * stride +
                           std::size_t(bx) * std::size_t(s);
      const std::uint32_t* from = band.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) std::fill_n(row + std::size_t(x) * s, s, from[x]);
      for (int k = 1; k < s; ++k)
        std::copy_n(row, std::size_t(w) * std::size_t(s), row + std::size_t(k) * stride);
    }
  }
  // The text's device pixels where it still stands; the newest text last.
  for (const Output::Text& t : out.texts) {
    const ScreenRect both = t.r.Clip(r);
    const std::size_t tw = std::size_t(t.r.Width()), dw = tw * std::size_t(s);
    for (int y = both.top; y < both.bottom; ++y)
      for (int x = both.left; x < both.right; ++x) {
        if (!t.stands[std::size_t(y - t.r.top) * tw + std::size_t(x - t.r.left)]) continue;
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) {
            const std::uint32_t p = t.device[(std::size_t(y - t.r.top) * s + dy) * dw +
                                             std::size_t(x - t.r.left) * s + std::size_t(dx)];
            if (p)
              pixels[(std::size_t(y - plane.r.top) * s + dy) * stride +
                     std::size_t(x - plane.r.left) * s + dx] = p;
          }
      }
  }
}

void Desktop::Overwrite(Output& out, std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                        std::int64_t stride) {
  const ScreenRect written = out.OnScreen().Clip(x, y, w, h);
  if (written.Empty()) return;
  for (Output::Text& t : out.texts) {
    const ScreenRect on{out.Left() + t.r.left, out.Top() + t.r.top, out.Left() + t.r.right,
                        out.Top() + t.r.bottom};
    const ScreenRect both = on.Clip(written);
    const std::size_t tw = std::size_t(t.r.Width());
    for (int sy = both.top; sy < both.bottom; ++sy)
      for (int sx = both.left; sx < both.right; ++sx) {
        const std::size_t i = std::size_t(sy - on.top) * tw + std::size_t(sx - on.left);
        const Pixel p = src[std::int64_t(sy - y) * stride + (sx - x)];
        if (p != t.left[i]) t.stands[i] = 0;
      }
  }
  out.texts.erase(std::remove_if(out.texts.begin(), out.texts.end(),
                                 [](const Output::Text& t) {
                                   return std::none_of(t.stands.begin(), t.stands.end(),
                                                       [](std::uint8_t v) { return v != 0; });
                                 }),
                  out.texts.end());
}

void Desktop::DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                       const FontRequest& font) {
  const bool scaled = std::any_of(outputs_.begin(), outputs_.end(),
                                  [](const auto& o) { return o->surface && o->scale > 1; });
  if (!scaled) return text::DrawOnScreen(*this, x, y, text, font);
  // The line rasterised once at each scale there is; its box on the screen holds them all.
  struct AtScale {
    int scale;
    text::Coverage cov;
  };
  std::vector<AtScale> rasters;
  std::int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  for (const auto& out : outputs_) {
    if (!out->surface) continue;
    const int s = out->scale;
    if (std::any_of(rasters.begin(), rasters.end(), [s](const AtScale& a) { return a.scale == s; }))
      continue;
    AtScale a{s, text::Rasterise(text, font, ScreenDpi() * s)};
    if (a.cov.alpha.empty()) continue;
    const auto floor_div = [s](std::int64_t v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    l = std::min(l, x + floor_div(a.cov.left));
    t = std::min(t, y + floor_div(a.cov.top));
    r = std::max(r, x - floor_div(-(a.cov.left + a.cov.width)));
    b = std::max(b, y - floor_div(-(a.cov.top + a.cov.height)));
    rasters.push_back(std::move(a));
  }
  if (rasters.empty() || l < INT32_MIN || t < INT32_MIN || r > INT32_MAX || b > INT32_MAX) return;
  const ScreenRect box{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
  const int bw = int(box.Width()), bh = int(box.Height());
  std::vector<Pixel> under(std::size_t(bw) * std::size_t(bh)), left = under;
  ReadScreen(box.left, box.top, bw, bh, under.data(), bw);
  left = under;
  const auto blend = [&font](Pixel beneath, int a) {
    Pixel p = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int c = int(font.colour >> shift) & 0xFF, u = int(beneath >> shift) & 0xFF;
      p |= Pixel((c * a + u * (255 - a) + 127) / 255) << shift;
    }
    return p;
  };
  std::vector<Output::Text> made(outputs_.size());
  for (std::size_t o = 0; o < outputs_.size(); ++o) {
    Output& out = *outputs_[o];
    const ScreenRect on = out.OnScreen().Clip(box);
    if (!out.surface || on.Empty()) continue;
    const int s = out.scale;
    const auto raster = std::find_if(rasters.begin(), rasters.end(),
                                     [s](const AtScale& a) { return a.scale == s; });
    if (raster == rasters.end()) continue;
    const text::Coverage& cov = raster->cov;
    Output::Text& txt = made[o];
    txt.r = ScreenRect{on.left - out.Left(), on.top - out.Top(), on.right - out.Left(),
                       on.bottom - out.Top()};
    const std::size_t tw = std::size_t(on.Width()), dw = tw * std::size_t(s);
    txt.left.resize(tw * std::size_t(on.Height()));
    txt.stands.assign(txt.left.size(), 1);
    txt.device.assign(dw * std::size_t(on.Height()) * std::size_t(s), 0);
    for (int sy = on.top; sy < on.bottom; ++sy)
      for (int sx = on.left; sx < on.right; ++sx) {
        const Pixel beneath = under[std::size_t(sy - box.top) * bw + std::size_t(sx - box.left)];
        const std::size_t i = std::size_t(sy - on.top) * tw + std::size_t(sx - on.left);
        Pixel middle = beneath;
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) {
            // The device pixel's place in the coverage.
            const std::int64_t cx = (std::int64_t{sx} - x) * s + dx - cov.left;
            const std::int64_t cy = (std::int64_t{sy} - y) * s + dy - cov.top;
            const int a =
                cx >= 0 && cy >= 0 && cx < cov.width && cy < cov.height
                    ? cov.alpha[std::size_t(cy) * std::size_t(cov.width) + std::size_t(cx)]
                    : 0;
            if (a == 0) continue;
            const Pixel p = blend(beneath, a);
            txt.device[(std::size_t(sy - on.top) * s + dy) * dw + std::size_t(sx - on.left) * s +
                       std::size_t(dx)] = 0xFF000000u | p;
            // A read gives the device pixel a copy of the screen takes (CaptureOutput).
            if (dx == s / 2 && dy == s / 2) middle = p;
          }
        txt.left[i] = middle;
        left[std::size_t(sy - box.top) * bw + std::size_t(sx - box.left)] = middle;
      }
  }
  WriteScreen(box.left, box.top, bw, bh, left.data(), bw);
  // Older text under this one no longer stands where this one lies.
  for (std::size_t o = 0; o < outputs_.size(); ++o) {
    Output& out = *outputs_[o];
    Output::Text& txt = made[o];
    if (txt.r.Empty()) continue;
    for (Output::Text& older : out.texts) {
      const ScreenRect both = older.r.Clip(txt.r);
      for (int oy = both.top; oy < both.bottom; ++oy)
        for (int ox = both.left; ox < both.right; ++ox)
          older.stands[std::size_t(oy - older.r.top) * std::size_t(older.r.Width()) +
                       std::size_t(ox - older.r.left)] = 0;
    }
    // Pixels whose middle device pixel the glyphs miss are written as they were, so the
    // overlay does not count them as changed: they are shown again all the same.
    const ScreenRect part = txt.r;
    out.texts.push_back(std::move(txt));
    Show(out, part, true);
  }
  wl_display_flush(display_);
}

void Desktop::OnReleased(Plane& plane) {
  if (plane.dirty && !plane.frame) Commit(plane);
}

void Desktop::OnFrameDone(Plane& plane) {
  wl_callback_destroy(plane.frame);
  plane.frame = nullptr;
  // The compositor is ready for more: what came meanwhile goes now. A tile shown all
  // see-through goes, and its memory with it.
  if (plane.dirty)
    Commit(plane);
  else if (plane.clear && plane.sub)
    DropPlane(plane);
  // Every commit drawn: captures show the desktop again where the overlay turned clear.
  if (AllShown()) overlay_->Repainted();
}

// --- the screen

void Desktop::WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  for (const auto& out : outputs_)
    if (!out->texts.empty()) Overwrite(*out, x, y, w, h, src, stride);
  const ScreenRect changed = overlay_->Write(x, y, w, h, src, stride);
  if (changed.Empty()) return;
  for (const auto& out : outputs_) {
    const ScreenRect on = out->OnScreen().Clip(changed);
    if (on.Empty()) continue;
    // In the output's own pixels.
    Show(*out,
         ScreenRect{on.left - out->Left(), on.top - out->Top(), on.right - out->Left(),
                    on.bottom - out->Top()},
         false);
  }
  wl_display_flush(display_);
}

void Desktop::Settle() {
  for (const auto& out : outputs_)
    for (const auto& p : out->tiles)
      if (p && p->dirty) Commit(*p);
  // Each commit is on the screen once its frame callback comes; an output that shows
  // nothing just now never sends it.
  PumpUntil([this] { return AllShown(); }, kFrameWaitUs * 4);
  Roundtrip();
}

bool Desktop::AllShown() const {
  for (const auto& out : outputs_)
    for (const auto& p : out->tiles)
      if (p && (p->dirty || p->frame)) return false;
  return true;
}

// A copy of what the outputs show, seen through the overlay: what the program wrote there
// reads back as written, whether or not the compositor has drawn it yet.
void Desktop::ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                         std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  for (int r = 0; r < h; ++r) std::fill(dst + r * stride, dst + r * stride + w, Pixel{0});
  if (Blind()) return overlay_->ComposeUnseen(x, y, w, h, dst, stride);
  overlay_->Forget(ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h));
  for (const auto& out : outputs_) {
    if (!out->surface) continue;
    const ScreenRect on = out->OnScreen().Clip(x, y, w, h);
    if (on.Empty()) continue;
    Pixel* part = dst + (std::int64_t{on.top} - y) * stride + (std::int64_t{on.left} - x);
    const int pw = int(on.Width()), ph = int(on.Height());
    // A copy that failed shows nothing of the desktop: the overlay keeps its last sight
    // there, and the next read tries again.
    if (CaptureOutput(*out, on.left, on.top, pw, ph, part, stride))
      overlay_->Compose(on.left, on.top, pw, ph, part, stride);
    else
      overlay_->ComposeUnseen(on.left, on.top, pw, ph, part, stride);
  }
}

bool Desktop::CaptureOutput(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                            std::int64_t stride) {
  // In bands of rows, so the copy's memory stays small however large the read (the play
  // area's box is about a million pixels, four times as many device pixels at scale 2).
  const std::int64_t row_bytes = std::int64_t{w} * 4 * out.scale * out.scale;
  // A turned output is copied whole (below): in one band.
  const int band = out.transform != WL_OUTPUT_TRANSFORM_NORMAL
                       ? h
                       : int(std::clamp<std::int64_t>(kCaptureBytes / row_bytes, 1, h));
  for (int top = 0; top < h; top += band)
    if (!CaptureBand(out, x, y + top, w, std::min(band, h - top), dst + top * stride, stride))
      return false;
  return true;
}

bool Desktop::CaptureBand(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                          std::int64_t stride) {
  Capture c;
  // A rotated or flipped output's copy comes as the output's own picture lies, before the
  // compositor turns it. Of such an output the whole is copied: sway 1.7 takes a region of
  // it from the mirror place.
  const std::int32_t turn = out.transform;
  const bool whole = turn != WL_OUTPUT_TRANSFORM_NORMAL;
  zwlr_screencopy_frame_v1* frame =
      whole ? zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, out.output)
            : zwlr_screencopy_manager_v1_capture_output_region(screencopy_, 0, out.output,
                                                               x - out.Left(), y - out.Top(), w, h);
  zwlr_screencopy_frame_v1_add_listener(frame, &kCaptureListener, &c);
  const bool listed = PumpUntil(
      [&] { return c.failed || (screencopy_version_ >= 3 ? c.listed : c.offered); }, kReplyWaitUs);
  // A buffer that does not hold the region, row by row, is not one to read.
  const int bytes = BytesPerPixel(c.format);
  // On its side where the output is turned a quarter.
  const bool sideways = turn == WL_OUTPUT_TRANSFORM_90 || turn == WL_OUTPUT_TRANSFORM_270 ||
                        turn == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
                        turn == WL_OUTPUT_TRANSFORM_FLIPPED_270;
  const int rw = whole ? out.w : w, rh = whole ? out.h : h;    // what is copied
  const int cw = sideways ? rh : rw, ch = sideways ? rw : rh;  // as the copy lies
  const bool fits = c.offered && c.w >= std::uint32_t(cw) && c.h >= std::uint32_t(ch) &&
                    std::uint64_t{c.stride} >= std::uint64_t{c.w} * std::uint64_t(bytes);
  SharedMemory memory;
  wl_buffer* buffer = nullptr;
  if (listed && fits && !c.failed && memory.Allocate(std::size_t(c.stride) * std::size_t(c.h))) {
    buffer = MakeBuffer(shm_, memory, int(c.w), int(c.h), int(c.stride), c.format);
    zwlr_screencopy_frame_v1_copy(frame, buffer);
    PumpUntil([&] { return c.ready || c.failed; }, kReplyWaitUs);
  }
  const bool read = buffer && c.ready && !c.failed;
  if (read && turn != WL_OUTPUT_TRANSFORM_NORMAL) {
    // Where screen pixel (i, r) of the output lies in the copy (the output's transform
    // undone), then the middle of its device pixels.
    const std::int64_t W = out.w, H = out.h;
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const std::int64_t i = std::int64_t{x} - out.Left() + col;
        const std::int64_t r = std::int64_t{y} - out.Top() + row;
        std::int64_t u = i, v = r;
        switch (turn) {
          case WL_OUTPUT_TRANSFORM_90:
            u = r, v = W - 1 - i;
            break;
          case WL_OUTPUT_TRANSFORM_180:
            u = W - 1 - i, v = H - 1 - r;
            break;
          case WL_OUTPUT_TRANSFORM_270:
            u = H - 1 - r, v = i;
            break;
          case WL_OUTPUT_TRANSFORM_FLIPPED:
            u = W - 1 - i;
            break;
          case WL_OUTPUT_TRANSFORM_FLIPPED_90:
            u = r, v = i;
            break;
          case WL_OUTPUT_TRANSFORM_FLIPPED_180:
            v = H - 1 - r;
            break;
          case WL_OUTPUT_TRANSFORM_FLIPPED_270:
            u = H - 1 - r, v = W - 1 - i;
            break;
          default:
            break;
        }
        const std::uint64_t du = (std::uint64_t(2 * u + 1) * c.w) / (2 * std::uint64_t(cw));
        std::uint64_t dv = (std::uint64_t(2 * v + 1) * c.h) / (2 * std::uint64_t(ch));
        if (c.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) dv = c.h - 1 - dv;
        const char* from = static_cast<const char*>(memory.data) + dv * c.stride;
        ConvertRow(c.format, from + du * std::uint64_t(bytes), 1, dst + row * stride + col);
      }
  } else if (read) {
    // A copy comes in device pixels: on a scaled output, several to a screen pixel, of which
    // the middle one is taken.
    const bool scaled = c.w != std::uint32_t(w) || c.h != std::uint32_t(h);
    std::vector<Pixel> device(scaled ? c.w : 0);
    for (int r = 0; r < h; ++r) {
      int from_row = scaled ? int((std::uint64_t(2 * r + 1) * c.h) / (2 * std::uint64_t(h))) : r;
      if (c.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) from_row = int(c.h) - 1 - from_row;
      const char* from = static_cast<const char*>(memory.data) + std::size_t(from_row) * c.stride;
      Pixel* to = dst + r * stride;
      if (!scaled) {
        ConvertRow(c.format, from, w, to);
        continue;
      }
      ConvertRow(c.format, from, int(c.w), device.data());
      for (int i = 0; i < w; ++i)
        to[i] = device[std::size_t((std::uint64_t(2 * i + 1) * c.w) / (2 * std::uint64_t(w)))];
    }
  }
  if (buffer) wl_buffer_destroy(buffer);
  zwlr_screencopy_frame_v1_destroy(frame);
  memory.Release();
  return read;
}

// --- input and time

void Desktop::OnPointerAt(wl_surface* surface, double sx, double sy) {
  if (surface) {
    over_ = nullptr;
    for (const auto& out : outputs_)
      if (out->surface == surface) over_ = out.get();
  }
  if (!over_) return;
  const CursorPoint at{over_->Left() + std::int32_t(std::floor(sx)),
                       over_->Top() + std::int32_t(std::floor(sy))};
  if (!home_known_) {
    // The first word on the pointer: home. Where the program already took another place
    // as home (nothing came in time), every reading is moved by the difference.
    home_known_ = true;
    home_ = at;
    if (provisional_) shift_ = CursorPoint{last_.x - at.x, last_.y - at.y};
    CutHomeBox();
  }
  last_ = CursorPoint{at.x + shift_.x, at.y + shift_.y};
}

// The overlay lets only the home box through: a pointer that leaves it is back home.
void Desktop::OnPointerLeave() {
  over_ = nullptr;
  if (home_known_) last_ = CursorPoint{home_.x + shift_.x, home_.y + shift_.y};
}

CursorPoint Desktop::CursorPos() {
  // What the compositor has said by now.
  wl_display_dispatch_pending(display_);
  if (wl_display_prepare_read(display_) == 0) {
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&fd, 1, 0) > 0)
      wl_display_read_events(display_);
    else
      wl_display_cancel_read(display_);
  }
  wl_display_dispatch_pending(display_);
  CheckConnection();
  return last_;
}

UtcTime Desktop::TimeOfDay() { return UtcTimeOfDay(); }

std::int64_t Desktop::NowMicros() { return MonotonicMicros(); }

void Desktop::Sleep(std::uint32_t ms) { Pump(MonotonicMicros() + std::int64_t{ms} * 1000, false); }

void Desktop::WaitUntil(std::int64_t micros) {
  if (micros > MonotonicMicros()) Pump(micros, false);
}

void Desktop::HoldThenSleep(std::int64_t not_before, std::uint32_t ms) {
  const std::int64_t until = std::max(not_before, MonotonicMicros()) + std::int64_t{ms} * 1000;
  if (until > MonotonicMicros()) Pump(until, false);
}

Message Desktop::WaitMessage(std::int64_t deadline) {
  for (;;) {
    if (Signals::TakeClose()) return Message::kClose;
    if (MonotonicMicros() >= deadline) return Message::kDeadline;
    Pump(deadline, true);
  }
}

bool Desktop::InterruptPending() { return Signals::Interrupted(); }

// --- windows

// The compositor places and sizes every window itself, and the main window only ever lies
// collapsed off the screen: it is kept as a name, and nothing of it is shown.
WindowId Desktop::CreateMainWindow(const std::string&, int, int, int, int) {
  main_windows_.push_back(next_window_);
  return next_window_++;
}

void Desktop::DestroyWindow(WindowId window) {
  main_windows_.erase(std::remove(main_windows_.begin(), main_windows_.end(), window),
                      main_windows_.end());
}

void Desktop::Halt(int status) {
  Close();
  std::exit(status);
}

}  // namespace platform::wayland
