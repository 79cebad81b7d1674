// The put-back rule of the backends that draw onto the windows themselves: which writes put
// the screen back, and what the windows are then asked to repaint.
#include "platform/common/put_back.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using platform::Pixel;
using platform::PutBacks;
using platform::ScreenRect;
using platform::TakeRepaintPiece;

// An area as the set of its pixels.
struct PixelArea {
  std::set<std::pair<int, int>> px;
  static PixelArea Of(const ScreenRect& r) {
    PixelArea a;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) a.px.insert({x, y});
    return a;
  }
  void Add(const PixelArea& a) { px.insert(a.px.begin(), a.px.end()); }
  void Take(const PixelArea& a) {
    for (const auto& p : a.px) px.erase(p);
  }
  PixelArea Within(const ScreenRect& r) const {
    PixelArea in;
    for (const auto& p : px)
      if (p.first >= r.left && p.first < r.right && p.second >= r.top && p.second < r.bottom)
        in.px.insert(p);
    return in;
  }
  bool operator==(const PixelArea&) const = default;
};

PixelArea Areas(std::initializer_list<ScreenRect> rects) {
  PixelArea a;
  for (const ScreenRect& r : rects) a.Add(PixelArea::Of(r));
  return a;
}

constexpr ScreenRect kScreen{0, 0, 40, 30};

// A w x h picture of the pattern `seed` gives.
std::vector<Pixel> Picture(int w, int h, Pixel seed) {
  std::vector<Pixel> px(std::size_t(w) * h);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = seed + Pixel(i) * 7;
  return px;
}

struct Rules : PutBacks<PixelArea> {
  PixelArea Read(const ScreenRect& r, const std::vector<Pixel>& px) {
    PutBacks::Read(r.left, r.top, int(r.Width()), int(r.Height()), px.data(), r.Width(),
                   kScreen.Clip(r));
    return {};
  }
  PixelArea Write(const ScreenRect& r, const std::vector<Pixel>& px) {
    return PutBacks::Write(r.left, r.top, int(r.Width()), int(r.Height()), px.data(), r.Width(),
                           kScreen.Clip(r));
  }
};

// A flight in small: a banner, a leftward leg whose starting cell lies right of its box, then
// a leg whose box holds both: that leg's put-back repaints its box but for them.
TEST(PutBacks, RepaintTheBoxButForWhatTheProgramLeftThereBeforeItsRead) {
  Rules rules;
  const ScreenRect banner{2, 2, 12, 5};
  rules.Read(banner, Picture(10, 3, 1));
  EXPECT_EQ(rules.Write(banner, Picture(10, 3, 2)), PixelArea{});  // the text drawn

  const ScreenRect box{14, 10, 30, 20}, start{30, 10, 35, 14};
  const std::vector<Pixel> saved = Picture(16, 10, 3);
  rules.Read(box, saved);
  EXPECT_EQ(rules.Write(start, Picture(5, 4, 4)), PixelArea{});
  EXPECT_EQ(rules.Write({28, 10, 33, 14}, Picture(5, 4, 5)), PixelArea{});
  EXPECT_EQ(rules.Write(box, saved), PixelArea::Of(box));
  EXPECT_EQ(rules.Marks(), Areas({banner, start}));

  // Partly off the screen, as boxes near its edge are.
  const ScreenRect wide{0, 0, 45, 16};
  const std::vector<Pixel> under = Picture(45, 16, 6);
  rules.Read(wide, under);
  EXPECT_EQ(rules.Write({20, 6, 25, 11}, Picture(5, 5, 7)), PixelArea{});
  PixelArea repaint = PixelArea::Of(kScreen.Clip(wide));
  repaint.Take(Areas({banner, start}));
  EXPECT_EQ(rules.Write(wide, under), repaint);
  EXPECT_EQ(rules.Marks(), Areas({banner, start}));
}

// In mid-leg: the marks that stay are the banner and the cell left before the read, not the
// saucer's steps drawn since, which the leg's put-back takes away.
TEST(PutBacks, KeptInMidLegAreTheMarksOfBeforeTheRead) {
  Rules rules;
  const ScreenRect banner{2, 2, 12, 5}, start{32, 20, 37, 24};
  rules.Read(banner, Picture(10, 3, 1));
  rules.Write(banner, Picture(10, 3, 2));
  rules.Read(start, Picture(5, 4, 3));
  rules.Write(start, Picture(5, 4, 4));
  const ScreenRect box{0, 0, 30, 20};
  rules.Read(box, Picture(30, 20, 5));
  EXPECT_EQ(rules.Kept(), Areas({banner, start}));
  rules.Write({1, 1, 6, 6}, Picture(5, 5, 6));
  rules.Write({6, 8, 11, 13}, Picture(5, 5, 7));
  EXPECT_EQ(rules.Kept(), Areas({banner, start}));
  EXPECT_NE(rules.Marks(), Areas({banner, start}));
}

// A box seen again in mid-leg (the windows under it have shown themselves since): it goes back
// as seen last, and the marks are those of its read, not the box.
struct Again {
  const char* name;
  ScreenRect seen_again;  // the rectangle said to be seen again
  bool put_back;          // the box written as seen again puts it back
  bool old_put_back;      // the box written as first read puts it back
};

class SeenAgain : public ::testing::TestWithParam<Again> {};

TEST_P(SeenAgain, TheBoxGoesBackAsSeenLast) {
  Rules rules;
  const ScreenRect banner{2, 2, 12, 5}, box{0, 0, 30, 20};
  rules.Read(banner, Picture(10, 3, 1));
  rules.Write(banner, Picture(10, 3, 2));
  const std::vector<Pixel> first = Picture(30, 20, 3), again = Picture(30, 20, 4);
  const Again& c = GetParam();
  for (const bool written_again : {true, false}) {
    Rules leg = rules;
    leg.Read(box, first);
    leg.Write({20, 8, 25, 13}, Picture(5, 5, 5));
    leg.SeenAgain(c.seen_again.left, c.seen_again.top, int(c.seen_again.Width()),
                  int(c.seen_again.Height()), again.data(), c.seen_again.Width());
    PixelArea repaint = PixelArea::Of(box);
    repaint.Take(PixelArea::Of(banner));
    const bool back = written_again ? c.put_back : c.old_put_back;
    EXPECT_EQ(leg.Write(box, written_again ? again : first), back ? repaint : PixelArea{})
        << (written_again ? "seen again" : "as first read");
    EXPECT_EQ(leg.Marks(), back ? PixelArea::Of(banner) : Areas({banner, box}));
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, SeenAgain,
                         ::testing::Values(Again{"TheBox", {0, 0, 30, 20}, true, false},
                                           Again{"AnotherRectangle", {0, 0, 30, 19}, false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Writes that put nothing back: they are the program's marks from then on.
struct NotBack {
  const char* name;
  ScreenRect rect;
  int changed;  // the pixel written otherwise than read, or -1
  Pixel bit;
};

class NotAPutBack : public ::testing::TestWithParam<NotBack> {};

TEST_P(NotAPutBack, RepaintsNothingAndMarksWhatItWrote) {
  Rules rules;
  const ScreenRect read{5, 5, 15, 12};
  const std::vector<Pixel> seen = Picture(10, 7, 9);
  rules.Read(read, seen);
  const NotBack& c = GetParam();
  std::vector<Pixel> written = Picture(int(c.rect.Width()), int(c.rect.Height()), 9);
  if (c.changed >= 0) written[std::size_t(c.changed)] ^= c.bit;
  EXPECT_EQ(rules.Write(c.rect, written), PixelArea{});
  EXPECT_EQ(rules.Marks(), PixelArea::Of(c.rect));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, NotAPutBack,
    ::testing::Values(NotBack{"OneLowBitOfOnePixel", {5, 5, 15, 12}, 33, 0x01},
                      NotBack{"TheTopByteOfTheLast", {5, 5, 15, 12}, 69, 0x01000000},
                      NotBack{"TheSamePixelsOneColumnOver", {6, 5, 16, 12}, -1, 0},
                      NotBack{"APartOfTheRectangle", {5, 5, 15, 11}, -1, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PutBacks, NothingReadYetPutsNothingBack) {
  Rules rules;
  EXPECT_EQ(rules.Write({0, 0, 4, 4}, std::vector<Pixel>(16, 0)), PixelArea{});
}

// A repaint that keeps marks, in the pieces it goes out in: all of its rectangles, each once,
// and no mark inside the rectangle around any piece.
std::vector<std::vector<ScreenRect>> Pieces(std::vector<ScreenRect> rects,
                                            const std::vector<ScreenRect>& marks) {
  std::vector<std::vector<ScreenRect>> pieces;
  const std::size_t count = rects.size();
  std::size_t taken = 0;
  while (!rects.empty() && pieces.size() <= count) {
    pieces.push_back(TakeRepaintPiece(&rects, marks));
    ScreenRect around;
    for (const ScreenRect& r : pieces.back()) around = around.Union(r);
    for (const ScreenRect& m : marks) EXPECT_TRUE(around.Clip(m).Empty());
    taken += pieces.back().size();
  }
  EXPECT_EQ(taken, count);
  return pieces;
}

// The banner inside a leg's box: the box around it as a region lists it (above, left,
// right, below). Any two of those have the banner between them: four pieces.
TEST(RepaintPieces, ABannerInsideTheBoxTakesOneSideAtATime) {
  const std::vector<ScreenRect> around_banner{
      {0, 0, 100, 40}, {0, 40, 30, 56}, {60, 40, 100, 56}, {0, 56, 100, 100}};
  const auto pieces = Pieces(around_banner, {{30, 40, 60, 56}});
  ASSERT_EQ(pieces.size(), 4u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(pieces[i].size(), 1u);
    const ScreenRect& r = pieces[i][0];
    EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom),
              std::tie(around_banner[i].left, around_banner[i].top, around_banner[i].right,
                       around_banner[i].bottom));
  }
}

// A starting cell in the box's corner: what lies above it goes with what lies beside it
// only where the rectangle around them leaves the cell out.
TEST(RepaintPieces, AMarkInTheCornerSplitsTheBoxInTwo) {
  const auto pieces =
      Pieces({{0, 0, 100, 80}, {0, 80, 70, 100}}, {{70, 80, 100, 100}, {200, 0, 240, 20}});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 1u);
  EXPECT_EQ(pieces[1].size(), 1u);
}

// Marks beside the box, not in it: the box goes at once, all its rectangles together.
TEST(RepaintPieces, MarksOutsideTheBoxLeaveItWhole) {
  const auto pieces = Pieces({{0, 0, 100, 40}, {0, 40, 30, 56}, {60, 40, 100, 56}},
                             {{100, 0, 140, 56}, {0, 56, 100, 60}});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 3u);
}

}  // namespace
