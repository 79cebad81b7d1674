// The Wayland backend in the contract suite, on a headless sway of its own: seeing, and
// blind with the screen copy withheld; the screen is looked at through grim.
#include "tests/conformance/wayland_driver.h"

namespace conformance {
namespace {

std::unique_ptr<Backend> Make(bool screen_copy, const std::vector<xtest::Rect>& outputs,
                              int scale = 1, bool tiles = true, int turn = 0) {
  auto backend =
      std::make_unique<WaylandBackend>(std::make_unique<wltest::SwayServer>(outputs, scale, turn),
                                       platform::wayland::Options{screen_copy, tiles},
                                       /*blind=*/!screen_copy, /*text_scale=*/scale);
  if (!backend->Opened()) return nullptr;
  return backend;
}

const std::vector<xtest::Rect> kOne = {xtest::Rect{0, 0, 1920, 1080}};
// Two outputs side by side, the second not at the origin: one screen across the seam.
const std::vector<xtest::Rect> kSideBySide = {xtest::Rect{0, 0, 1280, 720},
                                              xtest::Rect{1280, 0, 1280, 720}};

INSTANTIATE_TEST_SUITE_P(
    wayland, PortContract,
    ::testing::Values(
        BackendMaker{"wayland_layer_shell", [] { return Make(true, kOne); }, {"sway", "grim"}},
        BackendMaker{"wayland_blind", [] { return Make(false, kOne); }, {"sway", "grim"}},
        // One surface over the whole output, as on a compositor without wp_viewporter.
        BackendMaker{
            "wayland_one_surface", [] { return Make(true, kOne, 1, false); }, {"sway", "grim"}},
        BackendMaker{
            "wayland_two_outputs", [] { return Make(true, kSideBySide); }, {"sway", "grim"}},
        // An output turned a quarter: 1080 x 1920 screen pixels on a mode of 1920 x 1080.
        BackendMaker{"wayland_turned",
                     [] {
                       return Make(true, {xtest::Rect{0, 0, 1080, 1920}}, 1, true, 90);
                     },
                     {"sway", "grim"}},
        // 960 x 540 screen pixels on a mode of 1920 x 1080.
        BackendMaker{"wayland_scale_2",
                     [] {
                       return Make(true, {xtest::Rect{0, 0, 960, 540}}, 2);
                     },
                     {"sway", "grim"}}),
    NameOfBackend{});

}  // namespace
}  // namespace conformance
