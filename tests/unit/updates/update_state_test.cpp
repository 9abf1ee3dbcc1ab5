// The update state machine behind the four commands, on the fake desktop
// with canned HTTP: what each check and install leaves in the status, the
// events and the log.
#include "updates/update_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "base/version.h"
#include "release_tools.h"
#include "support/running_app.h"
#include "updates/installation_state.h"
#include "updates/program_updates.h"
#include "updates/update_thread.h"

namespace pelta::updates {
namespace {

using Json = nlohmann::ordered_json;

// Nothing is contacted here: the fake HTTP answers by URL, so tests must pass this same string to
// Serve.
constexpr const char* kEndpoint = "https://updates.test/updates/latest.json";

// A key and a well-formed signature, so installs get as far as the download.
const testing::MinisignKey& test_key() {
  // Made on first use and shared by every test in the process, so the configured public key and
  // the signature in the manifests always belong together.
  static const testing::MinisignKey key;
  return key;
}
const std::string& test_signature() {
  // Signs a small throwaway file once. Only the signature's text outlives the temporary folder,
  // which is enough because no test here downloads an archive to verify against it.
  static const std::string signature = [] {
    testing::TempDir dir;
    testing::write_file(dir.path() / "r.tar.gz", "release");
    return test_key().sign(dir.path() / "r.tar.gz", false);
  }();
  return signature;
}

// Pastes its arguments into the JSON unescaped, so a version or notes with quotes or backslashes
// would break the manifest.
std::string manifest(const std::string& version, const std::string& notes = "Notes.") {
  return R"({"version":")" + version + R"(","notes":")" + notes +
         R"(","platforms":{"linux-x86_64":{"url":"https://updates.test/r.tar.gz","signature":")" +
         test_signature() + R"("}}})";
}

// Holds every request until Open(); counts the requests that wait.
class GatedHttp final : public platform::Http {
 public:
  // Borrows `inner`, which must outlive this object.
  explicit GatedHttp(platform::Http& inner) : inner_(inner) {}
  Result<platform::HttpResponse> get(const platform::HttpRequest& request) override {
    {
      std::unique_lock lock(mutex_);
      // Counted and announced before waiting, so WaitForRequest() returns only once a request has
      // really arrived here.
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    // Called after the lock is released. The inner Http therefore records a request only once the
    // gate is open, and requests do not hold each other up here.
    return inner_.get(request);
  }
  void WaitForRequest() {
    std::unique_lock lock(mutex_);
    // The condition also covers a request that came before this call. The count never goes down,
    // so this waits for the first request only.
    changed_.wait(lock, [&] { return waiting_ > 0; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    // The gate does not close again; later requests pass straight through.
    open_ = true;
    changed_.notify_all();
  }

 private:
  platform::Http& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// Each test picks its HTTP and starts the program itself, mostly through StartWith. The fixture
// owns the Updates object, and the running program only gets a pointer to it.
class UpdateStateTest : public testing::RunningAppFixture {
 protected:
  // With `supported` false, Updates is given no Updater at all, which is how a program that cannot
  // update itself is represented.
  void StartWith(platform::Http& http, bool supported = true) {
    std::filesystem::create_directories(install_.path() / "share/pelta");
    // The install failure test lists this folder's exact contents, so a file added here has to be
    // added there too.
    testing::write_file(install_.path() / kInstallMarker, "installed\n");
    std::unique_ptr<Updater> updater;
    if (supported) {
      updater = std::make_unique<Updater>(
          UpdaterConfig{kEndpoint, test_key().public_key_text(), kVersion}, http,
          Installation{install_.path()}, [](const std::filesystem::path&) {});
    }
    updates_ = std::make_unique<Updates>(std::move(updater));
    // The update thread stays off, so that requests and events come only from what a test calls
    // and can be counted exactly.
    Start({.desktop = false, .updates = updates_.get(), .update_thread = false});
    // Drops the events sent while starting, so that each test counts from zero.
    fakes().shell.ClearEvents();
  }
  void StartWithFakeHttp(bool supported = true) { StartWith(fakes().http, supported); }

  Json Status() { return Call("get_update_status").value(); }
  int LogCount(const std::string& fragment) {
    return testing::count_in_file(data_dir() / "pelta.log", fragment);
  }

  // Declared before updates_ and so destroyed after it: the folder exists for as long as the
  // updater that works in it.
  testing::TempDir install_;
  std::unique_ptr<Updates> updates_;
};

TEST_F(UpdateStateTest, CheckFindsARelease) {
  StartWithFakeHttp();
  fakes().http.Serve(kEndpoint, 200, manifest("9.0.0", "  Faster.  "));
  fakes().clock.SetNowUnixMs(1'000'000);
  auto status = Call("check_for_updates");
  ASSERT_TRUE(status.ok());
  // Compares the complete status, including the order of its keys. The notes keep their
  // surrounding spaces, and lastChecked is the fake clock's time in milliseconds.
  EXPECT_EQ(status->dump(), R"({"supported":true,"checking":false,"installing":false,)"
                            R"("available":{"version":"9.0.0","notes":"  Faster.  "},)"
                            R"("lastChecked":1000000,"error":null})");
  EXPECT_EQ(state().update_available.get(), "9.0.0");
  EXPECT_EQ(LogCount("update available: 9.0.0"), 1);
  EXPECT_EQ(fakes().shell.event_count("status-changed"), 1);
  // checking true, then the result.
  const auto changes = fakes().shell.events_named("update-changed");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_NE(changes[0].payload_json.find(R"("checking":true)"), std::string::npos);
  // The final event carries the same status as the command returns, so a window that follows
  // events sees what the caller sees.
  EXPECT_EQ(changes[1].payload_json, status->dump());
}

// The steps build on each other: event counts add up over the whole test, so moving a step changes
// the numbers expected after it.
TEST_F(UpdateStateTest, VersionRuleAndRepeatedFinds) {
  StartWithFakeHttp();
  // The same version as the running one: nothing offered, nothing announced.
  fakes().http.Serve(kEndpoint, 200, manifest(kVersion));
  EXPECT_EQ(Call("check_for_updates")->at("available"), nullptr);
  EXPECT_EQ(fakes().shell.event_count("status-changed"), 0);
  EXPECT_EQ(state().update_available.get(), std::nullopt);

  // A lower version is never offered: it would take the program back.
  fakes().http.Serve(kEndpoint, 200, manifest("0.1.0"));
  EXPECT_EQ(Call("check_for_updates")->at("available"), nullptr);
  EXPECT_EQ(fakes().shell.event_count("status-changed"), 0);

  // A higher one is; found again, it stays, without a second log line or
  // status event.
  fakes().http.Serve(kEndpoint, 200, manifest("1.1.0"));
  EXPECT_EQ(Call("check_for_updates")->at("available").at("version"), "1.1.0");
  EXPECT_EQ(fakes().shell.event_count("status-changed"), 1);
  // The same release is found a second time. The counts below stay at 1 because only a new offer
  // is announced.
  EXPECT_EQ(Call("check_for_updates")->at("available").at("version"), "1.1.0");
  EXPECT_EQ(LogCount("update available: 1.1.0"), 1);
  EXPECT_EQ(fakes().shell.event_count("status-changed"), 1);

  // Dismissing the notice leaves the offer in the update state.
  ASSERT_TRUE(Call("dismiss_update_notice").ok());
  // The notice in the app state and the offer in the update state are separate. Dismissing clears
  // the first and sends a second status event, while the offer stays in the status.
  EXPECT_EQ(state().update_available.get(), std::nullopt);
  EXPECT_EQ(fakes().shell.event_count("status-changed"), 2);
  EXPECT_EQ(Status().at("available").at("version"), "1.1.0");

  // A later check that finds nothing clears it.
  fakes().http.Serve(kEndpoint, 200, manifest(kVersion));
  EXPECT_EQ(Call("check_for_updates")->at("available"), nullptr);
}

TEST_F(UpdateStateTest, FailedCheckKeepsTheOfferAndReportsTheError) {
  StartWithFakeHttp();
  fakes().http.Serve(kEndpoint, 200, manifest("9.0.0"));
  ASSERT_TRUE(Call("check_for_updates").ok());
  // Two different ways to fail: a bad status code, and a good status whose body is not JSON. The
  // offer of 9.0.0 must survive both, one after the other.
  for (auto [status, body] : {std::pair{500, std::string("oops")}, {200, std::string("<html>")}}) {
    fakes().http.Serve(kEndpoint, status, body);
    auto after = Call("check_for_updates");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->at("error"), kCheckFailedMessage);
    EXPECT_EQ(after->at("available").at("version"), "9.0.0");
    EXPECT_FALSE(after->at("checking").get<bool>());
  }
  // One line for each reason shows that the two failures were told apart in the log, although the
  // status gives the same message for both.
  EXPECT_EQ(LogCount("update check failed: Manifest request failed with status: 500"), 1);
  EXPECT_EQ(LogCount("update check failed: the manifest is not JSON"), 1);
  // The next successful check clears the error.
  fakes().http.Serve(kEndpoint, 200, manifest("9.0.0"));
  EXPECT_EQ(Call("check_for_updates")->at("error"), nullptr);
}

TEST_F(UpdateStateTest, InstallFailureDropsTheOfferAndASecondInstallHasNothing) {
  StartWithFakeHttp();
  // No check has run yet, so there is no offer to install.
  EXPECT_EQ(Call("install_update").message(), kNothingToInstallMessage);
  fakes().http.Serve(kEndpoint, 200, manifest("9.0.0"));
  // The 5 comes back as lastChecked after the failed install, which shows that installing does not
  // touch the time of the last check.
  fakes().clock.SetNowUnixMs(5);
  ASSERT_TRUE(Call("check_for_updates").ok());
  // This has to be the URL that manifest() writes; the download then fails with 404 before there
  // is an archive to verify.
  fakes().http.Serve("https://updates.test/r.tar.gz", 404, "gone");

  EXPECT_EQ(Call("install_update").message(), kInstallFailedMessage);
  // The failed install leaves "available" null, so trying again needs a new check first. The
  // status holds its own text, kInstallFailedStatus, and not the message the command returned.
  EXPECT_EQ(Status().dump(), R"({"supported":true,"checking":false,"installing":false,)"
                             R"("available":null,"lastChecked":5,"error":")" +
                                 std::string(kInstallFailedStatus) + R"("})");
  EXPECT_EQ(LogCount("installing update 9.0.0"), 1);
  EXPECT_EQ(LogCount("update install failed: Download request failed with status: 404"), 1);
  EXPECT_EQ(Call("install_update").message(), kNothingToInstallMessage);
  // Nothing was left in the installation folder but the lock file.
  std::vector<std::string> left;
  for (const auto& item : std::filesystem::recursive_directory_iterator(install_.path())) {
    left.push_back(std::filesystem::relative(item.path(), install_.path()).string());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"share", "share/pelta", "share/pelta/updatable-installation",
                                      "share/pelta/update.lock"}));
}

TEST_F(UpdateStateTest, SecondCheckWhileOneRunsStartsNothing) {
  GatedHttp gated(fakes().http);
  StartWith(gated);
  fakes().http.Serve(kEndpoint, 200, manifest("9.0.0"));
  // The check blocks at the gate, so it needs a thread of its own while this one goes on.
  std::thread first([&] { EXPECT_TRUE(Call("check_for_updates").ok()); });
  // Needed before the second check: if that one arrived first, it would wait at the gate on the
  // only thread that can open it, and the test would hang.
  gated.WaitForRequest();

  auto second = Call("check_for_updates");
  ASSERT_TRUE(second.ok());
  // The second call returns at once with the status of the check still running, instead of waiting
  // for its result.
  EXPECT_TRUE(second->at("checking").get<bool>());
  EXPECT_EQ(Call("install_update").message(), kNothingToInstallMessage);
  gated.Open();
  first.join();
  // One request in all: the second check sent none of its own.
  EXPECT_EQ(fakes().http.requests().size(), 1u);
  EXPECT_FALSE(Status().at("checking").get<bool>());
  EXPECT_EQ(Status().at("available").at("version"), "9.0.0");
}

TEST_F(UpdateStateTest, ScheduledChecksFollowTheSetting) {
  StartWithFakeHttp();
  fakes().http.Serve(kEndpoint, 200, manifest("9.0.0"));
  {
    // The block releases the settings lock before the scheduled check runs.
    std::unique_lock lock(state().settings_mutex);
    state().settings.check_updates = false;
  }
  // The result says whether a check was made; with the setting off there is none, and no request
  // goes out.
  EXPECT_FALSE(run_scheduled_check(ctx()));
  EXPECT_TRUE(fakes().http.requests().empty());
  // "Check now" still works.
  EXPECT_EQ(Call("check_for_updates")->at("available").at("version"), "9.0.0");
  {
    std::unique_lock lock(state().settings_mutex);
    state().settings.check_updates = true;
  }
  EXPECT_TRUE(run_scheduled_check(ctx()));
  // One request from the command and one from the scheduled check; the refused scheduled check
  // added nothing.
  EXPECT_EQ(fakes().http.requests().size(), 2u);
}

TEST_F(UpdateStateTest, PackagedProgramNeverChecks) {
  StartWithFakeHttp(/*supported=*/false);
  // Asking for a check is not an error here: it returns the unchanged status, with lastChecked
  // still null because no check took place.
  EXPECT_EQ(Call("check_for_updates")->dump(),
            R"({"supported":false,"checking":false,"installing":false,"available":null,)"
            R"("lastChecked":null,"error":null})");
  EXPECT_TRUE(fakes().http.requests().empty());
  EXPECT_EQ(fakes().shell.event_count("update-changed"), 0);
  EXPECT_EQ(Call("install_update").message(), kNothingToInstallMessage);
}

// "updatesSupported" of app_info says whether an updater runs, which the
// settings window's Updates section and privacy texts follow.
TEST_F(UpdateStateTest, AppInfoSaysUpdatesAreSupportedExactlyWhenAnUpdaterRuns) {
  // Starts without an Updates object; each case below puts its own into the context.
  Start({.desktop = false, .update_thread = false});
  const auto root = install_.path();
  std::filesystem::create_directories(root / "bin");
  testing::write_file(root / "bin/pelta", "program");
  std::filesystem::create_directories(root / "share/pelta");
  const BuildUpdateSettings configured{kEndpoint, test_key().public_key_text(), ""};
  struct Case {
    const char* name;
    BuildUpdateSettings settings;
    bool packaged;
    bool marker;
    bool expected;
  };
  // The first case meets every condition, and each of the others takes away exactly one, so a
  // wrong result points at the condition that was ignored.
  const std::vector<Case> cases = {
      {"updatable installation", configured, false, true, true},
      {"build without an endpoint", {"", configured.public_key, ""}, false, true, false},
      {"build without a key", {kEndpoint, "", ""}, false, true, false},
      {"sandboxed program", configured, true, true, false},
      {"not made by cmake --install", configured, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes().autostart.SetPackaged(c.packaged);
    // Clears the marker of the previous case; removing a file that is not there is no error.
    std::filesystem::remove(root / kInstallMarker);
    if (c.marker) testing::write_file(root / kInstallMarker, "installed\n");
    auto updates = make_program_updates(fakes().platform, c.settings, root / "bin/pelta",
                                        [](const std::filesystem::path&) {});
    // The context only borrows the pointer. It is reset at the end of the loop body, before this
    // case's object is destroyed.
    ctx().updates = updates.get();
    EXPECT_EQ(Call("app_info")->at("updatesSupported"), c.expected);
    EXPECT_EQ(Status().at("supported"), c.expected);
    ctx().updates = nullptr;
  }
}

// A start of the program (or of pelta-cli) deals with an install that a
// restart, a crash or a power loss cut off before it was cleaned up.
TEST_F(UpdateStateTest, StartFinishesAnInstallLeftByTheLastRun) {
  // Sets up by hand what a cut-off install leaves behind: the new program in place, the old one
  // kept in the staging folder, and a journal that says the swap was done.
  Start({.desktop = false, .update_thread = false});
  const auto root = install_.path();
  std::filesystem::create_directories(root / "bin");
  testing::write_file(root / "bin/pelta", "program 2.0.0");
  std::filesystem::create_directories(root / "share/pelta");
  testing::write_file(root / kInstallMarker, "installed\n");
  const std::string staging = std::string(kStagingPrefix) + "last";
  std::filesystem::create_directories(root / staging / "kept");
  // The file name 0 matches the number in the journal's step for bin/pelta below.
  testing::write_file(root / staging / "kept/0", "program 1.0.2");
  ASSERT_TRUE(write_journal(root, {InstallJournal::Phase::kSwapped,
                                   "2.0.0",
                                   staging,
                                   {{SwapStep::Kind::kFile, "bin/pelta", 0}}})
                  .ok());

  // Creating the updates is enough to finish the old install; no command is called.
  auto updates =
      make_program_updates(fakes().platform, {kEndpoint, test_key().public_key_text(), ""},
                           root / "bin/pelta", [](const std::filesystem::path&) {});
  EXPECT_TRUE(updates->supported());
  // The version can only come from the journal, since the test recorded none itself.
  EXPECT_EQ(read_installed_version(root), "2.0.0");
  // After a completed swap the install is finished, not undone: the new program stays, and the
  // kept 1.0.2 goes away with the staging folder.
  EXPECT_EQ(testing::read_file(root / "bin/pelta"), "program 2.0.0");
  EXPECT_FALSE(std::filesystem::exists(root / staging));
  EXPECT_FALSE(std::filesystem::exists(root / kJournalPath));
}

}  // namespace
}  // namespace pelta::updates
