// The Linux desktop under a Wayland compositor that offers the layer shell (sway and the
// other wlroots compositors, KDE Plasma's KWin). A client cannot draw on the screen there, so
// each output gets a transparent surface on the topmost layer, over every window: writes go
// into it (into small subsurfaces where something is drawn, at the output's scale), reads
// copy what the output shows through the screencopy protocol, and the
// overlay rule decides which written pixels stay opaque, so the desktop under the saucer's
// box is live again after each leg. Where the compositor offers no screen copy (KWin), the
// overlay is blind: reads give the live desktop (port.h), and only what the program draws
// itself is opaque. There is no global pointer either: the overlay takes the pointer
// everywhere but in the home box of the exit watch, and follows it from its enter and motion
// events (KWin sends no leave when the box is cut from under a resting pointer, so leaving
// the box may come as motion; its seat may gain the pointer only after the start).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/overlay/overlay.h"
#include "platform/port.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;

namespace platform::wayland {

// Why Open failed.
enum class Refusal {
  kNoCompositor,   // nothing answers at WAYLAND_DISPLAY
  kCannotOverlay,  // a compositor answers but lacks what the overlay needs (GNOME)
};

struct Options {
  // Off: the screen copy is left alone even where the compositor offers it, and the overlay
  // is blind (tests of the blind path on a compositor that has it).
  bool screen_copy = true;
  // Off: each output's overlay is one surface over the whole output, as where the
  // compositor cannot stretch a buffer (no wp_viewporter), even where it can.
  bool tiles = true;
};

class Desktop : public Port {
 public:
  // Connects to the compositor named by `display` (null: $WAYLAND_DISPLAY) and maps the
  // overlay on every output. On failure returns null, with the reason in `error` (one line)
  // and its kind in `refusal`.
  static std::unique_ptr<Desktop> Open(const char* display, std::string* error, Refusal* refusal,
                                       const Options& options = {});
  // True where reads cannot see the screen.
  bool Blind() const { return !screencopy_; }
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // --- the port
  int ScreenWidth() override { return width_; }
  int ScreenHeight() override { return height_; }
  void ReadScreen(std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                  std::int64_t stride) override;
  void WriteScreen(std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                   std::int64_t stride) override;
  void Settle() override;
  // On a scaled output the text is rasterised at the output's scale and blended at its
  // device pixels; reads give each screen pixel as a copy of the screen would (port.h).
  void DrawText(std::int32_t x, std::int32_t y, const std::string& text,
                const FontRequest& font) override;
  CursorPoint CursorPos() override;
  UtcTime TimeOfDay() override;
  std::int64_t NowMicros() override;
  void Sleep(std::uint32_t ms) override;
  void WaitUntil(std::int64_t micros) override;
  void HoldThenSleep(std::int64_t not_before, std::uint32_t ms) override;
  Message WaitMessage(std::int64_t deadline) override;
  bool InterruptPending() override;
  WindowId CreateMainWindow(const std::string& caption, int left, int top, int width,
                            int height) override;
  void SetWindowGeometry(WindowId, int, int, int, int) override {}
  void ShowWindow(WindowId) override {}
  void MinimizeWindow(WindowId) override {}
  void DestroyWindow(WindowId window) override;
  WindowId ApplicationWindow() override { return kApplicationWindow; }
  void SetToolWindow(WindowId, bool) override {}
  [[noreturn]] void Halt(int status) override;

  // Takes the overlay off every output and closes the connection; Halt's clean-up, and the
  // destructor's.
  void Close();

  // What the compositor and the event handlers reach (the listeners are plain functions).
  struct Output;
  struct Plane;
  struct Capture;

 private:
  static constexpr WindowId kApplicationWindow = 1;

  Desktop() = default;
  bool Connect(const char* display, const Options& options, std::string* error, Refusal* refusal);
  // Lays the overlay over every output and shows it, all see-through.
  bool MapOverlays(std::string* error);
  // MapOverlays' steps: a layer surface on each output that shows something; the layout
  // once the compositor has placed them (false where nothing is left to fly over); two
  // buffers a surface.
  void MakeSurfaces();
  bool Layout();
  bool MakeBuffers(std::string* error);
  // Asks where the output lies in the layout, where the compositor can say.
  void WatchLayout(Output& out);
  void TakeHome();
  void CutHomeBox();
  // Commits what was written to a plane, asking for the next frame callback.
  void Commit(Plane& plane);
  // Fills r (output pixels, in the plane) of one of its buffers from the overlay: each
  // pixel a block of the output's scale, and the text's own device pixels where the text
  // drawn there still stands.
  void Fill(Plane& plane, std::uint32_t* pixels, const ScreenRect& r);
  // What was written in `part` (output pixels) is to be shown: the planes there show it
  // again, and a tile that has none gets one where something there is opaque (or anyway,
  // where `make`).
  void Show(Output& out, const ScreenRect& part, bool make);
  // A plane over the tile, with its buffers; null where there is no memory for it.
  Plane* MakePlane(Output& out, int tile);
  void DropPlane(Plane& plane);
  // What was written over text drawn at device pixels: where it differs from what the text
  // left there, the text's device pixels no longer stand.
  void Overwrite(Output& out, std::int32_t x, std::int32_t y, int w, int h, const Pixel* src,
                 std::int64_t stride);
  // Waits for the compositor's events (and a signal, where `signals`) until `deadline`,
  // handling them; commits what the compositor is ready for meanwhile.
  void Pump(std::int64_t deadline, bool signals);
  // Pumps until done() or `timeout_us`; false on the timeout.
  template <class Done>
  bool PumpUntil(Done done, std::int64_t timeout_us);
  // A sync answered within kReplyWaitUs; false where the compositor hangs.
  bool Answered();
  // A round trip; one line and status 1 where the compositor hangs.
  void Roundtrip();
  // One line and status 1.
  [[noreturn]] void Fail(const std::string& why);
  // Every commit has been drawn and nothing waits to be committed.
  bool AllShown() const;
  // Status 0 where the compositor went away; one line and status 1 on a protocol error.
  void CheckConnection();
  // Copies what the output shows in the rectangle (screen pixels) into dst; false where the
  // copy failed, came too late or in a buffer that cannot be read.
  bool CaptureOutput(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                     std::int64_t stride);
  // One copy of it, of a band of rows.
  bool CaptureBand(Output& out, std::int32_t x, std::int32_t y, int w, int h, Pixel* dst,
                   std::int64_t stride);

 public:
  // --- for the listeners
  void OnGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
  void OnGlobalRemove(std::uint32_t name);
  void OnSeatCapabilities(std::uint32_t caps);
  void OnPointerAt(wl_surface* surface, double sx, double sy);
  void OnPointerLeave();
  void OnFrameDone(Plane& plane);
  // The compositor has let go of one of a plane's buffers.
  void OnReleased(Plane& plane);
  // The overlay cannot go on (the compositor closed it, an output came or went).
  void EndSoon() { ending_ = true; }

 private:
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  std::uint32_t compositor_version_ = 0;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  zwlr_layer_shell_v1* layer_shell_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  std::uint32_t screencopy_version_ = 0;
  zxdg_output_manager_v1* xdg_outputs_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  bool mapped_ = false;  // the outputs are known: one coming or going now ends the overlay
  bool ending_ = false;
  int width_ = 0, height_ = 0;
  std::int32_t origin_x_ = 0, origin_y_ = 0;  // the layout's top-left corner
  // Which written pixels stay opaque, and what reads see through them.
  std::unique_ptr<overlay::Overlay> overlay_;

  // The pointer: where it was last seen, home once known, and what is added to every
  // reading where home was only found after the program took its first one.
  CursorPoint last_{}, home_{}, shift_{};
  bool home_known_ = false;
  bool provisional_ = false;  // the program took the middle of the screen as home
  Output* over_ = nullptr;    // the overlay the pointer is in

  std::vector<WindowId> main_windows_;
  WindowId next_window_ = kApplicationWindow + 1;
};

}  // namespace platform::wayland
