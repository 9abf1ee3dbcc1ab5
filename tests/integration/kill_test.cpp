// Crash safety: a child process captures texts with rich forms and images
// through the real storage path into a real database file and is killed
// with SIGKILL at random moments. After every kill the file is intact, no
// item lost its forms or its pictures, and every capture the child reported
// as stored before the kill is there.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "capture/capture_store.h"
#include "db/open.h"
#include "platform/fake/fake_platform.h"
#include "rich/png_codec.h"
#include "state/app_state.h"
#include "state/context.h"
#include "support/temp_dir.h"

namespace pelta {
namespace {

constexpr int kRounds = 50;
constexpr int kCapturesPerRound = 60;
constexpr int kMaxKillAfterAcks = 40;
constexpr std::chrono::microseconds kMaxKillDelay{3000};
constexpr int kAckTimeoutMs = 60'000;  // a child that stalls this long has hung
constexpr std::uint32_t kSeed = 20261215;

std::string text_of(int round, int item) {
  return "round " + std::to_string(round) + " item " + std::to_string(item);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// An 8 × 8 picture unique to its round and item.
std::vector<std::uint8_t> png_of(int round, int item) {
  rich::Image image{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)};
  image.rgba[0] = static_cast<std::uint8_t>(round);
  image.rgba[1] = static_cast<std::uint8_t>(item);
  image.rgba[2] = static_cast<std::uint8_t>(round >> 8);
  return rich::encode_png(image).value();
}

// The child: captures until killed, writing "<item>\n" to `ack` after each
// capture that reported success.
[[noreturn]] void capture_until_killed(const std::filesystem::path& db_path, int round, int ack) {
  auto opened = db::open_database(db_path);
  if (!opened.ok()) ::_exit(3);
  db::Settings settings;
  settings.consent_given = settings.recording_enabled = true;
  settings.max_entries = db::kMaxMaxEntries;  // nothing acknowledged may be pruned
  settings.max_images = db::kMaxMaxImages;
  app::AppState state(db_path, std::move(*opened), settings);
  auto fakes = platform::CreateFakePlatform();
  app::AppContext ctx{state, fakes->platform};
  for (int item = 0; item < kCapturesPerRound; ++item) {
    bool stored = false;
    if (item % 4 == 3) {
      stored = capture::capture_image(ctx, rich::ClipboardImageKind::kPng, png_of(round, item),
                                      "/usr/bin/gimp")
                   .ok();
    } else {
      const std::string text = text_of(round, item);
      capture::RichForms forms;
      if (item % 2 == 0) forms.html = bytes_of("<b>" + text + "</b>");
      if (item % 3 == 0) forms.rtf = bytes_of("{\\rtf1 " + text + "}");
      if (item % 5 == 0) forms.web = bytes_of(text);
      stored = capture::capture_text(ctx, text, forms, "/usr/bin/gedit").ok();
    }
    if (!stored) ::_exit(4);
    const std::string line = std::to_string(item) + "\n";
    if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(5);
  }
  while (true) ::pause();
}

std::int64_t count(db::Database& db, const std::string& sql) {
  auto query = db.prepare(sql);
  EXPECT_TRUE(query.ok()) << query.message();
  if (!query.ok()) return -1;
  auto row = query->step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  return query->column_int64(0);
}

class KillTest : public ::testing::Test {
 protected:
  // Reads acknowledgements until `wanted` arrived; false on a timeout or
  // when the child ended first.
  bool read_acks(int fd, std::size_t wanted) {
    while (acked_.size() < wanted) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, kAckTimeoutMs) <= 0) return false;
      if (!read_some(fd)) return false;
    }
    return true;
  }

  // Reads once from `fd` and records the complete lines; false at the end.
  bool read_some(int fd) {
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        acked_.insert(std::stoi(pending_));
        pending_.clear();
      } else {
        pending_ += buffer[i];
      }
    }
    return true;
  }

  // Reads whatever the child wrote before it died.
  void drain(int fd) {
    while (read_some(fd)) {
    }
  }

  void check_after_kill(int round) {
    auto opened = db::open_database(db_path_);
    ASSERT_TRUE(opened.ok()) << opened.message();
    db::Database& db = **opened;
    auto check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.ok() && check->step().value());
    EXPECT_EQ(check->column_text(0), "ok");
    check = db::Statement();
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM entries e WHERE e.kind = 'text' AND ("
                    "(e.formats & 1 AND NOT EXISTS (SELECT 1 FROM entry_data d "
                    "  WHERE d.entry_id = e.id AND d.format = 'html')) OR "
                    "(e.formats & 2 AND NOT EXISTS (SELECT 1 FROM entry_data d "
                    "  WHERE d.entry_id = e.id AND d.format = 'rtf')) OR "
                    "(e.formats & 4 AND NOT EXISTS (SELECT 1 FROM entry_data d "
                    "  WHERE d.entry_id = e.id AND d.format = 'web')))"),
              0);
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM entries e WHERE e.kind = 'image' AND ("
                    "(SELECT count(*) FROM entry_data d WHERE d.entry_id = e.id "
                    " AND d.format IN ('png', 'thumb')) <> 2)"),
              0);
    for (const int item : acked_) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " item " << item);
      if (item % 4 == 3) {
        const auto png = png_of(round, item);
        auto query =
            db.prepare("SELECT count(*) FROM entry_data WHERE format = 'png' AND data = ?1");
        ASSERT_TRUE(query.ok());
        query->bind_blob(1, png.data(), png.size());
        ASSERT_TRUE(query->step().value());
        EXPECT_EQ(query->column_int64(0), 1);
      } else {
        auto query = db.prepare("SELECT formats FROM entries WHERE content = ?1");
        ASSERT_TRUE(query.ok());
        query->bind(1, text_of(round, item));
        ASSERT_TRUE(query->step().value()) << "acknowledged capture missing";
        const std::int64_t expected = (item % 2 == 0 ? capture::kFormatBitHtml : 0) |
                                      (item % 3 == 0 ? capture::kFormatBitRtf : 0) |
                                      (item % 5 == 0 ? capture::kFormatBitWeb : 0);
        EXPECT_EQ(query->column_int64(0), expected);
      }
    }
  }

  testing::TempDir dir_;
  std::filesystem::path db_path_ = dir_.path() / "pelta.db";
  std::set<int> acked_;
  std::string pending_;
};

TEST_F(KillTest, KilledCapturesLeaveAnIntactHistoryWithEverythingAcknowledged) {
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> kill_after(0, kMaxKillAfterAcks);
  std::uniform_int_distribution<long> delay_us(0, kMaxKillDelay.count());
  int stored = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round << " (seed " << kSeed << ")");
    acked_.clear();
    pending_.clear();
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      capture_until_killed(db_path_, round, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    const int wanted = kill_after(random);
    const bool progressed = read_acks(pipe_fds[0], static_cast<std::size_t>(wanted));
    // The moment itself is random: somewhere inside the next captures.
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    drain(pipe_fds[0]);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(progressed) << "the child stopped acknowledging (exit status "
                            << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    stored += static_cast<int>(acked_.size());
    check_after_kill(round);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(stored, kRounds);  // the kills did not all land before any capture
}

}  // namespace
}  // namespace pelta
