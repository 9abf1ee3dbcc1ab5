// "log_ui_error": the front end's fault reaches the program's log as one line,
// cut to its limit; a call that does not fit is refused and logs nothing.
#include "commands/ui_error_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/data_dir.h"
#include "support/running_app.h"

namespace pelta {
namespace {

// Starts the app before each test and judges "log_ui_error" by the log file on disk.
// FrontEndLines() picks out the lines that came from the front end, so other lines the program
// logs do not disturb the comparison. It returns them in file order, and an empty list means that
// nothing was logged.
class UiErrorCommandTest : public testing::RunningAppFixture {
 protected:
  void SetUp() override { Start(); }

  // The log's lines written for the front end, without their time stamps.
  std::vector<std::string> FrontEndLines() {
    std::istringstream log(testing::read_file(data_dir() / app::kLogFileName));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
      // The text starts after the first space of a line, so this relies on a time stamp without
      // spaces. The 10 below is the length of "front end:".
      const auto space = line.find(' ');
      if (space != std::string::npos && line.compare(space + 1, 10, "front end:") == 0) {
        lines.push_back(line.substr(space + 1));
      }
    }
    return lines;
  }
};

TEST_F(UiErrorCommandTest, LogsTheFaultAsOneLine) {
  const nlohmann::json args = {
      {"view", "settings"},
      {"message",
       "TypeError: settings.excludedApps is undefined\n    at ExcludedApps\r\n\tat SettingsPage"}};
  const auto answer = Call("log_ui_error", args.dump());

  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(*answer, nullptr);
  // Each line break, carriage return and tab becomes one space, and nothing is merged. The "\n"
  // plus four spaces gives five spaces, and "\r\n\t" gives three.
  EXPECT_EQ(FrontEndLines(),
            std::vector<std::string>{"front end: the settings view failed: TypeError: "
                                     "settings.excludedApps is undefined     at ExcludedApps   at "
                                     "SettingsPage"});
}

TEST_F(UiErrorCommandTest, CutsALongMessageAtACharacterBoundary) {
  // "é" is two bytes and straddles the limit: it goes whole.
  const std::string kept(commands::kMaxUiErrorBytes - 1, 'a');
  // The "a"s fill all but the last byte of the limit, so "é" would have its first byte inside and
  // its second outside.
  const nlohmann::json args = {{"view", "popup"},
                               {"message", kept + "\u00e9" + std::string(100'000, 'b')}};
  ASSERT_TRUE(Call("log_ui_error", args.dump()).ok());

  // The ellipsis comes on top of the limit: the kept text is one byte short of it, and the mark
  // takes three bytes in UTF-8.
  EXPECT_EQ(FrontEndLines(),
            std::vector<std::string>{"front end: the popup view failed: " + kept + "\u2026"});
}

TEST_F(UiErrorCommandTest, RefusesACallThatDoesNotFitAndLogsNothing) {
  // In turn: a view outside the list, a missing argument, a wrong type and an argument too many.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"view":"tray","message":"x"})",
       "The \u201cview\u201d argument of \u201clog_ui_error\u201d must be one of "
       "\u201cpopup\u201d, \u201csettings\u201d."},
      {R"({"view":"popup"})",
       "The command \u201clog_ui_error\u201d needs the \u201cmessage\u201d argument."},
      {R"({"view":"popup","message":["x"]})",
       "The \u201cmessage\u201d argument of \u201clog_ui_error\u201d must be a text."},
      {R"({"view":"popup","message":"x","stack":"y"})",
       "The command \u201clog_ui_error\u201d has no \u201cstack\u201d argument."},
  };
  for (const auto& c : cases) {
    const auto answer = Call("log_ui_error", c.json);
    ASSERT_FALSE(answer.ok()) << c.json;
    EXPECT_EQ(answer.message(), c.error) << c.json;
  }
  // Checked once after all the cases, so a line from any of them would fail the test.
  EXPECT_TRUE(FrontEndLines().empty());
}

}  // namespace
}  // namespace pelta
