/*
 * Keeps each timer's next due time in monotonic microseconds and registers the timer with the
 * application, whose loop fires the earliest active one and then calls TakeTick.
 */
#include "vcl/extctrls.h"

#include "vcl/forms.h"

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {
  if (Application) Application->AddTimer(this);
  Arm();
}

TTimer::~TTimer() {
  if (Application) Application->RemoveTimer(this);
}

void TTimer::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  if (enabled_) Arm();
}

void TTimer::SetInterval(std::uint32_t Value) {
  if (Value == interval_) return;
  interval_ = Value;
  Arm();
}

void TTimer::Arm() { due_ = vcl::NowMicros() + std::int64_t{interval_} * 1000; }

void TTimer::TakeTick(std::int64_t now) {
  const std::int64_t period = std::int64_t{interval_} * 1000;
  // A zero interval gives a period of 0, and returning here keeps the catch-up division below from
  // dividing by zero.
  if (period <= 0) return;
  // Ticks missed while the thread was busy are dropped, not queued.
  if (due_ <= now) due_ += ((now - due_) / period + 1) * period;
}
