#include "platform/x11/x11_idle.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

#include "platform/x11/x11_errors.h"

namespace platform::x11 {

namespace {

class ScreenSaverIdle : public platform::IdleSource {
 public:
  ScreenSaverIdle(Display* display, int event_base) : display_(display), event_base_(event_base) {}
  ~ScreenSaverIdle() override;
  bool Take(std::int64_t idle_ms, std::string* why_not);
  platform::IdleEvent WaitIdle(int wake_fd) override;

 private:
  void SetTimeout(int seconds);
  bool Gone();
  Display* display_;
  int event_base_;
  Window root_ = 0;
  bool taken_ = false;
  int seconds_ = 0;
  // The server's settings as they were, given back at the end.
  int timeout_ = 0, interval_ = 0, blanking_ = 0, exposures_ = 0;
};

// The server's screen saver becomes zaz's: its window, its time.
bool ScreenSaverIdle::Take(std::int64_t idle_ms, std::string* why_not) {
  root_ = DefaultRootWindow(display_);
  XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
  XSetWindowAttributes attributes{};
  {
    ExpectedErrors refused(display_, {BadAccess});
    XScreenSaverSetAttributes(display_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                              CopyFromParent, 0, &attributes);
    XSync(display_, False);
    if (refused.Came()) {
      *why_not = "another program holds the X server's screen saver";
      return false;
    }
  }
  taken_ = true;
  seconds_ = int((idle_ms + 999) / 1000);  // whole seconds, as the server counts
  XScreenSaverSelectInput(display_, root_, ScreenSaverNotifyMask);
  XSync(display_, False);
  return true;
}

// No cycling while it is on; the window stands in for blanking.
void ScreenSaverIdle::SetTimeout(int seconds) {
  XSetScreenSaver(display_, seconds, 0, DontPreferBlanking, DefaultExposures);
  XSync(display_, False);
}

ScreenSaverIdle::~ScreenSaverIdle() {
  if (taken_ && !Gone()) {
    XScreenSaverSelectInput(display_, root_, 0);
    XScreenSaverUnsetAttributes(display_, root_);
    XSetScreenSaver(display_, timeout_, interval_, blanking_, exposures_);
    XSync(display_, False);
  }
  XCloseDisplay(display_);
}

// The server closed the connection: the socket reads its end, which Xlib would take for a
// fatal I/O error.
bool ScreenSaverIdle::Gone() {
  pollfd fd{ConnectionNumber(display_), POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return false;
  if (fd.revents & (POLLHUP | POLLERR)) return true;
  char byte;
  const ssize_t n = recv(fd.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Armed only while waiting. The server counts from the last input, so a session still idle
// after a flight that ended without input starts the saver again at once.
platform::IdleEvent ScreenSaverIdle::WaitIdle(int wake_fd) {
  if (Gone()) return platform::IdleEvent::kDesktopGone;
  SetTimeout(seconds_);
  for (;;) {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != event_base_ + ScreenSaverNotify ||
          reinterpret_cast<XScreenSaverNotifyEvent&>(event).state != ScreenSaverOn)
        continue;
      // While the server's saver is on, it shows nothing drawn over the root's windows
      // (IncludeInferiors), which is how zaz draws: the flight starts with it off, and it
      // stays off until the next wait.
      SetTimeout(0);
      XForceScreenSaver(display_, ScreenSaverReset);
      XSync(display_, False);
      return platform::IdleEvent::kIdle;
    }
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return platform::IdleEvent::kDesktopGone;
    }
    if (fds[1].revents) return platform::IdleEvent::kWoken;
    if (fds[0].revents && Gone()) return platform::IdleEvent::kDesktopGone;
  }
}

// Gone at a moment Xlib notices first: nothing is left to give back.
int ConnectionLost(Display*) { std::_Exit(0); }

}  // namespace

std::unique_ptr<platform::IdleSource> OpenIdleSource(std::int64_t idle_ms, std::string* why_not) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    *why_not = "DISPLAY is not set";
    return nullptr;
  }
  Display* display = XOpenDisplay(name);
  if (!display) {
    *why_not = std::string("cannot open display \"") + name + "\"";
    return nullptr;
  }
  HandleErrors();
  XSetIOErrorHandler(ConnectionLost);
  int opcode = 0, event_base = 0, error_base = 0;
  // Xwayland counts only its own clients' input: the session's typing and pointing in
  // Wayland windows would never reset it.
  if (XQueryExtension(display, "XWAYLAND", &opcode, &event_base, &error_base)) {
    *why_not = std::string("display \"") + name + "\" is Xwayland, which sees only its own clients";
    XCloseDisplay(display);
    return nullptr;
  }
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
    *why_not = std::string("display \"") + name + "\" lacks it";
    XCloseDisplay(display);
    return nullptr;
  }
  auto source = std::make_unique<ScreenSaverIdle>(display, event_base);
  if (!source->Take(idle_ms, why_not)) return nullptr;
  return source;
}

}  // namespace platform::x11
