// The simulated desktop in the contract suite. Its clock is virtual, so its waits take no
// real time; its halts unwind instead of ending the process.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/sim/sim_desktop.h"
#include "tests/conformance/backend.h"

namespace conformance {
namespace {

class SimBackend : public Backend {
 public:
  SimBackend() : desk_(1920, 1080) {
    // The real time of day, as a desktop's clock would give it.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    desk_.SetTimeOfDay({utc.tm_hour, utc.tm_min, utc.tm_sec, 0});
  }
  platform::Port& port() override { return desk_; }
  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    for (int y = 0; y < desk_.ScreenHeight(); ++y)
      for (int x = 0; x < desk_.ScreenWidth(); ++x) desk_.Set(x, y, pattern(x, y));
  }
  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_.Settle();
    std::vector<platform::Pixel> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(desk_.At(x, y));
    return out;
  }
  void SendClose(platform::WindowId) override { desk_.ScriptClose(desk_.Elapsed() / 1000); }
  void SendInterrupt() override { desk_.ScriptInterrupt(desk_.Elapsed() / 1000); }
  int ExitStatusOf(const std::function<void(platform::Port&)>& body) override {
    try {
      body(desk_);
    } catch (const platform::sim::Halted& h) {
      return h.status;
    }
    return -1;  // Halt returned
  }

 private:
  platform::sim::SimDesktop desk_;
};

INSTANTIATE_TEST_SUITE_P(sim, PortContract,
                         ::testing::Values(BackendMaker{
                             "sim", [] { return std::make_unique<SimBackend>(); }}),
                         NameOfBackend{});

}  // namespace
}  // namespace conformance
