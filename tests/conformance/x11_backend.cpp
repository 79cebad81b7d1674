// The X11 backend in the contract suite, on a private Xvfb, through shared memory and
// through plain images. The test looks at the screen through a connection of its own.
#include "tests/conformance/x11_driver.h"

namespace conformance {
namespace {

class X11Backend : public X11Driver {
 public:
  explicit X11Backend(bool shm)
      : X11Driver(shm ? std::vector<std::string>{}
                      : std::vector<std::string>{"-extension", "MIT-SHM"}) {
    options_.shared_memory = shm;
    desk_ = Open();
    if (desk_ && desk_->SharedMemory() != shm) {
      ADD_FAILURE() << "the backend did not " << (shm ? "take" : "leave") << " MIT-SHM";
      desk_.reset();
    }
  }

  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    SetBackground(pattern);
  }
};

// Null when the backend could not open the server the way asked for; SetUp says so.
std::unique_ptr<Backend> Make(bool shm) {
  auto backend = std::make_unique<X11Backend>(shm);
  if (!backend->Opened()) return nullptr;
  return backend;
}

INSTANTIATE_TEST_SUITE_P(
    x11, PortContract,
    ::testing::Values(BackendMaker{"x11_shared_memory", [] { return Make(true); }, {"Xvfb"}},
                      BackendMaker{"x11_plain_images", [] { return Make(false); }, {"Xvfb"}}),
    NameOfBackend{});

}  // namespace
}  // namespace conformance
