// The command table: a name is taken once. The program's own full table
// (registered by every RunningAppFixture test) has no name twice.
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>

#include "support/fake_core.h"

namespace pelta::commands {
namespace {

Command Answering(std::string name, int answer) {
  return {std::move(name), {}, [answer](app::AppContext&, const Args&) -> Result<Json> {
            return Json(answer);
          }};
}

TEST(DispatcherDeathTest, ANameAddedTwiceIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::FakeCore core;
  asio::thread_pool pool(1);
  Dispatcher dispatcher(core.ctx(), pool);
  dispatcher.add(Answering("first", 1));
  dispatcher.add(Answering("second", 2));
  EXPECT_EQ(*dispatcher.call("first", ""), Json(1));
  EXPECT_DEATH(dispatcher.add(Answering("first", 3)), "") << "the second one would replace it";
  EXPECT_EQ(*dispatcher.call("first", ""), Json(1));
  pool.join();
}

}  // namespace
}  // namespace pelta::commands
