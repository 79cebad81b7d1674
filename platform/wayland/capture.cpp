#include "platform/wayland/capture.h"

#include <wayland-client.h>

#include <algorithm>
#include <vector>

#include "platform/common/geometry.h"
#include "platform/wayland/output_transform.h"
#include "platform/wayland/outputs.h"
#include "platform/wayland/scene.h"
#include "platform/wayland/shared_memory.h"
#include "platform/wayland/shm_pixels.h"
#include "platform/wayland/tuning.h"
#include "protocols/wlr-screencopy-unstable-v1-client-protocol.h"

namespace platform::wayland {

namespace {

// One copy of part of an output's picture, as the compositor offers and makes it. Its
// handlers get the copy.
struct Capture {
  bool offered = false, listed = false, ready = false, failed = false;
  // The best buffer offered that the backend can read (shm_pixels.h).
  std::uint32_t format = 0, w = 0, h = 0, stride = 0, flags = 0;

  // A buffer that holds cw x ch (as the copy lies), row by row.
  bool Fits(int cw, int ch) const {
    return offered && w >= std::uint32_t(cw) && h >= std::uint32_t(ch) &&
           std::uint64_t{stride} >= std::uint64_t{w} * std::uint64_t(BytesPerPixel(format));
  }
  // The row of the buffer that holds the copy's row v.
  std::uint64_t Row(std::uint64_t v) const {
    return flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT ? h - 1 - v : v;
  }
};

void CaptureBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w,
                   std::uint32_t h, std::uint32_t stride) {
  auto* c = static_cast<Capture*>(data);
  if (FormatRank(format) <= (c->offered ? FormatRank(c->format) : 0)) return;
  c->offered = true;
  c->format = format, c->w = w, c->h = h, c->stride = stride;
}
void CaptureFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Capture*>(data)->flags = flags;
}
void CaptureReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                  std::uint32_t) {
  static_cast<Capture*>(data)->ready = true;
}
void CaptureFailed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Capture*>(data)->failed = true;
}
void CaptureDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t) {}
void CaptureDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void CaptureBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Capture*>(data)->listed = true;
}
const zwlr_screencopy_frame_v1_listener kCaptureListener = {.buffer = CaptureBuffer,
                                                            .flags = CaptureFlags,
                                                            .ready = CaptureReady,
                                                            .failed = CaptureFailed,
                                                            .damage = CaptureDamage,
                                                            .linux_dmabuf = CaptureDmabuf,
                                                            .buffer_done = CaptureBufferDone};

// A turned output's copy (of the whole output): each screen pixel of the band at (x, y)
// found where the output's transform puts it, then the middle of its device pixels.
void ReadTurned(const Output& out, const Capture& c, const char* memory, std::int32_t x,
                std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride) {
  const std::int64_t cw = Sideways(out.transform) ? out.h : out.w;
  const std::int64_t ch = Sideways(out.transform) ? out.w : out.h;
  const int bytes = BytesPerPixel(c.format);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const CopyPoint at =
          UntransformPixel(out.transform, out.w, out.h, std::int64_t{x} - out.Left() + col,
                           std::int64_t{y} - out.Top() + row);
      const std::uint64_t du = MiddleSample(std::uint64_t(at.u), std::uint64_t(cw), c.w);
      const std::uint64_t dv = c.Row(MiddleSample(std::uint64_t(at.v), std::uint64_t(ch), c.h));
      ConvertRow(c.format, memory + dv * c.stride + du * std::uint64_t(bytes), 1,
                 dst + row * stride + col);
    }
}

// A copy of just the band: in device pixels, on a scaled output several to a screen pixel,
// of which the middle one is taken.
void ReadStraight(const Capture& c, const char* memory, int w, int h, Pixel* dst,
                  std::int64_t stride) {
  const bool scaled = c.w != std::uint32_t(w) || c.h != std::uint32_t(h);
  std::vector<Pixel> device(scaled ? c.w : 0);
  for (int r = 0; r < h; ++r) {
    const std::uint64_t v = scaled ? MiddleSample(std::uint64_t(r), std::uint64_t(h), c.h) : r;
    const char* from = memory + c.Row(v) * c.stride;
    Pixel* to = dst + r * stride;
    if (!scaled) {
      ConvertRow(c.format, from, w, to);
      continue;
    }
    ConvertRow(c.format, from, int(c.w), device.data());
    for (int i = 0; i < w; ++i)
      to[i] = device[MiddleSample(std::uint64_t(i), std::uint64_t(w), c.w)];
  }
}

// One copy, of a band of rows.
bool CaptureBand(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                 std::int64_t stride) {
  Connection& conn = out.scene->conn;
  const Globals& g = conn.globals;
  Capture c;
  // A rotated or flipped output's copy comes as the output's own picture lies, before the
  // compositor turns it. Of such an output the whole is copied: sway 1.7 takes a region of
  // it from the mirror place.
  const bool whole = out.transform != WL_OUTPUT_TRANSFORM_NORMAL;
  zwlr_screencopy_frame_v1* frame =
      whole ? zwlr_screencopy_manager_v1_capture_output(g.screencopy, 0, out.output)
            : zwlr_screencopy_manager_v1_capture_output_region(g.screencopy, 0, out.output,
                                                               x - out.Left(), y - out.Top(), w, h);
  zwlr_screencopy_frame_v1_add_listener(frame, &kCaptureListener, &c);
  const bool listed = conn.PumpUntil(
      [&] { return c.failed || (g.screencopy_version >= 3 ? c.listed : c.offered); }, kReplyWaitUs);
  const int rw = whole ? out.w : w, rh = whole ? out.h : h;  // what is copied
  const bool sideways = Sideways(out.transform);
  SharedMemory memory;
  wl_buffer* buffer = nullptr;
  if (listed && c.Fits(sideways ? rh : rw, sideways ? rw : rh) && !c.failed &&
      memory.Allocate(std::size_t(c.stride) * std::size_t(c.h))) {
    buffer = MakeBuffer(g.shm, memory, int(c.w), int(c.h), int(c.stride), c.format);
    zwlr_screencopy_frame_v1_copy(frame, buffer);
    conn.PumpUntil([&] { return c.ready || c.failed; }, kReplyWaitUs);
  }
  const bool read = buffer && c.ready && !c.failed;
  const char* pixels = static_cast<const char*>(memory.data);
  if (read && whole)
    ReadTurned(out, c, pixels, x, y, w, h, dst, stride);
  else if (read)
    ReadStraight(c, pixels, w, h, dst, stride);
  if (buffer) wl_buffer_destroy(buffer);
  zwlr_screencopy_frame_v1_destroy(frame);
  memory.Release();
  return read;
}

}  // namespace

bool CaptureOutput(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                   std::int64_t stride) {
  // In bands of rows, so the copy's memory stays small however large the read (the play
  // area's box is about a million pixels, four times as many device pixels at scale 2).
  const std::int64_t row_bytes = std::int64_t{w} * 4 * out.scale * out.scale;
  // A turned output is copied whole: in one band.
  const int band =
      out.transform != WL_OUTPUT_TRANSFORM_NORMAL ? h : RowsPerBand(kCaptureBytes, row_bytes);
  return ForBands(h, band, [&](int top, int rows) {
    return CaptureBand(out, x, y + top, w, rows, dst + top * stride, stride);
  });
}

}  // namespace platform::wayland
