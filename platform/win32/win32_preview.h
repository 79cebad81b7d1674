// The Screen Saver dialog's preview: the flight in a child window of the dialog's monitor
// picture (the host's window, given as /p N), covering its client area, the play area shown
// scaled down over a picture of the desktop taken at the start (platform/hosted/). Input
// never ends it; it ends with status 0 once the host's window goes, whether the host
// destroys it (the child gets WM_DESTROY) or its process ends without doing so (every wait
// looks whether the window is still there).
//
// Under Wine a child window of another process's window has no drawable: what is painted
// into its own device context shows nowhere. Each frame is therefore painted twice, into
// the child's DC, which is what Windows shows, and into the host window's DC at the
// child's place, which is what Wine shows; on Windows the second is clipped away by a host
// that clips its children, and paints the same pixels under the child where it does not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/hosted/hosted_port.h"
#include "platform/port.h"
#include "platform/win32/dib.h"

struct HDC__;
struct HWND__;

namespace platform::win32 {

class Preview final : public hosted::HostedPort<Port> {
 public:
  // A child window of `host` for a flight that draws on play_w x play_h pixels; null with
  // the reason in `error` (one line). `host_gone` is set where the host's window is not
  // there (any more): the host's ending, not a fault. One preview per process.
  static std::unique_ptr<Preview> Open(std::uint64_t host, int play_w, int play_h,
                                       std::string* error, bool* host_gone);
  ~Preview() override;

  // --- the port, beside the hosted screen
  void Settle() override;
  UtcTime TimeOfDay() override;
  std::int64_t NowMicros() override;
  void Sleep(std::uint32_t ms) override;
  void WaitUntil(std::int64_t micros) override;
  Message WaitMessage(std::int64_t deadline) override;
  [[noreturn]] void Halt(int status) override;

  // The window procedure's view: the child was destroyed (with its host), or asks to be
  // painted again.
  void NoteGone() { gone_ = true; }
  void PaintAll();

 protected:
  void Present(const ScreenRect& window_rect, const Pixel* frame, int frame_stride) override;

 private:
  Preview(HWND__* host, int w, int h, int play_w, int play_h);
  // The desktop as it is now, as the flight's starting picture; dark where it cannot be had.
  void TakeDesktopPicture();
  // Hands every message waiting to the window procedure, ends the preview, status 0, where
  // the host's window has gone, and paints what changed.
  void Pump();
  // Puts what was presented since the last paint on the window.
  void Paint();
  void Close();

  HWND__* host_ = nullptr;
  HWND__* child_ = nullptr;
  HDC__* memory_dc_ = nullptr;
  MemoryDib frame_;  // the window's picture as last presented, in memory_dc_
  bool gone_ = false;
  bool period_set_ = false;
  ScreenRect pending_;          // presented, not painted yet (window pixels)
  std::int64_t next_full_ = 0;  // when the whole picture is painted again
  std::int64_t next_look_ = 0;  // when a wait looks for the host's window again
};

}  // namespace platform::win32
