// The Wayland backend under the contract suite, on a headless compositor of the driver's
// own (sway, KWin). The desktop beneath is a picture on the background layer drawn by the
// test's own client, and the screen is looked at from outside, as the compositor allows.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#include "platform/wayland/wayland_desktop.h"
#include "tests/conformance/backend.h"
#include "tests/conformance/in_child.h"
#include "tests/wayland/sway_fixture.h"

namespace conformance {

class WaylandBackend : public Backend {
 public:
  // `text_scale`: the outputs' scale, at which text is rasterised.
  WaylandBackend(std::unique_ptr<wltest::Compositor> server,
                 const platform::wayland::Options& options, bool blind, int text_scale = 1)
      : options_(options), text_scale_(text_scale), server_(std::move(server)) {
    server_->UseHere();
    client_ = std::make_unique<wltest::Client>(*server_);
    desk_ = Open();
    if (desk_) {
      EXPECT_EQ(desk_->Blind(), blind);
      // The screen is the whole layout of the outputs, not one of them.
      int right = 0, bottom = 0;
      for (const wltest::Rect& o : server_->Outputs())
        right = std::max(right, o.x + o.w), bottom = std::max(bottom, o.y + o.h);
      EXPECT_EQ(desk_->ScreenWidth(), right);
      EXPECT_EQ(desk_->ScreenHeight(), bottom);
    }
  }
  ~WaylandBackend() override {
    desk_.reset();
    client_.reset();
    server_.reset();
  }

  bool Opened() const { return desk_ != nullptr; }
  platform::Port& port() override { return *desk_; }

  void PaintDesktop(const std::function<platform::Pixel(int, int)>& pattern) override {
    client_->PaintBackground(pattern);
  }

  std::vector<platform::Pixel> Look(const platform::ScreenRect& r) override {
    desk_->Settle();
    return server_->Grab(wltest::Rect{r.left, r.top, int(r.Width()), int(r.Height())}).px;
  }

  // The program's main window is no toplevel the compositor could ask to close (it would
  // be placed onto the screen): on Wayland the session's close command is the signal.
  void SendClose(platform::WindowId) override { kill(getpid(), SIGTERM); }

  void SendInterrupt() override { kill(getpid(), SIGTERM); }

  // A child process connects for itself and ends there.
  int ExitStatusOf(const std::function<void(platform::Port&)>& body) override {
    desk_->Settle();
    return ExitStatusInChild([this] { return Open(); }, body);
  }

  bool WritesOutliveTheProgram() const override { return false; }
  int TextScale() const override { return text_scale_; }
  bool ReadsTheScreen() const override { return !desk_->Blind(); }

 private:
  std::unique_ptr<platform::wayland::Desktop> Open() const {
    std::string error;
    platform::wayland::Refusal refusal{};
    auto desk = platform::wayland::Desktop::Open(nullptr, &error, &refusal, options_);
    if (!desk) ADD_FAILURE() << error;
    return desk;
  }

  platform::wayland::Options options_;
  int text_scale_ = 1;
  std::unique_ptr<wltest::Compositor> server_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<platform::wayland::Desktop> desk_;
};

}  // namespace conformance
