// The X11 backend in this process, against a private Xvfb, through shared memory and without
// it: what the contract suite does not see (client windows, the shared segment's slots, every
// depth), the window, the tool-window style, messages and signals, the cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <thread>

#include "platform/x11/x11_desktop.h"
#include "tests/x11/x11_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would break gtest's own headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

using platform::Pixel;
using platform::x11::Desktop;
using xtest::Rect;

namespace {

constexpr Rect kWindow{300, 200, 400, 300};

// A server with or without MIT-SHM; with it the backend must use it.
struct ServerKind {
  const char* name;
  bool shm;
};

void PrintTo(const ServerKind& k, std::ostream* os) { *os << k.name; }

class X11Backend : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    std::vector<std::string> extra;
    if (!GetParam().shm) extra = {"-extension", "MIT-SHM"};
    server_ = std::make_unique<xtest::XvfbServer>("1920x1080x24", extra);
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    screen_->PaintRoot();
    window_ = screen_->MapWindow(kWindow);
    std::string error;
    desk_ = Desktop::Open(server_->display(), {}, &error);
    ASSERT_TRUE(desk_) << error;
    ASSERT_EQ(desk_->SharedMemory(), GetParam().shm);
  }
  void TearDown() override {
    desk_.reset();
    screen_.reset();
    server_.reset();
  }
  // The screen as the fixture painted it.
  static Pixel Start(int x, int y) {
    return kWindow.Contains(x, y) ? xtest::WindowPattern(x - kWindow.x, y - kWindow.y)
                                  : xtest::RootPattern(x, y);
  }

  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<Desktop> desk_;
  unsigned long window_ = 0;
};

// Clipping, black off the screen and reads after writes are the contract suite's
// (tests/conformance, through shared memory and plain images alike). What it does not see is
// a client window: reads show it, and writes land over it (a GC that includes inferiors).
// Rectangles across its corner, inside it, over all of it and across the screen's edge too.
const Rect kOverWindow[] = {
    {250, 150, 77, 65}, {400, 300, 120, 90}, {280, 180, 440, 340}, {-10, 150, 400, 500}};

TEST_P(X11Backend, ReadsAndWritesReachOverAClientWindow) {
  for (const Rect& r : kOverWindow) {
    SCOPED_TRACE(::testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    std::vector<Pixel> read(std::size_t(r.w) * r.h);
    desk_->ReadScreen(r.x, r.y, r.w, r.h, read.data(), r.w);
    std::vector<Pixel> src(read.size());
    int wrong = 0;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const int sx = r.x + x, sy = r.y + y;
        const bool on = sx >= 0 && sy >= 0;
        wrong += read[std::size_t(y) * r.w + x] != (on ? Start(sx, sy) : 0);
        // Every channel moving, so a shifted or swapped pixel shows.
        src[std::size_t(y) * r.w + x] = Pixel((x * 13 + 1) & 0xFF) << 16 |
                                        Pixel((y * 17 + 2) & 0xFF) << 8 | Pixel((x + y) & 0x7F);
      }
    EXPECT_EQ(wrong, 0) << "read";
    desk_->WriteScreen(r.x, r.y, r.w, r.h, src.data(), r.w);
    desk_->Settle();
    const xtest::Image shown = screen_->GrabAll();
    wrong = 0;
    for (int y = 0; y < 1080; ++y)
      for (int x = 0; x < 1920; ++x) {
        const Pixel want =
            r.Contains(x, y) ? src[std::size_t(y - r.y) * r.w + (x - r.x)] : Start(x, y);
        wrong += shown.At(x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << "written";
    screen_->Repaint();
  }
}

TEST_P(X11Backend, OneSegmentServesCellsAndBoxesAlike) {
  std::vector<Pixel> box(1000 * 1000), cell(77 * 65, 0x123456);
  for (int i = 0; i < 10; ++i) {
    desk_->ReadScreen(100, 50, 1000, 1000, box.data(), 1000);
    desk_->WriteScreen(200 + i, 300, 77, 65, cell.data(), 77);
    desk_->WriteScreen(100, 50, 1000, 1000, box.data(), 1000);
  }
  if (!GetParam().shm) {
    EXPECT_EQ(desk_->transfer().SegmentsMade(), 0);
    return;
  }
  // The probe's segment, then one grown to its cap and kept: the box goes through it in
  // bands rather than making the program hold a second copy of it.
  EXPECT_EQ(desk_->transfer().SegmentsMade(), 2);
  EXPECT_EQ(desk_->transfer().SegmentBytes(), std::size_t{1024 * 1024});
}

// Writes made while the server is held by another client pile up unread, each still in
// flight when the next one is made: the cells outnumber the slots of the shared segment,
// and the box needs all of it. Each must still land with its own pixels, and a read right
// after them must see them.
TEST_P(X11Backend, WritesStillInFlightKeepTheirOwnPixels) {
  std::vector<Rect> writes;
  for (int k = 0; k < platform::x11::Transfer::kSlots + 3; ++k)
    writes.push_back(Rect{10 + 90 * k, 400, 77, 65});
  writes.push_back(Rect{0, 600, 1200, 400});
  writes.push_back(Rect{1500, 400, 77, 65});
  std::vector<std::vector<Pixel>> pixels;
  for (int k = 0; k < int(writes.size()); ++k) {
    const Rect& r = writes[k];
    std::vector<Pixel> px(std::size_t(r.w) * r.h);
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x)
        px[std::size_t(y) * r.w + x] = Pixel((k * 29 + 7) & 0xFF) << 16 |
                                       Pixel((x * 3 + y) & 0xFF) << 8 |
                                       Pixel((x + y * 5 + k) & 0x7F);
    pixels.push_back(std::move(px));
  }
  XGrabServer(screen_->display());
  XSync(screen_->display(), False);
  std::thread writer([&] {
    for (int k = 0; k < int(writes.size()); ++k) {
      const Rect& r = writes[k];
      desk_->WriteScreen(r.x, r.y, r.w, r.h, pixels[std::size_t(k)].data(), r.w);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XUngrabServer(screen_->display());
  XSync(screen_->display(), False);
  writer.join();
  if (GetParam().shm) {
    EXPECT_GE(desk_->transfer().SlotWaits(), 2);
  }

  for (int k = 0; k < int(writes.size()); ++k) {
    const Rect& r = writes[k];
    SCOPED_TRACE(::testing::Message() << "write " << k);
    std::vector<Pixel> back(std::size_t(r.w) * r.h);
    desk_->ReadScreen(r.x, r.y, r.w, r.h, back.data(), r.w);
    int wrong = 0;
    for (std::size_t i = 0; i < back.size(); ++i) wrong += back[i] != pixels[std::size_t(k)][i];
    EXPECT_EQ(wrong, 0);
  }
}

// The slots' puts and the backend's other requests (a pointer query between two cells, a
// round trip after each turn of the slots) share the connection's request numbers. Once
// the server has caught up, every slot is free again: no write of the next turn waits, and
// each cell shows its own pixels.
TEST_P(X11Backend, SlotsAreFreeAgainOnceTheServerHasCaughtUp) {
  constexpr int kTurns = 4, kSlots = platform::x11::Transfer::kSlots;
  std::vector<Pixel> cell(77 * 65);
  for (int turn = 0; turn < kTurns; ++turn) {
    for (int k = 0; k < kSlots; ++k) {
      for (std::size_t i = 0; i < cell.size(); ++i)
        cell[i] = Pixel((turn * 61 + k * 23) & 0xFF) << 16 | Pixel(i % 251) << 8 | Pixel(i % 97);
      desk_->WriteScreen(10 + 90 * k, 700, 77, 65, cell.data(), 77);
      desk_->CursorPos();
    }
    desk_->Settle();
    for (int k = 0; k < kSlots; ++k) {
      SCOPED_TRACE(::testing::Message() << "turn " << turn << ", cell " << k);
      const xtest::Image shown = screen_->Grab(Rect{10 + 90 * k, 700, 77, 65});
      int wrong = 0;
      for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 77; ++x) {
          const std::size_t i = std::size_t(y) * 77 + x;
          const Pixel want =
              Pixel((turn * 61 + k * 23) & 0xFF) << 16 | Pixel(i % 251) << 8 | Pixel(i % 97);
          wrong += shown.At(10 + 90 * k + x, 700 + y) != want;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  EXPECT_EQ(desk_->transfer().SlotWrites(), GetParam().shm ? kTurns * kSlots : 0);
  EXPECT_EQ(desk_->transfer().SlotWaits(), 0);
}

TEST_P(X11Backend, MainWindowIsOneOffScreenPixelWithACloseCommand) {
  const auto w = desk_->CreateMainWindow("Zimbrel by Tovrick", 278, 133, 197, 78);
  desk_->SetWindowGeometry(w, -10, -10, 0, 0);
  desk_->ShowWindow(w);
  Display* d = screen_->display();
  XWindowAttributes a{};
  XGetWindowAttributes(d, Window(w), &a);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.x, -10);
  EXPECT_EQ(a.y, -10);
  EXPECT_EQ(a.width, 1);
  EXPECT_EQ(a.height, 1);
  Atom* protocols = nullptr;
  int n = 0;
  ASSERT_TRUE(XGetWMProtocols(d, Window(w), &protocols, &n));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(protocols[0], XInternAtom(d, "WM_DELETE_WINDOW", False));
  XFree(protocols);
  // Nothing of the screen changed under it.
  const xtest::Image corner = screen_->Grab(Rect{0, 0, 4, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(corner.At(x, y), Start(x, y));
}

std::vector<Atom> AtomsOf(Display* d, unsigned long w, const char* property) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &actual,
                         &format, &count, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    XFree(data);
  }
  return out;
}

TEST_P(X11Backend, ToolWindowStyleTakesTheApplicationOffTaskbarAndPager) {
  Display* d = screen_->display();
  const auto app = desk_->ApplicationWindow();
  const Atom utility = XInternAtom(d, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  const Atom taskbar = XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
  const Atom pager = XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False);

  desk_->SetToolWindow(app, true);
  XSync(d, False);
  EXPECT_EQ(AtomsOf(d, app, "_NET_WM_WINDOW_TYPE"), std::vector<Atom>{utility});
  EXPECT_EQ(AtomsOf(d, app, "_NET_WM_STATE"), (std::vector<Atom>{taskbar, pager}));

  // And taken away again.
  desk_->SetToolWindow(app, false);
  XSync(d, False);
  EXPECT_EQ(AtomsOf(d, app, "_NET_WM_STATE"), std::vector<Atom>{});
  EXPECT_NE(AtomsOf(d, app, "_NET_WM_WINDOW_TYPE"), std::vector<Atom>{utility});
}

TEST_P(X11Backend, ToolWindowStyleOfAMappedWindowIsAskedOfTheWindowManager) {
  Display* d = screen_->display();
  // This connection plays the window manager.
  XSelectInput(d, screen_->root(), SubstructureRedirectMask);
  XSync(d, False);
  const auto w = desk_->CreateMainWindow("main", -10, -10, 1, 1);
  desk_->ShowWindow(w);
  desk_->SetToolWindow(w, true);
  XEvent e{};
  bool asked = false;
  for (int i = 0; i < 200 && !asked; ++i) {
    while (XPending(d) && !asked) {
      XNextEvent(d, &e);
      asked = e.type == ClientMessage &&
              e.xclient.message_type == XInternAtom(d, "_NET_WM_STATE", False);
    }
    if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(asked);
  EXPECT_EQ(e.xclient.window, Window(w));
  EXPECT_EQ(e.xclient.data.l[0], 1);  // add
  EXPECT_EQ(Atom(e.xclient.data.l[1]), XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False));
  EXPECT_EQ(Atom(e.xclient.data.l[2]), XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False));
}

TEST_P(X11Backend, CloseCommandEndsTheWaitAndOtherMessagesDoNot) {
  const auto w = desk_->CreateMainWindow("main", -10, -10, 1, 1);
  desk_->ShowWindow(w);
  // A close for a window that is not ours (the application window) is not a close.
  screen_->SendClose(desk_->ApplicationWindow());
  std::int64_t deadline = desk_->NowMicros() + 50'000;
  EXPECT_EQ(desk_->WaitMessage(deadline), platform::Message::kDeadline);
  EXPECT_GE(desk_->NowMicros(), deadline);

  screen_->SendClose(w);
  deadline = desk_->NowMicros() + 10'000'000;
  EXPECT_EQ(desk_->WaitMessage(deadline), platform::Message::kClose);
  EXPECT_LT(desk_->NowMicros(), deadline);
}

TEST_P(X11Backend, CursorIsWhereThePointerIs) {
  for (auto [x, y] : {std::pair{123, 456}, {0, 0}, {1919, 1079}}) {
    screen_->MovePointer(x, y);
    const platform::CursorPoint p = desk_->CursorPos();
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, X11Backend,
                         ::testing::Values(ServerKind{"SharedMemory", true},
                                           ServerKind{"PlainImages", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// An X error zaz does not expect is a fault of its own: it ends the program with one line
// naming the error and the request, and status 1 (never silence, never Xlib's own report).
// BadMatch is expected of a root read only: anywhere else it ends the program too.
struct ProvokedError {
  const char* name;
  void (*provoke)(Display* d, Window root);
  const char* line;  // the whole of stderr
};

void PrintTo(const ProvokedError& e, std::ostream* os) { *os << e.name; }

class X11Error : public ::testing::TestWithParam<ProvokedError> {};

TEST_P(X11Error, EndsTheProgramInOneLineWithStatusOne) {
  xtest::XvfbServer server("640x480x24");
  EXPECT_EXIT(
      {
        std::string error;
        auto desk = Desktop::Open(server.display(), {}, &error);
        if (!desk) {
          std::fprintf(stderr, "%s\n", error.c_str());
          std::_Exit(2);
        }
        GetParam().provoke(desk->display(), desk->root());
        XSync(desk->display(), False);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, X11Error,
    ::testing::Values(
        // An overlay window far too big for the server's memory, as an 8K one may be.
        ProvokedError{"BadAlloc",
                      [](Display* d, Window root) {
                        XCreatePixmap(d, root, 40000, 40000, unsigned(DefaultDepth(d, 0)));
                      },
                      "^zaz: the X server refused X_CreatePixmap: BadAlloc \\(insufficient "
                      "resources for operation\\)\n$"},
        ProvokedError{"BadWindow", [](Display* d, Window) { XMapWindow(d, 0x1fffffff); },
                      "^zaz: the X server refused X_MapWindow: BadWindow \\(invalid Window "
                      "parameter\\)\n$"},
        ProvokedError{"BadMatchOutsideARead",
                      [](Display* d, Window root) {
                        XSetWindowAttributes set{};
                        XCreateWindow(d, root, 0, 0, 10, 10, 0, 32, InputOutput, CopyFromParent, 0,
                                      &set);
                      },
                      "^zaz: the X server refused X_CreateWindow: BadMatch \\(invalid parameter "
                      "attributes\\)\n$"}),
    [](const auto& test) { return std::string(test.param.name); });

// A signal is noted once and for all in the process, so each one gets a process of its own
// (a test of its own): a signal before could not be told from this one.
class X11Signal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    server_ = std::make_unique<xtest::XvfbServer>("640x480x24");
    std::string error;
    desk_ = Desktop::Open(server_->display(), {}, &error);
    ASSERT_TRUE(desk_) << error;
    ASSERT_FALSE(desk_->InterruptPending());
  }
  void TearDown() override {
    desk_.reset();
    server_.reset();
  }
  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<Desktop> desk_;
};

TEST_P(X11Signal, ClosesTheWaitAndInterruptsButDoesNotCutASleep) {
  const int sig = GetParam();
  desk_->CreateMainWindow("main", -10, -10, 1, 1);
  // Nothing yet: the wait runs to its deadline.
  EXPECT_EQ(desk_->WaitMessage(desk_->NowMicros() + 20'000), platform::Message::kDeadline);
  EXPECT_FALSE(desk_->InterruptPending());
  // Mid-sleep: the sleep runs to its end all the same.
  std::thread sender([sig] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(getpid(), sig);
  });
  const std::int64_t before = desk_->NowMicros();
  desk_->Sleep(60);
  sender.join();
  EXPECT_GE(desk_->NowMicros() - before, 60'000);
  EXPECT_TRUE(desk_->InterruptPending());
  // The signal waits for the message loop as a close command, once.
  EXPECT_EQ(desk_->WaitMessage(desk_->NowMicros() + 5'000'000), platform::Message::kClose);
  EXPECT_EQ(desk_->WaitMessage(desk_->NowMicros() + 20'000), platform::Message::kDeadline);
}

INSTANTIATE_TEST_SUITE_P(Signals, X11Signal, ::testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

// Every TrueColor depth, through the shared segment and without it: what is read writes
// back as the very same screen pixels, and colours go through the channel masks.
struct DepthCase {
  const char* name;
  int depth;
  bool shm;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class X11Depth : public ::testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override {
    ZAZ_REQUIRE_TOOL("Xvfb");
    std::vector<std::string> extra;
    if (!GetParam().shm) extra = {"-extension", "MIT-SHM"};
    server_ =
        std::make_unique<xtest::XvfbServer>("640x480x" + std::to_string(GetParam().depth), extra);
    screen_ = std::make_unique<xtest::Screen>(server_->display());
    // The fixture's patterns cut to the depth: every channel's low bits vary.
    screen_->PaintRoot();
    screen_->MapWindow(Rect{100, 100, 200, 150});
    std::string error;
    desk_ = Desktop::Open(server_->display(), {}, &error);
    ASSERT_TRUE(desk_) << error;
    ASSERT_EQ(desk_->SharedMemory(), GetParam().shm);
  }
  void TearDown() override {
    desk_.reset();
    screen_.reset();
    server_.reset();
  }
  int Differences(const xtest::Image& a, const xtest::Image& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) n += a.px[i] != b.px[i];
    return n;
  }
  std::unique_ptr<xtest::XvfbServer> server_;
  std::unique_ptr<xtest::Screen> screen_;
  std::unique_ptr<Desktop> desk_;
};

TEST_P(X11Depth, WhatIsReadWritesBackBitForBit) {
  const xtest::Image start = screen_->GrabAll();
  // A box (through the segment where there is one) and a cell (always a plain put), both
  // over the window's edge; and one across the screen's corner.
  for (const Rect& r : {Rect{50, 40, 300, 120}, Rect{260, 200, 77, 65}, Rect{600, 440, 77, 65}}) {
    SCOPED_TRACE(::testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    std::vector<Pixel> saved(std::size_t(r.w) * r.h);
    desk_->ReadScreen(r.x, r.y, r.w, r.h, saved.data(), r.w);
    const std::vector<Pixel> grey(saved.size(), 0x808080);
    desk_->WriteScreen(r.x, r.y, r.w, r.h, grey.data(), r.w);
    desk_->Settle();
    EXPECT_GT(Differences(screen_->GrabAll(), start), 0);
    desk_->WriteScreen(r.x, r.y, r.w, r.h, saved.data(), r.w);
    desk_->Settle();
    EXPECT_EQ(Differences(screen_->GrabAll(), start), 0);
  }
}

struct ColourCase {
  Pixel colour;
  std::uint32_t pixel;  // on the screen
  Pixel read;           // read back
};

TEST_P(X11Depth, ColoursGoThroughTheChannelMasks) {
  std::vector<ColourCase> cases;
  switch (GetParam().depth) {
    case 15:
      cases = {{0xFFFFFF, 0x7FFF, 0xFFFFFF}, {0x000000, 0x0, 0x000000},
               {0xFF0000, 0x7C00, 0xFF0000}, {0x00FF00, 0x3E0, 0x00FF00},
               {0x0000FF, 0x1F, 0x0000FF},   {0x808080, 0x4210, 0x848484},
               {0x123456, 0x8CA, 0x103152}};
      break;
    case 16:
      cases = {{0xFFFFFF, 0xFFFF, 0xFFFFFF}, {0x000000, 0x0, 0x000000},
               {0xFF0000, 0xF800, 0xFF0000}, {0x00FF00, 0x7E0, 0x00FF00},
               {0x0000FF, 0x1F, 0x0000FF},   {0x808080, 0x8410, 0x848284},
               {0x123456, 0x11AA, 0x103452}};
      break;
    case 24:
      cases = {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x000000, 0x0, 0x000000},
               {0xFF0000, 0xFF0000, 0xFF0000}, {0x00FF00, 0xFF00, 0x00FF00},
               {0x0000FF, 0xFF, 0x0000FF},     {0x808080, 0x808080, 0x808080},
               {0x123456, 0x123456, 0x123456}};
      break;
    case 30:
      cases = {{0xFFFFFF, 0x3FFFFFFF, 0xFFFFFF}, {0x000000, 0x0, 0x000000},
               {0xFF0000, 0x3FF00000, 0xFF0000}, {0x00FF00, 0xFFC00, 0x00FF00},
               {0x0000FF, 0x3FF, 0x0000FF},      {0x808080, 0x20280A02, 0x808080},
               {0x123456, 0x4834159, 0x123456}};
      break;
  }
  ASSERT_FALSE(cases.empty());
  const int n = int(cases.size());
  // A row of them alone (a plain put), and the same row at the top of a box big enough
  // for the shared segment.
  for (const Rect& r : {Rect{10, 10, n, 1}, Rect{10, 30, 200, 100}}) {
    SCOPED_TRACE(r.w);
    std::vector<Pixel> src(std::size_t(r.w) * r.h, 0);
    for (int i = 0; i < n; ++i) src[std::size_t(i)] = cases[std::size_t(i)].colour;
    desk_->WriteScreen(r.x, r.y, r.w, r.h, src.data(), r.w);
    // A cell's write is on its way, not yet drawn: this test's own connection looks once
    // the server has drawn it.
    desk_->Settle();
    const xtest::Image shown = screen_->Grab(Rect{r.x, r.y, n, 1});
    std::vector<Pixel> back(static_cast<std::size_t>(n));
    desk_->ReadScreen(r.x, r.y, n, 1, back.data(), n);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << std::hex << cases[std::size_t(i)].colour);
      EXPECT_EQ(shown.px[std::size_t(i)], cases[std::size_t(i)].pixel);
      EXPECT_EQ(back[std::size_t(i)], cases[std::size_t(i)].read);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, X11Depth,
                         ::testing::Values(DepthCase{"Depth15SharedMemory", 15, true},
                                           DepthCase{"Depth15PlainImages", 15, false},
                                           DepthCase{"Depth16SharedMemory", 16, true},
                                           DepthCase{"Depth16PlainImages", 16, false},
                                           DepthCase{"Depth24SharedMemory", 24, true},
                                           DepthCase{"Depth24PlainImages", 24, false},
                                           DepthCase{"Depth30SharedMemory", 30, true},
                                           DepthCase{"Depth30PlainImages", 30, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
