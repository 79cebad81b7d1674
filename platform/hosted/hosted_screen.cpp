/*
 * Keeps the flight's screen as a pixel array in memory and, where the window is smaller than the
 * flight, a second window-sized array of block averages. The constructor sizes the screen and,
 * when scaled, works out once which screen columns and rows each window pixel covers. SetPicture,
 * SetDark and Write change the screen, then pass the changed rectangle to Show, which refreshes
 * the window pixels over it and grows damage_. TakeDamage hands that rectangle out and empties it,
 * so a caller presents Frame() over it after each change.
 */
#include "platform/hosted/hosted_screen.h"

#include <algorithm>
#include <cstdint>

namespace platform::hosted {

namespace {

// The screen for a window smaller than the flight: the flight's area, widened along one axis
// to the window's shape, so the picture fills the window with no bars.
void Widened(int window_w, int window_h, int play_w, int play_h, int* w, int* h) {
  // Compares window_w/window_h with play_w/play_h by cross-multiplying in 64 bits. Example: a
  // 200x100 window and a 300x300 flight give 60000 >= 30000, so the height stays 300 and the width
  // is ceil(300*200/100) = 600: a 600x300 screen of the window's 2:1 shape. Rounding up keeps the
  // screen no smaller than the flight.
  const std::int64_t across = std::int64_t{window_w} * play_h;
  const std::int64_t down = std::int64_t{window_h} * play_w;
  if (across >= down) {
    *h = play_h;
    *w = int((std::int64_t{play_h} * window_w + window_h - 1) / window_h);
  } else {
    *w = play_w;
    *h = int((std::int64_t{play_w} * window_h + window_w - 1) / window_w);
  }
}

// Each of `to` spans' first index among `from` (one past the end last), so that every index
// of `from` falls in one span; a span is never empty where from >= to.
std::vector<int> SpanStarts(int from, int to) {
  std::vector<int> starts(std::size_t(to) + 1);
  // starts[i] is floor(i*from/to), so starts[0] is 0 and starts[to] is from. Example: from 600 and
  // to 200 give 0, 3, 6, ..., 600, three screen columns to each window column.
  for (int i = 0; i <= to; ++i) starts[std::size_t(i)] = int(std::int64_t{i} * from / to);
  return starts;
}

// The span that each index of `from` falls in.
std::vector<int> SpanOf(const std::vector<int>& starts, int from) {
  std::vector<int> of(static_cast<std::size_t>(from));
  // The spans are visited in order and their ranges cover [0, from) end to end, so every entry of
  // `of` is written once.
  for (std::size_t span = 0; span + 1 < starts.size(); ++span)
    for (int i = starts[span]; i < starts[span + 1]; ++i) of[std::size_t(i)] = int(span);
  return of;
}

// The average colour of the [x0, x1) x [y0, y1) block of src, rounded to the nearest.
Pixel Average(const Pixel* src, std::int64_t stride, int x0, int x1, int y0, int y1) {
  std::uint64_t r = 0, g = 0, b = 0;
  for (int y = y0; y < y1; ++y) {
    const Pixel* row = src + std::int64_t{y} * stride;
    for (int x = x0; x < x1; ++x) {
      r += (row[x] >> 16) & 0xFF;
      g += (row[x] >> 8) & 0xFF;
      b += row[x] & 0xFF;
    }
  }
  // n is the block's pixel count and must be positive. Adding n/2 before dividing rounds to the
  // nearest value, so a sum of 5 over 2 pixels gives 3. Only the low 24 bits of each pixel are
  // summed.
  const std::uint64_t n = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
  return Pixel((r + n / 2) / n) << 16 | Pixel((g + n / 2) / n) << 8 | Pixel((b + n / 2) / n);
}

}  // namespace

HostedScreen::HostedScreen(int window_w, int window_h, int play_w, int play_h)
    : window_w_(std::max(window_w, 1)), window_h_(std::max(window_h, 1)) {
  play_w = std::max(play_w, 1);
  play_h = std::max(play_h, 1);
  // Where scaled, Widened makes the screen at least the window's size in both directions, so every
  // window pixel's span of screen pixels holds at least one pixel.
  scaled_ = window_w_ < play_w || window_h_ < play_h;
  width_ = window_w_;
  height_ = window_h_;
  if (scaled_) {
    Widened(window_w_, window_h_, play_w, play_h, &width_, &height_);
    frame_.assign(std::size_t(window_w_) * std::size_t(window_h_), kDark);
    column_start_ = SpanStarts(width_, window_w_);
    row_start_ = SpanStarts(height_, window_h_);
    column_of_ = SpanOf(column_start_, width_);
    row_of_ = SpanOf(row_start_, height_);
  }
  screen_.assign(std::size_t(width_) * std::size_t(height_), kDark);
  // The whole window starts as damage, so the first Present puts up the full dark frame.
  damage_ = ScreenRect{0, 0, window_w_, window_h_};
}

void HostedScreen::SetPicture(const Pixel* src, int w, int h, std::int64_t stride) {
  if (!src || w <= 0 || h <= 0) return SetDark();
  // Each screen column x takes the source columns [xs[x], xs[x+1]), widened to one column where
  // that span is empty. A larger picture is therefore averaged and a smaller one repeated: w = 2
  // onto width_ = 4 gives xs 0, 0, 1, 1, 2, so the screen columns take source columns 0, 0, 1, 1.
  const std::vector<int> xs = SpanStarts(w, width_), ys = SpanStarts(h, height_);
  for (int y = 0; y < height_; ++y) {
    const int y0 = ys[std::size_t(y)], y1 = std::max(ys[std::size_t(y) + 1], y0 + 1);
    Pixel* row = screen_.data() + std::int64_t{y} * width_;
    for (int x = 0; x < width_; ++x) {
      const int x0 = xs[std::size_t(x)], x1 = std::max(xs[std::size_t(x) + 1], x0 + 1);
      row[x] = Average(src, stride, x0, x1, y0, y1);
    }
  }
  Show(ScreenRect{0, 0, width_, height_});
}

void HostedScreen::SetDark() {
  std::fill(screen_.begin(), screen_.end(), kDark);
  Show(ScreenRect{0, 0, width_, height_});
}

void HostedScreen::Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                        std::int64_t stride) const {
  if (w <= 0 || h <= 0) return;
  const ScreenRect on = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  for (int row = 0; row < h; ++row) {
    Pixel* out = dst + std::int64_t{row} * stride;
    const std::int64_t sy = std::int64_t{y} + row;
    if (on.Empty() || sy < on.top || sy >= on.bottom) {
      std::fill(out, out + w, Pixel{0});
      continue;
    }
    // before counts the requested columns left of the screen: x = -3 gives on.left 0 and before 3.
    // inside is the on-screen width, and the rest of the row up to w is zeroed.
    const int before = int(on.left - std::int64_t{x});
    const int inside = int(on.Width());
    std::fill(out, out + before, Pixel{0});
    const Pixel* in = screen_.data() + sy * width_ + on.left;
    std::copy(in, in + inside, out + before);
    std::fill(out + before + inside, out + w, Pixel{0});
  }
}

void HostedScreen::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                         std::int64_t stride) {
  const ScreenRect on = ScreenRect{0, 0, width_, height_}.Clip(x, y, w, h);
  if (on.Empty()) return;
  for (std::int32_t sy = on.top; sy < on.bottom; ++sy) {
    // src is indexed from the request's corner (x, y), so a clipped write skips the source pixels
    // that fell off the screen.
    const Pixel* in = src + (std::int64_t{sy} - y) * stride + (std::int64_t{on.left} - x);
    std::copy(in, in + on.Width(), screen_.data() + std::int64_t{sy} * width_ + on.left);
  }
  Show(on);
}

ScreenRect HostedScreen::TakeDamage() {
  const ScreenRect damage = damage_;
  damage_ = ScreenRect{};
  return damage;
}

void HostedScreen::Show(const ScreenRect& r) {
  if (!scaled_) {
    // At 1:1 the window is screen_ itself, so the screen rectangle is already in window pixels.
    damage_ = damage_.Union(r);
    return;
  }
  // Every window pixel whose block holds a changed screen pixel, worked out again whole.
  const ScreenRect window{column_of_[std::size_t(r.left)], row_of_[std::size_t(r.top)],
                          column_of_[std::size_t(r.right - 1)] + 1,
                          row_of_[std::size_t(r.bottom - 1)] + 1};
  // r must be non-empty and lie on the screen, as every caller passes a clipped or whole-screen
  // rectangle. With three screen columns per window column, r over columns 5 to 7 gives window
  // columns 1 and 2.
  for (int v = window.top; v < window.bottom; ++v) {
    Pixel* out = frame_.data() + std::int64_t{v} * window_w_;
    for (int u = window.left; u < window.right; ++u)
      out[u] = Average(screen_.data(), width_, column_start_[std::size_t(u)],
                       column_start_[std::size_t(u) + 1], row_start_[std::size_t(v)],
                       row_start_[std::size_t(v) + 1]);
  }
  // Damage stays a single rectangle bounding every change since the last TakeDamage, so it may
  // cover unchanged pixels.
  damage_ = damage_.Union(window);
}

}  // namespace platform::hosted
