// The Wayland backend in the contract suite, on a headless sway of its own: seeing, and
// blind with the screen copy withheld; the screen is looked at through grim.
#include "tests/conformance/wayland_driver.h"

namespace conformance {
namespace {

std::unique_ptr<Backend> Make(bool screen_copy) {
  auto backend = std::make_unique<WaylandBackend>(std::make_unique<wltest::SwayServer>(),
                                                  platform::wayland::Options{screen_copy},
                                                  /*blind=*/!screen_copy);
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(
    wayland, PortContract,
    ::testing::Values(
        BackendMaker{"wayland_layer_shell", [] { return Make(true); }, {"sway", "grim"}},
        BackendMaker{"wayland_blind", [] { return Make(false); }, {"sway", "grim"}}),
    NameOfBackend{});

}  // namespace
}  // namespace conformance
