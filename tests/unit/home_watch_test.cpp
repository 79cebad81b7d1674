// The home of the exit watch where the pointer is heard only over the program's surface.
#include "platform/common/home_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::CursorPoint;
using platform::HomeWatch;

// Once home is known, Reading is the assumed place moved by the sighting's distance from home:
// home (300, 200) and a sighting at (351, 200) read (1011, 540) from the assumed (960, 540); with
// no assumption it is the place heard.
TEST(HomeWatch, HomeIsTheFirstPlaceHeardAndReadingsShiftWhereTheProgramAssumedAnother) {
  struct Event {
    enum Kind { kAssume, kSighting, kLeave } kind;
    CursorPoint at;       // assumed, or heard
    // True only for the sighting that first fixes home.
    bool first;           // what OnSighting says
    CursorPoint reading;  // after the event
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    CursorPoint home;
  };
  const Case cases[] = {
      {"heard before the program asked",
       {{Event::kSighting, {300, 200}, true, {300, 200}},
        {Event::kSighting, {310, 205}, false, {310, 205}},
        {Event::kLeave, {}, false, {300, 200}}},
       {300, 200}},
      {"nothing heard in time: the middle stands for home",
       {{Event::kAssume, {960, 540}, false, {960, 540}},
        {Event::kSighting, {300, 200}, true, {960, 540}},
        {Event::kSighting, {351, 200}, false, {1011, 540}},  // 51 to the right of home
        {Event::kLeave, {}, false, {960, 540}}},
       {300, 200}},
      {"a leave before anything was heard changes nothing",
       {{Event::kAssume, {50, 40}, false, {50, 40}},
        {Event::kLeave, {}, false, {50, 40}},
        {Event::kSighting, {10, 10}, true, {50, 40}}},
       {10, 10}},
      {"an assumption once home is known changes nothing",
       {{Event::kSighting, {7, 8}, true, {7, 8}},
        {Event::kAssume, {500, 500}, false, {7, 8}},
        {Event::kSighting, {9, 8}, false, {9, 8}}},
       {7, 8}},
  };
  // A new watch per case, so no home carries over.
  for (const Case& c : cases) {
    HomeWatch watch;
    EXPECT_FALSE(watch.HomeKnown()) << c.what;
    int n = 0;
    for (const Event& e : c.events) {
      ++n;
      switch (e.kind) {
        case Event::kAssume:
          watch.Assume(e.at);
          break;
        case Event::kSighting:
          EXPECT_EQ(watch.OnSighting(e.at), e.first) << c.what << ", event " << n;
          break;
        // OnLeave puts the reading back at the assumed place, or at home where nothing was assumed
        // before home was known.
        case Event::kLeave:
          watch.OnLeave();
          break;
      }
      EXPECT_EQ(watch.Reading().x, e.reading.x) << c.what << ", event " << n;
      EXPECT_EQ(watch.Reading().y, e.reading.y) << c.what << ", event " << n;
    }
    // Every case hears at least one sighting, so home is known by the end and is the first place
    // heard.
    ASSERT_TRUE(watch.HomeKnown()) << c.what;
    EXPECT_EQ(watch.Home().x, c.home.x) << c.what;
    EXPECT_EQ(watch.Home().y, c.home.y) << c.what;
  }
}

}  // namespace
