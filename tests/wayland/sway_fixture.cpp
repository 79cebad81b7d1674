/*
 * Runs a headless sway in a temporary runtime directory of its own, and gives tests a Wayland
 * client that can draw a desktop picture, open a window and drive a pointer. SwayServer writes a
 * config with one output line per requested rectangle, starts sway (as nobody when run as root)
 * and polls the directory until a wayland- socket appears. Command and GrabDevice reach sway
 * through swaymsg and grim run by the shell. Client::State holds every proxy and the flags that
 * the file-local listeners set. PaintBackground, OpenWindow and PaintWindow each block until the
 * compositor has drawn their commit. Pointer input goes through the wlr virtual pointer where it
 * is offered, and through KWin's fake input otherwise.
 */
#include "tests/wayland/sway_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "protocols/fake-input-client-protocol.h"
#include "protocols/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "protocols/wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "protocols/xdg-shell-client-protocol.h"

namespace wltest {

namespace {

// Size of the default single output, and the extent against which the virtual pointer's absolute
// positions are measured.
constexpr int kWidth = 1920, kHeight = 1080;

// sway will not run as root: there it runs as nobody, who owns its runtime directory.
struct RunAs {
  uid_t uid;
  gid_t gid;
};
// The caller's own ids when it is not root. As root it takes nobody's ids, and throws if that user
// does not exist.
RunAs Unprivileged() {
  if (getuid() != 0) return RunAs{getuid(), getgid()};
  const passwd* pw = getpwnam("nobody");
  if (!pw) throw std::runtime_error("no user nobody to run sway as");
  return RunAs{pw->pw_uid, pw->pw_gid};
}

// Quotes a string for sh by putting it in single quotes and turning each ' into '\'' (close,
// escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// --- the server

SwayServer::SwayServer() : SwayServer({Rect{0, 0, kWidth, kHeight}}) {}

SwayServer::SwayServer(const std::vector<Rect>& outputs, int scale, int turn)
    : outputs_(outputs), scale_(scale) {
  // mkdtemp replaces the XXXXXX in place and creates the directory, readable only by its owner.
  char tmpl[] = "/tmp/zaz-sway-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  log_ = dir_ + "/sway.log";
  const RunAs as = Unprivileged();
  // The config has to exist before the chown below, which hands it to sway's user as well.
  WriteConfig(turn);
  if (chown(dir_.c_str(), as.uid, as.gid) != 0 || chmod(dir_.c_str(), 0700) != 0 ||
      chown((dir_ + "/config").c_str(), as.uid, as.gid) != 0)
    throw std::runtime_error("cannot hand " + dir_ + " to sway's user");
  fixtures::SpawnOptions o;
  o.argv = {"/usr/bin/sway", "-c", dir_ + "/config"};
  // sway gets only these variables. The headless backend makes one output per rectangle, and
  // WriteConfig addresses them as HEADLESS-1 onward.
  o.env = {"HOME=" + dir_,
           "XDG_RUNTIME_DIR=" + dir_,
           "PATH=/usr/bin:/bin",
           "WLR_BACKENDS=headless",
           "WLR_LIBINPUT_NO_DEVICES=1",
           "WLR_RENDERER=pixman",
           "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs_.size())};
  o.log = log_;
  // Drops the supplementary groups, then the group, then the user. setgid must come before setuid,
  // because a process that has left root can no longer change its group. When not root it changes
  // nothing.
  o.before_exec = [as] {
    return getuid() != 0 ||
           (setgroups(0, nullptr) == 0 && setgid(as.gid) == 0 && setuid(as.uid) == 0);
  };
  pid_ = fixtures::Spawn(o);
  WaitForSocket();
}

// Each output's mode is given in device pixels, laid on its side for a quarter turn. A 1920 x 1080
// rectangle at scale 2 with turn 90 becomes resolution 2160x3840. The position stays in layout
// coordinates, and turn 0 is written as normal.
void SwayServer::WriteConfig(int turn) {
  std::ofstream config(dir_ + "/config");
  config << "xwayland disable\n";
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    // A quarter turn lays the mode on its side.
    const bool sideways = turn == 90 || turn == 270;
    const int w = sideways ? outputs_[i].h : outputs_[i].w;
    const int h = sideways ? outputs_[i].w : outputs_[i].h;
    config << "output HEADLESS-" << i + 1 << " resolution " << w * scale_ << "x" << h * scale_
           << " position " << outputs_[i].x << " " << outputs_[i].y << " scale " << scale_
           << " transform " << (turn ? std::to_string(turn) : std::string("normal")) << "\n";
  }
  // With no borders a window's content fills its tile, and without focus following the mouse,
  // pointer moves in a test do not shift focus.
  config << "default_border none\n"
         << "focus_follows_mouse no\n";
}

// Up once its socket is there.
void SwayServer::WaitForSocket() {
  // Gives sway 20 seconds in all and polls every 20 ms.
  const std::int64_t until = fixtures::NowMs() + 20'000;
  while (socket_.empty()) {
    // Gives up on the deadline or when sway has already exited. pid_ is cleared so that the
    // destructor sends no signal, and the first 2000 characters of sway's log go into the error.
    if (fixtures::NowMs() > until || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      std::ifstream log(log_);
      std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      pid_ = -1;
      throw std::runtime_error("sway did not start: " + text.substr(0, 2000));
    }
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // Takes the socket itself and skips names with a dot, such as its .lock file. If several
        // match, the last one read wins.
        if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) socket_ = name;
      }
      closedir(d);
    }
    if (socket_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SwayServer::~SwayServer() {
  // The temporary directory is removed whether or not sway was still running, and errors are
  // ignored.
  if (pid_ > 0) Kill(SIGTERM);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void SwayServer::Kill(int sig) { fixtures::StopWithin(&pid_, sig); }

std::vector<std::string> Compositor::ClientEnv() const {
  return fixtures::EnvWithWayland(runtime_dir(), socket());
}

// Points Wayland clients started by this process itself at the compositor. Unsetting DISPLAY keeps
// them from falling back to X.
void Compositor::UseHere() const {
  setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
  setenv("WAYLAND_DISPLAY", socket().c_str(), 1);
  unsetenv("DISPLAY");
}

// Looks up sway's IPC socket in the runtime directory on each call. Returns false when there is
// none or when swaymsg exits nonzero, and discards swaymsg's output.
bool SwayServer::Command(const std::string& command) {
  std::string sock;
  if (DIR* d = opendir(dir_.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("sway-ipc.", 0) == 0) sock = dir_ + "/" + name;
    }
    closedir(d);
  }
  const std::string line =
      "SWAYSOCK=" + Quote(sock) + " swaymsg " + Quote(command) + " >/dev/null 2>&1";
  return !sock.empty() && std::system(line.c_str()) == 0;
}

// At the outputs' scale: each device pixel as the compositor shows it.
Image SwayServer::GrabDevice(const Rect& r) {
  char geometry[64];
  // The rectangle is in layout coordinates. grim's -s makes the picture come out in device pixels.
  std::snprintf(geometry, sizeof geometry, "%d,%d %dx%d", r.x, r.y, r.w, r.h);
  const std::string line = "XDG_RUNTIME_DIR=" + Quote(dir_) + " WAYLAND_DISPLAY=" + Quote(socket_) +
                           " grim -t ppm -s " + std::to_string(scale_) + " -g " + Quote(geometry) +
                           " -";
  FILE* p = popen(line.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run grim");
  int w = 0, h = 0, max = 0;
  // A P6 header gives the width, the height and the largest channel value, followed by one
  // white-space byte and then the binary RGB triples.
  const int got = std::fscanf(p, "P6 %d %d %d", &w, &h, &max);
  std::fgetc(p);  // the one white-space byte before the pixels
  // The extent in device pixels is the rectangle times the scale: 100 x 50 at scale 2 is 200 x
  // 100, which is 20000 pixels.
  Image img{r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_,
            std::vector<std::uint32_t>(std::size_t(r.w * scale_) * std::size_t(r.h * scale_), 0)};
  // Sized from the header, with negative sizes clamped to zero, so that a garbled header cannot
  // ask for a huge read.
  std::vector<unsigned char> rgb(std::size_t(w > 0 ? w : 0) * (h > 0 ? h : 0) * 3);
  const std::size_t read = got == 3 ? std::fread(rgb.data(), 1, rgb.size(), p) : 0;
  pclose(p);
  // Any short or odd picture throws: a wrong size, a maximum other than 255, or fewer bytes than
  // the header promised.
  if (got != 3 || w != img.w || h != img.h || max != 255 || read != rgb.size())
    throw std::runtime_error("grim gave no picture of " + std::string(geometry));
  // Packs each RGB triple as 0xRRGGBB, the same layout the client paints with.
  for (std::size_t i = 0; i < img.px.size(); ++i)
    img.px[i] =
        std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return img;
}

// Each screen pixel taken from the middle of the device pixels it covers: the screen pixels
// themselves, with nothing blended by a scaler.
Image SwayServer::Grab(const Rect& r) { return ScreenPixels(GrabDevice(r), scale_); }

// Takes from each scale x scale block the sample at offset scale/2: at scale 2 screen x 3 reads
// device x 7, and at scale 3 it reads device x 10, the middle. The origin and size are divided
// down, and any leftover device pixels at the edge are dropped.
Image ScreenPixels(const Image& device, int scale) {
  if (scale == 1) return device;
  Image img{device.x / scale, device.y / scale, device.w / scale, device.h / scale, {}};
  img.px.resize(std::size_t(img.w) * std::size_t(img.h));
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      img.px[std::size_t(y) * img.w + x] =
          device.px[std::size_t(y * scale + scale / 2) * std::size_t(device.w) +
                    std::size_t(x * scale + scale / 2)];
  return img;
}

// --- the test's own client

struct Buffer {
  // Owns both the proxy and the mapping. Free releases both and leaves the Buffer empty.
  wl_buffer* buffer = nullptr;
  void* data = nullptr;
  std::size_t bytes = 0;
};

// Every proxy stays nullptr until it is bound or created. The destructor and Free test each one
// before letting it go.
struct Client::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  std::vector<wl_output*> outputs;  // in the order announced
  zwlr_layer_shell_v1* layer_shell = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwlr_virtual_pointer_v1* virtual_pointer = nullptr;
  // KWin's seat gains a pointer as soon as a client binds the fake input, so it is bound
  // only when the test adds its pointer.
  std::uint32_t fake_input_name = 0;
  org_kde_kwin_fake_input* fake_input = nullptr;

  // The desktop picture: one surface on the background layer of each output.
  struct Background {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    Buffer buffer;
    bool configured = false;
  };
  std::vector<Background> backgrounds;
  std::vector<Rect> places;  // where each output lies, as the compositor was told

  wl_surface* window = nullptr;
  xdg_surface* window_xdg = nullptr;
  xdg_toplevel* toplevel = nullptr;
  Buffer window_buffer;
  bool window_configured = false;
  int window_w = 0, window_h = 0;
  bool window_sized = false;  // the test chose the size: the compositor's is not taken

  // Set on enter only when the entered surface is the test window, so a press counts only there.
  bool pointer_in_window = false;
  int clicks = 0;
  bool frame_done = false;
  // Timestamp for virtual pointer events, raised once per event so that it always grows.
  std::uint32_t time = 0;

  void Roundtrip() {
    if (wl_display_roundtrip(display) < 0) throw std::runtime_error("the compositor hung up");
  }
  template <class Done>
  void DispatchUntil(Done done) {
    // The 10 second deadline is checked only between dispatches, and each dispatch blocks until an
    // event arrives.
    const std::int64_t until = fixtures::NowMs() + 10'000;
    while (!done()) {
      if (fixtures::NowMs() > until) throw std::runtime_error("the compositor did not answer");
      if (wl_display_dispatch(display) < 0) throw std::runtime_error("the compositor hung up");
    }
  }
  // The pattern gives 0xRRGGBB at buffer coordinates, and the top byte is forced to 0xFF. The
  // mapping is kept until Free, because the pixels stay in use while the buffer is shown.
  Buffer Paint(int w, int h, const std::function<std::uint32_t(int, int)>& pattern) {
    Buffer b;
    b.bytes = std::size_t(w) * h * 4;
    const int fd = memfd_create("zaz-test", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(b.bytes)) != 0) throw std::runtime_error("memfd");
    b.data = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    auto* px = static_cast<std::uint32_t*>(b.data);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[std::size_t(y) * w + x] = 0xFF000000u | pattern(x, y);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(b.bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
  }
  // Clearing the Buffer afterwards lets it be freed again with no effect.
  static void Free(Buffer& b) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    if (b.data) munmap(b.data, b.bytes);
    b = Buffer{};
  }
  // Commits with a frame callback and waits until the compositor has drawn it.
  void CommitAndWait(wl_surface* surface) {
    static const wl_callback_listener listener = {[](void* data, wl_callback* cb, std::uint32_t) {
      static_cast<State*>(data)->frame_done = true;
      wl_callback_destroy(cb);
    }};
    // Cleared before the callback is asked for, so an earlier frame cannot end this wait.
    frame_done = false;
    wl_callback* cb = wl_surface_frame(surface);
    wl_callback_add_listener(cb, &listener, this);
    wl_surface_commit(surface);
    DispatchUntil([this] { return frame_done; });
  }
};

namespace {

using State = Client::State;

// Binds at fixed versions. Only the first seat is kept, and outputs are kept in the order
// announced so that output i pairs with places[i]. Fake input is only remembered here, and
// AddPointer binds it later.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  auto* s = static_cast<State*>(data);
  const std::string kind = interface;
  if (kind == wl_compositor_interface.name)
    s->compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (kind == wl_shm_interface.name)
    s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (kind == wl_seat_interface.name && !s->seat)
    s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (kind == wl_output_interface.name)
    s->outputs.push_back(
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)));
  else if (kind == zwlr_layer_shell_v1_interface.name)
    s->layer_shell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  else if (kind == xdg_wm_base_interface.name)
    s->wm_base =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  else if (kind == zwlr_virtual_pointer_manager_v1_interface.name)
    s->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (kind == org_kde_kwin_fake_input_interface.name && version >= 3)
    s->fake_input_name = name;  // version 3 brings absolute motion
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBase = {Ping};

// Acks each configure. Once a buffer exists it commits the same buffer again, so the compositor
// sees the configure taken.
void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* s = static_cast<State*>(data);
  xdg_surface_ack_configure(surface, serial);
  s->window_configured = true;
  // The layout waits for the window to take each configure: the same picture again.
  if (s->window_buffer.buffer) {
    wl_surface_attach(s->window, s->window_buffer.buffer, 0, 0);
    wl_surface_damage_buffer(s->window, 0, 0, s->window_w, s->window_h);
    wl_surface_commit(s->window);
  }
}
const xdg_surface_listener kXdgSurface = {SurfaceConfigure};

// A size of 0 leaves the choice to the client. The compositor's size is kept unless the test fixed
// one of its own.
void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
  auto* s = static_cast<State*>(data);
  if (w > 0 && h > 0 && !s->window_sized) s->window_w = w, s->window_h = h;
}
void ToplevelClose(void*, xdg_toplevel*) {}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener kToplevel = {.configure = ToplevelConfigure,
                                         .close = ToplevelClose,
                                         .configure_bounds = nullptr,
                                         .wm_capabilities = nullptr};

// The user data is the Background, not the State, so each layer surface marks only its own flag.
void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                    std::uint32_t) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  static_cast<State::Background*>(data)->configured = true;
}
void LayerClosed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kLayer = {LayerConfigure, LayerClosed};

// Entering any other surface, such as a background, counts as being outside the window.
void Enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t, wl_fixed_t) {
  auto* s = static_cast<State*>(data);
  s->pointer_in_window = surface == s->window;
}
void Leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
  static_cast<State*>(data)->pointer_in_window = false;
}
void Motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
// Counts presses only, so one Click adds one.
void Button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
            std::uint32_t state) {
  auto* s = static_cast<State*>(data);
  if (s->pointer_in_window && state == WL_POINTER_BUTTON_STATE_PRESSED) ++s->clicks;
}
void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
// Bound at version 1: these are all the events there are.
const wl_pointer_listener kPointer = {.enter = Enter,
                                      .leave = Leave,
                                      .motion = Motion,
                                      .button = Button,
                                      .axis = Axis,
                                      .frame = nullptr,
                                      .axis_source = nullptr,
                                      .axis_stop = nullptr,
                                      .axis_discrete = nullptr,
                                      .axis_value120 = nullptr};

// Asks for the pointer once, the first time the seat reports pointer capability. With KWin this
// can happen only after AddPointer.
void Capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* s = static_cast<State*>(data);
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !s->pointer) {
    s->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s->pointer, &kPointer, s);
  }
}
const wl_seat_listener kSeat = {.capabilities = Capabilities, .name = nullptr};

}  // namespace

// Adds to the basic client the layout rectangles, the background layer and some way to drive the
// pointer.
Client::Client(const Compositor& server) : Client(server.runtime_dir(), server.socket()) {
  s_->places = server.Outputs();
  // The desktop picture and the pointer: sway's extras, or KWin's fake input.
  if (!s_->layer_shell || (!s_->pointers && !s_->fake_input_name))
    throw std::runtime_error("the compositor lacks a global the tests need");
}

// Needs the compositor, shm, xdg_wm_base and a seat. The second roundtrip delivers the seat's
// capabilities, so a pointer that already exists is bound before the constructor returns.
Client::Client(const std::string& runtime_dir, const std::string& socket)
    : s_(std::make_unique<State>()) {
  const std::string path = runtime_dir + "/" + socket;
  s_->display = wl_display_connect(path.c_str());
  if (!s_->display) throw std::runtime_error("cannot connect to " + path);
  s_->registry = wl_display_get_registry(s_->display);
  wl_registry_add_listener(s_->registry, &kRegistry, s_.get());
  s_->Roundtrip();
  if (!s_->compositor || !s_->shm || !s_->wm_base || !s_->seat)
    throw std::runtime_error("the compositor lacks a global the tests need");
  xdg_wm_base_add_listener(s_->wm_base, &kWmBase, s_.get());
  wl_seat_add_listener(s_->seat, &kSeat, s_.get());
  s_->Roundtrip();
}

// Releases surface roles before their surfaces, and buffers after the surfaces that showed them.
// The roundtrip lets the destroy requests reach the compositor before disconnecting.
Client::~Client() {
  if (s_->virtual_pointer) zwlr_virtual_pointer_v1_destroy(s_->virtual_pointer);
  if (s_->toplevel) xdg_toplevel_destroy(s_->toplevel);
  if (s_->window_xdg) xdg_surface_destroy(s_->window_xdg);
  if (s_->window) wl_surface_destroy(s_->window);
  for (State::Background& b : s_->backgrounds) {
    if (b.layer) zwlr_layer_surface_v1_destroy(b.layer);
    if (b.surface) wl_surface_destroy(b.surface);
    State::Free(b.buffer);
  }
  State::Free(s_->window_buffer);
  if (s_->pointer) wl_pointer_destroy(s_->pointer);
  if (s_->pointers) zwlr_virtual_pointer_manager_v1_destroy(s_->pointers);
  // Version 3 has no destroy request: only our side lets go.
  if (s_->fake_input) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(s_->fake_input));
  if (s_->wm_base) xdg_wm_base_destroy(s_->wm_base);
  // Bound at version 1, which has no destroy request.
  if (s_->layer_shell) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(s_->layer_shell));
  for (wl_output* o : s_->outputs) wl_output_destroy(o);
  if (s_->seat) wl_seat_destroy(s_->seat);
  if (s_->shm) wl_shm_destroy(s_->shm);
  if (s_->compositor) wl_compositor_destroy(s_->compositor);
  if (s_->registry) wl_registry_destroy(s_->registry);
  wl_display_roundtrip(s_->display);
  wl_display_disconnect(s_->display);
}

// Makes the surfaces only on the first call and repaints them on later calls. One background is
// made per output that has a known place, and with no places it assumes a single 1920 x 1080
// output.
void Client::PaintBackground(const std::function<std::uint32_t(int, int)>& pattern) {
  if (s_->places.empty()) s_->places = {Rect{0, 0, kWidth, kHeight}};
  const std::size_t n = std::min(s_->places.size(), s_->outputs.size());
  if (s_->backgrounds.empty()) {
    // The vector is sized once before any listener gets a pointer into it, and it never grows
    // afterwards, so those pointers stay valid.
    s_->backgrounds.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      State::Background& b = s_->backgrounds[i];
      b.surface = wl_compositor_create_surface(s_->compositor);
      b.layer = zwlr_layer_shell_v1_get_layer_surface(s_->layer_shell, b.surface, s_->outputs[i],
                                                      ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                      "zaz-test-desktop");
      zwlr_layer_surface_v1_add_listener(b.layer, &kLayer, &b);
      zwlr_layer_surface_v1_set_anchor(
          b.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
      // An exclusive zone of -1 keeps the surface from being moved aside for other surfaces'
      // zones, so it covers the whole output.
      zwlr_layer_surface_v1_set_exclusive_zone(b.layer, -1);
      wl_surface_commit(b.surface);
      // Each configure must be acked before its surface gets a buffer.
      s_->DispatchUntil([&b] { return b.configured; });
    }
  }
  // Each output shows its own part of the one picture of the layout.
  for (std::size_t i = 0; i < n; ++i) {
    State::Background& b = s_->backgrounds[i];
    const Rect& at = s_->places[i];
    // The old buffer is freed only after the new one has been drawn, so the surface never shows a
    // freed buffer.
    Buffer old = b.buffer;
    // The pattern sees layout coordinates: on an output placed at x 1920, buffer pixel (0, y) asks
    // for pattern(1920, y).
    b.buffer = s_->Paint(at.w, at.h, [&](int x, int y) { return pattern(at.x + x, at.y + y); });
    wl_surface_attach(b.surface, b.buffer.buffer, 0, 0);
    wl_surface_damage_buffer(b.surface, 0, 0, at.w, at.h);
    s_->CommitAndWait(b.surface);
    State::Free(old);
  }
}

void Client::OpenWindow(const std::function<std::uint32_t(int, int)>& pattern) {
  OpenWindow(pattern, 0, 0);
}

// Commits with no buffer and waits for the configure. The size then comes from the test's own w
// and h, or else from the compositor's configure, or else falls back to 1920 x 1080.
void Client::OpenWindow(const std::function<std::uint32_t(int, int)>& pattern, int w, int h) {
  s_->window = wl_compositor_create_surface(s_->compositor);
  s_->window_xdg = xdg_wm_base_get_xdg_surface(s_->wm_base, s_->window);
  xdg_surface_add_listener(s_->window_xdg, &kXdgSurface, s_.get());
  s_->toplevel = xdg_surface_get_toplevel(s_->window_xdg);
  xdg_toplevel_add_listener(s_->toplevel, &kToplevel, s_.get());
  xdg_toplevel_set_title(s_->toplevel, "zaz test window");
  xdg_toplevel_set_app_id(s_->toplevel, "zaz-test");
  wl_surface_commit(s_->window);
  s_->DispatchUntil([this] { return s_->window_configured; });
  if (w > 0 && h > 0) s_->window_w = w, s_->window_h = h, s_->window_sized = true;
  if (s_->window_w <= 0) s_->window_w = kWidth, s_->window_h = kHeight;
  PaintWindow(pattern);
}

void Client::PaintWindow(const std::function<std::uint32_t(int, int)>& pattern) {
  // The old buffer stays attached until the new picture has been drawn, and then it is freed.
  Buffer old = s_->window_buffer;
  s_->window_buffer = s_->Paint(s_->window_w, s_->window_h, pattern);
  wl_surface_attach(s_->window, s_->window_buffer.buffer, 0, 0);
  wl_surface_damage_buffer(s_->window, 0, 0, s_->window_w, s_->window_h);
  s_->CommitAndWait(s_->window);
  State::Free(old);
}

int Client::Clicks() {
  // The roundtrip dispatches every button event the compositor has sent so far before the count is
  // read.
  s_->Roundtrip();
  return s_->clicks;
}

void Client::AddPointer() {
  if (s_->pointers) {
    s_->virtual_pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s_->pointers, s_->seat);
  } else {
    s_->fake_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(s_->registry, s_->fake_input_name, &org_kde_kwin_fake_input_interface, 3));
    // What it drives is taken once the client has said who it is.
    org_kde_kwin_fake_input_authenticate(s_->fake_input, "zaz tests", "the tests' own pointer");
  }
  // The first roundtrip brings any seat events that follow the new device. The second makes sure
  // requests sent from those handlers, such as getting the wl_pointer, have reached the
  // compositor.
  s_->Roundtrip();
  s_->Roundtrip();
}

// The virtual pointer takes a position out of a 1920 x 1080 extent. Fake input takes layout
// coordinates in fixed point.
void Client::MovePointer(int x, int y) {
  if (s_->virtual_pointer) {
    zwlr_virtual_pointer_v1_motion_absolute(s_->virtual_pointer, ++s_->time, std::uint32_t(x),
                                            std::uint32_t(y), kWidth, kHeight);
    zwlr_virtual_pointer_v1_frame(s_->virtual_pointer);
  } else if (s_->fake_input) {
    org_kde_kwin_fake_input_pointer_motion_absolute(s_->fake_input, wl_fixed_from_int(x),
                                                    wl_fixed_from_int(y));
  }
  s_->Roundtrip();
}

void Client::Click() {
  constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
  // A press and then a release, so the button is never left held.
  for (const std::uint32_t state :
       {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
    if (s_->virtual_pointer) {
      zwlr_virtual_pointer_v1_button(s_->virtual_pointer, ++s_->time, kLeftButton, state);
      zwlr_virtual_pointer_v1_frame(s_->virtual_pointer);
    } else if (s_->fake_input) {
      org_kde_kwin_fake_input_button(s_->fake_input, kLeftButton, state);
    }
  }
  s_->Roundtrip();
}

// Waits until the compositor has handled every request sent so far.
void Client::Sync() { s_->Roundtrip(); }

}  // namespace wltest
