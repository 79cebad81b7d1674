// Flies random legs of every kind on random simulated screens, with the pace and pauses
// off, and checks after each that the screen is as it was before it, but for the cell a
// leftward leg starts from, which keeps what its last frames left there. Only the area
// the leg wrote is compared: the screen changes through writes alone.
//
//   leg_soak [--legs N] [--seed S] [--kinds stop,right,up,left] [--seconds T]
//            [--screen-every K] [--progress M]
//
// Exits 0 when every leg passed, 1 at the first that did not (with what it was), 2 on a
// bad option.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/design.h"
#include "sprite/frame_loop.h"
#include "tools/harness/sim_run.h"
#include "vcl/winapi.h"

namespace {

enum Kind { kStop, kRight, kUp, kLeft };
const char* const kKindNames[] = {"stop", "right", "up", "left"};

struct Options {
  std::int64_t legs = 1'000'000;
  std::uint64_t seed = 1;
  std::vector<Kind> kinds{kStop, kRight, kUp, kLeft};
  double seconds = 0;  // 0: no limit
  std::int64_t screen_every = 100;
  std::int64_t progress = 10'000;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "leg_soak: %s\nusage: leg_soak [--legs N] [--seed S] [--kinds stop,right,up,left]"
               " [--seconds T] [--screen-every K] [--progress M]\n",
               why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage(("missing value after " + arg).c_str());
    const char* value = argv[++i];
    if (arg == "--legs") {
      o.legs = std::strtoll(value, nullptr, 10);
    } else if (arg == "--seed") {
      o.seed = std::strtoull(value, nullptr, 10);
    } else if (arg == "--seconds") {
      o.seconds = std::strtod(value, nullptr);
    } else if (arg == "--screen-every") {
      o.screen_every = std::max<std::int64_t>(1, std::strtoll(value, nullptr, 10));
    } else if (arg == "--progress") {
      o.progress = std::strtoll(value, nullptr, 10);
    } else if (arg == "--kinds") {
      o.kinds.clear();
      std::string list = value;
      std::size_t at = 0;
      while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, comma - at);
        bool known = false;
        for (int k = 0; k < 4; ++k) {
          if (name != kKindNames[k]) continue;
          o.kinds.push_back(Kind(k));
          known = true;
        }
        if (!known) Usage(("unknown kind " + name).c_str());
        at = comma + 1;
      }
    } else {
      Usage(("unknown option " + arg).c_str());
    }
  }
  if (o.kinds.empty()) Usage("no kinds");
  return o;
}

// A screen side: uniform half the time, otherwise spread evenly over the orders of
// magnitude, so that screens of a few pixels come up as well as the largest.
int Side(std::mt19937_64& rng, int most) {
  if (rng() & 1) return std::uniform_int_distribution<int>(1, most)(rng);
  const double e = std::uniform_real_distribution<double>(0, std::log2(double(most)))(rng);
  return std::clamp(int(std::exp2(e)), 1, most);
}

struct Screen {
  std::unique_ptr<harness::SimRun> run;
  TForm1* form = nullptr;
  std::vector<platform::Pixel> expected;  // what the screen must show between legs
  int width = 0, height = 0;
};

void NewScreen(Screen& screen, int width, int height) {
  screen.run.reset();  // one program at a time
  screen.run = std::make_unique<harness::SimRun>(width, height);
  screen.run->desk().FillPattern();
  screen.form = &screen.run->BuildForm();
  screen.expected = screen.run->desk().Pixels();
  screen.width = width;
  screen.height = height;
}

struct Leg {
  Kind kind;
  std::int32_t pos_x, pos_y, back_size, steps;
};

void Describe(const Leg& leg, std::int64_t index, const Screen& screen) {
  std::printf("leg %lld: %s on %dx%d, PosX %d PosY %d BackSize %d Steps %d\n",
              static_cast<long long>(index), kKindNames[leg.kind], screen.width, screen.height,
              leg.pos_x, leg.pos_y, leg.back_size, leg.steps);
}

// Flies the leg as it is given, with no pauses; returns the run's status.
int Fly(Screen& screen, const Leg& leg) {
  screen.run->desk().record() = platform::sim::Record{};
  PosX = leg.pos_x;
  PosY = leg.pos_y;
  BackSize = leg.back_size;
  TForm1& form = *screen.form;
  TImageList* frames = form.PrismRight;
  return screen.run->Run([&] {
    switch (leg.kind) {
      case kStop:
        form.MoveStop(frames, PosX, PosY, leg.steps, 0);
        break;
      case kRight:
        form.MoveRight(frames, PosX, PosY, leg.steps, 0);
        break;
      case kUp:
        form.MoveUp(frames, PosX, PosY, leg.steps, 0);
        break;
      case kLeft:
        form.MoveLeft(frames, PosX, PosY, leg.steps, 0);
        break;
    }
  });
}

// Where the saucer must be now, and how many frames the leg drew.
std::string CheckEnd(const Leg& leg) {
  std::int64_t want_x = leg.pos_x, want_y = leg.pos_y;
  if (leg.kind == kRight) want_x += leg.steps;
  if (leg.kind == kLeft) want_x -= leg.steps;
  if (leg.kind == kUp) want_y -= std::max(leg.steps, design::kFrameHeight);
  if (PosX != std::int32_t(want_x) || PosY != std::int32_t(want_y) || BackSize != leg.back_size)
    return "ended at PosX " + std::to_string(PosX) + " PosY " + std::to_string(PosY) +
           " BackSize " + std::to_string(BackSize);
  const std::int64_t frames_drawn =
      leg.kind == kUp ? std::max(leg.steps - design::kFrameHeight, 0) : leg.steps;
  if (sprite::LastLeg().frames != frames_drawn)
    return "drew " + std::to_string(sprite::LastLeg().frames) + " frames";
  return {};
}

// The leftward leg's starting cell keeps what its last frames left there: from now on, the
// screen must show that.
void KeepStartingCell(Screen& screen, const Leg& leg) {
  if (leg.kind != kLeft) return;
  const std::int64_t W = screen.width, H = screen.height;
  const int w = screen.form->PrismRight->Width(), h = screen.form->PrismRight->Height();
  const auto& now = screen.run->desk().Pixels();
  for (std::int64_t y = std::max<std::int64_t>(leg.pos_y, 0);
       y < std::min<std::int64_t>(std::int64_t{leg.pos_y} + h, H); ++y)
    for (std::int64_t x = std::max<std::int64_t>(leg.pos_x, 0);
         x < std::min<std::int64_t>(std::int64_t{leg.pos_x} + w, W); ++x)
      screen.expected[std::size_t(y * W + x)] = now[std::size_t(y * W + x)];
}

// Everything the leg wrote lies inside the writes' bounding rectangle on the screen: it
// must show there what it showed before the leg.
std::string CheckWritten(Screen& screen) {
  auto& desk = screen.run->desk();
  const std::int64_t W = screen.width;
  const platform::ScreenRect whole{0, 0, screen.width, screen.height};
  platform::ScreenRect written;
  for (const auto& write : desk.record().writes) written = written.Union(whole.Clip(write.rect));
  const std::int64_t left = written.left, right = written.right;
  for (std::int64_t y = written.top; y < written.bottom; ++y) {
    const platform::Pixel* now = &desk.Pixels()[std::size_t(y * W + left)];
    const platform::Pixel* want = &screen.expected[std::size_t(y * W + left)];
    if (std::memcmp(now, want, std::size_t(right - left) * sizeof(platform::Pixel)) != 0)
      for (std::int64_t x = left; x < right; ++x)
        if (now[x - left] != want[x - left]) {
          char what[160];
          std::snprintf(
              what, sizeof what, "screen pixel %lld,%lld is %06x, was %06x before the leg",
              static_cast<long long>(x), static_cast<long long>(y), now[x - left], want[x - left]);
          return what;
        }
  }
  return {};
}

// Flies the leg and checks it; returns an empty string or what went wrong.
std::string FlyAndCheck(Screen& screen, const Leg& leg) {
  const int status = Fly(screen, leg);
  if (status != -1) return "the program halted with status " + std::to_string(status);
  if (vcl::OpenScreenDCs() != 0) return "the screen was not given back";
  if (std::string fault = CheckEnd(leg); !fault.empty()) return fault;
  KeepStartingCell(screen, leg);
  return CheckWritten(screen);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  std::mt19937_64 rng(o.seed);
  sprite::Timing() = {false, false};
  Screen screen;
  std::uniform_int_distribution<std::int32_t> pos(-2000, 4000), size(1, 3000), steps(1, 3000);
  std::uniform_int_distribution<std::size_t> kind(0, o.kinds.size() - 1);

  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  std::int64_t done = 0, frames = 0, screens = 0;
  for (; done < o.legs; ++done) {
    if (o.seconds > 0 && elapsed() >= o.seconds) break;
    if (done % o.screen_every == 0) {
      // The first two screens are the extremes; the rest anything between.
      int width = Side(rng, 7680), height = Side(rng, 4320);
      if (screens == 0) width = 1, height = 1;
      if (screens == 1) width = 7680, height = 4320;
      NewScreen(screen, width, height);
      ++screens;
    }
    const Leg leg{o.kinds[kind(rng)], pos(rng), pos(rng), size(rng), steps(rng)};
    const std::string fault = FlyAndCheck(screen, leg);
    if (!fault.empty()) {
      Describe(leg, done, screen);
      std::printf("FAILED: %s (seed %llu)\n", fault.c_str(),
                  static_cast<unsigned long long>(o.seed));
      return 1;
    }
    frames += sprite::LastLeg().frames;
    if (o.progress > 0 && (done + 1) % o.progress == 0) {
      std::printf("%lld legs, %.1f s\n", static_cast<long long>(done + 1), elapsed());
      std::fflush(stdout);
    }
  }
  const double seconds = elapsed();
  const double rate = seconds > 0 ? double(done) / seconds : 0;
  std::printf(
      "passed: %lld legs (%lld frames) on %lld screens in %.1f s, %.2f legs/s, %.2f us per "
      "frame; 1,000,000 legs would take %.1f h\n",
      static_cast<long long>(done), static_cast<long long>(frames), static_cast<long long>(screens),
      seconds, rate, frames > 0 ? seconds * 1e6 / double(frames) : 0.0,
      rate > 0 ? 1e6 / rate / 3600 : 0.0);
  return 0;
}
