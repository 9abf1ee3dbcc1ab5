// The application-shell test fixture.
#include "app_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "app/storage_open.h"
#include "base/log.h"
#include "state/settings_store.h"

namespace pelta::app {

// Builds the shell in dependency order: a unique temporary folder, the storage opened in it, the
// fake platform, the AppState that takes over the database and settings, and last the AppContext
// that refers to both. Teardown goes through the same objects backwards and then deletes the
// folder. The helpers read results back from the log file and from the fake shell's recorded
// events.
void AppShellTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelta-app-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so the pattern holds the real folder name
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  data_dir_ = root_ / "com.pelta.app";

  close_log_for_testing();
  auto opened = open_storage(data_dir_);
  auto* storage = std::get_if<OpenedStorage>(&opened);
  ASSERT_NE(storage, nullptr) << std::get<OpenFailure>(opened).message;

  fake_ = platform::CreateFakePlatform();
  state_ = std::make_unique<AppState>(storage->db_path, std::move(storage->db),
                                      std::move(storage->settings));
  ctx_ = std::make_unique<AppContext>(AppContext{*state_, fake_->platform});
}

void AppShellTest::TearDown() {
  // The context refers to the state and the fake's platform, so it must go before them.
  ctx_.reset();
  state_.reset();
  fake_.reset();
  close_log_for_testing();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string AppShellTest::log_text() const {
  std::ifstream in(data_dir_ / "pelta.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> AppShellTest::event_names() {
  std::vector<std::string> names;
  for (const auto& event : fake_->shell.events()) names.push_back(event.name);
  return names;
}

// A JSON null result can still be indexed by key and yields null again, so a test expecting a null
// field should also check that the event was sent.
nlohmann::ordered_json AppShellTest::last_payload(std::string_view name) {
  const auto events = fake_->shell.events_named(name);
  if (events.empty()) return nullptr;
  return nlohmann::ordered_json::parse(events.back().payload_json);
}

void AppShellTest::store_consent(bool recording_enabled) {
  // Starting from the snapshot keeps the other settings as they are.
  db::Settings settings = state_->settings_snapshot();
  settings.consent_given = true;
  settings.recording_enabled = recording_enabled;
  ASSERT_TRUE(save_settings(*state_, settings).ok());
}

}  // namespace pelta::app
