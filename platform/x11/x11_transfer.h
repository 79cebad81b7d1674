// Pixels between 0x00RRGGBB memory and the root window, clipped to the screen. Shared
// memory where the server can attach our segment (one segment, kept across calls and grown
// when a bigger box comes), plain GetImage/PutImage where it cannot. Small writes (a cell,
// a line of text) go through the slots of the segment in turn and are not waited for: a
// slot is filled again only once the server has said it is done with what it last held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/port.h"
#include "platform/x11/tuning.h"
#include "platform/x11/x11_pixel_format.h"

struct _XDisplay;
struct _XGC;
struct _XImage;
struct xcb_connection_t;

namespace platform::x11 {

class Transfer {
 public:
  Transfer(_XDisplay* display, unsigned long root, void* visual, const PixelFormat& format,
           int screen_width, int screen_height, bool shared_memory);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Off-screen pixels read as black.
  void Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride);
  // Off-screen pixels are dropped. Flushed before it returns, so the pixels reach the screen
  // with no further call; the next Read sees them, since the server takes our requests in
  // order.
  void Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src, std::int64_t stride);

  // Premultiplied ARGB rows (0xAARRGGBB) onto a 32-bit drawable, an overlay's window, at
  // (x, y) in it: through the segment's slots as a step's writes go, not waited for, and
  // not flushed: the caller flushes once it has put every part of a write, so that they
  // reach the server (and the compositor's damage) together. Nothing is clipped. False where they
  // cannot go that way (no shared memory, or rows too big for a slot): the caller puts them
  // plainly.
  bool PutArgb(unsigned long drawable, std::int32_t x, std::int32_t y, int w, int h,
               const std::uint32_t* src, std::int64_t stride);

  bool SharedMemory() const { return shm_usable_; }
  // Size of the shared segment now held (0 when none), and how many were made.
  std::size_t SegmentBytes() const { return segment_bytes_; }
  int SegmentsMade() const { return segments_made_; }
  // Small writes go through this many slots of the segment in turn. The server is asked to
  // say when it is done with a put at every half turn only: its word for one put covers
  // every put before it, since it takes them in order.
  static constexpr int kSlots = 8;
  // Shared writes made through a slot, and the writes that had to wait for the server to
  // be done with the memory they were to fill (a server that falls behind).
  std::int64_t SlotWrites() const { return slot_writes_; }
  std::int64_t SlotWaits() const { return slot_waits_; }
  // The shared segment never grows past this (tuning.h).
  static constexpr std::int64_t kSegmentCapBytes = x11::kSegmentCapBytes;

  // Gives the segment and the GC back; the connection stays open.
  void Release();

 private:
  // A transfer's part on the screen (or a band of it), and where it lies in the caller's
  // rectangle.
  struct Piece {
    std::int32_t x, y;  // on the screen
    int w, h;
    int dx, dy;  // offset into the caller's rectangle
  };
  bool OnScreen(std::int32_t x, std::int32_t y, int w, int h, Piece* c) const;
  // Calls each(band) for c in bands of whole rows of at most kSegmentCapBytes (at least a
  // row each); each may return false to stop, and then so does this.
  template <class Each>
  bool ForBandsOf(const Piece& c, Each each);
  bool ThroughSegment(const Piece& c, const std::function<void(_XImage*, const Piece&)>& each);
  // The next slot for a write of w x h, free to be filled; null when the write does not
  // fit in a slot.
  _XImage* FreeSlot(int w, int h);
  // Puts a slot's image on the drawable through gc as an image of `depth`, flushed where
  // asked; returns the put's request number.
  unsigned long PutSlot(const _XImage* image, unsigned long drawable, _XGC* gc, int depth,
                        const Piece& c, bool say_when_done, bool flush);
  // Takes the next slot after a put through the one before.
  void NextSlot(unsigned long request);
  // Waits until the server has taken every request up to `request` (0: none).
  void WaitProcessed(unsigned long request);
  void ForgetSlots();
  _XImage* PlainImage(int w, int h);
  bool EnsureSegment(std::size_t bytes);
  void DropSegment();
  _XImage* SharedImage(int w, int h);
  void ToImage(_XImage* image, const Piece& c, const Pixel* src, std::int64_t stride);
  void FromImage(const _XImage* image, const Piece& c, Pixel* dst, std::int64_t stride);

  _XDisplay* display_;
  unsigned long root_;
  void* visual_;  // Visual*, an anonymous struct Xlib cannot forward-declare
  PixelFormat format_;
  int screen_width_, screen_height_;
  _XGC* gc_ = nullptr;
  _XGC* argb_gc_ = nullptr;  // for 32-bit drawables, made at the first PutArgb
  bool fast_ = false;     // 32 bits a pixel, 0x00RRGGBB in host byte order: rows copy as they are
  bool sixteen_ = false;  // 16 bits a pixel in host byte order: no XGetPixel/XPutPixel a pixel
  bool shm_usable_ = false;
  void* segment_info_ = nullptr;  // XShmSegmentInfo, kept out of this header
  std::size_t segment_bytes_ = 0;
  int segments_made_ = 0;
  // The slots of the segment that small writes take in turn: the image laid over one (kept
  // while writes keep their size) and the request that last put it on the screen.
  struct Slot {
    _XImage* image = nullptr;
    unsigned long request = 0;
  };
  Slot slots_[kSlots];
  int next_slot_ = 0;
  xcb_connection_t* xcb_ = nullptr;  // the display's own, for the slots' puts
  int completion_event_ = -1;        // the server's ShmCompletion event type
  void (*previous_wire_to_event_)() = nullptr;
  std::int64_t slot_writes_ = 0, slot_waits_ = 0;
  std::vector<char> plain_;         // client-side image memory for plain puts
  _XImage* plain_image_ = nullptr;  // laid over plain_, kept while writes keep their size
};

}  // namespace platform::x11
