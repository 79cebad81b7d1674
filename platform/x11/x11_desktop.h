// The real Linux desktop: the port on an X server through Xlib. The screen is the root
// window, drawn through a GC that includes inferiors so that the saucer lands over every
// window; pixels move through MIT-SHM where the server can attach our segment, and through
// plain GetImage/PutImage where it cannot; a box put back there lets the windows under it
// repaint (x11_expose.h). Under a blending compositor the program draws
// into an overlay window instead (x11_overlay.h); where the root cannot be read at all
// (Xwayland in a Wayland session, GNOME's), the overlay is blind and is the only path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/home_watch.h"
#include "platform/port.h"
#include "platform/posix/clock.h"
#include "platform/posix/signals.h"
#include "platform/x11/x11_expose.h"
#include "platform/x11/x11_overlay.h"
#include "platform/x11/x11_transfer.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {

struct Options {
  // Off: every transfer goes through plain GetImage/PutImage (benchmarks and tests of
  // the fallback; the program always asks for shared memory).
  bool shared_memory = true;
  // Off: the root path even under a blending compositor (tests and benchmarks of it).
  bool overlay = true;
};

class Desktop : public PosixClockPort {
 public:
  // Opens the display and checks its visual; on failure returns null with the reason in
  // `error` (one line, naming the display).
  static std::unique_ptr<Desktop> Open(const std::string& display_name, const Options& options,
                                       std::string* error);
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  _XDisplay* display() const { return display_; }
  unsigned long root() const { return root_; }
  // True while pixels go through a shared segment.
  bool SharedMemory() const { return transfer_->SharedMemory(); }
  Transfer& transfer() { return *transfer_; }
  // True while the program draws into the overlay (a blending compositor runs).
  bool OverlayPath() const { return overlay_ != nullptr; }
  // True where the screen cannot be read: the blind overlay, for the whole run.
  bool Blind() const { return overlay_ && overlay_->Blind(); }

  // --- the port
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  int ScreenDpi() override { return dpi_; }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override;
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override;
  void Settle() override;
  // Drawn, and remembered: a change of path draws it again on the new one.
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const FontRequest& font) override;
  CursorPoint CursorPos() override;
  Message WaitMessage(std::int64_t deadline) override;
  bool InterruptPending() override { return Signals::Interrupted(); }
  WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                            int height) override;
  void SetWindowGeometry(WindowId window, int left, int top, int width, int height) override;
  void ShowWindow(WindowId window) override;
  void MinimizeWindow(WindowId window) override;
  void DestroyWindow(WindowId window) override;
  WindowId ApplicationWindow() override { return app_window_; }
  void SetToolWindow(WindowId window, bool tool) override;
  [[noreturn]] void Halt(int status) override;

  // Destroys the windows and closes the display; Halt's clean-up, and the destructor's.
  void Close();

 private:
  Desktop() = default;
  // Open's steps: the display's screen and visual (closing the display where zaz cannot use
  // it), the application's window, and the way onto the screen (root, overlay or blind).
  static std::unique_ptr<Desktop> OnDisplay(_XDisplay* display, const std::string& display_name,
                                            const Options& options, std::string* error);
  void MakeApplicationWindow();
  bool TakeScreen(const std::string& display_name, const Options& options, std::string* error);
  void SetTopLevelProperties(unsigned long window, const std::string& caption);
  bool IsMainWindow(WindowId window) const;
  // The overlay under a blending compositor, the root elsewhere.
  void ChoosePath();
  // At every step: the overlay goes as soon as the compositor lets go of the selection, and
  // a compositor that takes it is probed, one look a step, until it blends or a while has
  // passed. Nothing is asked of the server while the selection stays as it is.
  void FollowCompositor();
  // Onto the overlay mid-flight.
  void TakeOverlay();
  // Off the overlay, onto the root, mid-flight (or at the start, where it changes nothing).
  void LeaveOverlay();
  // The windows where the root path drew until a compositor redirected them (since the
  // selection changed hands): cleared there, they paint themselves again.
  void RepaintRedirected();
  // What the overlay shows of its own over the box read last, as box_marks_.
  void TakeBoxMarks();
  // The text drawn so far, drawn again on the path taken now.
  void RedrawTexts();
  // While the watch lasts, now and then: the box's sight of the root taken again, the
  // windows where the leg drew asked to paint themselves, and the text drawn again where
  // something has painted over it.
  void WatchAfterLeaving();
  // The root's pixels over the box where the overlay saw the desktop, read again, but where
  // the saucer is; where the leg has drawn since the last look, the windows are asked to
  // repaint, so the next look reads what they paint there.
  void LookAtRootSight();
  void LookAtTexts();
  // A fresh overlay over the text that the root path drew: the screen may show that text
  // yet, and taken for the desktop's own it would turn the text drawn now transparent, lost
  // once the windows under it repaint. Where the read shows it, what lay under it instead.
  void TakeOldTextOff(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                      std::int64_t stride) const;
  // What the text being drawn reads, kept as what lies under it.
  void KeepUnder(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                 std::int64_t stride);
  // Onto the root, the pixels that the overlay saw as the desktop's own given the root's.
  void WriteRoot(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                 std::int64_t stride);
  // The pixel p of the box, at `at` in it, as it goes onto the root (WriteRoot's rule).
  Pixel OnRoot(Pixel p, std::size_t at) const;
  // The box the program holds as its put-back goes onto the root, into scratch_.
  void BoxOnRoot();
  // The pixels as they go onto the root.
  void WriteOnRoot(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride);
  // At the first read after writes (the start of a leg): the overlay goes on top again.
  void BetweenLegs();
  void WaitTill(std::int64_t micros) override;
  // The blind overlay's exit watch: home from the first motion it hears, then the place
  // from its crossing and motion events.
  void TakeHome();
  void TakePointerEvents();
  // True where the event was the blind overlay's pointer's.
  bool NotePointer(const _XEvent& event);

  _XDisplay* display_ = nullptr;
  unsigned long root_ = 0;
  int width_ = 0, height_ = 0, dpi_ = 96;
  int screen_ = 0;
  std::unique_ptr<Transfer> transfer_;
  std::unique_ptr<CompositorWatch> watch_;  // null: the root path always
  std::unique_ptr<OverlayWindow> overlay_;  // null: the root path now
  // From a change of owner to a compositor until the windows are seen redirected.
  std::unique_ptr<RedirectWitness> witness_;
  std::unique_ptr<LiveRoot> live_root_;  // null: the root cannot be read (blind)
  bool wrote_since_read_ = false;
  // What the program read last (its leg's box): on a change of path, what it will put back
  // is known for what it is, the desktop as the old path showed it.
  ScreenRect read_rect_{};
  std::vector<Pixel> last_read_;
  // From a change of overlay to root until the program reads again: over read_rect_, what
  // the overlay saw as the desktop's own (another top byte where it was opaque), and what
  // the root showed there once the overlay had gone.
  std::vector<Pixel> left_sight_, root_sight_;
  // Over read_rect_, what the overlay showed of its own (non-zero) when the box was read, or
  // once the overlay was taken mid-leg; empty on the root path.
  std::vector<Pixel> box_marks_;
  // What the program wrote on the root since it last read, and since a compositor took the
  // selection while its probe has not decided.
  ScreenRect drawn_rect_{}, snapshot_rect_{};
  std::vector<Pixel> scratch_;
  struct DrawnText {
    std::int32_t x, y;
    std::string text;
    FontRequest font;
    // Where it went onto the screen last, what it wrote there and what it read there
    // first (the desktop under it then), and whether that was on the root.
    ScreenRect shown{};
    std::vector<Pixel> pixels, under;
    bool on_root = false;
  };
  std::vector<DrawnText> texts_;
  // While the text is drawn again: the path stays as it is, and the reads let go of nothing.
  bool redrawing_ = false;
  // The text being drawn, whose write is kept in it.
  DrawnText* drawing_ = nullptr;
  // For a while after the root path is taken from the overlay, the windows may still paint
  // themselves (the compositor has given them back, or the screen under its overlay has
  // been exposed): over the box the overlay saw, and over the text. WatchAfterLeaving looks.
  std::int64_t watch_until_ = 0, next_look_ = 0;
  // The last write but the text's: where the saucer is. What the program wrote on the root
  // since the watch last looked.
  ScreenRect last_write_{}, drawn_since_look_{};
  // The last wait read the connection up to its end, and nothing has looked at it since.
  bool connection_read_ = false;
  // Since the selection changed hands to a compositor, while it has not been seen to blend.
  std::unique_ptr<BlendProbe> probe_;
  unsigned long app_window_ = 0;
  std::vector<unsigned long> main_windows_;
  CursorPoint last_cursor_{};  // the root path's pointer
  HomeWatch home_;             // the blind overlay's pointer
  unsigned long wm_protocols_ = 0, wm_delete_window_ = 0;
};

}  // namespace platform::x11
