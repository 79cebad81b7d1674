// zaz under X compositors on Xvfb with Composite: the path each one gets, the desktop live
// under a leg flown over a printing terminal, clicks through the overlay, and the real
// program's flight and ending among real clients.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/design.h"
#include "app/unit1.h"
#include "platform/x11/tuning.h"
#include "platform/x11/x11_desktop.h"
#include "sprite/frame_loop.h"
#include "tests/fixtures/flight_expect.h"
#include "tests/x11/x11_fixture.h"
#include "vcl/forms.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using xtest::Image;
using xtest::Rect;

struct CompositorCase {
  const char* name;
  std::vector<std::string> argv;
  bool overlay;  // the path zaz must take under it
};

const CompositorCase kPicom{
    "picom_whole_frames", {"picom", "--backend", "xrender", "--no-use-damage"}, true};
const CompositorCase kXcompmgr{"xcompmgr_damage", {"xcompmgr", "-n"}, true};
const CompositorCase kAutomatic{"xcompmgr_automatic", {"xcompmgr", "-a"}, false};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A client of the server, killed and reaped when it goes.
class Client {
 public:
  Client(const std::vector<std::string>& argv, const std::string& display) {
    fixtures::SpawnOptions o;
    o.argv = argv;
    o.env = fixtures::EnvWithDisplay(display);
    pid_ = fixtures::Spawn(o);
  }
  ~Client() { Stop(); }
  void Stop() { fixtures::StopWithin(&pid_, SIGTERM); }
  // Gone at once, without a word to the server: it cleans up after the connection.
  void Kill() { fixtures::StopWithin(&pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
};

class UnderCompositor : public ::testing::TestWithParam<CompositorCase> {
 protected:
  static constexpr int kW = 1280, kH = 800;

  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    ZAZ_REQUIRE_TOOL(GetParam().argv[0]);
    server_ = std::make_unique<xtest::XvfbServer>(
        "1280x800x24", std::vector<std::string>{"+extension", "Composite"});
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    PaintWallpaper();
    StartCompositor();
  }
  void TearDown() override {
    clients_.clear();
    compositor_.reset();
    screen_.reset();
    server_.reset();
  }

  Display* d() { return screen_->display(); }

  // The pattern as the root's background and as the wallpaper compositors paint.
  void PaintWallpaper() {
    const int s = DefaultScreen(d());
    const Pixmap pm = XCreatePixmap(d(), screen_->root(), kW, kH, unsigned(DefaultDepth(d(), s)));
    XImage* image = XCreateImage(d(), DefaultVisual(d(), s), unsigned(DefaultDepth(d(), s)),
                                 ZPixmap, 0, nullptr, kW, kH, 32, 0);
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) XPutPixel(image, x, y, xtest::RootPattern(x, y));
    GC gc = XCreateGC(d(), pm, 0, nullptr);
    XPutImage(d(), pm, gc, image, 0, 0, 0, 0, kW, kH);
    XFreeGC(d(), gc);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(d(), screen_->root(), pm);
    for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
      XChangeProperty(d(), screen_->root(), XInternAtom(d(), name, False), XA_PIXMAP, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&pm), 1);
    XClearWindow(d(), screen_->root());
    XSync(d(), False);
  }

  void StartCompositor() {
    compositor_ = std::make_unique<Client>(GetParam().argv, server_->display());
    const Atom cm = XInternAtom(d(), "_NET_WM_CM_S0", False);
    for (int i = 0; i < 300 && XGetSelectionOwner(d(), cm) == None; ++i) Pause(10);
    ASSERT_NE(XGetSelectionOwner(d(), cm), 0ul) << GetParam().name << " did not start";
    Pause(300);  // its first whole paint
  }
  void StopCompositor() {
    compositor_.reset();
    Pause(300);
  }

  // A terminal printing a numbered line every half second, green on black.
  void StartTerminal(const Rect& at_cells) {
    clients_.push_back(std::make_unique<Client>(
        std::vector<std::string>{
            "xterm", "-bg", "black", "-fg", "green", "-geometry",
            std::to_string(at_cells.w) + "x" + std::to_string(at_cells.h) + "+" +
                std::to_string(at_cells.x) + "+" + std::to_string(at_cells.y),
            "-e", "sh", "-c", "i=0; while :; do i=$((i+1)); echo line $i; sleep 0.5; done"},
        server_->display()));
  }
  void StartClient(const std::vector<std::string>& argv) {
    clients_.push_back(std::make_unique<Client>(argv, server_->display()));
  }

  // The top-level window whose WM_CLASS class is `klass`, once it is mapped.
  Window FindClient(const char* klass) {
    for (int i = 0; i < 300; ++i) {
      Window root_return = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(d(), screen_->root(), &root_return, &parent, &children, &count)) {
        for (unsigned k = 0; k < count && !found; ++k) {
          XClassHint hint{};
          XWindowAttributes a{};
          if (XGetClassHint(d(), children[k], &hint)) {
            if (std::string(hint.res_class ? hint.res_class : "") == klass &&
                XGetWindowAttributes(d(), children[k], &a) && a.map_state == IsViewable)
              found = children[k];
            XFree(hint.res_name);
            XFree(hint.res_class);
          }
        }
        if (children) XFree(children);
      }
      if (found) return found;
      Pause(10);
    }
    return 0;
  }

  // A window's own pixels (under a compositor its backing picture), in screen coordinates.
  Image OwnPixels(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d(), w, &a);
    Image out{a.x + a.border_width, a.y + a.border_width, a.width, a.height, {}};
    XImage* image =
        XGetImage(d(), w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        out.px.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }

  std::unique_ptr<platform::x11::Desktop> OpenDesktop() {
    std::string error;
    auto desk = platform::x11::Desktop::Open(server_->display(), {}, &error);
    EXPECT_TRUE(desk) << error;
    return desk;
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<Client> compositor_;
  std::vector<std::unique_ptr<Client>> clients_;
};

// --- the path, and a compositor that comes and goes

class PathChoice : public UnderCompositor {
 protected:
  static constexpr Rect kBlock{200, 200, 40, 30};
  static constexpr Rect kBox{400, 150, 140, 130};
  static constexpr Rect kCell{kBox.x + 20, kBox.y + 30, 77, 65};  // the saucer's, in the box
  static constexpr platform::Pixel kRed = 0xFF0000, kCellColour = 0x3060C0;

  static std::vector<std::uint32_t> Filled(const Rect& r, platform::Pixel p) {
    return std::vector<std::uint32_t>(std::size_t(r.w) * r.h, p);
  }
  // A step of a leg: a write, no read.
  void Step(platform::x11::Desktop& desk) {
    const auto red = Filled(kBlock, kRed);
    desk.WriteScreen(kBlock.x, kBlock.y, kBlock.w, kBlock.h, red.data(), kBlock.w);
    Pause(10);
  }
  // Steps until the path is `overlay`, at most `steps` of them.
  void StepUntilPath(platform::x11::Desktop& desk, bool overlay, int steps) {
    for (int i = 0; i < steps && desk.OverlayPath() != overlay; ++i) Step(desk);
  }
  // Pixels outside the block not showing the wallpaper.
  int WrongAroundBlock() {
    const Image all = screen_->GrabAll();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (!kBlock.Contains(x, y)) wrong += all.At(x, y) != xtest::RootPattern(x, y);
    return wrong;
  }
  // The box put back (see-through, the desktop's own) over a window mapped beneath it, once
  // the next leg has raised the overlay: the box's pixels not showing the window.
  int OpaqueOverAWindowBeneath(platform::x11::Desktop& desk,
                               const std::vector<platform::Pixel>& saved) {
    desk.WriteScreen(kBox.x, kBox.y, kBox.w, kBox.h, saved.data(), kBox.w);
    desk.Settle();
    const Window w = XCreateSimpleWindow(d(), screen_->root(), kBox.x, kBox.y, unsigned(kBox.w),
                                         unsigned(kBox.h), 0, 0, 0x203040);
    XMapWindow(d(), w);
    XSync(d(), False);
    Pause(100);
    // The next leg's first read raises the overlay over it.
    platform::Pixel corner = 0;
    desk.ReadScreen(0, 0, 1, 1, &corner, 1);
    desk.Settle();
    int wrong = -1;
    for (int tries = 0; tries < 50 && wrong != 0; ++tries) {
      Pause(20);
      const Image shown = screen_->Grab(kBox);
      wrong = 0;
      for (std::uint32_t p : shown.px) wrong += p != 0x203040u;
    }
    XDestroyWindow(d(), w);
    return wrong;
  }
};

TEST_P(PathChoice, FollowsTheCompositorAtEveryStep) {
  auto desk = OpenDesktop();
  ASSERT_TRUE(desk);
  EXPECT_EQ(desk->OverlayPath(), GetParam().overlay);
  Step(*desk);
  desk->Settle();
  ASSERT_EQ(screen_->Grab(kBlock).px, Filled(kBlock, kRed));

  // The compositor goes mid-leg: within a few steps the root path, and no black screen.
  compositor_.reset();
  StepUntilPath(*desk, false, 100);
  EXPECT_FALSE(desk->OverlayPath());
  for (int i = 0; i < 30; ++i) Step(*desk);
  desk->Settle();
  EXPECT_EQ(WrongAroundBlock(), 0) << "the screen is not the desktop once the compositor went";
  EXPECT_EQ(screen_->Grab(kBlock).px, Filled(kBlock, kRed));

  // A box saved on the root, then a compositor starts mid-leg: followed within the steps
  // of a few seconds, where it blends.
  std::vector<platform::Pixel> saved(std::size_t(kBox.w) * kBox.h);
  desk->ReadScreen(kBox.x, kBox.y, kBox.w, kBox.h, saved.data(), kBox.w);
  StartCompositor();
  StepUntilPath(*desk, GetParam().overlay, 300);
  ASSERT_EQ(desk->OverlayPath(), GetParam().overlay);
  if (!GetParam().overlay) return;
  Step(*desk);
  // The saucer's cell in the box, on the overlay now.
  const auto cell = Filled(kCell, kCellColour);
  desk->WriteScreen(kCell.x, kCell.y, kCell.w, kCell.h, cell.data(), kCell.w);
  desk->Settle();
  EXPECT_EQ(screen_->Grab(kBlock).px, Filled(kBlock, kRed));
  EXPECT_EQ(screen_->Grab(kCell).px, cell);
  EXPECT_EQ(OpaqueOverAWindowBeneath(*desk, saved), 0)
      << "the box put back stayed opaque over the window mapped beneath";
}

INSTANTIATE_TEST_SUITE_P(Compositors, PathChoice, ::testing::Values(kPicom, kXcompmgr, kAutomatic),
                         [](const auto& test) { return std::string(test.param.name); });

// --- a leg over a printing terminal, and a click through the overlay

class Overlay : public UnderCompositor {
 protected:
  void SetUp() override {
    UnderCompositor::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    desk_ = OpenDesktop();
    ASSERT_TRUE(desk_);
    ASSERT_TRUE(desk_->OverlayPath());
    platform::Install(desk_.get());
    ResetFlightState();
    CreateApplication();
    Application->Initialize();
    Application->CreateForm(Form1);
  }
  void TearDown() override {
    if (desk_) {
      DestroyApplication();
      ResetFlightState();
      platform::Install(nullptr);
      desk_.reset();
    }
    UnderCompositor::TearDown();
  }
  std::unique_ptr<platform::x11::Desktop> desk_;
};

TEST_P(Overlay, TerminalLinesPrintedUnderTheBoxAreShownAfterTheLeg) {
  ZAZ_REQUIRE_TOOL("xterm");
  StartTerminal({300, 300, 40, 10});
  const Window terminal = FindClient("XTerm");
  ASSERT_NE(terminal, 0ul);
  Pause(700);
  const Image before = OwnPixels(terminal);
  // The banner first, as the program draws it: the leg after it raises the overlay over
  // the terminal that was mapped above it.
  desk_->DrawText(600, 500, "Zimbrel by Tovrick", platform::FontRequest{});
  // Rightward from just left of the terminal, the box over all of it, for about 2 s.
  PosX = 250;
  PosY = 320;
  BackSize = 300;
  bool saucer_seen = false;
  std::thread look([&] {  // through the test's own connection, while the leg flies
    Pause(900);
    saucer_seen = xtest::SaucerIn(screen_->Grab(Rect{250, 300, 450, 200}));
  });
  Form1->MoveRight(Form1->PrismRight, PosX, PosY, 150, 12);
  look.join();
  desk_->Settle();
  // The terminal may print between the two looks: look again until it did not.
  Image own, shown;
  for (int tries = 0; tries < 5; ++tries) {
    own = OwnPixels(terminal);
    shown = screen_->Grab(Rect{own.x, own.y, own.w, own.h});
    if (OwnPixels(terminal).px == own.px) break;
  }
  ASSERT_NE(own.px, before.px) << "the terminal printed nothing during the leg";
  ASSERT_TRUE(saucer_seen) << "the saucer did not show over the terminal";
  int wrong = 0;
  for (std::size_t i = 0; i < own.px.size(); ++i) wrong += shown.px[i] != own.px[i];
  EXPECT_EQ(wrong, 0) << "pixels of the terminal not shown as it drew them";
}

TEST_P(Overlay, ClicksOnTheSaucerReachTheWindowBeneath) {
  const Window w = XCreateSimpleWindow(d(), screen_->root(), 600, 300, 200, 150, 0, 0, 0x203040);
  XSelectInput(d(), w, ButtonPressMask);
  XMapRaised(d(), w);
  XSync(d(), False);
  Pause(200);
  // The window went above the overlay: the next leg raises it again.
  platform::Pixel p = 0;
  desk_->WriteScreen(0, 0, 1, 1, &p, 1);
  desk_->ReadScreen(0, 0, 1, 1, &p, 1);
  const std::vector<platform::Pixel> cell(77 * 65, 0xC08040);
  desk_->WriteScreen(650, 340, 77, 65, cell.data(), 77);
  desk_->Settle();
  ASSERT_EQ(screen_->Grab(Rect{680, 370, 1, 1}).px[0], 0xC08040u);
  XTestFakeMotionEvent(d(), -1, 680, 370, CurrentTime);
  XTestFakeButtonEvent(d(), 1, True, CurrentTime);
  XTestFakeButtonEvent(d(), 1, False, CurrentTime);
  XSync(d(), False);
  XEvent event{};
  bool pressed = false;
  for (int i = 0; i < 100 && !pressed; ++i) {
    while (!pressed && XCheckWindowEvent(d(), w, ButtonPressMask, &event)) pressed = true;
    if (!pressed) Pause(10);
  }
  EXPECT_TRUE(pressed) << "the click stayed in the overlay";
  XDestroyWindow(d(), w);
}

TEST_P(Overlay, ItsWindowsCoverWhatIsDrawnAndGoOnceItIsPutBack) {
  // zaz's 32-bit windows now: how many, and the pixels they hold in all (the server's and
  // the compositor's memory for them).
  auto windows = [&] {
    std::pair<int, long> out{0, 0};
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d(), screen_->root(), &root_return, &parent, &children, &count)) return out;
    for (unsigned k = 0; k < count; ++k) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d(), children[k], &a) && a.depth == 32 &&
          a.map_state == IsViewable) {
        ++out.first;
        out.second += long(a.width) * a.height;
      }
    }
    if (children) XFree(children);
    return out;
  };
  ASSERT_EQ(windows().first, 0) << "a window before anything was drawn";
  // A leg's box read, the saucer's cell drawn in it across a seam of the panes, the box put
  // back.
  constexpr int kPane = platform::x11::OverlayWindow::kPane;
  const Rect cell{kPane - 30, kPane - 20, 77, 65};
  const Rect box{cell.x - 50, cell.y - 40, 220, 160};
  std::vector<platform::Pixel> saved(std::size_t(box.w) * box.h);
  desk_->ReadScreen(box.x, box.y, box.w, box.h, saved.data(), box.w);
  const std::vector<platform::Pixel> drawn(std::size_t(cell.w) * cell.h, 0x3060C0);
  desk_->WriteScreen(cell.x, cell.y, cell.w, cell.h, drawn.data(), cell.w);
  desk_->Settle();
  // The cell shows, and around it, in the same windows, the desktop.
  const Rect around{cell.x - 40, cell.y - 40, cell.w + 80, cell.h + 80};
  const Image shown_drawn = screen_->Grab(around);
  int wrong_drawn = 0;
  for (int y = around.y; y < around.y + around.h; ++y)
    for (int x = around.x; x < around.x + around.w; ++x)
      wrong_drawn +=
          shown_drawn.At(x, y) != (cell.Contains(x, y) ? 0x3060C0u : xtest::RootPattern(x, y));
  EXPECT_EQ(wrong_drawn, 0) << "the cell, or the desktop around it, not shown";
  const auto [made, pixels] = windows();
  EXPECT_EQ(made, 4) << "one window to each pane the cell lies in";
  EXPECT_LE(pixels, 4L * kPane * kPane);
  desk_->WriteScreen(box.x, box.y, box.w, box.h, saved.data(), box.w);
  desk_->Settle();
  EXPECT_EQ(windows().first, 0) << "a window stayed once all it showed was see-through";
  int wrong = 0;
  const Image shown = screen_->Grab(box);
  for (int y = 0; y < box.h; ++y)
    for (int x = 0; x < box.w; ++x)
      wrong += shown.At(box.x + x, box.y + y) != xtest::RootPattern(box.x + x, box.y + y);
  EXPECT_EQ(wrong, 0) << "the box put back is not the desktop";
}

INSTANTIATE_TEST_SUITE_P(Compositors, Overlay, ::testing::Values(kPicom, kXcompmgr),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the real program among real clients

class Program : public UnderCompositor {};

TEST_P(Program, FliesWithBannerAndSaucerAndEndsLeavingTheScreenAsRepainted) {
  for (const char* tool : {"xterm", "xlogo", "xclock"}) ZAZ_REQUIRE_TOOL(tool);
  StartTerminal({0, 640, 60, 8});
  StartClient({"xlogo", "-geometry", "200x150+1000+80", "-bg", "#304080", "-fg", "#e0c040"});
  StartClient({"xclock", "-update", "1", "-geometry", "150x150+1050+600", "-bg", "#402818"});
  ASSERT_NE(FindClient("XTerm"), 0ul);
  ASSERT_NE(FindClient("XLogo"), 0ul);
  ASSERT_NE(FindClient("XClock"), 0ul);
  screen_->MovePointer(640, 400);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  Pause(1200);  // the banner, and the first leg under way
  fixtures::ExpectBannerAndSaucer(fixtures::SampleFlight([&] { return screen_->GrabAll(); }));
  screen_->MovePointer(640 + 120, 400);
  const auto status = zaz.Wait(15000);
  ASSERT_TRUE(status) << "zaz did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
  if (!GetParam().overlay) return;  // on the root the banner and starting cells stay
  Pause(300);
  const Image after = screen_->GrabAll();
  // Everything asked to paint itself again: the same screen, but for what lives.
  XClearArea(d(), screen_->root(), 0, 0, 0, 0, True);
  XSync(d(), False);
  Pause(500);
  const Image repainted = screen_->GrabAll();
  const Rect alive[] = {{0, 620, 600, 180}, {1030, 580, 250, 220}};
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (alive[0].Contains(x, y) || alive[1].Contains(x, y)) continue;
      wrong += after.At(x, y) != repainted.At(x, y);
    }
  EXPECT_EQ(wrong, 0) << "pixels left on the screen after zaz ended";
  EXPECT_FALSE(xtest::BannerIn(after));
}

INSTANTIATE_TEST_SUITE_P(Compositors, Program, ::testing::Values(kPicom, kXcompmgr, kAutomatic),
                         [](const auto& test) { return std::string(test.param.name); });

// The compositor stopped in mid-flight: the overlay goes with it at once, so the screen
// shows the desktop (not the overlay unblended, black) while the leg flies on.
class CompositorGoes : public UnderCompositor {};

TEST_P(CompositorGoes, InFlightTheDesktopShowsWithinASecond) {
  screen_->MovePointer(640, 400);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  Pause(2000);
  ASSERT_FALSE(zaz.Wait(0)) << zaz.Stderr();
  compositor_.reset();
  Pause(1000);
  const Image now = screen_->GrabAll();
  int wallpaper = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) wallpaper += now.At(x, y) == xtest::RootPattern(x, y);
  // All but the saucer's box and the banner, which the root path draws again.
  EXPECT_GE(wallpaper, kW * kH * 9 / 10) << "of " << kW * kH << " pixels";
  screen_->MovePointer(640 + 120, 400);
  const auto status = zaz.Wait(15000);
  ASSERT_TRUE(status) << "zaz did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Compositors, CompositorGoes, ::testing::Values(kXcompmgr),
                         [](const auto& test) { return std::string(test.param.name); });

// The compositor started and stopped twenty times in one flight, over windows it shadows:
// a second after each change, and after the end, the screen is the desktop as it shows
// without zaz in that state, but for the saucer's cell and the banner; the banner shows on
// whichever path is current, and the saucer whole on most looks.
class CompositorSwitches : public UnderCompositor {
 protected:
  static constexpr Rect kBanner{design::kBannerX - 4, design::kBannerY - 4, 420, 40};
  static constexpr int kSwitches = 20;

  // Pixels unlike `desktop` outside the banner: empty where they fit in one saucer's cell
  // (its current one), else what they are. `cell` gets their bounds.
  static std::string Stale(const Image& now, const Image& desktop, Rect* cell = nullptr) {
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1, n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (!kBanner.Contains(x, y) && now.At(x, y) != desktop.At(x, y)) {
          ++n;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (cell) *cell = n == 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    // A step's cell, and the column or row the step before left beside it.
    if (n == 0 || (x1 - x0 < design::kFrameWidth + 1 && y1 - y0 < design::kFrameHeight + 1))
      return "";
    return std::to_string(n) + " pixels of an old picture, within (" + std::to_string(x0) + ", " +
           std::to_string(y0) + ") .. (" + std::to_string(x1) + ", " + std::to_string(y1) + ")";
  }
};

TEST_P(CompositorSwitches, LeaveNothingStaleAndKeepTheBannerAndTheSaucer) {
  for (const Rect& r :
       {Rect{100, 120, 300, 200}, Rect{480, 260, 220, 150}, Rect{150, 420, 180, 90}})
    screen_->MapWindow(r);
  Pause(500);
  // The desktop as it shows under the compositor, and without it.
  const Image composited = screen_->GrabAll();
  StopCompositor();
  const Image plain = screen_->GrabAll();
  StartCompositor();
  screen_->MovePointer(1200, 700);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  Pause(1500);
  std::vector<std::string> stale;
  int banner = 0, torn = 0;
  for (int i = 0; i <= kSwitches && !HasFatalFailure(); ++i) {
    if (i > 0) {
      if (compositor_)
        StopCompositor();
      else
        StartCompositor();
      Pause(1000);
    }
    ASSERT_FALSE(zaz.Wait(0)) << zaz.Stderr();
    // A second look where the first was wrong: the compositor may have been caught painting
    // a step's panes one by one.
    Image now;
    std::string what;
    bool banner_seen = false, whole = true;
    for (int look = 0; look < 2; ++look) {
      if (look) Pause(50);
      now = screen_->GrabAll();
      Rect cell;
      what = Stale(now, compositor_ ? composited : plain, &cell);
      banner_seen = fixtures::BannerLinesIn(now);
      // The saucer spends part of the flight below this screen (the leftward row) or across
      // its edges: where its frame lies wholly on the screen, it is a whole frame. The frame
      // holds what changed, with a clear margin round the saucer, so wherever it lies about
      // the change it must fit on the screen.
      const bool on_screen = cell.w > 0 && cell.x + cell.w - design::kFrameWidth >= 0 &&
                             cell.y + cell.h - design::kFrameHeight >= 0 &&
                             cell.x + design::kFrameWidth <= kW &&
                             cell.y + design::kFrameHeight <= kH;
      whole = !on_screen || xtest::SaucerIn(now);
      if (what.empty() && banner_seen && whole) break;
    }
    if (!what.empty()) {
      stale.push_back("after switch " + std::to_string(i) + ": " + what);
      fixtures::SavePpm(now, ::testing::TempDir() + "switch_" + std::to_string(i) + ".ppm");
    }
    banner += banner_seen;
    if (!whole) {
      ++torn;
      fixtures::SavePpm(now, ::testing::TempDir() + "torn_" + std::to_string(i) + ".ppm");
    }
  }
  screen_->MovePointer(1200 - 120, 700);
  const auto status = zaz.Wait(15000);
  ASSERT_TRUE(status) << "zaz did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
  Pause(500);
  const Image after = screen_->GrabAll();
  const std::string left = Stale(after, compositor_ ? composited : plain);
  EXPECT_EQ(left, "") << "left on the screen after the end";
  EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
  EXPECT_EQ(banner, kSwitches + 1) << "the banner missing from some looks";
  EXPECT_EQ(torn, 0) << "a torn saucer on some looks";
}

const CompositorCase kPicomShadows{
    "picom_shadows", {"picom", "--backend", "xrender", "--no-use-damage", "--shadow"}, true};
const CompositorCase kXcompmgrShadows{"xcompmgr_shadows", {"xcompmgr", "-c"}, true};
INSTANTIATE_TEST_SUITE_P(Compositors, CompositorSwitches,
                         ::testing::Values(kPicomShadows, kXcompmgrShadows, kXcompmgr, kAutomatic),
                         [](const auto& test) { return std::string(test.param.name); });

// A compositor that holds the selection without blending (automatic redirection), started
// again under each short flight: the probe that asks whether it blends shows nothing on the
// screen while it stands, and no box takes its pixel in, so nothing of it is left after the
// end either.
class ProbeUnseen : public UnderCompositor {
 protected:
  // Ten flights: each ends with its leg, up to a few seconds after the pointer's move.
  static constexpr int kRuns = 10;
  static constexpr Rect kBanner{design::kBannerX - 4, design::kBannerY - 4, 420, 40};
  // Where the probe may stand: the top row's right end.
  static constexpr Rect kProbeRow{kW - platform::x11::kProbeSearchPixels, 0,
                                  platform::x11::kProbeSearchPixels, 1};
};

TEST_P(ProbeUnseen, ShowsNothingDuringOrAfterAFlight) {
  const Image desktop = screen_->GrabAll();
  const Image row = screen_->Grab(kProbeRow);
  std::vector<std::string> faults;
  for (int run = 1; run <= kRuns && !HasFatalFailure(); ++run) {
    screen_->MovePointer(1200, 700);
    xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
    // The probe at the start, then (every other run) the one after a change of owner, which
    // stands for longer than the flight lasts.
    int shown = 0;
    std::string what;
    for (int look = 0; look < 50; ++look, Pause(20)) {
      if (look == 25 && run % 2 == 0) {
        StopCompositor();
        StartCompositor();
      }
      const Image now = screen_->Grab(kProbeRow);
      for (int x = 0; x < kProbeRow.w; ++x)
        if (const int at = kProbeRow.x + x; now.At(at, 0) != row.At(at, 0) && shown++ == 0)
          what = ", first at x " + std::to_string(at);
    }
    if (shown > 0)
      faults.push_back("run " + std::to_string(run) + ": the probe showed in " +
                       std::to_string(shown) + " looks" + what);
    screen_->MovePointer(1200 - 120, 700);
    const auto status = zaz.Wait(15000);
    ASSERT_TRUE(status) << "zaz did not end";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
    Pause(300);
    // The root path keeps the banner; everything else is the desktop again.
    const Image after = screen_->GrabAll();
    int left = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (!kBanner.Contains(x, y) && after.At(x, y) != desktop.At(x, y) && left++ == 0)
          first_x = x, first_y = y;
    if (left > 0)
      faults.push_back("run " + std::to_string(run) + ": " + std::to_string(left) +
                       " pixels left, first at (" + std::to_string(first_x) + ", " +
                       std::to_string(first_y) + ")");
  }
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

INSTANTIATE_TEST_SUITE_P(Compositors, ProbeUnseen, ::testing::Values(kAutomatic),
                         [](const auto& test) { return std::string(test.param.name); });

// The compositor killed and started again ten times in one flight, a fraction of a second
// apart: zaz neither hangs nor stops, ends on the pointer's move with status 0, and leaves the
// desktop as it shows under the compositor, but for the banner.
class CompositorChaos : public UnderCompositor {
 protected:
  static constexpr Rect kBanner{design::kBannerX - 4, design::kBannerY - 4, 420, 40};
};

TEST_P(CompositorChaos, KilledAndStartedTenTimesInOneFlightLeavesNothing) {
  for (const Rect& r : {Rect{100, 120, 300, 200}, Rect{480, 260, 220, 150}}) screen_->MapWindow(r);
  Pause(500);
  const Image desktop = screen_->GrabAll();
  screen_->MovePointer(1200, 700);
  xtest::Child zaz(ZAZ_BINARY, xtest::EnvWithDisplay(server_->display()));
  Pause(1000);
  for (int i = 0; i < 10 && !HasFatalFailure(); ++i) {
    compositor_->Kill();
    Pause(100 + 50 * (i % 4));
    StartCompositor();
    ASSERT_FALSE(zaz.Wait(0)) << zaz.Stderr();
  }
  Pause(1000);
  screen_->MovePointer(1200 - 120, 700);
  const auto status = zaz.Wait(15000);
  ASSERT_TRUE(status) << "zaz did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zaz.Stderr();
  Pause(1000);
  const Image after = screen_->GrabAll();
  int left = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      left += !kBanner.Contains(x, y) && after.At(x, y) != desktop.At(x, y);
  if (left > 0) fixtures::SavePpm(after, ::testing::TempDir() + "chaos_after.ppm");
  EXPECT_EQ(left, 0) << "pixels left on the screen after the end";
}

INSTANTIATE_TEST_SUITE_P(Compositors, CompositorChaos, ::testing::Values(kPicom),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
