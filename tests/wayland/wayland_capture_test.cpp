// Capture on a private headless sway: every copy of a burst made while
// the listener is held up becomes its own row; an owner that never
// finishes a value is not recorded and holds up neither the copies after
// it nor the expiry of secrets.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "wayland/wayland_core.h"

namespace pelta::testing {
namespace {

class WaylandCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway_ok_) << sway_session().error();
    ASSERT_TRUE(core_.ok()) << core_.rig().error();
    ASSERT_TRUE(eventually([&] { return core_.state().monitor_ok.load(); }));
  }
  bool CopyText(const std::string& text, const char* pace = nullptr) {
    std::vector<std::string> args;
    if (pace) args.emplace_back(pace);
    args.push_back("text/plain;charset=utf-8::" + text);
    return core_.rig().Copy(std::move(args));
  }
  // The compositor starts before the core connects to it.
  bool sway_ok_ = sway_session().ok();
  WaylandCore core_;
};

TEST_F(WaylandCaptureTest, EveryCopyOfABurstBecomesARow) {
  ASSERT_TRUE(CopyText("before"));
  ASSERT_TRUE(core_.wait_for_commits(1));
  // The listener stops at its next storage step while the copies come,
  // each one replacing the one before as soon as the program saw it.
  constexpr int kCopies = 12;
  std::vector<std::string> expected;
  {
    std::lock_guard hold(core_.state().db_mutex);
    for (int i = 0; i < kCopies; ++i) {
      const std::string text = "burst " + std::to_string(i);
      ASSERT_TRUE(CopyText(text));
      expected.insert(expected.begin(), text);
    }
  }
  expected.push_back("before");
  EXPECT_TRUE(core_.wait_for_commits(1 + kCopies)) << core_.commits() - 1 << " of the burst";
  EXPECT_EQ(core_.Contents(), expected);
}

TEST_F(WaylandCaptureTest, AnOwnerThatNeverFinishesIsNotRecordedNorHoldsUpTheNextCopy) {
  int rows = 0;
  for (const char* pace : {"--stall", "--trickle", "--stream"}) {
    ASSERT_TRUE(CopyText("without end", pace));
    // It goes on writing after it was replaced, as a frozen program would
    // keep its end open, until the next copy is in.
    ChildProcess endless = std::move(core_.rig().source());
    ASSERT_TRUE(CopyText(std::string("after ") + pace));
    EXPECT_TRUE(core_.wait_for_commits(++rows)) << pace << " held up the next copy";
  }
  EXPECT_EQ(core_.Contents(),
            (std::vector<std::string>{"after --stream", "after --trickle", "after --stall"}));
}

TEST_F(WaylandCaptureTest, SecretsExpireWhileAnOwnerTricklesItsValue) {
  ASSERT_TRUE(CopyText("expiring"));
  ASSERT_TRUE(core_.wait_for_commits(1));
  {
    std::lock_guard lock(core_.state().db_mutex);
    const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()) +
                     std::chrono::milliseconds(1500);
    auto update = core_.state().db->prepare("UPDATE entries SET expires_at = ?1");
    ASSERT_TRUE(update.ok());
    ASSERT_TRUE(update->bind(1, static_cast<std::int64_t>(due.count())).step().ok());
  }
  // The next change sets the expiry timer; then an owner starts a value
  // that would take forever.
  ASSERT_TRUE(CopyText("kept"));
  ASSERT_TRUE(core_.wait_for_commits(2));
  ASSERT_TRUE(CopyText("without end", "--trickle"));
  const bool expired = eventually([&] {
    const std::vector<std::string> rows = core_.Contents();
    return rows == std::vector<std::string>{"kept"};
  });
  // Ends a read still going, so the listener can stop.
  core_.rig().source().stop();
  EXPECT_TRUE(expired) << "the expiry waited behind the read";
}

}  // namespace
}  // namespace pelta::testing
