// A host's window as the screen: the window an X screen-saver daemon gives its program
// (xscreensaver's $XSCREENSAVER_WINDOW, MATE's too) or a settings dialog's preview
// (--window-id). zaz draws on it only, maps no window of its own, and flies over the
// desktop's picture the daemon saved on the window (_SCREENSAVER_SCREENSHOT) where the user
// lets programs show it (xscreensaver's grabDesktopImages), else over a plain dark one.
//
// The host ends the flight: a signal (xscreensaver's SIGTERM at the unblank) ends it at the
// next wait, the way a program ends that takes no notice of it, which the daemon logs as a
// normal end (one that exits by itself, status 0 too, it logs as abnormal); SIGSTOP and
// SIGCONT only pause it. The window going away (DestroyNotify, or an error of a request
// that raced the destroy) ends it with status 0, as does the display going.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/hosted/hosted_port.h"
#include "platform/posix/clock.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_transfer.h"

struct _XDisplay;

namespace platform::x11 {

// True where the user lets xscreensaver's programs show the desktop's picture: the
// grabDesktopImages of `init_file` (~/.xscreensaver's text, which wins where it says), else
// of `resources` (the display's resource string, xscreensaver.grabDesktopImages; null where
// there is none). Unset is False, xscreensaver's own default.
bool GrabDesktopImages(const std::string& init_file, const char* resources);

class HostWindow : public hosted::HostedPort<PosixClockPort> {
 public:
  // Opens the display, takes `window` at its size as the screen (a flight of play_w x
  // play_h, scaled down where the window is smaller) and shows the background on it. Null
  // with the reason in `error` (one line) where the display or the window cannot be had.
  static std::unique_ptr<HostWindow> Open(const std::string& display_name, unsigned long window,
                                          int play_w, int play_h, std::string* error);
  ~HostWindow() override;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // True where the flight goes over the host's picture of the desktop.
  bool ShowsDesktop() const { return shows_desktop_; }

  Message WaitMessage(std::int64_t deadline) override;
  // A signal or the window's end are taken here too, between the steps of a leg.
  bool InterruptPending() override;
  [[noreturn]] void Halt(int status) override;

 protected:
  void Present(const ScreenRect& window_rect, const Pixel* frame, int frame_stride) override;
  void WaitTill(std::int64_t micros) override;

 private:
  HostWindow(int window_w, int window_h, int play_w, int play_h)
      : HostedPort(window_w, window_h, play_w, play_h) {}
  // The host's picture of the desktop where the user allows it; false where there is none.
  bool TakePicture();
  // Waits for the connection or a signal until `deadline`, then takes what came.
  void WaitEvents(std::int64_t deadline);
  // What the server sent: the window's end, and exposures to paint again.
  void TakeEvents();
  // Ends as the host asked: by the signal that came, or with status 0 once the window is gone.
  void EndIfAsked();
  [[noreturn]] void EndBySignal();

  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  void* visual_ = nullptr;
  int depth_ = 0;
  PixelFormat format_;
  std::unique_ptr<Transfer> transfer_;
  // For the whole run: a request that raced the window's destroy is answered with an error,
  // which says the window is gone rather than that zaz is at fault.
  std::unique_ptr<ExpectedErrors> window_errors_;
  bool gone_ = false;
  bool shows_desktop_ = false;
};

}  // namespace platform::x11
