// FakeCore: the core's shared state over a real database file in a fresh
// temporary folder, on the fake desktop, with the log in that folder. Used
// by the capture and paste tests and benchmarks; nothing is started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "db/database.h"
#include "db/open.h"
#include "db/settings.h"
#include "platform/fake/fake_platform.h"
#include "state/app_state.h"
#include "state/context.h"
#include "support/temp_dir.h"

namespace pelta::testing {

// Settings of a user who gave consent and records.
inline db::Settings recording_settings() {
  db::Settings settings;
  settings.consent_given = true;
  settings.recording_enabled = true;
  return settings;
}

class FakeCore {
 public:
  explicit FakeCore(db::Settings settings = recording_settings()) {
    close_log_for_testing();
    open_log(dir_.path() / "pelta.log");
    auto opened = db::open_database(dir_.path() / "pelta.db");
    if (!opened.ok()) throw std::runtime_error(opened.message());
    state_ = std::make_unique<app::AppState>(dir_.path() / "pelta.db", std::move(*opened),
                                             std::move(settings));
    ctx_ = std::make_unique<app::AppContext>(app::AppContext{*state_, fakes_->platform});
    state_->monitor_hwnd = platform::FakeListenerHost::kListenerWindow;
  }
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;
  ~FakeCore() { close_log_for_testing(); }

  app::AppContext& ctx() { return *ctx_; }
  app::AppState& state() { return *state_; }
  platform::FakePlatform& fakes() { return *fakes_; }
  db::Database& database() { return *state_->db; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  std::string log_text() const { return read_file(dir_.path() / "pelta.log"); }
  // Number of log lines containing `fragment`.
  int log_count(const std::string& fragment) const {
    const std::string text = log_text();
    int n = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos;
         at = text.find(fragment, at + 1)) {
      ++n;
    }
    return n;
  }

  std::int64_t Count(const std::string& sql) {
    std::lock_guard lock(state_->db_mutex);
    auto query = database().prepare(sql);
    if (!query.ok() || !query->step().ok()) return -1;
    return query->column_int64(0);
  }

  // Contents of all items, most recently used first.
  std::vector<std::string> Contents() {
    std::lock_guard lock(state_->db_mutex);
    std::vector<std::string> out;
    auto query =
        database().prepare("SELECT content FROM entries ORDER BY last_used_at DESC, id DESC");
    if (!query.ok()) return out;
    while (true) {
      auto row = query->step();
      if (!row.ok() || !*row) break;
      out.push_back(query->column_text(0));
    }
    return out;
  }

  // One text column of one row, "" when absent.
  std::string Text(const std::string& sql) {
    std::lock_guard lock(state_->db_mutex);
    auto query = database().prepare(sql);
    if (!query.ok()) return "";
    auto row = query->step();
    if (!row.ok() || !*row || query->column_is_null(0)) return "";
    return query->column_text(0);
  }

  // An application with one window in front: pid, image path, title.
  platform::WindowId OpenApp(platform::ProcessId pid, const std::string& path,
                             const std::string& title = "Document") {
    return fakes_->desktop.AddAppWindow(pid, path, title);
  }

 private:
  TempDir dir_;
  std::unique_ptr<platform::FakePlatform> fakes_ = platform::CreateFakePlatform();
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::AppContext> ctx_;
};

}  // namespace pelta::testing
