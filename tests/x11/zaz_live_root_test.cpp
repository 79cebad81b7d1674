// The root path keeps the windows under the flight live: a window that changes while a leg
// flies over it shows its new picture once the leg has put its box back, not the one the
// leg saved. The window here draws itself only when it is exposed, as a terminal does, so
// nothing but an expose from zaz can bring its new colour back over the old one.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "tests/e2e/x11_root_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/x11/x11_fixture.h"

// After gtest, whose own None it would otherwise take.
#include <X11/Xlib.h>

using xtest::Image;
using xtest::Rect;

namespace {

constexpr std::uint32_t kOld = 0x1E8C3A, kNew = 0xB4285A;
// Over the e2e window, under the saucer's first legs.
constexpr Rect kPainter = e2e::X11RootDesktop::kWindow;

// A window with no background of its own that fills itself with its colour on Expose, on a
// connection and a thread of its own; Change() paints the new colour at once, as a terminal
// prints, and every expose after paints that one.
class ExposePainter {
 public:
  explicit ExposePainter(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) return;
    XSetWindowAttributes set{};
    set.background_pixmap = None;
    set.event_mask = ExposureMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), kPainter.x, kPainter.y,
                            unsigned(kPainter.w), unsigned(kPainter.h), 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &set);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapRaised(display_, window_);
    XFlush(display_);
    thread_ = std::thread([this] { Loop(); });
  }
  ~ExposePainter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (!display_) return;
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool Up() const { return display_ != nullptr; }
  void Change() { change_ = true; }
  int exposes() const { return exposes_; }

 private:
  void Fill(std::uint32_t colour) {
    XSetForeground(display_, gc_, colour);
    XFillRectangle(display_, window_, gc_, 0, 0, unsigned(kPainter.w), unsigned(kPainter.h));
    XFlush(display_);
  }
  void Loop() {
    std::uint32_t colour = kOld;
    while (!stop_) {
      if (change_.exchange(false)) Fill(colour = kNew);
      while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type != Expose) continue;
        ++exposes_;
        // The whole window for any of its parts: a repaint never leaves the old colour.
        Fill(colour);
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
  }

  Display* display_;
  Window window_ = 0;
  GC gc_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false}, change_{false};
  std::atomic<int> exposes_{0};
};

int Count(const Image& img, std::uint32_t colour) {
  int n = 0;
  for (std::uint32_t p : img.px) n += (p & 0xFFFFFF) == colour;
  return n;
}

class RootPathKeepsWindowsLive : public e2e::ZazOnDesktop {
 protected:
  void SetUp() override {
    auto desktop = std::make_unique<e2e::X11RootDesktop>();
    root_ = desktop.get();
    Open(std::move(desktop));
  }
  e2e::X11RootDesktop* root_ = nullptr;
};

TEST_F(RootPathKeepsWindowsLive, AWindowChangedUnderALegShowsItsNewPictureOnceTheLegIsOver) {
  if (!Ready()) return;
  ExposePainter painter(root_->server().display());
  ASSERT_TRUE(painter.Up());
  const auto painted = [&](std::uint32_t colour) {
    for (int i = 0; i < 200; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
      if (Count(desktop_->Grab(kPainter), colour) == kPainter.w * kPainter.h) return true;
    return false;
  };
  ASSERT_TRUE(painted(kOld));
  StartZaz();
  // Flying over the window: a leg in progress, whose box saved the old colour.
  bool over = false;
  for (int i = 0; i < 300 && !over;
       ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
    over = Count(desktop_->Grab(kPainter), kOld) < kPainter.w * kPainter.h;
  ASSERT_TRUE(over) << "no saucer over the window; " << zaz_->Stderr();
  painter.Change();
  // While that leg flies, the old colour shows only in the saucer's cell, filled from its
  // box; once it has put the box back, nowhere: the window was asked to paint itself again.
  int old_left = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    old_left = Count(desktop_->Grab(kPainter), kOld);
    if (old_left == 0 && painter.exposes() > 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(old_left, 0) << "old pixels still there " << painter.exposes() << " exposes later";
  // Gone from the next legs too, and after the end; the banner is the program's and stays.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(Count(desktop_->Grab(kPainter), kOld), 0);
  desktop_->MovePointer(fixtures::kAway.x, fixtures::kAway.y);
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(30'000));
  EXPECT_TRUE(painted(kNew)) << Count(desktop_->Grab(kPainter), kOld) << " old pixels";
  EXPECT_TRUE(xtest::BannerIn(desktop_->Grab(fixtures::kBanner)));
}

}  // namespace
