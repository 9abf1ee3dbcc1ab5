// RunningAppFixture: the program started on the fake desktop with a real
// database file in a temporary data folder, and its command dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>
#include <memory>
#include <string>

#include "app/startup.h"
#include "base/log.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "platform/fake/fake_platform.h"
#include "support/temp_dir.h"

namespace pelta::testing {

class RunningAppFixture : public ::testing::Test {
 protected:
  // Starts the program; tests may prepare the data folder or the fakes
  // first and call Start() themselves with other options.
  void Start(app::StartupOptions options = {}) {
    options.data_dir = dir_.path();
    options.retention_thread = false;
    auto started = app::run_startup(fakes_->platform, options);
    ASSERT_NE(started.app, nullptr) << "start-up failed with status " << started.exit_status;
    app_ = std::move(started.app);
    dispatcher_ = std::make_unique<commands::Dispatcher>(*app_->context, pool_);
    commands::add_all_commands(*dispatcher_);
  }

  void TearDown() override {
    pool_.join();
    close_log_for_testing();
  }

  app::AppContext& ctx() { return *app_->context; }
  app::AppState& state() { return app_->context->state; }
  db::Database& database() { return *app_->context->state.db; }
  platform::FakePlatform& fakes() { return *fakes_; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  // Calls a command on this thread, as the front end would.
  Result<nlohmann::ordered_json> Call(const std::string& name, const std::string& args = "") {
    return dispatcher_->call(name, args);
  }

  // Adds a text item straight into the table (not through capture).
  std::int64_t AddEntry(const std::string& content, std::int64_t last_used_at,
                        bool favorite = false, const std::string& kind = "text") {
    auto insert = database().prepare(
        "INSERT INTO entries(content, hash, char_count, line_count, created_at, last_used_at, "
        "favorite, kind) VALUES (?1, ?2, ?3, 1, ?4, ?4, ?5, ?6)");
    EXPECT_TRUE(insert.ok());
    insert->bind(1, content)
        .bind(2, "hash-" + std::to_string(next_hash_++))
        .bind(3, static_cast<std::int64_t>(content.size()))
        .bind(4, last_used_at)
        .bind(5, std::int64_t{favorite})
        .bind(6, kind);
    EXPECT_TRUE(insert->run().ok());
    return database().last_insert_rowid();
  }

  std::int64_t Count(const std::string& sql) {
    auto query = database().prepare(sql);
    EXPECT_TRUE(query.ok());
    EXPECT_TRUE(query->step().ok());
    return query->column_int64(0);
  }

  TempDir dir_;
  std::unique_ptr<platform::FakePlatform> fakes_ = platform::CreateFakePlatform();
  asio::thread_pool pool_{4};
  std::unique_ptr<app::RunningApp> app_;
  std::unique_ptr<commands::Dispatcher> dispatcher_;
  int next_hash_ = 0;
};

}  // namespace pelta::testing
