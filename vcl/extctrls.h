// Timers: ticks are messages of the UI thread, delivered only by the message loop; a
// tick that falls due while the thread is busy is not queued up (one pending at most).
#pragma once

#include <cstdint>

#include "vcl/classes.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* Owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t Value);
  TNotifyEvent OnTimer;

  // For the message loop: when the next tick falls due (monotonic microseconds), and
  // whether the timer ticks at all.
  bool Active() const { return enabled_ && interval_ != 0 && bool(OnTimer); }
  std::int64_t DueAt() const { return due_; }
  // Takes the tick due at or before `now`; the next one is the first after `now`.
  void TakeTick(std::int64_t now);

 private:
  void Arm();
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  std::int64_t due_ = 0;
};
