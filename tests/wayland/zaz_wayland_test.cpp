// zaz itself on a headless sway of its own: a patterned window over the whole output, a
// virtual pointer resting at home, the real binary started with WAYLAND_DISPLAY, the screen
// looked at through grim.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

#include "protocols/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "tests/e2e/sway_desktop.h"
#include "tests/e2e/zaz_on_desktop.h"
#include "tests/fixtures/flight_boxes.h"
#include "tests/wayland/sway_fixture.h"

using wltest::Describe;
using wltest::ExitedWith;
using wltest::Image;
using wltest::Rect;

namespace {

constexpr int kHomeX = e2e::SwayDesktop::kHomeX, kHomeY = e2e::SwayDesktop::kHomeY;

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// sway as the end-to-end scenario has it: the window over the whole output, the pointer at
// home.
class ZazOnSway : public e2e::ZazOnDesktop {
 protected:
  void SetUp() override {
    auto desktop = std::make_unique<e2e::SwayDesktop>();
    sway_desktop_ = desktop.get();
    Open(std::move(desktop));
  }
  wltest::SwayServer& sway() { return sway_desktop_->sway(); }
  std::unique_ptr<wltest::Client>& client() { return sway_desktop_->client(); }

  e2e::SwayDesktop* sway_desktop_ = nullptr;
};

// An output at scale 2: 1920 x 1080 screen pixels on a mode of 3840 x 2160. The window
// beneath is drawn at scale 1, so sway shows each of its pixels as a 2 x 2 block; zaz's own
// pixels must be blocks as whole, but its text must be finer than blocks.
constexpr int kScale = 2;
constexpr Rect kText{590, 495, 420, 40};  // where the banner will lie

// The pixels of `r` on the screen that are not yet the window's, once sway has had its time
// to show it.
int NotYetTheWindow(wltest::SwayServer& sway, const Rect& r) {
  int wrong = -1;
  for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
    if (tries) fixtures::SleepMs(50);
    const Image now = sway.Grab(r);
    wrong = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) wrong += now.At(x, y) != fixtures::WindowPattern(x, y);
  }
  return wrong;
}

// The device pixels of screen pixel (x, y): its block, in turn.
template <typename F>
void ForEachInBlock(const Image& device, int x, int y, F&& each) {
  for (int d = 0; d < kScale * kScale; ++d)
    each(device.At(x * kScale + d % kScale, y * kScale + d / kScale));
}

struct Blocks {
  int seen = 0;  // the blocks looked at
  int off = 0;   // device pixels not in their block's colour
};

// A frame seen on device pixels: every block one colour, the frame's own, or the window's
// through its white.
Blocks FrameBlocks(const Image& device, const fixtures::Sighting& at) {
  const fixtures::Frames& frames = fixtures::Frames::Saucer();
  Blocks out;
  for (int fy = 0; fy < frames.h; ++fy)
    for (int fx = 0; fx < frames.w; ++fx) {
      const int x = at.x + fx, y = at.y + fy;
      const std::uint32_t own =
          frames.frame[std::size_t(at.frame)][std::size_t(fy) * frames.w + fx];
      const std::uint32_t want = own == 0xFFFFFF ? fixtures::WindowPattern(x, y) : own;
      ++out.seen;
      ForEachInBlock(device, x, y, [&](std::uint32_t p) { out.off += p != want; });
    }
  return out;
}

// The first frame of the saucer seen in device pixels, looked at block by block.
Blocks SaucerBlocks(wltest::SwayServer& sway, fixtures::Child& zaz, bool* ended) {
  const Image start = fixtures::Painted(1920, 1080, fixtures::WindowPattern);
  const std::int64_t until = fixtures::NowMs() + 40'000;
  while (fixtures::NowMs() < until) {
    if ((*ended = zaz.Wait(0).has_value())) return {};
    for (const Rect& search : e2e::SwayDesktop::Searches()) {
      const Image device = sway.GrabDevice(search);
      if (const auto seen =
              fixtures::FindSaucer(wltest::ScreenPixels(device, kScale), start, search, search))
        return FrameBlocks(device, *seen);
    }
  }
  return {};
}

// The blocks the banner's glyphs touch, and of those the ones not one colour.
struct TextBlocks {
  int touched = 0, mixed = 0;
};

TextBlocks BannerBlocks(const Image& device) {
  TextBlocks out;
  for (int y = kText.y; y < kText.y + kText.h; ++y)
    for (int x = kText.x; x < kText.x + kText.w; ++x) {
      bool changed = false, uniform = true;
      const std::uint32_t first = device.At(x * kScale, y * kScale);
      ForEachInBlock(device, x, y, [&](std::uint32_t p) {
        changed = changed || p != fixtures::WindowPattern(x, y);
        uniform = uniform && p == first;
      });
      out.touched += changed;
      out.mixed += changed && !uniform;
    }
  return out;
}

TEST(ZazOnScaledSway, DrawsTheTextAtTheDevicesResolutionAndTheSaucerInWholeBlocks) {
  ZAZ_REQUIRE_TOOL("sway");
  ZAZ_REQUIRE_TOOL("grim");
  wltest::SwayServer sway({Rect{0, 0, 1920, 1080}}, kScale);
  wltest::Client client(sway);
  client.AddPointer();
  client.OpenWindow(fixtures::WindowPattern);
  client.MovePointer(kHomeX, kHomeY);
  ASSERT_EQ(NotYetTheWindow(sway, kText), 0) << "the fixture's screen is not what it painted";

  fixtures::Child zaz(ZAZ_BINARY, sway.ClientEnv());
  bool ended = false;
  const Blocks saucer = SaucerBlocks(sway, zaz, &ended);
  ASSERT_FALSE(ended) << "zaz ended before flying: " << zaz.Stderr();
  ASSERT_GT(saucer.seen, 0) << "no saucer seen over the window";
  EXPECT_EQ(saucer.off, 0) << "device pixels of the saucer not in its own blocks' colours";

  // The banner: of the blocks its glyphs touch, many are not one colour (their edges lie
  // within blocks). A text drawn at scale 1 and enlarged has every block uniform.
  const Image device = sway.GrabDevice(kText);
  const TextBlocks text = BannerBlocks(device);
  EXPECT_GT(text.touched, 500) << "no banner at (600, 500)";
  EXPECT_GT(text.mixed, text.touched / 5)
      << text.mixed << " of the " << text.touched
      << " blocks the banner touches are not one colour; saved in "
      << wltest::SavePpm(device,
                         "/tmp/zaz-wayland-scaled-banner-" + std::to_string(getpid()) + ".ppm");
  client.MovePointer(kHomeX + 51, kHomeY);
  const auto status = zaz.Wait(30'000);
  EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz.Stderr(), "");
}

// Two outputs, 680 x 1080 at the origin and 1920 x 1080 beside it: the banner at (600, 500)
// lies across the seam, once in the layout, and not again at the same place on the second
// output (at (1280, 500) on the screen).
TEST(ZazOnTwoSwayOutputs, LaysTheBannerOnceAcrossTheSeam) {
  ZAZ_REQUIRE_TOOL("sway");
  ZAZ_REQUIRE_TOOL("grim");
  wltest::SwayServer sway({Rect{0, 0, 680, 1080}, Rect{680, 0, 1920, 1080}});
  wltest::Client client(sway);
  client.AddPointer();
  client.MovePointer(kHomeX, kHomeY);
  fixtures::Child zaz(ZAZ_BINARY, sway.ClientEnv());
  const Rect left_of_seam{600, 500, 80, 12}, right_of_seam{680, 500, 300, 12};
  const Rect local_place{1280, 495, 420, 40};
  bool left = false, right = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(left && right) && std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(zaz.Wait(0)) << "zaz ended: " << zaz.Stderr();
    const Image now = sway.Grab(Rect{590, 495, 420, 40});
    left = WhiteIn(now, left_of_seam);
    right = WhiteIn(now, right_of_seam);
  }
  EXPECT_TRUE(left) << "no banner left of the seam";
  EXPECT_TRUE(right) << "no banner right of the seam";
  const Image local = sway.Grab(local_place);
  EXPECT_FALSE(WhiteIn(local, local_place)) << "a banner at (600, 500) of the second output";
  client.MovePointer(kHomeX + 51, kHomeY);
  const auto status = zaz.Wait(30'000);
  EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz.Stderr(), "");
}

// sway 1.7 keeps a disabled output announced (its wl_output stays, the overlay's layer
// surface on it is neither closed nor configured again), so zaz flies on over the layout it
// had; an output added then ends it, with nothing left on the output that stayed.
TEST(ZazOnTwoSwayOutputs, FliesOnWhenOneIsDisabledAndEndsWhenOneIsAdded) {
  ZAZ_REQUIRE_TOOL("sway");
  ZAZ_REQUIRE_TOOL("grim");
  wltest::SwayServer sway({Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1280, 1080}});
  wltest::Client client(sway);
  client.AddPointer();
  client.MovePointer(kHomeX, kHomeY);
  client.Sync();
  const Image before = sway.GrabAll();
  fixtures::Child zaz(ZAZ_BINARY, sway.ClientEnv());
  ASSERT_TRUE(fixtures::WaitFor([&] { return WhiteIn(sway.GrabAll(), fixtures::kBannerFirstLine); },
                                10'000, 100))
      << "no banner: " << zaz.Stderr();
  ASSERT_TRUE(sway.Command("output HEADLESS-2 disable"));
  EXPECT_FALSE(zaz.Wait(3'000)) << "a disabled output ended zaz: " << zaz.Stderr();
  EXPECT_TRUE(WhiteIn(sway.GrabAll(), fixtures::kBannerFirstLine))
      << "the banner went with the disabled output";
  ASSERT_TRUE(sway.Command("create_output"));
  const auto status = zaz.Wait(10'000);
  EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz.Stderr(), "");
  client.Sync();
  // The pointer never left home: its cursor stays there alone.
  const std::string left =
      fixtures::ChangedOutside(sway.GrabAll(), before, {e2e::SwayDesktop::kCursorAtHome});
  EXPECT_EQ(left, "") << "zaz left something on the output that stayed";
}

// A signal in mid-flight, the compositor adding an output, the compositor going away: zaz
// ends with status 0 and leaves nothing of its own on the screen.
enum class Ending { kSigterm, kNewOutput, kLostCompositor };

void PrintTo(Ending e, std::ostream* os) { *os << int(e); }

class EndsInFlight : public ZazOnSway, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsInFlight, WithStatusZeroAndNothingLeft) {
  if (!Ready()) return;
  StartZaz();
  ASSERT_TRUE(SeeSaucer(can().first, 1)) << zaz_->Stderr();
  switch (GetParam()) {
    case Ending::kSigterm:
      kill(zaz_->pid(), SIGTERM);
      break;
    case Ending::kNewOutput:
      ASSERT_TRUE(sway().Command("create_output"));
      break;
    case Ending::kLostCompositor:
      client().reset();
      sway().Kill(SIGKILL);
      break;
  }
  ASSERT_NO_FATAL_FAILURE(ExpectEndsCleanly(10'000));
  if (GetParam() != Ending::kLostCompositor) {
    desktop_->Sync();
    // The pointer never left home: its cursor stays there alone.
    EXPECT_TRUE(NothingLeft(desktop_->GrabAll(), {fixtures::kBanner, fixtures::kLeftwardStarts,
                                                  e2e::SwayDesktop::kCursorAtHome}));
  }
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
  const char* names[] = {"Sigterm", "NewOutput", "LostCompositor"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Endings, EndsInFlight,
                         ::testing::Values(Ending::kSigterm, Ending::kNewOutput,
                                           Ending::kLostCompositor),
                         EndingName);

// --- sessions zaz cannot fly in

// A display server of the test's own, in a thread: a compositor with surfaces but no layer
// shell, as GNOME's; one that offers the layer shell but cuts off whoever binds it with a
// protocol error; or one that takes connections and answers nothing, as a hung one.
enum class Bare { kNoLayerShell, kRefusesLayerShell, kSilent };

constexpr std::uint32_t kRefusalCode = 1;  // zwlr_layer_shell_v1's invalid_layer

class BareCompositor {
 public:
  explicit BareCompositor(Bare kind) {
    char tmpl[] = "/tmp/zaz-bare-XXXXXX";
    dir_ = mkdtemp(tmpl);
    display_ = wl_display_create();
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    wl_display_add_socket(display_, "wayland-bare");
    wl_global_create(display_, &wl_compositor_interface, 4, nullptr,
                     [](wl_client*, void*, std::uint32_t, std::uint32_t) {});
    wl_global_create(display_, &wl_shm_interface, 1, nullptr,
                     [](wl_client*, void*, std::uint32_t, std::uint32_t) {});
    if (kind == Bare::kRefusesLayerShell)
      wl_global_create(display_, &zwlr_layer_shell_v1_interface, 1, nullptr,
                       [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                         wl_resource* shell = wl_resource_create(
                             client, &zwlr_layer_shell_v1_interface, int(version), id);
                         wl_resource_post_error(shell, kRefusalCode, "refused by the test");
                       });
    // Silent, nothing ever reads what clients send: their connections wait in the backlog.
    if (kind != Bare::kSilent) thread_ = std::thread([this] { wl_display_run(display_); });
  }
  ~BareCompositor() {
    if (thread_.joinable()) {
      wl_display_terminate(display_);
      thread_.join();
    }
    wl_display_destroy(display_);
    rmdir(dir_.c_str());
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  wl_display* display_ = nullptr;
  std::thread thread_;
};

struct NoDesktop {
  const char* name;
  std::vector<std::string> set;
  const char* named;           // what the line must name
  const char* also = nullptr;  // and further on
};

void PrintTo(const NoDesktop& d, std::ostream* os) { *os << d.name; }

class WithoutADesktop : public ::testing::TestWithParam<NoDesktop> {};

TEST_P(WithoutADesktop, SaysSoInOneLineAndExitsOne) {
  std::unique_ptr<BareCompositor> bare;
  std::vector<std::string> set = GetParam().set;
  const std::pair<const char*, Bare> kinds[] = {{"bare", Bare::kNoLayerShell},
                                                {"refusing", Bare::kRefusesLayerShell},
                                                {"silent", Bare::kSilent}};
  for (const auto& [word, kind] : kinds) {
    const auto at = std::find(set.begin(), set.end(), word);
    if (at == set.end()) continue;
    bare = std::make_unique<BareCompositor>(kind);
    *at = "WAYLAND_DISPLAY=wayland-bare";
    set.push_back("XDG_RUNTIME_DIR=" + bare->dir());
    break;
  }
  fixtures::Child zaz(ZAZ_BINARY,
                      wltest::Environment(set, {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}));
  const auto status = zaz.Wait(10'000);
  ASSERT_TRUE(ExitedWith(status, 1)) << Describe(status);
  const std::string err = zaz.Stderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_EQ(err.back(), '\n');
  const std::size_t at = err.find(GetParam().named);
  EXPECT_NE(at, std::string::npos) << err;
  if (GetParam().also && at != std::string::npos) {
    EXPECT_NE(err.find(GetParam().also, at), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WithoutADesktop,
    ::testing::Values(NoDesktop{"Neither", {}, "neither WAYLAND_DISPLAY nor DISPLAY"},
                      NoDesktop{"NoCompositorNoDisplay",
                                {"WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR=/tmp"},
                                "wayland-none"},
                      // A sentence a user can read, naming what is missing and why it
                      // matters, and that no X server is there instead.
                      NoDesktop{"NoLayerShell",
                                {"bare"},
                                "\"wayland-bare\" offers no layer shell (zwlr_layer_shell_v1), so "
                                "zaz cannot draw over its windows",
                                ", and no X server (DISPLAY) is there to draw through instead\n"},
                      // A protocol error is zaz's own fault, never a quiet ending.
                      NoDesktop{"ProtocolError",
                                {"refusing"},
                                "protocol error: zwlr_layer_shell_v1@",
                                ", code 1\n"},
                      // A hung compositor: a bounded wait.
                      NoDesktop{"Silent", {"silent"}, "did not answer within 2 s"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
