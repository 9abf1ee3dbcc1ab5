// The log: trimmed only at start, one whole line per message whatever the
// number of writing threads.
#include "base/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace pelta {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(Log, FileLargerThanTheLimitIsDeletedAtOpenAndOneAtTheLimitStays) {
  TempDir dir;
  const auto path = dir.path() / "pelta.log";
  // The file is written anew for each size, so the second round does not depend on the first. Both
  // sizes are needed to show that the limit itself is still allowed.
  for (const auto size : {kLogTrimBytes, kLogTrimBytes + 1}) {
    write_file(path, std::string(size, 'x'));
    ASSERT_TRUE(open_log(path));
    log_line("starting v1");
    close_log_for_testing();
    const auto text = read_file(path);
    if (size == kLogTrimBytes) {
      EXPECT_EQ(text.size(), kLogTrimBytes + text.substr(kLogTrimBytes).size());
      // The old content stays in front, so the new line was appended and did not overwrite the
      // start.
      EXPECT_EQ(text.substr(0, kLogTrimBytes), std::string(kLogTrimBytes, 'x'));
    } else {
      // The new line contains no x, so a single one would be left over from the old content, which
      // must go entirely and not just down to the limit.
      EXPECT_EQ(text.find('x'), std::string::npos) << "the oversized log was not deleted";
    }
    EXPECT_TRUE(text.ends_with(" starting v1\n"));
  }
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
  TempDir dir;
  ASSERT_TRUE(open_log(dir.path() / "pelta.log"));
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats its own letter, so a line mixed from two threads cannot match the
      // expected text below.
      const std::string message = "thread " + std::to_string(t) + " " + std::string(200, 'a' + t);
      for (int i = 0; i < kLines; ++i) log_line(message);
    });
  }
  // All writers must have finished before the log is closed, or lines would be missing from the
  // count.
  for (auto& thread : threads) thread.join();
  close_log_for_testing();

  std::istringstream lines(read_file(dir.path() / "pelta.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const auto space = line.find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_EQ(line.find_first_not_of("0123456789"), space) << line;
    // The word "thread" and its space take 7 characters after the first space, so the number is at
    // space + 8. Only one digit is read, so kThreads must not exceed 10.
    const int t = line[space + 8] - '0';
    EXPECT_EQ(line.substr(space + 1),
              "thread " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t)));
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// Lines written through a link would land in whatever file it names; a
// pipe in the log's place would block the start until someone read it.
// Timing lines only with the switch on, stamped with the monotonic clock
// that other processes read (the latency benches compare across them).
TEST(Log, TimingLinesOnlyWhenAskedForWithTheMonotonicClock) {
  TempDir dir;
  ASSERT_TRUE(open_log(dir.path() / "pelta.log"));
  const auto monotonic_ms = [] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  };
  ::unsetenv(kLogTimingVariable);
  // The log is already open when the variable changes, so the switch has to be read at each call
  // and not once at opening.
  log_timing("unset");
  ::setenv(kLogTimingVariable, "0", 1);
  log_timing("zero");
  ::setenv(kLogTimingVariable, "1", 1);
  const double before = monotonic_ms();
  log_timing("hotkey read");
  const double after = monotonic_ms();
  ::unsetenv(kLogTimingVariable);
  close_log_for_testing();

  const std::string text = read_file(dir.path() / "pelta.log");
  EXPECT_EQ(text.find("unset"), std::string::npos);
  EXPECT_EQ(text.find("zero"), std::string::npos);
  const auto at = text.find(" timing hotkey read ");
  ASSERT_NE(at, std::string::npos) << text;
  // The timing line is the last one written, so the rest of the text is just the number and a line
  // feed. In "12.345\n" the dot is at 2, which is the size 7 minus 5.
  const std::string stamp = text.substr(at + std::string(" timing hotkey read ").size());
  ASSERT_TRUE(stamp.ends_with("\n")) << stamp;
  // Milliseconds with three decimals.
  EXPECT_EQ(stamp.find('.'), stamp.size() - 5) << stamp;
  const double ms = std::stod(stamp);
  // The stamp has three decimals, so rounding may move it past either reading by up to 0.001 ms.
  EXPECT_GE(ms, before - 0.001);
  EXPECT_LE(ms, after + 0.001);
}

TEST(Log, ALinkOrAPipeInPlaceOfTheLogIsNotOpened) {
  TempDir dir;
  const auto target = dir.path() / "target";
  // One byte over the limit, so an open that followed the link would delete or trim this content.
  write_file(target, std::string(kLogTrimBytes + 1, 'x'));
  const auto link = dir.path() / "link.log";
  std::filesystem::create_symlink(target, link);
  const auto pipe = dir.path() / "pipe.log";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const auto& path : {link, pipe}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(open_log(path));
    // Logging after a refused open must do no harm, and the line must not reach the target of the
    // link.
    log_line("starting v1");
  }
  close_log_for_testing();
  EXPECT_EQ(read_file(target), std::string(kLogTrimBytes + 1, 'x'))
      << "neither trimmed nor written";
}

}  // namespace
}  // namespace pelta
