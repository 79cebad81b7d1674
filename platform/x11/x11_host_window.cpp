#include "platform/x11/x11_host_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/posix/poll.h"
#include "platform/posix/signals.h"
#include "platform/x11/x11_window_props.h"

namespace platform::x11 {

namespace {

// The display is gone, and the host's window with it: the host's ending.
int ConnectionLost(Display*) { _exit(0); }

// xscreensaver's own reading of a boolean: on, true or yes, whatever the case; anything
// else is False.
bool Truthy(const char* value) {
  std::string word;
  for (const char* c = value; *c; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c)))
      word += char(std::tolower(static_cast<unsigned char>(*c)));
  return word == "on" || word == "true" || word == "yes" || word == "1";
}

// The value of `name` (class `klass`) in the resource text, or null.
std::optional<bool> Setting(const char* text, const char* name, const char* klass) {
  if (!text || !*text) return std::nullopt;
  XrmDatabase db = XrmGetStringDatabase(text);
  if (!db) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  std::optional<bool> found;
  if (XrmGetResource(db, name, klass, &type, &value) && value.addr)
    found = Truthy(static_cast<const char*>(value.addr));
  XrmDestroyDatabase(db);
  return found;
}

std::string InitFile() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  std::ifstream in(std::string(home) + "/.xscreensaver");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

}  // namespace

bool GrabDesktopImages(const std::string& init_file, const char* resources) {
  XrmInitialize();
  // The init file names its settings bare; the resources under the daemon's name or class.
  if (auto own = Setting(init_file.c_str(), "grabDesktopImages", "GrabDesktopImages")) return *own;
  return Setting(resources, "xscreensaver.grabDesktopImages", "XScreenSaver.GrabDesktopImages")
      .value_or(false);
}

std::unique_ptr<HostWindow> HostWindow::Open(const std::string& display_name, unsigned long window,
                                             int play_w, int play_h, std::string* error) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) {
    *error = "cannot open display \"" + display_name + "\"";
    return nullptr;
  }
  HandleErrors();
  XSetIOErrorHandler(ConnectionLost);
  XWindowAttributes attributes{};
  bool found = false;
  {
    ExpectedErrors missing(display, {BadWindow});
    found = XGetWindowAttributes(display, window, &attributes) && !missing.Came();
  }
  if (!found) {
    *error = "there is no window " + Hex(window) + " on display \"" + display_name + "\"";
    XCloseDisplay(display);
    return nullptr;
  }
  PixelFormat format;
  std::string why;
  if (!PixelFormat::FromVisual(attributes.visual, attributes.depth, &format, &why)) {
    *error = "window " + Hex(window) + " has " + why;
    XCloseDisplay(display);
    return nullptr;
  }
  std::unique_ptr<HostWindow> host(
      new HostWindow(attributes.width, attributes.height, play_w, play_h));
  host->display_ = display;
  host->window_ = window;
  host->visual_ = attributes.visual;
  host->depth_ = attributes.depth;
  host->format_ = format;
  host->window_errors_ =
      std::make_unique<ExpectedErrors>(display, std::initializer_list<int>{BadWindow, BadDrawable});
  // Another client's window: its end and its exposures are all zaz asks to hear of it.
  XSelectInput(display, window, StructureNotifyMask | ExposureMask);
  host->transfer_ = std::make_unique<Transfer>(display, window, attributes.visual, format,
                                               attributes.width, attributes.height,
                                               /*shared_memory=*/true);
  if (!host->TakePicture()) host->screen().SetDark();
  host->PresentDamage();
  return host;
}

HostWindow::~HostWindow() {
  if (!display_) return;
  transfer_->Release();
  window_errors_.reset();
  XCloseDisplay(display_);
}

bool HostWindow::TakePicture() {
  if (!GrabDesktopImages(InitFile(), XResourceManagerString(display_))) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display_, window_, Intern(display_, "_SCREENSAVER_SCREENSHOT"), 0, 1, False,
                     XA_PIXMAP, &type, &format, &count, &after, &data);
  Pixmap pixmap = None;
  if (data && type == XA_PIXMAP && format == 32 && count == 1)
    pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  if (pixmap == None) return false;
  // The daemon may have freed it already: then there is no picture.
  ExpectedErrors stale(display_, {BadPixmap, BadDrawable, BadMatch});
  Window root = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(display_, pixmap, &root, &x, &y, &w, &h, &border, &depth) || stale.Came() ||
      int(depth) != depth_ || w == 0 || h == 0)
    return false;
  std::vector<Pixel> picture(std::size_t(w) * h);
  Transfer read(display_, pixmap, visual_, format_, int(w), int(h), /*shared_memory=*/false);
  read.Read(0, 0, int(w), int(h), picture.data(), w);
  read.Release();
  if (stale.Came()) return false;
  screen().SetPicture(picture.data(), int(w), int(h), w);
  shows_desktop_ = true;
  return true;
}

void HostWindow::Present(const ScreenRect& r, const Pixel* frame, int frame_stride) {
  if (gone_) return;
  transfer_->Write(r.left, r.top, int(r.Width()), int(r.Height()),
                   frame + std::int64_t{r.top} * frame_stride + r.left, frame_stride);
}

void HostWindow::TakeEvents() {
  while (XPending(display_) > 0) {
    XEvent event{};
    XNextEvent(display_, &event);
    if (event.xany.window != window_) continue;
    if (event.type == DestroyNotify) {
      gone_ = true;
    } else if (event.type == Expose && !gone_) {
      const XExposeEvent& e = event.xexpose;
      Present(ScreenRect{e.x, e.y, e.x + e.width, e.y + e.height}, screen().Frame(),
              screen().WindowWidth());
    }
  }
  if (window_errors_->Came()) gone_ = true;
}

void HostWindow::WaitEvents(std::int64_t deadline) {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {Signals::ReadFd(), POLLIN, 0}};
  PollUntil(fds, Signals::ReadFd() >= 0 ? 2 : 1, deadline);
  TakeEvents();
}

void HostWindow::EndIfAsked() {
  if (Signals::Interrupted()) EndBySignal();
  if (gone_ || window_errors_->Came()) Halt(0);
}

void HostWindow::EndBySignal() {
  // Nothing of zaz's is on the user's desktop to put back: the window is the host's. Ended
  // by the very signal, as a program that takes no notice of it would be.
  const int sig = Signals::Last();
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void HostWindow::WaitTill(std::int64_t micros) {
  for (;;) {
    EndIfAsked();
    if (MonotonicMicros() >= micros) return;
    WaitEvents(micros);
  }
}

Message HostWindow::WaitMessage(std::int64_t deadline) {
  for (;;) {
    TakeEvents();
    EndIfAsked();
    if (MonotonicMicros() >= deadline) return Message::kDeadline;
    WaitEvents(deadline);
  }
}

bool HostWindow::InterruptPending() {
  // Between the steps of a leg: the host's word is taken at once, the leg does not go on.
  if (XEventsQueued(display_, QueuedAfterReading) > 0) TakeEvents();
  EndIfAsked();
  return false;
}

void HostWindow::Halt(int status) {
  if (Signals::Interrupted()) EndBySignal();
  transfer_->Release();
  window_errors_.reset();
  XCloseDisplay(display_);
  display_ = nullptr;
  std::exit(status);
}

}  // namespace platform::x11
