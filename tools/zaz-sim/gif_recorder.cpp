/*
 * Records the screen as an animated GIF, shrunk by a whole factor and drawn with one fixed
 * 256-colour palette. The constructor builds that palette by median cut from the scaled starting
 * screen and the extra colours, and fills a lookup from 6-bit channels to palette index. Changed
 * grows a dirty box in screen pixels; once virtual time reaches the next 40 ms slot, Emit scales
 * that box, compares it with shown_ and keeps the bounding box of the pixels that really changed
 * as the pending frame. A pending frame is written only when the next frame or Finish supplies its
 * end time, because its delay is the gap up to that time. Open must succeed before anything is
 * written.
 */
#include "tools/zaz-sim/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zazsim {

namespace {

// Times are rounded down to multiples of this: a change at 123 456 µs belongs to the slot starting
// at 120 000.
constexpr std::int64_t kFrameMicros = 40'000;  // 25 frames a second

// Channel 0 is red, 1 green, 2 blue of a 0x00RRGGBB pixel (shifts 16, 8, 0); for 0x123456 with c =
// 1 it gives 0x34.
int Channel(platform::Pixel p, int c) { return int(p >> (16 - 8 * c)) & 0xFF; }

// Median cut: splits the box with the widest channel at its median until there are n.
std::vector<platform::Pixel> MedianCut(std::vector<platform::Pixel> colours, std::size_t n) {
  // `colours` is taken by value because it is sorted in place; boxes are index ranges into it.
  // Empty input or n == 0 gives an empty palette, and fewer than n entries come back when no box
  // can be split.
  std::vector<platform::Pixel> palette;
  if (colours.empty() || n == 0) return palette;
  struct Box {
    std::size_t begin, end;
  };
  // Each split turns a box into its lower half and appends its upper half, so the ranges stay
  // disjoint and together cover the whole vector.
  std::vector<Box> boxes{{0, colours.size()}};
  // Returns the largest max-minus-min over the three channels and sets `channel` to it.
  auto widest = [&](const Box& b, int& channel) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (std::size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, Channel(colours[i], c));
        hi = std::max(hi, Channel(colours[i], c));
      }
      // Strict > keeps the earlier channel on a tie, so red wins over green and green over blue.
      if (hi - lo > best) best = hi - lo, channel = c;
    }
    return best;
  };
  while (boxes.size() < n) {
    // The box to split: the widest range, weighted by how many colours it holds.
    std::size_t pick = boxes.size();
    double score = 0;
    int channel = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      int c = 0;
      const int range = widest(boxes[i], c);
      // Range times count: 100 colours spanning 40 gives 4000 and is split before 10 colours
      // spanning 200, which gives 2000.
      const double s = double(range) * double(boxes[i].end - boxes[i].begin);
      // A box with range 0 holds one colour value only and is never picked, so every box that gets
      // split holds at least two colours and both halves are non-empty.
      if (range > 0 && s > score) score = s, pick = i, channel = c;
    }
    // No box has a spread left, so splitting cannot add colours.
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    std::sort(colours.begin() + std::ptrdiff_t(b.begin), colours.begin() + std::ptrdiff_t(b.end),
              [channel](platform::Pixel x, platform::Pixel y) {
                return Channel(x, channel) < Channel(y, channel);
              });
    // Split by count, not value: begin 10, end 15 gives mid 12, halves [10,12) and [12,15); equal
    // values may fall on both sides.
    const std::size_t mid = b.begin + (b.end - b.begin) / 2;
    boxes[pick] = {b.begin, mid};
    boxes.push_back({mid, b.end});
  }
  // Each entry is the rounded mean of its box per channel; count is never 0, since boxes are never
  // empty. Red sum 3 over 2 colours gives (3 + 1) / 2 = 2.
  for (const Box& b : boxes) {
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t i = b.begin; i < b.end; ++i)
      for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += std::uint64_t(Channel(colours[i], c));
    const std::uint64_t count = b.end - b.begin;
    palette.push_back(platform::Pixel((sum[0] + count / 2) / count) << 16 |
                      platform::Pixel((sum[1] + count / 2) / count) << 8 |
                      platform::Pixel((sum[2] + count / 2) / count));
  }
  return palette;
}

}  // namespace

// Members are initialised in declaration order, so scale_ is clamped before out_w_ and out_h_ use
// it: 1920x1080 at scale 3 gives 640x360. shown_ starts with a top byte Scaled never produces, so
// Emit sees every pixel of the first frame as changed.
GifRecorder::GifRecorder(const std::vector<platform::Pixel>& screen, int width, int height,
                         int scale, const std::vector<platform::Pixel>& extra)
    : screen_(screen),
      width_(width),
      height_(height),
      scale_(std::clamp(scale, 1, 8)),
      out_w_(std::max(1, width / scale_)),
      out_h_(std::max(1, height / scale_)) {
  // Nothing shown yet: every pixel of the first frame differs.
  shown_.assign(std::size_t(out_w_) * out_h_, 0xFF000000u);
  // Reads screen_ now, so the palette comes from the screen as it is when the recorder is built.
  BuildPalette(extra);
}

// gif_ is still set only when Open succeeded and Finish never ran; Finish clears it, so the file
// is closed once.
GifRecorder::~GifRecorder() {
  if (gif_) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

// Palette layout: up to 190 desktop colours, then up to 56 extra colours, then greys while there
// is room, then black (0) up to exactly 256 entries. 190 + 56 + 10 is 256, so nothing is ever
// truncated.
void GifRecorder::BuildPalette(const std::vector<platform::Pixel>& extra) {
  std::vector<platform::Pixel> desk;
  Scaled(0, 0, out_w_, out_h_, desk);
  // Every other pixel of every other row is plenty to find the desktop's colours.
  std::vector<platform::Pixel> sample;
  // At 960x540 output this samples 480x270 = 129 600 pixels.
  for (int y = 0; y < out_h_; y += 2)
    for (int x = 0; x < out_w_; x += 2) sample.push_back(desk[std::size_t(y) * out_w_ + x]);
  palette_ = MedianCut(sample, 190);
  const std::vector<platform::Pixel> own = MedianCut(extra, 56);
  palette_.insert(palette_.end(), own.begin(), own.end());
  // The banner's white and a ramp of greys for its anti-aliased edges.
  for (int i = 0; i < 10 && palette_.size() < 256; ++i) {
    // Greys 255, 230, ... down to 30 for i = 9.
    const auto v = platform::Pixel(255 - i * 25);
    palette_.push_back(v << 16 | v << 8 | v);
  }
  palette_.resize(256, 0);

  // 64 x 64 x 64 = 2^18 cells, indexed r << 12 | g << 6 | b by the top 6 bits of each channel; all
  // 262 144 cells are compared with all 256 entries once, here.
  lut_.resize(std::size_t(1) << 18);
  for (int r = 0; r < 64; ++r)
    for (int g = 0; g < 64; ++g)
      for (int b = 0; b < 64; ++b) {
        // Each cell is matched by its centre: red cell 10 covers 40 to 43 and is tested as 42.
        const int cr = r * 4 + 2, cg = g * 4 + 2, cb = b * 4 + 2;
        int best = 0;
        long best_d = -1;
        for (int i = 0; i < 256; ++i) {
          const long dr = cr - Channel(palette_[std::size_t(i)], 0);
          const long dg = cg - Channel(palette_[std::size_t(i)], 1);
          const long db = cb - Channel(palette_[std::size_t(i)], 2);
          // Green counts most and blue least; the strict < below keeps the lowest index among
          // equally near entries.
          const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
          if (best_d < 0 || d < best_d) best_d = d, best = i;
        }
        lut_[std::size_t(r) << 12 | std::size_t(g) << 6 | std::size_t(b)] = std::uint8_t(best);
      }
}

// x and y are unused. Only the top 6 bits count: 0x123456 gives 4 << 12 | 13 << 6 | 21 = 17237.
std::uint8_t GifRecorder::Index(platform::Pixel p, int, int) const {
  return lut_[std::size_t(Channel(p, 0) >> 2) << 12 | std::size_t(Channel(p, 1) >> 2) << 6 |
              std::size_t(Channel(p, 2) >> 2)];
}

// Output pixel (x, y) is the rounded mean of the s x s screen block at (x*s, y*s); `out` is
// row-major over [left, right) x [top, bottom) in output pixels, which must lie within out_w_ x
// out_h_. At s = 2, reds 1, 2, 3, 4 give (10 + 2) / 4 = 3.
void GifRecorder::Scaled(int left, int top, int right, int bottom,
                         std::vector<platform::Pixel>& out) const {
  out.resize(std::size_t(right - left) * (bottom - top));
  const int s = scale_, n = s * s;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      std::array<int, 3> sum{};
      for (int dy = 0; dy < s; ++dy) {
        const platform::Pixel* row = &screen_[std::size_t(y * s + dy) * width_ + x * s];
        for (int dx = 0; dx < s; ++dx)
          for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += Channel(row[dx], c);
      }
      out[std::size_t(y - top) * (right - left) + (x - left)] =
          platform::Pixel((sum[0] + n / 2) / n) << 16 | platform::Pixel((sum[1] + n / 2) / n) << 8 |
          platform::Pixel((sum[2] + n / 2) / n);
    }
}

// Writes the header with the global palette and the loop extension, then queues the whole starting
// screen as the first pending frame.
bool GifRecorder::Open(const std::string& path, std::string& error) {
  // Opened here rather than by giflib, so the file gets the usual permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int code = 0;
  gif_ = EGifOpenFileHandle(fd, &code);
  if (!gif_) {
    ::close(fd);
    error = GifErrorString(code);
    return false;
  }
  // true asks for a GIF89 header, which the graphics control and application extensions below
  // need.
  EGifSetGifVersion(gif_, true);
  std::vector<GifColorType> colours(256);
  for (std::size_t i = 0; i < 256; ++i)
    colours[i] = {GifByteType(Channel(palette_[i], 0)), GifByteType(Channel(palette_[i], 1)),
                  GifByteType(Channel(palette_[i], 2))};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // 8 bits of colour resolution and background index 0; all frames use this one global map.
  const bool ok = EGifPutScreenDesc(gif_, out_w_, out_h_, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok) {
    error = GifErrorString(gif_->Error);
    return false;
  }
  // Loop for ever.
  const GifByteType loop[] = {1, 0, 0};
  EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif_, 3, loop);
  EGifPutExtensionTrailer(gif_);
  // The first frame is the whole starting screen.
  dirty_ = true;
  dirty_l_ = dirty_t_ = 0;
  dirty_r_ = width_;
  dirty_b_ = height_;
  Emit(0);
  next_frame_ = kFrameMicros;
  return true;
}

// The rectangle is clipped to the screen and merged into the dirty box; an empty or off-screen
// rectangle still gets the time check below.
void GifRecorder::Changed(const platform::ScreenRect& rect, std::int64_t micros) {
  const int l = std::max(rect.left, 0), t = std::max(rect.top, 0);
  const int r = std::min<std::int32_t>(rect.right, width_),
            b = std::min<std::int32_t>(rect.bottom, height_);
  if (l < r && t < b) {
    if (!dirty_) {
      dirty_l_ = l, dirty_t_ = t, dirty_r_ = r, dirty_b_ = b;
    } else {
      dirty_l_ = std::min(dirty_l_, l), dirty_t_ = std::min(dirty_t_, t);
      dirty_r_ = std::max(dirty_r_, r), dirty_b_ = std::max(dirty_b_, b);
    }
    dirty_ = true;
  }
  // The first change after a frame's time shows as that frame.
  if (micros >= next_frame_) {
    // Changes accumulate until a call reaches the next slot: changes at 10 ms and 30 ms wait, and
    // one at 50 ms emits all three as the frame at 40 000 µs, with the next slot at 80 000.
    const std::int64_t at = micros - micros % kFrameMicros;
    Emit(at);
    next_frame_ = at + kFrameMicros;
  }
}

// The dirty box in screen pixels becomes output pixels by flooring the left and top edges and
// rounding the right and bottom up: at scale 2, columns 3 to 8 become 1 to 4.
void GifRecorder::Emit(std::int64_t at) {
  if (!dirty_ || !gif_) return;
  dirty_ = false;
  const int l = dirty_l_ / scale_, t = dirty_t_ / scale_;
  const int r = std::min(out_w_, (dirty_r_ + scale_ - 1) / scale_);
  const int b = std::min(out_h_, (dirty_b_ + scale_ - 1) / scale_);
  // Possible when the dirty box lies only in the remainder the output drops, such as column 1920
  // of a 1921-wide screen at scale 2.
  if (l >= r || t >= b) return;
  std::vector<platform::Pixel> now;
  Scaled(l, t, r, b, now);
  const int w = r - l;
  // Starts inverted so the first changed pixel sets all four edges; fl >= fr afterwards means
  // nothing changed.
  int fl = r, ft = b, fr = l, fb = t;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      // Updated while comparing, so shown_ always holds the picture the GIF will show once this
      // frame is drawn.
      platform::Pixel& shown = shown_[std::size_t(y) * out_w_ + x];
      const platform::Pixel p = now[std::size_t(y - t) * w + (x - l)];
      if (shown == p) continue;
      shown = p;
      fl = std::min(fl, x), ft = std::min(ft, y), fr = std::max(fr, x + 1),
      fb = std::max(fb, y + 1);
    }
  if (fl >= fr) return;  // changed and changed back
  Frame f;
  f.left = fl, f.top = ft, f.width = fr - fl, f.height = fb - ft, f.at = at;
  f.indices.resize(std::size_t(f.width) * f.height);
  // Unchanged pixels inside the box are written again with their current index from shown_.
  for (int y = ft; y < fb; ++y)
    for (int x = fl; x < fr; ++x)
      f.indices[std::size_t(y - ft) * f.width + (x - fl)] =
          Index(shown_[std::size_t(y) * out_w_ + x], x, y);
  // The new frame's time is the end of the previous pending one, so that one can be written now.
  WritePending(at);
  pending_ = std::move(f);
  have_pending_ = true;
}

// The delay is (until - at) / 10 000 centiseconds, at least 2: frames at 0 and 40 000 µs give 4.
// Above 65 535, the 16-bit limit, the first image carries 65 535 and the rest go on 1x1 images of
// the frame's top-left pixel, which repeat what is already shown; each image counts in
// frames_written_.
void GifRecorder::WritePending(std::int64_t until) {
  if (!have_pending_) return;
  have_pending_ = false;
  // Centiseconds; a longer still than a GIF delay holds takes more than one frame.
  std::int64_t cs = std::max<std::int64_t>((until - pending_.at) / 10'000, 2);
  bool first = true;
  while (cs > 0) {
    const int delay = int(std::min<std::int64_t>(cs, 65'535));
    cs -= delay;
    GraphicsControlBlock gcb;
    // Each frame stays in place, so partial frames paint over the picture built so far.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // The still that follows a long delay repeats one pixel.
    const int w = first ? pending_.width : 1, h = first ? pending_.height : 1;
    // No local colour map, so the global palette applies; not interlaced.
    EGifPutImageDesc(gif_, pending_.left, pending_.top, w, h, false, nullptr);
    for (int y = 0; y < h; ++y)
      EGifPutLine(gif_, pending_.indices.data() + std::size_t(y) * pending_.width, w);
    ++frames_written_;
    first = false;
  }
}

// False when Open never succeeded or Finish already ran.
bool GifRecorder::Finish(std::int64_t micros, std::string& error) {
  if (!gif_) return false;
  // At least one slot after the pending frame: micros 100 000 with a frame pending at 80 000 gives
  // max(80 000, 120 000) = 120 000.
  const std::int64_t at =
      std::max(micros - micros % kFrameMicros, have_pending_ ? pending_.at + kFrameMicros : 0);
  Emit(at);
  // Whatever is pending is held two seconds past its own time: a frame at 120 000 µs gets 200
  // centiseconds.
  WritePending((have_pending_ ? pending_.at : at) + 2'000'000);  // hold the end two seconds
  int code = 0;
  const bool ok = EGifCloseFile(gif_, &code) == GIF_OK;
  // Cleared whether or not the close succeeded, so the destructor does not close again and later
  // calls return false.
  gif_ = nullptr;
  if (!ok) error = GifErrorString(code);
  return ok;
}

}  // namespace zazsim
