// X errors. The server answers a request it refuses with an error, which Xlib hands to one
// handler for the whole process. zaz expects a few at known calls (a read of a root window
// that cannot be read); each such call names them with an ExpectedErrors for its span.
// Any other error is a fault of zaz's own: it ends the program with one line naming the
// error and the request, and status 1.
//
// The one exception is the attach of the shared segment (x11_transfer.cpp): any error there,
// whatever its code (servers differ), means the server cannot reach our memory, and pixels go
// the plain way instead. It puts a handler of its own in place for its two round trips.
#pragma once

#include <initializer_list>

struct _XDisplay;

namespace platform::x11 {

// Puts the handler in place (once is enough; again does no harm).
void HandleErrors();

// While it lives, an error with one of `codes` that answers a request made since its
// construction is noted instead of ending the program. Meant for calls that wait for
// their reply (GetImage), whose error comes before they return.
class ExpectedErrors {
 public:
  ExpectedErrors(_XDisplay* display, std::initializer_list<int> codes);
  ~ExpectedErrors();
  ExpectedErrors(const ExpectedErrors&) = delete;
  ExpectedErrors& operator=(const ExpectedErrors&) = delete;

  // True once one of the expected errors came.
  bool Came() const { return came_; }
  // The handler's question: is this error one of ours? Asks the outer spans too.
  bool Takes(_XDisplay* display, unsigned long serial, int code);

 private:
  _XDisplay* display_;
  unsigned long first_serial_;
  int codes_[4] = {};
  int count_ = 0;
  bool came_ = false;
  ExpectedErrors* outer_;
};

}  // namespace platform::x11
