// The real program on one desktop, as every test that starts it there needs it: the
// desktop's driver started, zaz started with the desktop's environment, the saucer looked
// for as a Look says, and the screen compared with what the desktop shows once zaz has gone.
// The end-to-end scenario and each desktop's own tests (its endings, its outputs) build on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_desktop.h"
#include "tests/fixtures/process.h"

namespace e2e {

class ZazOnDesktop : public ::testing::Test {
 protected:
  // Starts `desktop` (the test stops on a fatal failure or a skip there: see Ready).
  void Open(std::unique_ptr<E2eDesktop> desktop);
  // The desktop came up: false where its start was skipped or failed.
  bool Ready() const { return desktop_ && !IsSkipped() && !HasFatalFailure(); }
  void TearDown() override;
  const Capabilities& can() const { return desktop_->capabilities(); }

  void StartZaz();
  // The saucer seen as the look says, over what the desktop shows now.
  ::testing::AssertionResult SeeSaucer(const Look& look);
  // The same looking for `count` frames.
  ::testing::AssertionResult SeeSaucer(Look look, int count);
  // The banner seen by the end of the look, or within its wait.
  void ExpectBanner(const Look& look);
  // Nothing of zaz left on the screen: it is what the desktop shows but for `allowed`, or
  // for what the desktop says may differ.
  ::testing::AssertionResult NothingLeft(const Image& now, const std::vector<Rect>& allowed);
  ::testing::AssertionResult NothingLeft(const Image& now) {
    return NothingLeft(now, can().may_differ);
  }
  // zaz ended with status 0 within `timeout_ms`, nothing on its stderr.
  void ExpectEndsCleanly(int timeout_ms);

  std::unique_ptr<E2eDesktop> desktop_;
  std::unique_ptr<fixtures::Child> zaz_;
  std::string started_utc_;
  bool banner_seen_ = false;
  Image last_seen_;
};

}  // namespace e2e
