/*
 * One placeholder test that always passes and checks nothing else.
 */
#include <gtest/gtest.h>

#include "tools/harness/sim_run.h"

namespace {

TEST(RandomBelowTest, Placeholder) { EXPECT_EQ(1, 1); }

}  // namespace
