// The port over the backend's rooms: connection.cpp (registry, event loop), outputs.cpp
// (layout, layer surfaces), planes.cpp (tiles, buffers, commits), capture.cpp (screen
// copies), input.cpp (seat, pointer, home box) and text.cpp (text at device pixels).
#include "platform/wayland/wayland_desktop.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>

#include "platform/posix/clock.h"
#include "platform/posix/signals.h"
#include "platform/text/text_raster.h"
#include "platform/wayland/capture.h"
#include "platform/wayland/input.h"
#include "platform/wayland/outputs.h"
#include "platform/wayland/planes.h"
#include "platform/wayland/scene.h"
#include "platform/wayland/text.h"
#include "platform/wayland/tuning.h"
#include "protocols/xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

// --- what the rooms share

Scene::Scene() : seat(std::make_unique<Seat>(*this)) {}

Scene::~Scene() = default;

void Scene::Bound(const wl_interface& interface) {
  if (&interface == &wl_seat_interface) seat->Attach(conn.globals.seat);
  if (&interface == &zxdg_output_manager_v1_interface)
    for (const auto& out : outputs) out->WatchLayout();
}

void Scene::Close() {
  if (!conn.Connected()) return;
  for (const auto& out : outputs) out->Close();
  outputs.clear();
  seat->Close();
  conn.Close();
}

void Scene::Halt(int status) {
  Close();
  std::exit(status);
}

// --- opening and closing

Desktop::Desktop() : scene_(std::make_unique<Scene>()) {}

std::unique_ptr<Desktop> Desktop::Open(const char* display, std::string* error, Refusal* refusal,
                                       const Options& options) {
  std::unique_ptr<Desktop> desk(new Desktop);
  Scene& scene = *desk->scene_;
  if (!scene.conn.Connect(display, options, error, refusal)) return nullptr;
  *refusal = Refusal::kCannotOverlay;
  if (!MapOverlays(scene, error)) return nullptr;
  scene.seat->TakeHome();
  Signals::Install();
  return desk;
}

Desktop::~Desktop() { Close(); }

void Desktop::Close() { scene_->Close(); }

void Desktop::Halt(int status) { scene_->Halt(status); }

bool Desktop::Blind() const { return scene_->Blind(); }

// --- the screen

int Desktop::ScreenWidth() { return scene_->width; }

int Desktop::ScreenHeight() { return scene_->height; }

void Desktop::WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                          std::int64_t stride) {
  Scene& scene = *scene_;
  for (const auto& out : scene.outputs)
    if (!out->texts.empty()) Overwrite(*out, x, y, w, h, src, stride);
  const ScreenRect changed = scene.overlay->Write(x, y, w, h, src, stride);
  if (changed.Empty()) return;
  for (const auto& out : scene.outputs) {
    const ScreenRect on = out->OnScreen().Clip(changed);
    if (!on.Empty()) Show(*out, out->FromScreen(on), false);
  }
  scene.conn.Flush();
}

void Desktop::Settle() {
  CommitAll(*scene_);
  // Each commit is on the screen once its frame callback comes; an output that shows
  // nothing just now never sends it.
  scene_->conn.PumpUntil([this] { return scene_->AllShown(); }, kSettleWaitUs);
  scene_->conn.Roundtrip();
}

// A copy of what the outputs show, seen through the overlay: what the program wrote there
// reads back as written, whether or not the compositor has drawn it yet.
void Desktop::ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                         std::int64_t stride) {
  std::vector<ScreenRect> parts;
  std::vector<Output*> of;
  for (const auto& out : scene_->outputs)
    if (out->surface) parts.push_back(out->OnScreen()), of.push_back(out.get());
  // The read's parts are captured in the outputs' order, those it misses left out: each
  // capture is of the next output the read covers.
  std::size_t next = 0;
  const overlay::Capture capture = [&](const ScreenRect& on, Pixel* at, std::int64_t row) {
    while (parts[next].Clip(x, y, w, h).Empty()) ++next;
    return CaptureOutput(*of[next++], on.left, on.top, int(on.Width()), int(on.Height()), at, row);
  };
  // Every commit drawn is known by its frame callback, not by a clock.
  overlay::ReadThrough(*scene_->overlay, x, y, w, h, dst, stride, parts,
                       Blind() ? overlay::Capture{} : capture, nullptr);
}

void Desktop::DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                       const FontRequest& font) {
  if (!DrawDeviceText(*scene_, *this, x, y, text, font))
    text::DrawOnScreen(*this, x, y, text, font);
}

// --- input and time

CursorPoint Desktop::CursorPos() {
  // What the compositor has said by now.
  scene_->conn.Poll();
  return scene_->seat->Reading();
}

void Desktop::WaitTill(std::int64_t micros) { scene_->conn.Pump(micros, false); }

Message Desktop::WaitMessage(std::int64_t deadline) {
  for (;;) {
    if (Signals::TakeClose()) return Message::kClose;
    if (MonotonicMicros() >= deadline) return Message::kDeadline;
    scene_->conn.Pump(deadline, true);
  }
}

bool Desktop::InterruptPending() { return Signals::Interrupted(); }

// --- windows

// The compositor places and sizes every window itself, and the main window only ever lies
// collapsed off the screen: it is kept as a name, and nothing of it is shown.
WindowId Desktop::CreateMainWindow(const std::string&, int, int, int, int) {
  return next_window_++;
}

void Desktop::DestroyWindow(WindowId) {}

}  // namespace platform::wayland
