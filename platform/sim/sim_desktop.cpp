/*
 * Simulates a desktop for tests: a flat pixel buffer as the screen, a clock now_ that the waits
 * advance without blocking, and cursor positions, closes and interrupts scripted by time. Reads
 * and writes clip to the buffer and are counted, and listed while recording. WaitMessage delivers
 * the earliest due close or interrupt and throws rather than idle forever; Halt throws Halted so
 * the test regains control.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cstring>

#include "platform/common/geometry.h"

namespace platform::sim {

SimDesktop::SimDesktop(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * std::size_t(height_), 0) {
  // The application window lives in windows_ under its own id; MainWindow refuses that id, so
  // geometry, show, minimise and destroy leave it alone.
  windows_[kApplicationWindow] = Window{"application", 0, 0, 0, 0};
}

Pixel SimDesktop::PatternAt(int x, int y) {
  // Red follows x, green y, blue both: no two neighbours share a colour, and the top bit
  // of blue stays clear, so nothing is white.
  const auto ux = std::uint32_t(x), uy = std::uint32_t(y);
  // For (1, 2): red 7, green 10, blue 1 + 6 = 7, giving 0x070A07; blue is masked to 7 bits.
  return ((ux * 7u) & 0xFF) << 16 | ((uy * 5u) & 0xFF) << 8 | ((ux + 3u * uy) & 0x7F);
}

void SimDesktop::FillPattern() {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) pixels_[std::size_t(y) * width_ + x] = PatternAt(x, y);
}

void SimDesktop::ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                            std::int64_t stride) {
  ++record_.read_count;
  if (recording_)
    record_.reads.push_back(
        {ScreenRect{x, y, std::int32_t(std::int64_t{x} + w), std::int32_t(std::int64_t{y} + h)}});
  const ScreenRect on = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  // in is where the on-screen part falls within dst; when nothing is on the screen it stays empty.
  const ScreenRect in = on.Empty() ? ScreenRect{} : RelativeTo(on, x, y);
  // Off the screen: black.
  FillOutside(dst, stride, w, h, in);
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy)
    std::memcpy(dst + std::int64_t{in.top + (sy - on.top)} * stride + in.left,
                &pixels_[std::size_t(sy) * width_ + std::size_t(on.left)],
                std::size_t(on.Width()) * sizeof(Pixel));
}

void SimDesktop::WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                             std::int64_t stride) {
  ++record_.write_count;
  const ScreenRect asked{x, y, std::int32_t(std::int64_t{x} + w),
                         std::int32_t(std::int64_t{y} + h)};
  if (recording_) record_.writes.push_back({asked});
  const ScreenRect on = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  const ScreenRect from = RelativeTo(on, x, y);
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    const Pixel* in = src + std::int64_t{from.top + (sy - on.top)} * stride + from.left;
    Pixel* out = &pixels_[std::size_t(sy) * width_ + std::size_t(on.left)];
    // The top byte is masked off, so stored pixels are 0x00RRGGBB and a written kLiveDesktop
    // becomes black.
    for (std::int64_t i = 0; i < on.Width(); ++i) out[i] = in[i] & 0xFFFFFF;
  }
  if (on_write) on_write(asked);
}

void SimDesktop::DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                          const FontRequest& font) {
  record_.texts.push_back({x, y, text, font});
  Port::DrawText(x, y, text, font);
}

CursorPoint SimDesktop::CursorPos() {
  ++record_.cursor_queries;
  // cursor_ maps times to positions; upper_bound finds the first entry after now_, so the one
  // before it is the latest in effect, and before any the pointer is at (0, 0).
  auto it = cursor_.upper_bound(now_);
  if (it == cursor_.begin()) return {};
  return std::prev(it)->second;
}

UtcTime SimDesktop::TimeOfDay() {
  const std::int64_t day = 86'400'000;
  // Adds the simulated time elapsed to the configured start and wraps at a day: 23:59:59.500 plus
  // 1'000'000 us gives 00:00:00.500.
  std::int64_t ms =
      ((std::int64_t{time_of_day_.hour} * 60 + time_of_day_.minute) * 60 + time_of_day_.second) *
          1000 +
      time_of_day_.millisecond + now_ / 1000;
  ms %= day;
  UtcTime t;
  t.millisecond = int(ms % 1000);
  t.second = int(ms / 1000 % 60);
  t.minute = int(ms / 60'000 % 60);
  t.hour = int(ms / 3'600'000);
  return t;
}

void SimDesktop::Sleep(std::uint32_t ms) {
  ++record_.pause_count;
  if (recording_) record_.pauses.push_back({now_, ms});
  now_ += std::int64_t{ms} * 1000;
  if (on_pause) on_pause(ms);
}

// Never moves the clock back; a deadline already passed leaves now_ as it is.
void SimDesktop::WaitUntil(std::int64_t micros) { now_ = std::max(now_, micros); }

// Removes and reports the earliest time in the unsorted list, only if it is no later than until.
bool SimDesktop::DueBefore(std::vector<std::int64_t>& list, std::int64_t until, std::int64_t* at) {
  auto it = std::min_element(list.begin(), list.end());
  if (it == list.end() || *it > until) return false;
  *at = *it;
  list.erase(it);
  return true;
}

Message SimDesktop::WaitMessage(std::int64_t deadline) {
  std::int64_t at = 0;
  const std::int64_t until = std::max(deadline, now_);
  // A signal that came while no message was taken waits here as a close command.
  if (interrupted_) {
    interrupted_ = false;
    return Message::kClose;
  }
  std::vector<std::int64_t> both = closes_;
  both.insert(both.end(), interrupts_.begin(), interrupts_.end());
  auto first = std::min_element(both.begin(), both.end());
  if (first != both.end() && *first <= until) {
    at = *first;
    // Takes the earliest event off whichever list holds it, a close first at a tie, and moves the
    // clock to it.
    if (!DueBefore(closes_, at, &at)) DueBefore(interrupts_, at, &at);
    now_ = std::max(now_, at);
    return Message::kClose;
  }
  // With nothing scheduled and no deadline the wait would never end, so the simulation throws
  // IdleForever instead.
  if (deadline == INT64_MAX) throw IdleForever{};
  now_ = until;
  return Message::kDeadline;
}

bool SimDesktop::InterruptPending() {
  std::int64_t at = 0;
  // An interrupt whose time has come is taken off its list and held in interrupted_, so the next
  // WaitMessage returns kClose once.
  if (DueBefore(interrupts_, now_, &at)) interrupted_ = true;
  return interrupted_;
}

WindowId SimDesktop::CreateMainWindow(const std::string& caption, int left, int top, int width,
                                      int height) {
  const WindowId id = next_window_++;
  windows_[id] = Window{caption, left, top, width, height};
  return id;
}

SimDesktop::Window* SimDesktop::MainWindow(WindowId window) {
  auto it = windows_.find(window);
  return it == windows_.end() || window == kApplicationWindow ? nullptr : &it->second;
}

void SimDesktop::SetWindowGeometry(WindowId window, int left, int top, int width, int height) {
  Window* w = MainWindow(window);
  if (!w) return;
  w->left = left;
  w->top = top;
  w->width = width;
  w->height = height;
}

void SimDesktop::ShowWindow(WindowId window) {
  if (Window* w = MainWindow(window)) w->shown = true;
}

void SimDesktop::MinimizeWindow(WindowId window) {
  Window* w = MainWindow(window);
  if (!w) return;
  w->minimised = true;
  record_.minimised.push_back(window);
}

void SimDesktop::DestroyWindow(WindowId window) {
  if (MainWindow(window)) windows_.erase(window);
}

void SimDesktop::SetToolWindow(WindowId window, bool tool) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  // Unlike the other window calls this accepts the application window too, and records every call,
  // even one that changes nothing.
  record_.tool_windows.push_back({window, tool});
  it->second.tool = tool;
}

void SimDesktop::Halt(int status) {
  record_.halted = true;
  record_.halt_status = status;
  // Throws rather than ending the process, so it never returns and a test can catch Halted.
  throw Halted{status};
}

}  // namespace platform::sim
