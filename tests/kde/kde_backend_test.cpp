// The Wayland backend on a headless KWin, in this process: the pointer as KWin gives it.
// KWin's seat has a pointer only while a fake-input client is connected, enters a surface
// mapped under a resting pointer at once, sends no leave when the home box is cut out from
// under it, and may tell of the pointer leaving the box by motion alone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/wayland/wayland_desktop.h"
#include "tests/kde/kwin_fixture.h"

namespace {

constexpr int kHomeX = 1700, kHomeY = 100;

struct Move {
  const char* what;
  int x, y;    // where the pointer goes
  int dx, dy;  // what the reading must then be, from the first reading
};

class PointerOnKWin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = kdetest::MissingTool(); !missing.empty()) {
      kdetest::SkipOrFailWithout(missing);
      return;
    }
    kwin_ = std::make_unique<kdetest::KWinServer>();
    client_ = std::make_unique<wltest::Client>(*kwin_);
    client_->OpenWindow(xtest::WindowPattern);
    kwin_->UseHere();
  }
  void TearDown() override {
    desk_.reset();
    client_.reset();
    kwin_.reset();
  }
  void Open() {
    std::string error;
    platform::wayland::Refusal refusal{};
    desk_ = platform::wayland::Desktop::Open(nullptr, &error, &refusal);
    ASSERT_TRUE(desk_) << error;
    EXPECT_TRUE(desk_->Blind()) << "KWin offers no screen copy";
  }
  // The reading once the compositor's word has come (it may take a few events).
  platform::CursorPoint ReadingAfter(const platform::CursorPoint& want) {
    platform::CursorPoint p = desk_->CursorPos();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((p.x != want.x || p.y != want.y) && std::chrono::steady_clock::now() < until) {
      desk_->Sleep(10);
      p = desk_->CursorPos();
    }
    // A little longer: a later event must not take it elsewhere.
    desk_->Sleep(100);
    return desk_->CursorPos();
  }
  void Walk(const platform::CursorPoint& first, const std::vector<Move>& moves) {
    for (const Move& m : moves) {
      SCOPED_TRACE(m.what);
      client_->MovePointer(m.x, m.y);
      const platform::CursorPoint want{first.x + m.dx, first.y + m.dy};
      const platform::CursorPoint got = ReadingAfter(want);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
    }
  }

  std::unique_ptr<kdetest::KWinServer> kwin_;
  std::unique_ptr<wltest::Client> client_;
  std::unique_ptr<platform::wayland::Desktop> desk_;
};

// What the exit watch sees as the pointer goes in and out of the home box: home inside it
// (the windows beneath have the pointer there), the place itself outside.
const std::vector<Move> kWalk = {
    {"inside the box, a corner", kHomeX + 50, kHomeY - 50, 0, 0},
    {"just outside it, along x", kHomeX + 51, kHomeY, 51, 0},
    {"back inside", kHomeX + 10, kHomeY + 10, 0, 0},
    {"out below it", kHomeX - 30, kHomeY + 200, -30, 200},
    {"farther out", kHomeX - 500, kHomeY + 600, -500, 600},
    {"home again", kHomeX, kHomeY, 0, 0},
};

TEST_F(PointerOnKWin, ARestingPointerIsHomeAndEveryMoveCounts) {
  if (IsSkipped() || HasFailure()) return;  // no KWin here
  client_->AddPointer();
  client_->MovePointer(kHomeX, kHomeY);
  Open();
  const platform::CursorPoint first = desk_->CursorPos();
  EXPECT_EQ(first.x, kHomeX);
  EXPECT_EQ(first.y, kHomeY);
  // Straight out of the box cut from under the resting pointer: KWin sent no leave when
  // the box was cut, so this comes as motion over the overlay.
  Walk(first, {{"straight out of the box", kHomeX - 51, kHomeY + 20, -51, 20}});
  Walk(first, kWalk);
}

TEST_F(PointerOnKWin, APointerThatComesLaterIsHomeWhereItFirstShows) {
  if (IsSkipped() || HasFailure()) return;  // no KWin here
  // No fake-input client yet: the seat has no pointer when the program starts.
  Open();
  const platform::CursorPoint first = desk_->CursorPos();
  client_->AddPointer();
  client_->MovePointer(kHomeX, kHomeY);
  // The first word on the pointer is home: the reading stays where the program took it.
  const platform::CursorPoint at = ReadingAfter(first);
  EXPECT_EQ(at.x, first.x);
  EXPECT_EQ(at.y, first.y);
  Walk(first, kWalk);
}

}  // namespace
