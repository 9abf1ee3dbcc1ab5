// A running application shell for tests: the fake desktop, a real database
// file in a fresh temporary data folder, the log in that folder, and the
// AppState and AppContext the handlers are given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "state/context.h"

namespace pelta::app {

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AppContext& ctx() { return *ctx_; }
  AppState& state() { return *state_; }
  platform::FakePlatform& fake() { return *fake_; }

  // The log file's whole text.
  std::string log_text() const;
  // Names of the events emitted so far, in order.
  std::vector<std::string> event_names();
  // Payload of the last event `name` (JSON null when there was none).
  nlohmann::ordered_json last_payload(std::string_view name);
  // Stores consent and the recording choice directly, as a past session did.
  void store_consent(bool recording_enabled);

  std::filesystem::path data_dir_;

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::FakePlatform> fake_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<AppContext> ctx_;
};

}  // namespace pelta::app
