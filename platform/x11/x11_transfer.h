// Pixels between 0x00RRGGBB memory and the root window, clipped to the screen. Shared
// memory where the server can attach our segment (one segment, kept across calls and grown
// when a bigger box comes), plain GetImage/PutImage where it cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/port.h"

struct _XDisplay;
struct _XGC;
struct _XImage;

namespace platform::x11 {

// How a 24- or 32-bit TrueColor visual lays out red, green and blue.
struct PixelFormat {
  int depth = 24;
  unsigned long red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
  // Every bit of a 32-bit depth outside the colour masks: alpha, set opaque on writes.
  unsigned long opaque_bits = 0;
  // `visual` is a Visual*. Returns false with the reason when the visual is none of those.
  static bool FromVisual(const void* visual, int depth, PixelFormat* format, std::string* why);
};

class Transfer {
 public:
  Transfer(_XDisplay* display, unsigned long root, void* visual, const PixelFormat& format,
           int screen_width, int screen_height, bool shared_memory);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Off-screen pixels read as black.
  void Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
  // Off-screen pixels are dropped. Flushed before it returns; a write through the shared
  // segment is also waited for, so the segment is free for the next call.
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);

  bool SharedMemory() const { return shm_usable_; }
  // Size of the shared segment now held (0 when none), and how many were made.
  std::size_t SegmentBytes() const { return segment_bytes_; }
  int SegmentsMade() const { return segments_made_; }
  // Writes at least this many pixels go through the segment; smaller ones (a cell) are
  // cheaper as a plain PutImage and a flush, with no round trip.
  static constexpr std::int64_t kSharedWriteMinPixels = 16 * 1024;
  // The shared segment never grows past this; bigger transfers go in bands.
  static constexpr std::int64_t kSegmentCapBytes = 1024 * 1024;

  // Gives the segment and the GC back; the connection stays open.
  void Release();

 private:
  struct Clip {
    std::int32_t x, y;  // on the screen
    int w, h;
    int dx, dy;  // offset into the caller's rectangle
  };
  bool ClipToScreen(std::int32_t x, std::int32_t y, int w, int h, Clip* c) const;
  bool ThroughSegment(const Clip& c, const std::function<void(_XImage*, const Clip&)>& each);
  bool EnsureSegment(std::size_t bytes);
  void DropSegment();
  _XImage* SharedImage(int w, int h);
  void ToImage(_XImage* image, const Clip& c, const Pixel* src, std::int64_t stride);
  void FromImage(const _XImage* image, const Clip& c, Pixel* dst, std::int64_t stride);

  _XDisplay* display_;
  unsigned long root_;
  void* visual_;  // Visual*, an anonymous struct Xlib cannot forward-declare
  PixelFormat format_;
  int screen_width_, screen_height_;
  _XGC* gc_ = nullptr;
  bool fast_ = false;  // 32 bits a pixel, 0x00RRGGBB in host byte order: rows copy as they are
  bool shm_usable_ = false;
  void* segment_info_ = nullptr;  // XShmSegmentInfo, kept out of this header
  std::size_t segment_bytes_ = 0;
  int segments_made_ = 0;
  std::vector<char> plain_;  // client-side image memory for plain puts
};

}  // namespace platform::x11
