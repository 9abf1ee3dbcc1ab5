// Commands from several threads at once, run on the worker pool: the locks
// keep the database, the settings and the events consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "db/settings.h"
#include "support/running_app.h"

namespace pelta {
namespace {

// Starts the app before each test and sends calls through its dispatcher from threads the test
// creates. Dispatch() blocks its caller until the reply is there, so each test thread has one call
// under way at a time, and calls overlap only between threads. The tests join their threads first
// and then check totals or final values, which must not depend on how the calls interleaved.
class ConcurrentCommandsTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override { Start(); }

  // Dispatches like the bridge does and waits for the reply.
  platform::CommandReply Dispatch(const std::string& name, const std::string& args) {
    // The callback refers to this local promise, and the wait below keeps it in place until a
    // reply arrives. The test relies on one reply per call: with none this would block for good,
    // and a second set_value would throw.
    std::promise<platform::CommandReply> answered;
    dispatcher_->dispatch(name, args,
                          [&answered](platform::CommandReply reply) { answered.set_value(reply); });
    return answered.get_future().get();
  }
};

TEST_F(ConcurrentCommandsTest, MixedCallsFromManyThreadsStayConsistent) {
  constexpr int kEntries = 40;
  // The threads below address these rows by the ids 1 to 40.
  for (int i = 0; i < kEntries; ++i) AddEntry("entry " + std::to_string(i), 1000 + i);
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Spreads 100 picks over 40 ids, so threads share rows: thread 0 in round 0 and thread 1
        // in round 15 both take id 1, as (25 + 15) % 40 is 0.
        const std::string id = std::to_string(1 + (t * kRounds + round) % kEntries);
        const std::string snippet = R"({"name":"s)" + std::to_string(t) + "-" +
                                    std::to_string(round) + R"(","content":"x"})";
        const std::string max_images = std::to_string(10 + round);
        // The initialisers run from first to last, so one thread sends its six calls in this
        // order, each after the reply to the one before.
        const platform::CommandReply replies[] = {
            Dispatch("toggle_favorite", R"({"id":)" + id + "}"),
            Dispatch("search", R"({"query":"entry","filter":"all","offset":0,"limit":10})"),
            Dispatch("create_snippet", snippet),
            Dispatch("update_settings", R"({"settings":{"maxImages":)" + max_images + "}}"),
            Dispatch("get_counts", ""),
            Dispatch("get_status", ""),
        };
        for (const auto& reply : replies) failures += reply.ok ? 0 : 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  // 4 threads with 25 rounds make 100 snippets; a lost insert would show here.
  EXPECT_EQ(Count("SELECT count(*) FROM snippets"), kThreads * kRounds);
  EXPECT_EQ(Count("SELECT count(*) FROM entries"), kEntries);
  // Every toggle and every snippet announced itself once.
  EXPECT_EQ(fakes().shell.event_count("history-changed"), 2 * kThreads * kRounds);
}

TEST_F(ConcurrentCommandsTest, ConcurrentEditsOfDifferentSettingsAllSurvive) {
  ASSERT_TRUE(Call("give_consent").ok());
  constexpr int kRounds = 40;
  std::thread preview([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The last round is 39, which is odd, so each of the three threads ends on its odd value:
      // preview on, "Alt+K", recording on.
      Dispatch("set_preview", i % 2 ? R"({"enabled":true})" : R"({"enabled":false})");
    }
  });
  std::thread hotkey([&] {
    for (int i = 0; i < kRounds; ++i) {
      Dispatch("set_hotkey", i % 2 ? R"({"accelerator":"Alt+K"})" : R"({"accelerator":"Alt+J"})");
    }
  });
  std::thread recording([&] {
    for (int i = 0; i < kRounds; ++i) {
      Dispatch("set_recording", i % 2 ? R"({"enabled":true})" : R"({"enabled":false})");
    }
  });
  preview.join();
  hotkey.join();
  recording.join();

  // Each field holds the last value its own command wrote.
  const auto settings = state().settings_snapshot();
  // All three commands change the same settings record. If one wrote back a copy it had read
  // before another's change, that field would fall back to an older value.
  EXPECT_TRUE(settings.show_preview);
  EXPECT_EQ(settings.hotkey, "Alt+K");
  EXPECT_TRUE(settings.recording_enabled);
  EXPECT_TRUE(state().recording.load());
  // What the front end reads must equal the record held in memory.
  EXPECT_EQ(*Call("get_settings"), nlohmann::ordered_json::parse(db::settings_to_json(settings)));
}

}  // namespace
}  // namespace pelta
