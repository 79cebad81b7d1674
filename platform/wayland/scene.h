// Everything the Wayland backend holds, which each of its rooms works on: the connection,
// the outputs with the overlay's surfaces on them, the overlay rule over the whole screen,
// and the seat. wayland_desktop.cpp glues it to the port.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/overlay/overlay.h"
#include "platform/wayland/connection.h"

namespace platform::wayland {

struct Output;
class Seat;

struct Scene final : Connection::Hooks {
  Scene();
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Connection conn{*this};
  std::vector<std::unique_ptr<Output>> outputs;
  std::unique_ptr<Seat> seat;
  // Which written pixels stay opaque, and what reads see through them.
  std::unique_ptr<overlay::Overlay> overlay;
  int width = 0, height = 0;
  std::int32_t origin_x = 0, origin_y = 0;  // the layout's top-left corner

  // True where reads cannot see the screen.
  bool Blind() const { return !conn.globals.screencopy; }
  // Every commit has been drawn and nothing waits to be committed (planes.cpp).
  bool AllShown() const;
  // Takes the overlay off every output and closes the connection.
  void Close();

  // --- Connection::Hooks
  void OutputAdded(std::uint32_t name, wl_output* output) override;
  void GlobalRemoved(std::uint32_t name) override;
  void Bound(const wl_interface& interface) override;
  std::int64_t NextDue() override;      // planes.cpp
  void Due(std::int64_t now) override;  // planes.cpp
  [[noreturn]] void Halt(int status) override;
};

}  // namespace platform::wayland
