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
#include "tests/wayland/sway_fixture.h"

using wltest::Describe;
using wltest::ExitedWith;
using wltest::Image;
using wltest::Rect;

namespace {

constexpr int kHomeX = 1700, kHomeY = 100;  // the pointer's rest, away from the flight
// Where saucer frames are looked for: the window covers the whole output, and the flight
// may keep away from any one part of it for long, so everywhere but where the banner, the
// leftward legs' starting cells and the cursor at home change the screen too.
constexpr Rect kSearches[] = {
    {0, 0, 590, 1080},     // left of the banner
    {590, 0, 1100, 490},   // above it, left of the cursor at home
    {590, 540, 1330, 355}  // below it, above the leftward legs
};
// What may differ once zaz has gone: the banner and the leftward legs' starting cells (on
// an overlay both go with the program, but they may differ), and the software cursor at
// the places the pointer rested.
constexpr Rect kBanner{590, 490, 800, 50};
constexpr Rect kLeftwardStarts{801, 900, 176, 65};
constexpr Rect kCursorAtHome{kHomeX - 8, kHomeY - 8, 80, 80};
constexpr Rect kCursorAway{kHomeX + 51 - 8, kHomeY - 8, 80, 80};

int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

class ZazOnSway : public ::testing::Test {
 protected:
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("sway");
    ZAZ_REQUIRE_TOOL("grim");
    sway_ = std::make_unique<wltest::SwayServer>();
    client_ = std::make_unique<wltest::Client>(*sway_);
    client_->AddPointer();
    client_->OpenWindow(xtest::WindowPattern);
    client_->MovePointer(kHomeX, kHomeY);
    // sway shows a new tiled window once its layout settles: until then, look again.
    int wrong = -1;
    for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
      if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      start_ = sway_->GrabAll();
      wrong = 0;
      for (int y = 0; y < start_.h; ++y)
        for (int x = 0; x < start_.w; ++x)
          if (!kCursorAtHome.Contains(x, y)) wrong += start_.At(x, y) != xtest::WindowPattern(x, y);
    }
    ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
  }
  void TearDown() override {
    zaz_.reset();
    client_.reset();
    sway_.reset();
  }
  void StartZaz() { zaz_ = std::make_unique<xtest::Child>(ZAZ_BINARY, sway_->ClientEnv()); }

  // Waits until `count` different saucer frames have been seen over the window, each with
  // the window showing through its white key; notes whether the banner was seen meanwhile.
  ::testing::AssertionResult SeeSaucer(int count, int timeout_ms) {
    std::vector<xtest::Sighting> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
      if (zaz_->Wait(0)) return ::testing::AssertionFailure() << "zaz ended before flying";
      const Image now = sway_->GrabAll();
      for (const Rect& search : kSearches)
        if (auto s = xtest::FindSaucer(now, start_, search, search))
          if (std::find(seen.begin(), seen.end(), *s) == seen.end()) seen.push_back(*s);
      banner_seen_ = banner_seen_ || (WhiteIn(now, Rect{600, 500, 150, 12}) &&
                                      WhiteIn(now, Rect{600, 516, 400, 12}));
      if (int(seen.size()) >= count) return ::testing::AssertionSuccess();
    }
    const std::string saved = SaveScreen();
    return ::testing::AssertionFailure()
           << "saw " << seen.size() << " of " << count
           << " saucer frames over the window; the screen is in " << saved;
  }

  // The whole screen as a PPM file, for a failure to show what was there instead.
  std::string SaveScreen() {
    return wltest::SavePpm(sway_->GrabAll(),
                           "/tmp/zaz-wayland-screen-" + std::to_string(getpid()) + ".ppm");
  }

  // Pixels that differ from the starting screen outside `allowed`, with where they lie.
  ::testing::AssertionResult ScreenAsAtStart(const std::vector<Rect>& allowed) {
    const Image now = sway_->GrabAll();
    const std::string changed = xtest::ChangedOutside(now, start_, allowed);
    if (changed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changed;
  }

  std::unique_ptr<wltest::SwayServer> sway_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<xtest::Child> zaz_;
  Image start_;
  bool banner_seen_ = false;
};

// An output at scale 2: 1920 x 1080 screen pixels on a mode of 3840 x 2160. The window
// beneath is drawn at scale 1, so sway shows each of its pixels as a 2 x 2 block; zaz's own
// pixels must be blocks as whole, but its text must be finer than blocks.
TEST(ZazOnScaledSway, DrawsTheTextAtTheDevicesResolutionAndTheSaucerInWholeBlocks) {
  ZAZ_REQUIRE_TOOL("sway");
  ZAZ_REQUIRE_TOOL("grim");
  constexpr int kScale = 2;
  wltest::SwayServer sway({Rect{0, 0, 1920, 1080}}, kScale);
  wltest::Client client(sway);
  client.AddPointer();
  client.OpenWindow(xtest::WindowPattern);
  client.MovePointer(kHomeX, kHomeY);
  // Until sway shows the window: where the banner will lie, and where the saucer is looked for.
  const Rect text{590, 495, 420, 40};
  int wrong = -1;
  for (int tries = 0; tries < 100 && wrong != 0; ++tries) {
    if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Image now = sway.Grab(text);
    wrong = 0;
    for (int y = text.y; y < text.y + text.h; ++y)
      for (int x = text.x; x < text.x + text.w; ++x)
        wrong += now.At(x, y) != xtest::WindowPattern(x, y);
  }
  ASSERT_EQ(wrong, 0) << "the fixture's screen is not what it painted";
  Image start{0, 0, 1920, 1080, std::vector<std::uint32_t>(std::size_t(1920) * 1080)};
  for (int y = 0; y < start.h; ++y)
    for (int x = 0; x < start.w; ++x)
      start.px[std::size_t(y) * 1920 + x] = xtest::WindowPattern(x, y);

  xtest::Child zaz(ZAZ_BINARY, sway.ClientEnv());
  const xtest::Frames& frames = xtest::Frames::Saucer();
  int saucer_blocks = 0, saucer_wrong = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (saucer_blocks == 0 && std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(zaz.Wait(0)) << "zaz ended before flying: " << zaz.Stderr();
    for (const Rect& search : kSearches) {
      const Image device = sway.GrabDevice(search);
      const auto seen =
          xtest::FindSaucer(wltest::ScreenPixels(device, kScale), start, search, search);
      if (!seen) continue;
      // Every block of the frame one colour: the frame's own, or the window's through its white.
      for (int fy = 0; fy < frames.h; ++fy)
        for (int fx = 0; fx < frames.w; ++fx) {
          const int x = seen->x + fx, y = seen->y + fy;
          const std::uint32_t own =
              frames.frame[std::size_t(seen->frame)][std::size_t(fy) * frames.w + fx];
          const std::uint32_t want = own == 0xFFFFFF ? xtest::WindowPattern(x, y) : own;
          ++saucer_blocks;
          for (int d = 0; d < kScale * kScale; ++d)
            saucer_wrong += device.At(x * kScale + d % kScale, y * kScale + d / kScale) != want;
        }
      break;
    }
  }
  ASSERT_GT(saucer_blocks, 0) << "no saucer seen over the window";
  EXPECT_EQ(saucer_wrong, 0) << "device pixels of the saucer not in its own blocks' colours";

  // The banner: of the blocks its glyphs touch, many are not one colour (their edges lie
  // within blocks). A text drawn at scale 1 and enlarged has every block uniform.
  int touched = 0, mixed = 0;
  const Image device = sway.GrabDevice(text);
  for (int y = text.y; y < text.y + text.h; ++y)
    for (int x = text.x; x < text.x + text.w; ++x) {
      bool changed = false, uniform = true;
      const std::uint32_t first = device.At(x * kScale, y * kScale);
      for (int d = 0; d < kScale * kScale; ++d) {
        const std::uint32_t p = device.At(x * kScale + d % kScale, y * kScale + d / kScale);
        changed = changed || p != xtest::WindowPattern(x, y);
        uniform = uniform && p == first;
      }
      touched += changed;
      mixed += changed && !uniform;
    }
  EXPECT_GT(touched, 500) << "no banner at (600, 500)";
  EXPECT_GT(mixed, touched / 5) << mixed << " of the " << touched
                                << " blocks the banner touches are not one colour; saved in "
                                << wltest::SavePpm(device, "/tmp/zaz-wayland-scaled-banner-" +
                                                               std::to_string(getpid()) + ".ppm");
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
  xtest::Child zaz(ZAZ_BINARY, sway.ClientEnv());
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

// A signal in mid-flight, the compositor adding an output, the compositor going away: zaz
// ends with status 0 and leaves nothing of its own on the screen.
enum class Ending { kSigterm, kNewOutput, kLostCompositor };

void PrintTo(Ending e, std::ostream* os) { *os << int(e); }

class EndsInFlight : public ZazOnSway, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsInFlight, WithStatusZeroAndNothingLeft) {
  StartZaz();
  ASSERT_TRUE(SeeSaucer(1, 30'000)) << zaz_->Stderr();
  switch (GetParam()) {
    case Ending::kSigterm:
      kill(zaz_->pid(), SIGTERM);
      break;
    case Ending::kNewOutput:
      ASSERT_TRUE(sway_->Command("create_output"));
      break;
    case Ending::kLostCompositor:
      client_.reset();
      sway_->Kill(SIGKILL);
      break;
  }
  const auto status = zaz_->Wait(10'000);
  ASSERT_TRUE(ExitedWith(status, 0)) << Describe(status);
  EXPECT_EQ(zaz_->Stderr(), "");
  if (GetParam() != Ending::kLostCompositor) {
    client_->Sync();
    EXPECT_TRUE(ScreenAsAtStart({kBanner, kLeftwardStarts, kCursorAtHome}));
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
  xtest::Child zaz(ZAZ_BINARY,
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
