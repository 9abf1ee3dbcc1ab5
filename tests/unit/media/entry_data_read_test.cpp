// The entry-data read against a real database file, through the media
// handler and the locked reader.
#include "media/entry_data_read.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "db/open.h"
#include "media/media_handler.h"
#include "media/media_pool.h"

namespace pelta::media {
namespace {

class EntryDataReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pelta-media-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto opened = db::open_database(dir_ / "pelta.db");
    ASSERT_TRUE(opened.ok()) << opened.message();
    db_ = std::move(opened).value();
    ASSERT_TRUE(db_->exec("INSERT INTO entries(id, content, hash, char_count, line_count, "
                          "created_at, last_used_at, kind) "
                          "VALUES (42, 'Image 2 \u00d7 2', 'img:x', 0, 1, 1, 1, 'image')")
                    .ok());
    auto insert =
        db_->prepare("INSERT INTO entry_data(entry_id, format, data) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(insert.ok()) << insert.message();
    const std::uint8_t blob[] = {0x89, 'P', 0, 'N', 'G'};  // an embedded zero survives
    insert->bind(1, std::int64_t{42}).bind(2, "thumb").bind_blob(3, blob, sizeof blob);
    ASSERT_TRUE(insert->run().ok());
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::unique_ptr<db::Database> db_;
  std::mutex db_mutex_;
};

TEST_F(EntryDataReadTest, ServesRowsAndMissesFromTheFile) {
  EntryDataReader reader = locked_entry_data_reader(db_mutex_, *db_);
  MediaResponse thumb = serve_media("/thumb/42", kSandboxedMediaPolicy, reader);
  EXPECT_EQ(thumb.status, 200);
  EXPECT_EQ(thumb.body, (std::vector<std::uint8_t>{0x89, 'P', 0, 'N', 'G'}));
  EXPECT_EQ(serve_media("/image/42", kSandboxedMediaPolicy, reader).status, 404);  // no "png" row
  EXPECT_EQ(serve_media("/thumb/43", kSandboxedMediaPolicy, reader).status, 404);
}

TEST_F(EntryDataReadTest, DatabaseFailureIs500) {
  ASSERT_TRUE(db_->exec("DROP TABLE entry_data").ok());
  EntryDataReader reader = locked_entry_data_reader(db_mutex_, *db_);
  EXPECT_EQ(serve_media("/thumb/42", kSandboxedMediaPolicy, reader).status, 500);
}

TEST_F(EntryDataReadTest, PoolAnswersOnceFromAnotherThread) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<MediaResponse> answer;
  std::thread::id answered_on;
  MediaRequestPool pool(locked_entry_data_reader(db_mutex_, *db_));
  pool.submit("/thumb/42", kSandboxedMediaPolicy, [&](MediaResponse r) {
    std::lock_guard lock(m);
    answer = std::move(r);
    answered_on = std::this_thread::get_id();
    cv.notify_all();
  });
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return answer.has_value(); }));
  EXPECT_EQ(answer->status, 200);
  EXPECT_FALSE(answered_on == std::this_thread::get_id());
}

}  // namespace
}  // namespace pelta::media
