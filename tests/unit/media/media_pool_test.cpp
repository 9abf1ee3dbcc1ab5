// The media worker pool: answers off the caller's thread, a full queue
// answered 500 at once, and a stop that refuses what waits and joins.
#include "media/media_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace pelta::media {
namespace {

constexpr auto kGenerous = std::chrono::seconds(30);

// A reader that blocks every read until opened, and the answers received,
// by path.
class Gate {
 public:
  EntryDataReader reader() {
    return
        [this](std::int64_t, std::string_view) -> Result<std::optional<std::vector<std::uint8_t>>> {
          std::unique_lock lock(mutex_);
          ++reads_started_;
          changed_.notify_all();
          changed_.wait(lock, [this] { return open_; });
          return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
        };
  }
  MediaResponder responder(const std::string& path) {
    return [this, path](MediaResponse response) {
      std::lock_guard lock(mutex_);
      answers_[path].push_back(response.status);
      changed_.notify_all();
    };
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `reads` reads have started and `answers` answers came.
  bool wait_for(int reads, std::size_t answers) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] {
      std::size_t count = 0;
      for (const auto& [path, statuses] : answers_) count += statuses.size();
      return reads_started_ >= reads && count >= answers;
    });
  }
  std::map<std::string, std::vector<int>> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int reads_started_ = 0;
  std::map<std::string, std::vector<int>> answers_;
};

TEST(MediaRequestPool, AFullQueueIsAnswered500AtOnceAndTheRestServed) {
  Gate gate;
  MediaRequestPool pool(gate.reader(), /*threads=*/1, /*max_waiting=*/2);
  ASSERT_EQ(pool.worker_count(), 1u);
  pool.submit("/thumb/1", kSandboxedMediaPolicy, gate.responder("1"));
  ASSERT_TRUE(gate.wait_for(1, 0));  // the worker is busy with the first
  pool.submit("/thumb/2", kSandboxedMediaPolicy, gate.responder("2"));
  pool.submit("/thumb/3", kSandboxedMediaPolicy, gate.responder("3"));
  pool.submit("/thumb/4", kSandboxedMediaPolicy, gate.responder("4"));  // over the limit
  EXPECT_EQ(gate.answers(), (std::map<std::string, std::vector<int>>{{"4", {500}}}));
  gate.open();
  ASSERT_TRUE(gate.wait_for(3, 4));
  pool.stop();
  EXPECT_EQ(gate.answers(), (std::map<std::string, std::vector<int>>{
                                {"1", {200}}, {"2", {200}}, {"3", {200}}, {"4", {500}}}));
}

TEST(MediaRequestPool, StopRefusesWaitingRequestsAndJoinsTheRunningOne) {
  Gate gate;
  auto pool = std::make_unique<MediaRequestPool>(gate.reader(), 1, 8);
  pool->submit("/thumb/1", kSandboxedMediaPolicy, gate.responder("running"));
  ASSERT_TRUE(gate.wait_for(1, 0));
  pool->submit("/thumb/2", kSandboxedMediaPolicy, gate.responder("waiting"));
  std::thread stopper([&] { pool->stop(); });
  ASSERT_TRUE(gate.wait_for(1, 1));  // the waiting one is refused first
  gate.open();
  stopper.join();
  pool->submit("/thumb/3", kSandboxedMediaPolicy, gate.responder("late"));
  pool.reset();
  EXPECT_EQ(gate.answers(), (std::map<std::string, std::vector<int>>{
                                {"running", {200}}, {"waiting", {500}}, {"late", {500}}}));
}

TEST(MediaRequestPool, WithoutWorkersEveryRequestIs500) {
  Gate gate;
  MediaRequestPool pool(gate.reader(), /*threads=*/0);
  pool.submit("/thumb/1", kSandboxedMediaPolicy, gate.responder("1"));
  EXPECT_EQ(gate.answers(), (std::map<std::string, std::vector<int>>{{"1", {500}}}));
}

}  // namespace
}  // namespace pelta::media
