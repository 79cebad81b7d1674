#include "platform/x11/x11_transfer.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "platform/common/geometry.h"
#include "platform/x11/x11_errors.h"

// Last: the extension interface (XESetWireToEvent) defines min and max as macros.
// clang-format off
#include <X11/Xlibint.h>
#undef min
#undef max
// clang-format on

namespace platform::x11 {

namespace {

// The attach's errors, whatever their code (x11_errors.h says why it has its own handler).
bool attach_failed = false;

int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

XShmSegmentInfo& Info(void* p) { return *static_cast<XShmSegmentInfo*>(p); }

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The server's word that it is done with a shared put comes as an event carrying the put's
// request number; Xlib notes that number (LastKnownRequestProcessed) as it reads the event,
// which is all a write needs. The event itself is dropped rather than queued: nothing takes
// events while the saucer flies, and they would pile up.
Bool DropCompletion(Display*, XEvent*, xEvent*) { return False; }

}  // namespace

Transfer::Transfer(Display* display, unsigned long root, void* visual, const PixelFormat& format,
                   int screen_width, int screen_height, bool shared_memory)
    : display_(display),
      root_(root),
      visual_(visual),
      format_(format),
      screen_width_(screen_width),
      screen_height_(screen_height) {
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;  // over every window, not under them
  values.graphics_exposures = False;
  gc_ = XCreateGC(display_, root_, GCSubwindowMode | GCGraphicsExposures, &values);

  // What a client-side image of this depth looks like decides whether rows copy as they are.
  XImage* probe = XCreateImage(display_, static_cast<Visual*>(visual_), unsigned(format_.depth),
                               ZPixmap, 0, nullptr, 1, 1, 32, 0);
  const int host_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  fast_ = probe && probe->bits_per_pixel == 32 && probe->byte_order == host_order &&
          format_.red_mask == 0xFF0000 && format_.green_mask == 0xFF00 && format_.blue_mask == 0xFF;
  sixteen_ = probe && probe->bits_per_pixel == 16 && probe->byte_order == host_order;
  if (probe) XFree(probe);

  segment_info_ = new XShmSegmentInfo{};
  // Asked of the server first: XShmQueryVersion complains on stderr where it is missing.
  int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
  Bool pixmaps = False;
  shm_usable_ = shared_memory && XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error) &&
                XShmQueryVersion(display_, &major, &minor, &pixmaps);
  // Attach now, big enough for a cell or a line of text: a server that cannot reach our
  // memory (a remote display) says so here, and every transfer falls back from the start.
  if (shm_usable_) EnsureSegment(kFirstSegmentBytes);
  if (shm_usable_) {
    completion_event_ = XShmGetEventBase(display_) + ShmCompletion;
    previous_wire_to_event_ =
        reinterpret_cast<void (*)()>(XESetWireToEvent(display_, completion_event_, DropCompletion));
    // The extension's opcode is asked for now, so that the first put of a flight waits for
    // nothing.
    xcb_ = XGetXCBConnection(display_);
    xcb_get_extension_data(xcb_, &xcb_shm_id);
  }
}

Transfer::~Transfer() {
  Release();
  delete &Info(segment_info_);
}

void Transfer::Release() {
  DropSegment();
  if (completion_event_ >= 0) {
    XESetWireToEvent(display_, completion_event_,
                     reinterpret_cast<WireToEvent>(previous_wire_to_event_));
    completion_event_ = -1;
  }
  if (plain_image_) {
    plain_image_->data = nullptr;
    XFree(plain_image_);
    plain_image_ = nullptr;
  }
  if (gc_) {
    XFreeGC(display_, gc_);
    gc_ = nullptr;
  }
  if (argb_gc_) {
    XFreeGC(display_, argb_gc_);
    argb_gc_ = nullptr;
  }
}

namespace {

// A private segment of `size` bytes, made and mapped here; false where the system gives none.
bool MakeSegment(std::size_t size, XShmSegmentInfo* info) {
  *info = XShmSegmentInfo{};
  info->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (info->shmid < 0) return false;
  info->shmaddr = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  if (info->shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(info->shmid, IPC_RMID, nullptr);
    *info = XShmSegmentInfo{};
    return false;
  }
  info->readOnly = False;
  return true;
}

// The server attaches the segment; false where it cannot reach our memory (a remote
// display), which it says with an error. The segment is marked for removal either way: it
// goes with the last process attached to it, however this one ends.
bool AttachSegment(Display* display, XShmSegmentInfo* info) {
  XSync(display, False);
  attach_failed = false;
  auto* previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(display, info);
  XSync(display, False);
  XSetErrorHandler(previous);
  shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attach_failed) return true;
  shmdt(info->shmaddr);
  *info = XShmSegmentInfo{};
  return false;
}

}  // namespace

bool Transfer::EnsureSegment(std::size_t bytes) {
  if (!shm_usable_) return false;
  if (bytes <= segment_bytes_) return true;
  // Grow by doubling, so a run of slightly bigger boxes does not make a segment each.
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  std::size_t size = std::max(bytes, segment_bytes_ * 2);
  size = (size + page - 1) / page * page;
  DropSegment();
  XShmSegmentInfo& info = Info(segment_info_);
  if (!MakeSegment(size, &info) || !AttachSegment(display_, &info)) {
    shm_usable_ = false;
    return false;
  }
  segment_bytes_ = size;
  ++segments_made_;
  return true;
}

void Transfer::DropSegment() {
  if (segment_bytes_ == 0) return;
  XShmSegmentInfo& info = Info(segment_info_);
  XShmDetach(display_, &info);
  // Every put from the segment is done once the detach has come back.
  XSync(display_, False);
  ForgetSlots();
  shmdt(info.shmaddr);
  info = XShmSegmentInfo{};
  segment_bytes_ = 0;
}

XImage* Transfer::SharedImage(int w, int h) {
  XImage* image = XShmCreateImage(display_, static_cast<Visual*>(visual_), unsigned(format_.depth),
                                  ZPixmap, nullptr, &Info(segment_info_), unsigned(w), unsigned(h));
  if (!image) return nullptr;
  if (!EnsureSegment(std::size_t(image->bytes_per_line) * std::size_t(h))) {
    XFree(image);
    return nullptr;
  }
  image->data = Info(segment_info_).shmaddr;
  return image;
}

bool Transfer::OnScreen(std::int32_t x, std::int32_t y, int w, int h, Piece* c) const {
  const ScreenRect on = ScreenRect{0, 0, screen_width_, screen_height_}.Clip(x, y, w, h);
  if (on.Empty()) return false;
  *c = Piece{on.left, on.top, int(on.Width()), int(on.Height()), on.left - x, on.top - y};
  return true;
}

void Transfer::ToImage(XImage* image, const Piece& c, const Pixel* src, std::int64_t stride) {
  for (int r = 0; r < c.h; ++r) {
    const Pixel* in = src + (c.dy + r) * stride + c.dx;
    if (fast_) {
      auto* out =
          reinterpret_cast<std::uint32_t*>(image->data + std::size_t(r) * image->bytes_per_line);
      if (format_.opaque_bits == 0) {
        std::memcpy(out, in, std::size_t(c.w) * sizeof(Pixel));
      } else {
        const auto opaque = std::uint32_t(format_.opaque_bits);
        for (int i = 0; i < c.w; ++i) out[i] = (in[i] & 0xFFFFFF) | opaque;
      }
      continue;
    }
    char* row = image->data + std::size_t(r) * image->bytes_per_line;
    if (sixteen_) {
      auto* out = reinterpret_cast<std::uint16_t*>(row);
      for (int i = 0; i < c.w; ++i) out[i] = std::uint16_t(format_.ToPixel(in[i]));
      continue;
    }
    for (int i = 0; i < c.w; ++i) XPutPixel(image, i, r, format_.ToPixel(in[i]));
  }
}

void Transfer::FromImage(const XImage* image, const Piece& c, Pixel* dst, std::int64_t stride) {
  for (int r = 0; r < c.h; ++r) {
    Pixel* out = dst + (c.dy + r) * stride + c.dx;
    if (fast_) {
      // The byte above blue-green-red is padding (or alpha) and not part of the colour.
      const auto* in = reinterpret_cast<const std::uint32_t*>(
          image->data + std::size_t(r) * image->bytes_per_line);
      for (int i = 0; i < c.w; ++i) out[i] = in[i] & 0xFFFFFF;
      continue;
    }
    const char* row = image->data + std::size_t(r) * image->bytes_per_line;
    if (sixteen_) {
      const auto* in = reinterpret_cast<const std::uint16_t*>(row);
      for (int i = 0; i < c.w; ++i) out[i] = format_.ToColour(in[i]);
      continue;
    }
    for (int i = 0; i < c.w; ++i)
      out[i] = format_.ToColour(XGetPixel(const_cast<XImage*>(image), i, r));
  }
}

template <class Each>
bool Transfer::ForBandsOf(const Piece& c, Each each) {
  const int rows = RowsPerBand(kSegmentCapBytes, std::int64_t{c.w} * 4);
  return ForBands(c.h, rows, [&](int top, int n) {
    return each(Piece{c.x, c.y + top, c.w, n, c.dx, c.dy + top});
  });
}

// Moves a transfer through the shared segment in bands of whole rows that each fit its
// size cap, so a box of a million pixels costs a few round trips rather than megabytes of
// memory. False when the segment could not take a band: the caller falls back.
bool Transfer::ThroughSegment(const Piece& c,
                              const std::function<void(_XImage*, const Piece&)>& each) {
  return ForBandsOf(c, [&](const Piece& band) {
    XImage* image = SharedImage(band.w, band.h);
    if (!image) return false;
    each(image, band);
    XFree(image);
    return true;
  });
}

void Transfer::Read(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst, std::int64_t stride) {
  if (w <= 0 || h <= 0) return;
  Piece c{};
  const bool on = OnScreen(x, y, w, h, &c);
  // What lies off the screen reads as black; X would refuse a GetImage that leaves the root.
  FillOutside(dst, stride, w, h,
              on ? ScreenRect{c.dx, c.dy, c.dx + c.w, c.dy + c.h} : ScreenRect{});
  if (!on) return;
  // A root that cannot be read (Xwayland's) refuses with BadMatch: that band reads black.
  const auto black = [&](const Piece& band) {
    FillOutside(dst + band.dy * stride + band.dx, stride, band.w, band.h, ScreenRect{});
  };
  if (shm_usable_ && ThroughSegment(c, [&](XImage* image, const Piece& band) {
        ExpectedErrors unreadable(display_, {BadMatch});
        if (XShmGetImage(display_, root_, image, band.x, band.y, AllPlanes) && !unreadable.Came())
          FromImage(image, band, dst, stride);
        else
          black(band);
      }))
    return;
  // In the same bands, so that Xlib never holds a whole box of a million pixels at once.
  ForBandsOf(c, [&](const Piece& band) {
    ExpectedErrors unreadable(display_, {BadMatch});
    XImage* image = XGetImage(display_, root_, band.x, band.y, unsigned(band.w), unsigned(band.h),
                              AllPlanes, ZPixmap);
    if (!image) return black(band);
    FromImage(image, band, dst, stride);
    XDestroyImage(image);
  });
}

void Transfer::WaitProcessed(unsigned long request) {
  if (request == 0 || LastKnownRequestProcessed(display_) >= request) return;
  // Most often the server's word has already come and only waits to be read.
  XEventsQueued(display_, QueuedAfterReading);
  if (LastKnownRequestProcessed(display_) >= request) return;
  ++slot_waits_;
  XSync(display_, False);
}

void Transfer::ForgetSlots() {
  for (Slot& slot : slots_) {
    if (slot.image) XFree(slot.image);  // the header only: its pixels are the segment's
    slot = Slot{};
  }
}

XImage* Transfer::FreeSlot(int w, int h) {
  Slot& slot = slots_[next_slot_];
  if (!slot.image || slot.image->width != w || slot.image->height != h) {
    const std::size_t bytes = segment_bytes_ / kSlots / 64 * 64;
    if (std::int64_t{w} * h * 4 > std::int64_t(bytes)) return nullptr;
    XImage* image =
        XShmCreateImage(display_, static_cast<Visual*>(visual_), unsigned(format_.depth), ZPixmap,
                        nullptr, &Info(segment_info_), unsigned(w), unsigned(h));
    if (!image) return nullptr;
    if (std::size_t(image->bytes_per_line) * std::size_t(h) > bytes) {
      XFree(image);
      return nullptr;
    }
    image->data = Info(segment_info_).shmaddr + std::size_t(next_slot_) * bytes;
    if (slot.image) XFree(slot.image);
    slot.image = image;
  }
  WaitProcessed(slot.request);
  return slot.image;
}

// Straight through the connection's own transport: the put and one write of it to the
// socket, where Xlib's flush would also read the socket for events twice over. Xlib and
// this share the connection and its request numbers; Xlib's own catch up whenever it next
// makes a request or reads an event.
unsigned long Transfer::PutSlot(const XImage* image, unsigned long drawable, _XGC* gc, int depth,
                                const Piece& c, bool say_when_done, bool flush) {
  const auto offset = std::uint32_t(image->data - Info(segment_info_).shmaddr);
  const xcb_void_cookie_t put =
      xcb_shm_put_image(xcb_, xcb_drawable_t(drawable), xcb_gcontext_t(XGContextFromGC(gc)),
                        std::uint16_t(image->width), std::uint16_t(image->height), 0, 0,
                        std::uint16_t(c.w), std::uint16_t(c.h), std::int16_t(c.x),
                        std::int16_t(c.y), std::uint8_t(depth), XCB_IMAGE_FORMAT_Z_PIXMAP,
                        say_when_done ? 1 : 0, xcb_shm_seg_t(Info(segment_info_).shmseg), offset);
  if (flush) xcb_flush(xcb_);
  // The put's number carries only its low 32 bits; it lies a little past Xlib's last
  // request, whose full number gives the rest.
  const unsigned long last = NextRequest(display_) - 1;
  return last + std::uint32_t(put.sequence - std::uint32_t(last));
}

void Transfer::NextSlot(unsigned long request) {
  slots_[next_slot_].request = request;
  next_slot_ = (next_slot_ + 1) % kSlots;
  ++slot_writes_;
}

bool Transfer::PutArgb(unsigned long drawable, std::int32_t x, std::int32_t y, int w, int h,
                       const std::uint32_t* src, std::int64_t stride) {
  // The slots' images are 32 bits a pixel in host order only where the root's are.
  if (!shm_usable_ || !fast_ || w <= 0 || h <= 0) return false;
  if (!argb_gc_) {
    XGCValues values{};
    values.graphics_exposures = False;
    argb_gc_ = XCreateGC(display_, drawable, GCGraphicsExposures, &values);
  }
  // Room in every slot for a part this big, within the segment's cap.
  const std::int64_t bytes = std::int64_t{w} * h * 4;
  if (bytes * kSlots > std::int64_t(segment_bytes_) && segment_bytes_ < kSegmentCapBytes)
    EnsureSegment(std::size_t(std::min(bytes * kSlots, kSegmentCapBytes)));
  XImage* image = FreeSlot(w, h);
  if (!image) return false;
  for (int r = 0; r < h; ++r)
    std::memcpy(image->data + std::size_t(r) * std::size_t(image->bytes_per_line), src + r * stride,
                std::size_t(w) * sizeof(std::uint32_t));
  NextSlot(PutSlot(image, drawable, argb_gc_, 32, Piece{x, y, w, h, 0, 0},
                   next_slot_ % (kSlots / 2) == 0, /*flush=*/false));
  return true;
}

XImage* Transfer::PlainImage(int w, int h) {
  if (plain_image_ && plain_image_->width == w && plain_image_->height == h) return plain_image_;
  if (plain_image_) {
    plain_image_->data = nullptr;
    XFree(plain_image_);
  }
  plain_image_ = XCreateImage(display_, static_cast<Visual*>(visual_), unsigned(format_.depth),
                              ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
  if (!plain_image_) return nullptr;
  plain_.resize(std::size_t(plain_image_->bytes_per_line) * std::size_t(h));
  plain_image_->data = plain_.data();
  return plain_image_;
}

void Transfer::Write(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                     std::int64_t stride) {
  Piece c{};
  if (!OnScreen(x, y, w, h, &c)) return;
  if (shm_usable_) {
    // A cell or a line of text: into the next slot, and on without waiting.
    if (XImage* image = FreeSlot(c.w, c.h)) {
      ToImage(image, c, src, stride);
      NextSlot(PutSlot(image, root_, gc_, format_.depth, c, next_slot_ % (kSlots / 2) == 0, true));
      return;
    }
    // A box: in bands over the whole segment, once the server is done with every slot.
    unsigned long last = 0;
    for (const Slot& slot : slots_) last = std::max(last, slot.request);
    WaitProcessed(last);
    if (ThroughSegment(c, [&](XImage* image, const Piece& band) {
          ToImage(image, band, src, stride);
          XShmPutImage(display_, root_, gc_, image, 0, 0, band.x, band.y, unsigned(band.w),
                       unsigned(band.h), False);
          // The next band fills the same memory.
          XSync(display_, False);
        }))
      return;
  }
  // In bands, so that the memory kept for plain puts stays within the segment's cap.
  ForBandsOf(c, [&](const Piece& band) {
    XImage* image = PlainImage(band.w, band.h);
    if (!image) return false;
    ToImage(image, band, src, stride);
    XPutImage(display_, root_, gc_, image, 0, 0, band.x, band.y, unsigned(band.w),
              unsigned(band.h));
    return true;
  });
  XFlush(display_);
}

}  // namespace platform::x11
