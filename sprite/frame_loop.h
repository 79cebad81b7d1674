// The frame loop that every move routine runs: a background box saved at the first step,
// one frame per step extracted, key-filled from the box and drawn over the screen, the
// box put back at the end. Each routine (one file each) says only where its cells lie,
// where its key samples come from and how it moves the saucer.
#pragma once

#include <cstdint>
#include <functional>

#include "app/unit1.h"
#include "platform/port.h"

namespace sprite {

// Each step lasts at least this long before its pause, so that the saucer flies at about
// 70 to 100 pixels a second whatever the machine: the key fill itself takes microseconds.
inline constexpr std::int64_t kMinimumStepMs = 10;

// The pace and the pauses, both on in the program; tools and benchmarks may turn them off.
struct LegTiming {
  bool pace = true;
  bool pauses = true;
};
LegTiming& Timing();

// What the last leg did, for tools that report it.
struct LegStats {
  std::int64_t frames = 0;
  std::int64_t pauses = 0;
};
const LegStats& LastLeg();

// Where step s takes the background of its white pixels: BackBuffer pixel
// (column + direction * x, row + y) for frame pixel (x, y). Samples outside the bitmap
// give black.
struct KeySample {
  std::int64_t column = 0;
  int direction = 1;
  std::int64_t row = 0;
};

// One leg, as its routine lays it out. `box` is the screen area saved at the first step
// and put back at the end. Only its part on the screen is held, since the rest reads as
// black and cannot be written: BackBuffer pixel (c, r) holds screen pixel
// (box_left + c, box_top + r), the corner `key` is given.
struct LegPlan {
  std::int64_t frames = 0;  // frames the leg draws
  std::int64_t steps = 0;   // the routine's Steps: a pause follows step s while s + 1 < steps
  std::int32_t delay = 0;
  platform::ScreenRect box;
  std::function<void(std::int64_t s, std::int64_t& left, std::int64_t& top)> cell;
  std::function<KeySample(std::int64_t s, std::int64_t box_left, std::int64_t box_top)> key;
  // The end's position update, and whether it comes before the box is put back.
  std::function<void(std::int64_t frames_drawn)> update;
  bool update_first = true;
};

// Runs a leg: its set-up, its steps and its end. A leg called once the exit watch has asked
// for the end halts the program before anything is read or drawn.
void RunLeg(TForm1& form, TImageList* Frames, const LegPlan& plan);

// The key fill: every pixel of Frame that is exactly 0xFFFFFF takes its key sample.
void KeyFill(TBitmap& Frame, const TBitmap& Buffer, const KeySample& sample);

// A part of the screen worked out in 64 bits, as a screen rectangle: edges beyond its range
// are brought in to a point that is still off every screen.
platform::ScreenRect Box(std::int64_t left, std::int64_t top, std::int64_t right,
                         std::int64_t bottom);

TRect ToRect(const platform::ScreenRect& r);

}  // namespace sprite
