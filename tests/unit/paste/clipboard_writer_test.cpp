// Tests of write_clipboard: order, owner and sequence number, the busy
// schedule and the failure texts.
#include "paste/clipboard_writer.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace pelta::paste {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr platform::WindowId kOwner = platform::FakeListenerHost::kListenerWindow;

class ClipboardWriterTest : public ::testing::Test {
 protected:
  Result<std::uint32_t> Write(const std::vector<ClipboardFormatPair>& pairs) {
    return write_clipboard(fakes_->clipboard, fakes_->clock, kOwner, pairs);
  }
  std::unique_ptr<platform::FakePlatform> fakes_ = platform::CreateFakePlatform();
  // Formats the clipboard serves: a standard one and two registered names.
  const std::vector<ClipboardFormatPair> pairs_ = {
      {platform::kFormatUnicodeText, {'x', 0, 0, 0}},
      {fakes_->clipboard.Format("HTML Format"), {'<', 0}},
      {fakes_->clipboard.Format("Rich Text Format"), {}}};
};

TEST_F(ClipboardWriterTest, ReplacesTheContentsInOrderAndReportsTheNumber) {
  fakes_->clipboard.SetText(0x99, "old");
  auto written = Write(pairs_);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(*written, fakes_->clipboard.sequence_number());
  EXPECT_EQ(fakes_->clipboard.owner(), kOwner);
  std::vector<ClipboardFormatPair> now;
  for (auto& [format, bytes] : fakes_->clipboard.contents()) now.push_back({format, bytes});
  EXPECT_EQ(now, pairs_);
  EXPECT_FALSE(fakes_->clipboard.is_open());
}

TEST_F(ClipboardWriterTest, BusyAfterTheWholeSchedule) {
  fakes_->clipboard.SetText(0x99, "old");
  fakes_->clipboard.HoldOpenByOtherApp(std::chrono::milliseconds(500));
  const auto before = fakes_->clock.elapsed_ms();
  auto written = Write(pairs_);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message(), "the clipboard is in use by another application");
  EXPECT_EQ(fakes_->clock.elapsed_ms() - before, 315);
  EXPECT_EQ(fakes_->clipboard.Text(), "old");

  fakes_->clipboard.HoldOpenByOtherApp(std::chrono::milliseconds(100));
  EXPECT_TRUE(Write(pairs_).ok()) << "a short hold is waited out";
}

TEST_F(ClipboardWriterTest, SystemFailuresAreReportedAndEarlierFormatsStay) {
  fakes_->clipboard.FailEmpty("Access is denied.");
  auto emptied = Write(pairs_);
  ASSERT_FALSE(emptied.ok());
  EXPECT_EQ(emptied.message(), "clipboard error: Access is denied.");
  EXPECT_FALSE(fakes_->clipboard.is_open());

  fakes_->clipboard.FailSetData("Not enough memory.");
  auto set = Write(pairs_);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.message(), "clipboard error: Not enough memory.");
  EXPECT_TRUE(fakes_->clipboard.contents().empty());

  EXPECT_TRUE(Write({}).ok()) << "an empty list empties the clipboard";
  EXPECT_TRUE(fakes_->clipboard.contents().empty());
}

}  // namespace
}  // namespace pelta::paste
