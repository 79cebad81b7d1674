// The seat: there is no global pointer on Wayland, so the overlay takes the pointer
// everywhere but in the home box of the exit watch, and follows it from its enter and motion
// events. The seat owns its pointer and what is known of home; its handlers get the seat.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "platform/common/home_watch.h"
#include "platform/port.h"

namespace platform::wayland {

struct Output;
struct Scene;

class Seat {
 public:
  explicit Seat(Scene& scene) : scene_(scene) {}
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  // The seat bound: its pointer is taken as it comes and let go of as it goes.
  void Attach(wl_seat* seat);
  // The pointer's place at the start is home: the compositor says where it is as soon as the
  // overlay lies under it. Then the overlay lets the home box through to the windows beneath.
  void TakeHome();
  // Where the program is told the pointer is.
  CursorPoint Reading() const { return home_.Reading(); }
  // Lets go of the pointer (the seat is the connection's).
  void Close();

 private:
  static void Capabilities(void* data, wl_seat*, std::uint32_t caps);
  static void Name(void*, wl_seat*, const char*) {}
  static void Enter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t sx,
                    wl_fixed_t sy);
  static void Leave(void* data, wl_pointer*, std::uint32_t, wl_surface*);
  static void Motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx, wl_fixed_t sy);
  static void Button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t) {}
  static void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, std::uint32_t) {}
  static void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static const wl_seat_listener kSeatListener;
  static const wl_pointer_listener kPointerListener;

  // The pointer seen at (sx, sy) of `surface` (null: the one last entered).
  void At(wl_surface* surface, double sx, double sy);
  void CutHomeBox();

  Scene& scene_;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  // Where the pointer was seen, and home (heard, or taken by the program meanwhile).
  HomeWatch home_;
  Output* over_ = nullptr;  // the overlay the pointer is in
};

}  // namespace platform::wayland
