// pelta-cli run as a separate process against a real data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace pelta {
namespace {

using CliRun = testing::ProgramRun;
using testing::shell_quote;

// Runs the command-line program as a child process and judges it by its exit status, standard
// output and standard error. Cli puts the data folder in front of the command and passes the whole
// line to run_program. Runs within one test share the folder "data" in that test's temporary
// directory, so what one call stores the next one finds, and the order of calls matters. Another
// test starts with a folder of its own. The launch-at-sign-in test also writes to the database
// directly, between two runs.
class CliTest : public ::testing::Test {
 protected:
  // Runs pelta-cli with `args` (already quoted), feeding `input` on stdin,
  // on the data folder `data` (default: "data" in the test's folder).
  CliRun Cli(const std::string& args, const std::string& input = "",
             const std::filesystem::path& data = {}) {
    return testing::run_program(
        std::string(PELTA_CLI) + " --data-dir " +
            shell_quote((data.empty() ? dir_.path() / "data" : data).string()) + " " + args,
        input, dir_.path());
  }

  testing::TempDir dir_;
};

TEST_F(CliTest, AddedTextIsFoundAndCopiesMergeIntoOneItem) {
  // The stored source is the file name in lower case: /usr/bin/Gedit is found below as "gedit".
  EXPECT_EQ(Cli("add-text --source /usr/bin/Gedit", "first copy").status, 0);
  EXPECT_EQ(Cli("add-text", "second copy").status, 0);
  // No source is given this time, yet the merged item keeps "gedit". The repeat also puts it ahead
  // of "second copy", which is why a page of one item shows it, with more to follow.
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
  // Status 1 is for a known command that fails, 2 for a command the program doesn't take. An empty
  // err means the message isn't compared.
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

TEST_F(CliTest, AnUnusableDataFolderIsNamedOnStderrWithExitStatusTwo) {
  // A folder can't be made beneath a plain file, whoever asks; a folder closed by its permissions
  // wouldn't stop root.
  testing::write_file(dir_.path() / "plain-file", "x");
  const auto under_file = dir_.path() / "plain-file" / "data";
  auto run = Cli("call get_counts", "", under_file);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.err, "pelta-cli: Pelta couldn't create its data folder: cannot create " +
                         under_file.string() + ": Not a directory\n");

  const auto open_folder = dir_.path() / "open";
  std::filesystem::create_directories(open_folder);
  // Giving a folder to another user takes root's rights, so for other users the test ends above.
  if (::geteuid() == 0) {
    // Another user's folder that anyone may write to.
    ASSERT_EQ(::chown(open_folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(open_folder.c_str(), 0777), 0);
    run = Cli("call get_counts", "", open_folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "pelta-cli: Pelta won't keep its history in " + open_folder.string() +
                           ": the folder belongs to another user, who could read the history. "
                           "Use a folder of your own.\n");
    // The refusal has to come before any file is made there.
    EXPECT_TRUE(std::filesystem::is_empty(open_folder));
  }
}

TEST_F(CliTest, InvalidUtf8IsStoredWithReplacementCharacters) {
  // 0xC3 opens a two-byte sequence, but a space follows. That byte alone becomes U+FFFD (EF BF
  // BD), and the space stays.
  ASSERT_EQ(Cli("add-text", "caf\xC3 ok").status, 0);
  auto page =
      Cli("call search " + shell_quote(R"({"query":"ok","filter":"all","offset":0,"limit":5})"));
  EXPECT_NE(page.out.find("caf\xEF\xBF\xBD ok"), std::string::npos) << page.out;
}

TEST_F(CliTest, SettingsRoundTripThroughTheDatabase) {
  // A maxEntries of 50 is raised to 100. The update's own output must already show that, since it
  // is compared whole with a later get_settings.
  auto saved = Cli("call update_settings " +
                   shell_quote(R"({"settings":{"maxEntries":50,"theme":"dark"}})"));
  ASSERT_EQ(saved.status, 0) << saved.err;
  auto read = Cli("call get_settings");
  EXPECT_EQ(read.out, saved.out);
  EXPECT_NE(read.out.find(R"("maxEntries":100,"retentionDays":0,"theme":"dark")"),
            std::string::npos)
      << read.out;
}

TEST_F(CliTest, ArgumentsFromStandardInputCarryTheLongestSnippet) {
  const std::string content(1'048'576, 'x');  // longer than a command line may be
  // The "-" has the program read its arguments from standard input.
  auto created = Cli("call create_snippet -", R"({"name":"big","content":")" + content + "\"}");
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find(R"("name":"big")"), std::string::npos);

  // The brackets balance, so only the depth is wrong: two objects and 100,000 arrays make 100,002
  // levels.
  auto deep = Cli("call update_settings -", R"({"settings":{"x":)" + std::string(100'000, '[') +
                                                std::string(100'000, ']') + "}}");
  EXPECT_EQ(deep.status, 1);
  EXPECT_EQ(deep.err, "The arguments are nested too deeply (at most 4 levels).\n");
}

TEST_F(CliTest, LaunchAtSignInIsNeitherReconciledNorChanged) {
  // The app stored "on" after creating its entry; pelta-cli cannot see the
  // entry and must leave the setting alone.
  ASSERT_EQ(Cli("call get_counts").status, 0);
  {
    // Written straight into the database, since the program refuses to make this change itself.
    // The run above has created the settings table, and the upsert works whether or not an 'app'
    // row exists.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.path() / "data" / "pelta.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO settings(key, value) VALUES ('app', "
                           "'{\"launchAtStartup\":true}') ON CONFLICT(key) DO UPDATE SET "
                           "value = excluded.value",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // A full start and exit between the write and the read, so that a change made at startup would
  // show.
  EXPECT_EQ(Cli("call get_counts").status, 0);
  EXPECT_NE(Cli("call get_settings").out.find(R"("launchAtStartup":true)"), std::string::npos);

  // A change it cannot make is refused; the other fields are saved.
  auto refused = Cli("call update_settings " +
                     shell_quote(R"({"settings":{"launchAtStartup":false,"maxEntries":500}})"));
  // Status 1 doesn't mean that nothing was saved: maxEntries is 500 afterwards.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Launch at sign-in can only be changed in the Pelta app.\n");
  const auto read = Cli("call get_settings").out;
  EXPECT_NE(read.find(R"("launchAtStartup":true)"), std::string::npos) << read;
  EXPECT_NE(read.find(R"("maxEntries":500)"), std::string::npos) << read;
}

}  // namespace
}  // namespace pelta
