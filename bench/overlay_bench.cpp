// The overlay rule's share of a leg on a composited desktop, without a server: the box read
// (Compose), a step's frame written over it (half the saucer, half the desktop beneath it,
// as the key fill leaves it) and the box put back.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/overlay/overlay.h"

namespace {

using platform::Pixel;
using platform::overlay::Overlay;

constexpr int kW = 1920, kH = 1080, kBox = 1000, kCellW = 77, kCellH = 65;

Pixel Desktop(int x, int y) { return Pixel((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF; }

std::vector<Pixel> Box() {
  std::vector<Pixel> box(std::size_t(kBox) * kBox);
  for (int y = 0; y < kBox; ++y)
    for (int x = 0; x < kBox; ++x) box[std::size_t(y) * kBox + x] = Desktop(x, y);
  return box;
}

// The cell at (x, y): the saucer's own colours on its left half, the desktop on the rest.
std::vector<Pixel> Cell(int x, int y, int frame) {
  std::vector<Pixel> cell(std::size_t(kCellW) * kCellH);
  for (int r = 0; r < kCellH; ++r)
    for (int c = 0; c < kCellW; ++c)
      cell[std::size_t(r) * kCellW + c] =
          c < kCellW / 2 ? Pixel(0x406080 + frame * 0x10101 + c) : Desktop(x + c, y + r);
  return cell;
}

void BM_OverlayBoxRead(benchmark::State& state) {
  Overlay o(kW, kH);
  const std::vector<Pixel> box = Box();
  std::vector<Pixel> read(box.size());
  for (auto _ : state) {
    read = box;
    o.Compose(0, 0, kBox, kBox, read.data(), kBox);
    benchmark::DoNotOptimize(read.data());
  }
}
BENCHMARK(BM_OverlayBoxRead)->Unit(benchmark::kMillisecond);

void BM_OverlayStep(benchmark::State& state) {
  Overlay o(kW, kH);
  std::vector<Pixel> box = Box();
  o.Compose(0, 0, kBox, kBox, box.data(), kBox);
  std::vector<std::vector<Pixel>> cells;
  for (int f = 0; f < 5; ++f) cells.push_back(Cell(0, 400, f));
  int s = 0;
  for (auto _ : state) {
    // The cell moves along the row, a pixel a step, and wraps.
    const int x = s % (kBox - kCellW);
    benchmark::DoNotOptimize(
        o.Write(x, 400, kCellW, kCellH, cells[std::size_t(s % 5)].data(), kCellW));
    ++s;
  }
}
BENCHMARK(BM_OverlayStep)->Unit(benchmark::kMicrosecond);

void BM_OverlayBoxPutBack(benchmark::State& state) {
  Overlay o(kW, kH);
  std::vector<Pixel> box = Box();
  o.Compose(0, 0, kBox, kBox, box.data(), kBox);
  const std::vector<Pixel> cell = Cell(300, 400, 0);
  for (auto _ : state) {
    o.Write(300, 400, kCellW, kCellH, cell.data(), kCellW);
    benchmark::DoNotOptimize(o.Write(0, 0, kBox, kBox, box.data(), kBox));
    o.Repainted();
  }
}
BENCHMARK(BM_OverlayBoxPutBack)->Unit(benchmark::kMillisecond);

}  // namespace
