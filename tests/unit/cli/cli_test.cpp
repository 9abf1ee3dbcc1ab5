// pelta-cli run as a separate process against a real data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace pelta {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CliTest : public ::testing::Test {
 protected:
  // Runs pelta-cli with `args` (already quoted), feeding `input` on stdin.
  CliRun Cli(const std::string& args, const std::string& input = "") {
    const auto in = dir_.path() / "stdin";
    const auto out = dir_.path() / "stdout";
    const auto err = dir_.path() / "stderr";
    testing::write_file(in, input);
    const std::string command = std::string(PELTA_CLI) + " --data-dir " +
                                shell_quote((dir_.path() / "data").string()) + " " + args + " <" +
                                in.string() + " >" + out.string() + " 2>" + err.string();
    CliRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = testing::read_file(out);
    run.err = testing::read_file(err);
    return run;
  }

  testing::TempDir dir_;
};

TEST_F(CliTest, AddedTextIsFoundAndCopiesMergeIntoOneItem) {
  EXPECT_EQ(Cli("add-text --source /usr/bin/Gedit", "first copy").status, 0);
  EXPECT_EQ(Cli("add-text", "second copy").status, 0);
  EXPECT_EQ(Cli("add-text", "first copy").status, 0);

  auto counts = Cli("call get_counts");
  EXPECT_EQ(counts.out, "{\"entries\":2,\"favorites\":0,\"snippets\":0,\"images\":0}\n");
  auto page =
      Cli("call search " + shell_quote(R"({"query":"","filter":"all","offset":0,"limit":1})"));
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find(R"("preview":"first copy")"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find(R"("sourceApp":"gedit")"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find(R"("hasMore":true)"), std::string::npos) << page.out;
}

TEST_F(CliTest, ErrorsGoToStderrWithExitStatusOne) {
  struct Case {
    std::string args;
    std::string input;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"call get_entry_text '{\"id\":42}'", "", 1, "That item has no text (it may be an image).\n"},
      {"call clear_history '{\"include_favorites\":true}'", "", 1,
       "The command \u201cclear_history\u201d has no \u201cinclude_favorites\u201d argument.\n"},
      {"add-text", " \n\t ", 1, "Nothing was stored: the text is empty or only white space.\n"},
      {"call paste '{}'", "", 2, ""},
      {"frobnicate", "", 2, ""},
  };
  for (const auto& c : cases) {
    auto run = Cli(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_TRUE(run.out.empty()) << c.args;
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err) << c.args;
    }
  }
}

TEST_F(CliTest, InvalidUtf8IsStoredWithReplacementCharacters) {
  ASSERT_EQ(Cli("add-text", "caf\xC3 ok").status, 0);
  auto page =
      Cli("call search " + shell_quote(R"({"query":"ok","filter":"all","offset":0,"limit":5})"));
  EXPECT_NE(page.out.find("caf\xEF\xBF\xBD ok"), std::string::npos) << page.out;
}

TEST_F(CliTest, SettingsRoundTripThroughTheDatabase) {
  auto saved = Cli("call update_settings " +
                   shell_quote(R"({"settings":{"maxEntries":50,"theme":"dark"}})"));
  ASSERT_EQ(saved.status, 0) << saved.err;
  auto read = Cli("call get_settings");
  EXPECT_EQ(read.out, saved.out);
  EXPECT_NE(read.out.find(R"("maxEntries":100,"retentionDays":0,"theme":"dark")"),
            std::string::npos)
      << read.out;
}

}  // namespace
}  // namespace pelta
