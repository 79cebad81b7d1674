/*
 * Connects a second Wayland client to the compositor, maps a small grey toplevel and puts an idle
 * inhibitor on its surface. The constructor has to run in this order: bind the globals in one
 * roundtrip, make the toplevel and commit it with no buffer, wait for the first configure, attach
 * a buffer and wait for its frame callback, and only then make the inhibitor. State holds every
 * proxy and the two flags that the static listener callbacks set, and it reaches those callbacks
 * through their user-data pointer. Release drops only the inhibitor, and the destructor destroys
 * everything and disconnects.
 */
#include "tests/wayland/idle_inhibitor.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "protocols/idle-inhibit-unstable-v1-client-protocol.h"
#include "protocols/xdg-shell-client-protocol.h"
#include "tests/wayland/sway_fixture.h"

namespace wltest {

namespace {
// Side of the square buffer in pixels: 200 x 200 x 4 bytes makes 160000 bytes, with a stride of
// 800.
constexpr int kSize = 200;
}

// Every proxy stays nullptr until it is bound or created, so the destructor can check each one and
// free only what exists.
struct IdleInhibitor::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwp_idle_inhibit_manager_v1* manager = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdg = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  // Set from inside event callbacks. DispatchUntil watches them to know when the configure and the
  // first frame have come.
  bool configured = false, drawn = false;

  // Returns once the compositor has handled every request sent so far and its answers have been
  // dispatched. A negative result means the connection is gone.
  void Roundtrip() {
    if (wl_display_roundtrip(display) < 0) throw std::runtime_error("the compositor hung up");
  }
  // Takes the flag by reference so it sees a callback set it. There is no deadline: it blocks for
  // as long as the compositor sends nothing.
  void DispatchUntil(const bool& done) {
    while (!done)
      if (wl_display_dispatch(display) < 0) throw std::runtime_error("the compositor hung up");
  }
  void MakeBuffer();

  // Binds only the four globals an inhibitor needs, at fixed versions, and ignores every other
  // interface. The constructor checks after the roundtrip that all four came.
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t) {
    auto* s = static_cast<State*>(data);
    const std::string kind = interface;
    if (kind == wl_compositor_interface.name)
      s->compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (kind == wl_shm_interface.name)
      s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (kind == xdg_wm_base_interface.name)
      s->wm_base =
          static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (kind == zwp_idle_inhibit_manager_v1_interface.name)
      s->manager = static_cast<zwp_idle_inhibit_manager_v1*>(
          wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
  // Removal of a global is ignored: the client lives only as long as one test.
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
  // Answering each ping keeps the compositor from treating the client as unresponsive.
  static void Ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
  }
  // The configure must be acked before a buffer is attached. The flag lets the constructor go on
  // to draw.
  static void Configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<State*>(data)->configured = true;
  }
  static void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
  static void ToplevelClose(void*, xdg_toplevel*) {}
  // A frame callback fires only once, so its proxy is destroyed here.
  static void Drawn(void* data, wl_callback* callback, std::uint32_t) {
    static_cast<State*>(data)->drawn = true;
    wl_callback_destroy(callback);
  }
};

namespace {
// Listeners live for the whole program, because the compositor's events refer to them until the
// proxies are destroyed.
const wl_registry_listener kRegistry = {
    .global = IdleInhibitor::State::Global,
    .global_remove = IdleInhibitor::State::GlobalRemove,
};
const xdg_wm_base_listener kWmBase = {.ping = IdleInhibitor::State::Ping};
const xdg_surface_listener kXdgSurface = {.configure = IdleInhibitor::State::Configure};
// Bound at version 1: the later events never come.
const xdg_toplevel_listener kToplevel = {
    .configure = IdleInhibitor::State::ToplevelConfigure,
    .close = IdleInhibitor::State::ToplevelClose,
    .configure_bounds = nullptr,
    .wm_capabilities = nullptr,
};
const wl_callback_listener kFrame = {.done = IdleInhibitor::State::Drawn};
}  // namespace

// Mid grey, whatever size the compositor gives the window: only its being shown matters.
void IdleInhibitor::State::MakeBuffer() {
  // Four bytes a pixel in XRGB8888: 200 x 200 x 4 = 160000.
  const std::size_t bytes = std::size_t(kSize) * kSize * 4;
  // An anonymous file whose descriptor the compositor receives in order to map the same pixels.
  const int fd = memfd_create("zaz-test-inhibitor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) throw std::runtime_error("memfd");
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) throw std::runtime_error("mmap");
  std::memset(pixels, 0x80, bytes);
  // The compositor reads through its own mapping of the fd, so this side needs none once the bytes
  // are written.
  munmap(pixels, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(bytes));
  buffer = wl_shm_pool_create_buffer(pool, 0, kSize, kSize, kSize * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory, so the pool and the fd can go right after the buffer is
  // made.
  wl_shm_pool_destroy(pool);
  close(fd);
}

IdleInhibitor::IdleInhibitor(const Compositor& server) : s_(std::make_unique<State>()) {
  // wl_display_connect takes an absolute path as well as a bare socket name, so the socket is
  // reached inside the server's own runtime directory.
  const std::string path = server.runtime_dir() + "/" + server.socket();
  s_->display = wl_display_connect(path.c_str());
  if (!s_->display) throw std::runtime_error("cannot connect to " + path);
  s_->registry = wl_display_get_registry(s_->display);
  wl_registry_add_listener(s_->registry, &kRegistry, s_.get());
  // After this one roundtrip every global has been announced and bound, so the check below is
  // final.
  s_->Roundtrip();
  if (!s_->compositor || !s_->shm || !s_->wm_base || !s_->manager)
    throw std::runtime_error("the compositor lacks a global an inhibitor needs");
  xdg_wm_base_add_listener(s_->wm_base, &kWmBase, s_.get());
  s_->surface = wl_compositor_create_surface(s_->compositor);
  s_->xdg = xdg_wm_base_get_xdg_surface(s_->wm_base, s_->surface);
  xdg_surface_add_listener(s_->xdg, &kXdgSurface, s_.get());
  s_->toplevel = xdg_surface_get_toplevel(s_->xdg);
  xdg_toplevel_add_listener(s_->toplevel, &kToplevel, s_.get());
  xdg_toplevel_set_title(s_->toplevel, "zaz test inhibitor");
  // A first commit with no buffer asks the compositor for the configure that xdg-shell requires
  // before any drawing.
  wl_surface_commit(s_->surface);
  s_->DispatchUntil(s_->configured);
  s_->MakeBuffer();
  wl_surface_attach(s_->surface, s_->buffer, 0, 0);
  wl_surface_damage(s_->surface, 0, 0, kSize, kSize);
  // The frame callback is asked for before the commit, so it belongs to this commit and fires once
  // the window has been shown.
  wl_callback_add_listener(wl_surface_frame(s_->surface), &kFrame, s_.get());
  wl_surface_commit(s_->surface);
  s_->DispatchUntil(s_->drawn);
  // Once shown: a compositor judges an inhibitor by its surface's being visible.
  s_->inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(s_->manager, s_->surface);
  // Makes sure the compositor has made the inhibitor before the constructor returns.
  s_->Roundtrip();
}

// Can be called more than once: the pointer is cleared, so a later call, or the destructor, sends
// no second destroy.
void IdleInhibitor::Release() {
  if (s_->inhibitor) zwp_idle_inhibitor_v1_destroy(s_->inhibitor);
  s_->inhibitor = nullptr;
  s_->Roundtrip();
}

// Destroys what was made, the surface's roles before the surface itself. The roundtrip makes the
// destroy requests reach the compositor before the connection closes.
IdleInhibitor::~IdleInhibitor() {
  if (s_->inhibitor) zwp_idle_inhibitor_v1_destroy(s_->inhibitor);
  if (s_->toplevel) xdg_toplevel_destroy(s_->toplevel);
  if (s_->xdg) xdg_surface_destroy(s_->xdg);
  if (s_->surface) wl_surface_destroy(s_->surface);
  if (s_->buffer) wl_buffer_destroy(s_->buffer);
  if (s_->manager) zwp_idle_inhibit_manager_v1_destroy(s_->manager);
  if (s_->wm_base) xdg_wm_base_destroy(s_->wm_base);
  if (s_->shm) wl_shm_destroy(s_->shm);
  if (s_->compositor) wl_compositor_destroy(s_->compositor);
  if (s_->registry) wl_registry_destroy(s_->registry);
  wl_display_roundtrip(s_->display);
  wl_display_disconnect(s_->display);
}

}  // namespace wltest
