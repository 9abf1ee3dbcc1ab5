// "app_info": the record the front end words its texts by, in full; a
// desktop without a notification area, and "quit_app", the way out there.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_info.h"
#include "app/tray_host_watch.h"
#include "base/version.h"
#include "state/status.h"
#include "support/running_app.h"

namespace pelta {
namespace {

class AppCommandsTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(AppCommandsTest, AppInfoAnswersEveryFieldOfTheRecord) {
  auto info = Call("app_info");

  ASSERT_TRUE(info.ok()) << info.message();
  EXPECT_EQ((*info)["version"], kVersion);
  // Started without an updater (the updater's tests cover the other answer).
  EXPECT_EQ((*info)["updatesSupported"], false);
  // The front end names the desktop by this field; without it Linux got
  // Windows texts ("this PC", "Starts with Windows").
  EXPECT_EQ((*info)["platform"], kPlatformName);
  EXPECT_EQ((*info)["platform"], "Linux");
  EXPECT_TRUE((*info)["dataDir"].is_string());
  // The session and what works in it, for the settings window's line.
  EXPECT_EQ((*info)["desktop"], "X11");
  EXPECT_TRUE((*info)["capabilities"].is_array());
  // Paste keys here need nobody's consent.
  EXPECT_EQ((*info)["pasteKeys"], nullptr);
  const auto ask = Call("ask_paste_keys");
  ASSERT_FALSE(ask.ok());
  EXPECT_EQ(ask.message(), app::kNoPasteKeysConsentError);
}

// Grants as a desktop portal reports them: the user's answer is scripted.
class ScriptedGrants final : public platform::SessionGrants {
 public:
  PasteKeys paste_keys() override { return state; }
  PasteKeys ask_paste_keys_again() override {
    ++asked;
    state = answer;
    return state;
  }
  std::string hotkey_trigger() override { return trigger; }
  std::string paste_keys_refusal() override { return paste_refusal; }
  std::string hotkey_refusal() override { return shortcut_refusal; }

  PasteKeys state = PasteKeys::kNotAsked;
  PasteKeys answer = PasteKeys::kAllowed;
  std::string trigger;
  std::string paste_refusal;
  std::string shortcut_refusal;
  int asked = 0;
};

class PortalGrantsTest : public testing::RunningAppFixture {
 protected:
  // Grants of a desktop whose portal holds the hotkey Ctrl+Alt+V.
  std::shared_ptr<ScriptedGrants> MakeGrants() {
    auto grants = std::make_shared<ScriptedGrants>();
    grants->trigger = "Ctrl+Alt+V";
    return grants;
  }
  // Starts the app on a portal desktop that answers with `grants`.
  void Start(const std::shared_ptr<ScriptedGrants>& grants) {
    fakes().platform.session.capabilities = {{"Paste keys", "with your consent (desktop portal)"},
                                             {"Hotkey", "set in the desktop"}};
    fakes().platform.session.grants = grants;
    RunningAppFixture::Start();
  }
};

TEST_F(PortalGrantsTest, AppInfoTellsThePasteKeysConsentAndAskPasteKeysAsksAgain) {
  auto grants = MakeGrants();
  Start(grants);

  auto info = Call("app_info");
  ASSERT_TRUE(info.ok()) << info.message();
  EXPECT_EQ((*info)["pasteKeys"], "notAsked");
  EXPECT_EQ((*info)["capabilities"][1]["value"], "set in the desktop: Ctrl+Alt+V");

  struct Case {
    platform::SessionGrants::PasteKeys answer;
    const char* name;
  };
  const Case cases[] = {{platform::SessionGrants::PasteKeys::kAllowed, "allowed"},
                        {platform::SessionGrants::PasteKeys::kRefused, "refused"},
                        {platform::SessionGrants::PasteKeys::kNotAsked, "notAsked"}};
  for (const Case& c : cases) {
    grants->answer = c.answer;
    const auto asked = Call("ask_paste_keys");
    ASSERT_TRUE(asked.ok()) << asked.message();
    EXPECT_EQ(*asked, c.name);
    EXPECT_EQ((*Call("app_info"))["pasteKeys"], c.name);
  }
  EXPECT_EQ(grants->asked, 3);
}

TEST_F(PortalGrantsTest, AppInfoTellsWhatTheDesktopRefusedOutright) {
  auto grants = MakeGrants();
  grants->paste_refusal = "the desktop portal refuses this program (CreateSession: denied)";
  grants->shortcut_refusal = "the desktop portal refuses this program (CreateSession: no)";
  Start(grants);

  auto info = Call("app_info");
  ASSERT_TRUE(info.ok()) << info.message();
  EXPECT_EQ((*info)["capabilities"][0]["value"],
            "the desktop portal refuses this program (CreateSession: denied)");
  EXPECT_EQ((*info)["capabilities"][1]["value"],
            "the desktop portal refuses this program (CreateSession: no)");
}

// Started by each test itself, with the fakes prepared first.
using NoTrayTest = testing::RunningAppFixture;

// Waits (real time, generously) for the watch thread to give up on the tray.
bool WaitForMissingTray(app::AppState& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!state.tray_missing.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(NoTrayTest, StartWithoutANotificationAreaSaysSoOnce) {
  fakes().tray.SetHosted(false);
  Start();
  ASSERT_TRUE(WaitForMissingTray(state()));
  const auto status = Call("get_status");
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ((*status)["notice"], app::kNoTrayNotice);
  EXPECT_EQ((*status)["trayMissing"], true);

  // Dismissed, it stays dismissed; the settings window keeps the flag.
  ASSERT_TRUE(Call("dismiss_notice").ok());
  app::report_missing_tray(ctx());
  const auto later = Call("get_status");
  EXPECT_EQ((*later)["notice"], nullptr);
  EXPECT_EQ((*later)["trayMissing"], true);
}

TEST_F(NoTrayTest, ShownTrayGetsNoNotice) {
  Start();
  EXPECT_TRUE(fakes().tray.hosted());
  const auto status = Call("get_status");
  EXPECT_EQ((*status)["notice"], nullptr);
  EXPECT_EQ((*status)["trayMissing"], false);
}

// "paste" takes the names the front end sends for kind, mode and transform,
// and refuses any other with the argument check's sentence.
TEST_F(AppCommandsTest, PasteTakesTheFrontEndsNamesAndRefusesOthers) {
  const std::int64_t id = AddEntry("  two\nlines ", 1000);
  const std::string entry = R"({"kind":"entry","id":)" + std::to_string(id);
  for (const auto& [transform, text] :
       std::vector<std::pair<std::string, std::string>>{{"null", "  two\nlines "},
                                                        {R"("singleLine")", "two lines"},
                                                        {R"("upper")", "  TWO\nLINES "}}) {
    const auto copied = Call("paste", entry + R"(,"mode":"copy","transform":)" + transform + "}");
    ASSERT_TRUE(copied.ok()) << copied.message();
    EXPECT_EQ((*copied)["status"], "copied");
    EXPECT_EQ(fakes().clipboard.Text(), text) << transform;
  }
  struct Bad {
    std::string args;
    const char* error;
  };
  const Bad bad[] = {
      {R"({"kind":"entries","id":1,"mode":"copy"})",
       "The \u201ckind\u201d argument of \u201cpaste\u201d must be one of \u201centry\u201d, "
       "\u201csnippet\u201d."},
      {entry + R"(,"mode":"Paste"})",
       "The \u201cmode\u201d argument of \u201cpaste\u201d must be one of \u201cpaste\u201d, "
       "\u201ccopy\u201d."},
      {entry + R"(,"mode":"copy","transform":"shout"})",
       "The \u201ctransform\u201d argument of \u201cpaste\u201d must be null or one of "
       "\u201cplain\u201d, \u201ctrim\u201d, \u201csingleLine\u201d, \u201cupper\u201d, "
       "\u201clower\u201d, \u201ctitle\u201d."},
  };
  for (const Bad& b : bad) {
    const auto refused = Call("paste", b.args);
    ASSERT_FALSE(refused.ok()) << b.args;
    EXPECT_EQ(refused.message(), b.error);
  }
}

TEST_F(AppCommandsTest, QuitAppEndsTheProgramAsTheTrayDoes) {
  ASSERT_TRUE(fakes().tray.exists());
  const auto answer = Call("quit_app");
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(fakes().shell.exit_status(), 0);
  EXPECT_FALSE(fakes().tray.exists());
}

}  // namespace
}  // namespace pelta
