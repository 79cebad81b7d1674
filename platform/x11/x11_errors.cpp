#include "platform/x11/x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace platform::x11 {

namespace {

ExpectedErrors* innermost = nullptr;

int Handler(Display* d, XErrorEvent* event) {
  const XErrorEvent& e = *event;
  if (innermost && innermost->Takes(d, e.serial, e.error_code)) return 0;
  // Named as the server names it: the error's text and the request's (from Xlib's own
  // tables, no request goes out from here).
  char text[160] = "", request[80] = "";
  XGetErrorText(d, e.error_code, text, sizeof text);
  char number[16];
  std::snprintf(number, sizeof number, "%d", int(e.request_code));
  XGetErrorDatabaseText(d, "XRequest", number, "", request, sizeof request);
  // An extension's request is named by its major and minor codes.
  if (!*request) std::snprintf(request, sizeof request, "request %s", number);
  if (e.request_code >= 128)
    std::fprintf(stderr, "zaz: the X server refused %s.%d: %s\n", request, int(e.minor_code), text);
  else
    std::fprintf(stderr, "zaz: the X server refused %s: %s\n", request, text);
  std::exit(1);
}

}  // namespace

void HandleErrors() { XSetErrorHandler(Handler); }

ExpectedErrors::ExpectedErrors(Display* display, std::initializer_list<int> codes)
    : display_(display), first_serial_(NextRequest(display)), outer_(innermost) {
  for (int c : codes)
    if (count_ < int(std::size(codes_))) codes_[count_++] = c;
  innermost = this;
}

ExpectedErrors::~ExpectedErrors() { innermost = outer_; }

bool ExpectedErrors::Takes(Display* display, unsigned long serial, int code) {
  if (display == display_ && serial >= first_serial_)
    for (int i = 0; i < count_; ++i)
      if (codes_[i] == code) return came_ = true;
  return outer_ && outer_->Takes(display, serial, code);
}

}  // namespace platform::x11
