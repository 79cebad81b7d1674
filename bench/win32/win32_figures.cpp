// The GDI work of the saucer on the Windows desktop (under Wine, in a virtual desktop on
// Xvfb: bench/win32/wine_figures.sh): one step (frame extraction, key fill, the cell put),
// back to back and waited for, and a leg's box saved and put back, with each half apart.
// Figures, not pass/fail.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "assets/prism_right.h"
#include "platform/win32/win32_desktop.h"
#include "sprite/frame_loop.h"

namespace {

// The median and the mean of `rounds` timed runs of `body`, in microseconds.
void Figure(const char* name, int rounds, const std::function<void()>& body) {
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::vector<double> sorted = us;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double v : us) sum += v;
  std::printf("%-34s median %9.1f us   mean %9.1f us   (%d rounds)\n", name,
              sorted[sorted.size() / 2], sum / double(us.size()), rounds);
}

}  // namespace

int main() {
  std::string error;
  auto desk = platform::win32::Desktop::Open(&error);
  if (!desk) {
    std::fprintf(stderr, "win32_figures: %s\n", error.c_str());
    return 1;
  }
  TImageList frames(nullptr);
  LoadPrismRight(frames);
  TBitmap back;
  back.SetSize(1000, 1000);
  desk->ReadScreen(0, 50, 1000, 1000, back.ScanLine(0), 1000);

  for (bool settled : {false, true}) {
    std::int64_t s = 0;
    Figure(settled ? "step, each waited for (Settle)" : "step, back to back", 2000, [&] {
      TBitmap frame;
      frames.GetBitmap(int(s % 5), &frame);
      const std::int64_t column = s % 900;
      sprite::KeyFill(frame, back, sprite::KeySample{nullptr, column, 1, 500});
      desk->WriteScreen(std::int32_t(column), 550, 77, 65, frame.ScanLine(0), 77);
      if (settled) desk->Settle();
      ++s;
    });
  }
  for (int side : {1000, 77}) {
    std::vector<platform::Pixel> box(std::size_t(side) * side);
    const std::string name =
        "box " + std::to_string(side) + "x" + std::to_string(side) + " saved and put back";
    const int rounds = side > 100 ? 50 : 1000;
    Figure(name.c_str(), rounds, [&] {
      desk->ReadScreen(0, 50, side, side, box.data(), side);
      desk->WriteScreen(0, 50, side, side, box.data(), side);
      desk->Settle();
    });
    // The two halves apart: which way costs what.
    Figure(("  of which saved " + std::to_string(side) + "x" + std::to_string(side)).c_str(),
           rounds, [&] { desk->ReadScreen(0, 50, side, side, box.data(), side); });
    Figure(("  of which put back " + std::to_string(side) + "x" + std::to_string(side)).c_str(),
           rounds, [&] {
             desk->WriteScreen(0, 50, side, side, box.data(), side);
             desk->Settle();
           });
  }
  return 0;
}
