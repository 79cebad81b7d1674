/*
 * Follows the pointer over the overlay and lets the home box through to the windows beneath.
 * Attach hangs the seat listener on the bound seat, and capabilities events take or drop its
 * pointer. The pointer's enter and motion events turn surface coordinates into screen coordinates
 * through the output under the pointer, then feed the home watch. TakeHome pumps the connection
 * until home is known, or else assumes the middle of the screen. A sighting the watch takes as
 * home cuts the box out of every overlay's input region.
 */
#include "platform/wayland/input.h"

#include <cmath>

#include "platform/wayland/outputs.h"
#include "platform/wayland/scene.h"
#include "platform/wayland/tuning.h"

namespace platform::wayland {

const wl_seat_listener Seat::kSeatListener = {.capabilities = &Seat::Capabilities,
                                              .name = &Seat::Name};

// Binding version 5 brings no events beyond these.
const wl_pointer_listener Seat::kPointerListener = {.enter = &Seat::Enter,
                                                    .leave = &Seat::Leave,
                                                    .motion = &Seat::Motion,
                                                    .button = &Seat::Button,
                                                    .axis = &Seat::Axis,
                                                    .frame = &Seat::Frame,
                                                    .axis_source = &Seat::AxisSource,
                                                    .axis_stop = &Seat::AxisStop,
                                                    .axis_discrete = &Seat::AxisDiscrete,
                                                    .axis_value120 = nullptr};

void Seat::Attach(wl_seat* seat) {
  seat_ = seat;
  wl_seat_add_listener(seat_, &kSeatListener, this);
}

void Seat::Capabilities(void* data, wl_seat*, std::uint32_t caps) {
  Seat& seat = *static_cast<Seat*>(data);
  // Caps is a bit mask: the pointer is made only while the bit is set and none is held, and
  // destroyed when the bit goes, so a repeated event with the same bits changes nothing.
  const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
  if (has && !seat.pointer_) {
    seat.pointer_ = wl_seat_get_pointer(seat.seat_);
    // The seat itself is the listener's data, so each pointer handler reaches it by a static_cast.
    wl_pointer_add_listener(seat.pointer_, &kPointerListener, &seat);
  } else if (!has && seat.pointer_) {
    wl_pointer_destroy(seat.pointer_);
    seat.pointer_ = nullptr;
  }
}

void Seat::Enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t sx,
                 wl_fixed_t sy) {
  static_cast<Seat*>(data)->At(surface, wl_fixed_to_double(sx), wl_fixed_to_double(sy));
}

// The overlay lets only the home box through: a pointer that leaves it is back home.
void Seat::Leave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
  Seat& seat = *static_cast<Seat*>(data);
  // With over_ cleared, motion is ignored until the next enter names a surface.
  seat.over_ = nullptr;
  seat.home_.OnLeave();
}

void Seat::Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
  // Motion belongs to the surface last entered.
  static_cast<Seat*>(data)->At(nullptr, wl_fixed_to_double(sx), wl_fixed_to_double(sy));
}

void Seat::At(wl_surface* surface, double sx, double sy) {
  if (surface) {
    // Enter names the surface: over_ becomes the output whose overlay surface it is, and stays
    // null where it is none of theirs.
    over_ = nullptr;
    for (const auto& out : scene_.outputs)
      if (out->surface == surface) over_ = out.get();
  }
  if (!over_) return;
  // Floor, not truncation: sx 10.7 on an output whose Left is 1920 gives 1930, and -0.5 gives Left
  // - 1, not Left.
  const CursorPoint at{over_->Left() + std::int32_t(std::floor(sx)),
                       over_->Top() + std::int32_t(std::floor(sy))};
  // The first word on the pointer is home.
  if (home_.OnSighting(at)) CutHomeBox();
}

void Seat::TakeHome() {
  // PumpUntil's false on the timeout is not needed: HomeKnown is asked again below.
  if (pointer_) scene_.conn.PumpUntil([this] { return home_.HomeKnown(); }, kEnterWaitUs);
  // Nothing said yet (no pointer, or it is away): the program takes the middle of the
  // screen as home.
  if (!home_.HomeKnown()) home_.Assume(CursorPoint{scene_.width / 2, scene_.height / 2});
}

void Seat::CutHomeBox() {
  for (const auto& out : scene_.outputs) {
    if (!out->surface) continue;
    wl_region* region = wl_compositor_create_region(scene_.conn.globals.compositor);
    wl_region_add(region, 0, 0, out->w, out->h);
    const CursorPoint home = home_.Home();
    // Surface-local: the whole output less a square 2 * kHomeReach + 1 wide, centred on home's
    // pixel. Home at (2000, 50) on an output whose Left is 1920 puts the box's corner at (80 -
    // kHomeReach, 50 - kHomeReach). On an output the box misses, the region stays whole.
    wl_region_subtract(region, home.x - kHomeReach - out->Left(), home.y - kHomeReach - out->Top(),
                       2 * kHomeReach + 1, 2 * kHomeReach + 1);
    // The commit below applies the input region, and the region object may be destroyed once it is
    // set.
    wl_surface_set_input_region(out->surface, region);
    wl_region_destroy(region);
    wl_surface_commit(out->surface);
  }
  scene_.conn.Flush();
}

void Seat::Close() {
  if (pointer_) wl_pointer_destroy(pointer_);
  pointer_ = nullptr;
  seat_ = nullptr;
  over_ = nullptr;
}

}  // namespace platform::wayland
