// The headless platform of pelta-cli: every desktop request is refused with
// the sentence that there is no desktop, never reported as done.
#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"
#include "platform/http.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"
#include "platform/shell.h"
#include "platform/system_clock.h"
#include "platform/tray.h"

namespace pelta::platform {
namespace {

// Its error lacks the prefix checked below, so a refusal that came from here would not pass for a
// desktop refusal.
class NoHttp final : public Http {
 public:
  Result<HttpResponse> get(const HttpRequest&) override {
    return MakeError("no network in this test");
  }
};

TEST(HeadlessPlatformTest, DesktopRequestsAreRefusedWithTheSentence) {
  SystemClock clock;
  NoHttp http;
  HeadlessPlatform headless(clock, http);
  Platform& p = headless.platform;
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
  const struct {
    const char* request;
    Status status;
  } refusals[] = {
      {"clipboard empty", p.clipboard.empty()},
      {"clipboard set_data", p.clipboard.set_data(kFormatUnicodeText, png)},
      {"listener window",
       [&]() -> Status {
         // create_window returns a Result, not a Status: a window that was made becomes an ok
         // Status, which the loop then reports as a failure.
         auto window = p.listener_host.create_window();
         if (window.ok()) return {};
         return window.error();
       }()},
      {"hotkey", p.hotkeys.register_hotkey(Accelerator{0, 'V'})},
      {"tray", p.tray.create(png, "Pelta", {}, nullptr, nullptr)},
      {"autostart enable", p.autostart.enable()},
      {"autostart disable", p.autostart.disable()},
  };
  // The requests have all run by now, while the array was built. The prefix is common to the
  // refusals; what follows it may differ per request.
  for (const auto& [request, status] : refusals) {
    ASSERT_FALSE(status.ok()) << request;
    EXPECT_TRUE(status.message().starts_with("pelta-cli has no desktop: ")) << status.message();
  }

  const KeyEvent keys[] = {{'V', false}, {'V', true}};
  // The count can say only that 0 of the 2 events went in, so the sentence is asked for separately
  // through refusal_reason.
  EXPECT_EQ(p.keyboard.send_batch(keys), 0u);
  EXPECT_TRUE(p.keyboard.refusal_reason().starts_with("pelta-cli has no desktop: "));
  // From here on the answers carry no message, so a plain false or kNoWindow is what shows that
  // nothing was done.
  EXPECT_FALSE(p.clipboard.open(0x5E00));
  EXPECT_FALSE(p.shell.create_window(kPopupLabel));
  EXPECT_FALSE(p.shell.window_exists(kPopupLabel));
  EXPECT_FALSE(p.autostart.is_enabled());
  EXPECT_EQ(p.desktop.foreground_window(), kNoWindow);
  EXPECT_FALSE(p.desktop.set_foreground_window(0x10000));
}

}  // namespace
}  // namespace pelta::platform
