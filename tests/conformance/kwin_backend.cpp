// The Wayland backend in the contract suite on a headless KWin of its own, which offers no
// screen copy: the overlay is blind. The screen is looked at through KWin's screenshots.
#include "tests/conformance/wayland_driver.h"
#include "tests/kde/kwin_fixture.h"

namespace conformance {
namespace {

std::unique_ptr<Backend> Make() {
  if (const std::string missing = kdetest::MissingTool(); !missing.empty()) {
    kdetest::SkipOrFailWithout(missing);
    return nullptr;
  }
  auto backend = std::make_unique<WaylandBackend>(std::make_unique<kdetest::KWinServer>(),
                                                  platform::wayland::Options{}, /*blind=*/true);
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(kwin, PortContract,
                         ::testing::Values(BackendMaker{"wayland_blind_kwin", Make}),
                         NameOfBackend{});

}  // namespace
}  // namespace conformance
