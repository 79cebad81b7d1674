// A desktop backend under test, seen and driven from outside the port: what the contract
// suite needs to check each promise of platform/port.h. A backend joins the suite with one
// file that implements this and instantiates the suite (see sim_backend.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/port.h"
#include "tests/fixtures/tool_check.h"

namespace conformance {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual platform::Port& port() = 0;
  // Paints the desktop beneath the program with pattern(x, y), from outside the port.
  virtual void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) = 0;
  // What the screen shows in r, looked at from outside once port().Settle() has returned.
  virtual std::vector<platform::Pixel> Look(const platform::ScreenRect& r) = 0;
  // The system's close command to one of the program's main windows.
  virtual void SendClose(platform::WindowId main_window) = 0;
  // The user or the system asks the program to stop (a signal where there are signals).
  virtual void SendInterrupt() = 0;
  // Runs body(port) where ending the process is safe (a child process, or as the backend
  // allows); body calls port.Halt(status). Returns the exit status seen from outside.
  virtual int ExitStatusOf(const std::function<void(platform::Port&)>& body) = 0;
  // False where the platform's own renderer draws text instead of the shared one.
  virtual bool SharedTextRenderer() const { return true; }
  // Device pixels to a screen pixel along each axis where the shared renderer draws text at
  // the device's resolution (a scaled output): a screen pixel then shows the middle one of
  // its device pixels.
  virtual int TextScale() const { return 1; }
  // False where the backend cannot see the screen (a blind overlay): reads give
  // platform::kLiveDesktop for what the program did not draw.
  virtual bool ReadsTheScreen() const { return true; }
  // False where what the program wrote goes with it when it ends (an overlay over the
  // desktop): once it has gone, the desktop shows as it is.
  virtual bool WritesOutliveTheProgram() const { return true; }
};

struct BackendMaker {
  std::string name;  // part of every test's name
  // Null where the backend could not be opened as asked, having said why (ADD_FAILURE).
  std::function<std::unique_ptr<Backend>()> make;
  // The programs it runs (a server, a compositor, a screen grabber): where one is missing
  // the tests skip or fail by its name (tests/fixtures/tool_check.h).
  std::vector<std::string> tools = {};
};

// In gtest's messages, a backend is its name.
inline void PrintTo(const BackendMaker& maker, std::ostream* os) { *os << maker.name; }

// For INSTANTIATE_TEST_SUITE_P: names each case after its backend.
struct NameOfBackend {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// The suite (conformance_test.cpp): one backend, made anew for each test, with the desktop
// beneath painted with Desktop().
class PortContract : public ::testing::TestWithParam<BackendMaker> {
 protected:
  void SetUp() override {
    for (const std::string& tool : GetParam().tools) ZAZ_REQUIRE_TOOL(tool);
    backend_ = GetParam().make();
    if (IsSkipped()) return;  // the backend cannot be had here, and said why
    ASSERT_TRUE(backend_) << GetParam().name << " did not open";
    width_ = port().ScreenWidth();
    height_ = port().ScreenHeight();
    ASSERT_GT(width_, 200);
    ASSERT_GT(height_, 200);
    backend_->PaintDesktop(Desktop);
  }
  void TearDown() override { backend_.reset(); }
  platform::Port& port() { return backend_->port(); }

  // The desktop beneath: every pixel differs from its neighbours and none is white or black,
  // so a shifted, missing or blackened pixel shows.
  static platform::Pixel Desktop(int x, int y) {
    return platform::Pixel((x * 7 + 1) & 0xFF) << 16 | platform::Pixel((y * 5 + 2) & 0xFF) << 8 |
           platform::Pixel(((x + 3 * y) & 0x7F) + 1);
  }
  // What the program writes: differs from the desktop everywhere.
  static platform::Pixel Written(int x, int y) {
    return platform::Pixel(0x80 | ((x * 13) & 0x7F)) << 16 | platform::Pixel((y * 17) & 0xFF) << 8 |
           platform::Pixel(0x80 | ((x + y) & 0x7F));
  }
  std::vector<platform::Pixel> LookAll() {
    return backend_->Look(platform::ScreenRect{0, 0, width_, height_});
  }

  struct Box {
    std::int32_t x, y;
    int w, h;
  };
  // Inside, across each edge and corner, across the middle (the seam of two outputs side
  // by side), wholly off in each direction, larger than the screen, and empty.
  std::vector<Box> Boxes() const {
    const int W = width_, H = height_;
    return {{100, 120, 50, 40},
            {W / 2 - 30, 300, 60, 40},
            {-30, 200, 80, 20},
            {150, -10, 40, 30},
            {W - 20, 60, 50, 10},
            {10, H - 10, 20, 30},
            {-5, -5, 10, 10},
            {W - 5, H - 5, 10, 10},
            {-100, -100, 50, 50},
            {W + 10, 10, 10, 10},
            {10, H, 10, 10},
            {-10, -10, W + 20, H + 20},
            {INT32_MIN + 1, 0, 20, 20},
            {INT32_MAX - 10, 5, 100, 5}};
  }
  bool OnScreen(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }

  std::unique_ptr<Backend> backend_;
  int width_ = 0, height_ = 0;
};

}  // namespace conformance
