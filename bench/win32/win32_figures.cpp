// The GDI work of the saucer on the Windows desktop (under Wine, in a virtual desktop on
// Xvfb: bench/win32/wine_figures.sh), on the screen DC and on the layered overlay in one
// run: one step (frame extraction, key fill, the cell put), back to back and waited for,
// and a leg's box saved and put back, with each half apart. Figures, not pass/fail.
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
#include "platform/win32/win32_overlay.h"
#include "sprite/frame_loop.h"

namespace {

// The median, the mean, the 99th percentile and the slowest of `rounds` timed runs of
// `body`, in microseconds.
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
  std::printf("%-34s median %8.1f us  mean %8.1f us  p99 %8.1f us  max %8.1f us  (%d rounds)\n",
              name, sorted[sorted.size() / 2], sum / double(us.size()),
              sorted[sorted.size() * 99 / 100], sorted.back(), rounds);
}

// The figures of one path; false where it cannot be had.
bool Figures(platform::win32::Options::Path path, platform::win32::LayeredOverlay::Kind kind) {
  std::string error;
  platform::win32::Options options;
  options.path = path;
  options.overlay_kind = kind;
  auto desk = platform::win32::Desktop::Open(options, &error);
  if (!desk) {
    std::fprintf(stderr, "win32_figures: %s\n", error.c_str());
    return false;
  }
  TImageList frames(nullptr);
  LoadPrismRight(frames);
  TBitmap back;
  back.SetSize(1000, 1000);
  desk->ReadScreen(0, 50, 1000, 1000, back.ScanLine(0), 1000);

  for (bool settled : {false, true}) {
    std::int64_t s = 0;
    Figure(settled ? "step, each waited for (Settle)" : "step, back to back", settled ? 200 : 2000,
           [&] {
             TBitmap frame;
             frames.GetBitmap(int(s % 5), &frame);
             const std::int64_t column = s % 900;
             sprite::KeyFill(frame, back,
                             sprite::KeySample{.column = column, .direction = 1, .row = 500});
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
    // The two halves apart: which way costs what. On the overlay the box put back is
    // see-through again, so each put back after the first changes nothing: the halves are
    // timed after a cell drawn in the box.
    Figure(("  of which saved " + std::to_string(side) + "x" + std::to_string(side)).c_str(),
           rounds, [&] { desk->ReadScreen(0, 50, side, side, box.data(), side); });
    Figure(("  of which put back " + std::to_string(side) + "x" + std::to_string(side)).c_str(),
           rounds, [&] {
             desk->WriteScreen(0, 50, side, side, box.data(), side);
             desk->Settle();
           });
    Figure(("  put back over a cell, " + std::to_string(side) + "x" + std::to_string(side)).c_str(),
           rounds, [&] {
             TBitmap frame;
             frames.GetBitmap(0, &frame);
             desk->WriteScreen(0, 50, 77, 65, frame.ScanLine(0), 77);
             desk->WriteScreen(0, 50, side, side, box.data(), side);
           });
  }
  return true;
}

}  // namespace

int main() {
  using Kind = platform::win32::LayeredOverlay::Kind;
  using Path = platform::win32::Options::Path;
  std::printf("-- the screen DC (BitBlt onto GetDC(0))\n");
  const bool screen = Figures(Path::kScreenDc, Kind::kAuto);
  std::printf("-- the overlay's keyed window over the screen (where nothing composes: Wine)\n");
  const bool keyed = Figures(Path::kLayered, Kind::kKeyedScreen);
  std::printf("-- the overlay's small windows (UpdateLayeredWindow; composed desktops)\n");
  const bool windows = Figures(Path::kLayered, Kind::kWindows);
  return screen && keyed && windows ? 0 : 1;
}
