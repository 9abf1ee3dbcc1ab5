// SelectionClipboard over a scripted transport: the owner's answers come
// on cue, so each read can be shown to stop where it must (busy, the
// contents replaced mid-read), to take the encoding the owner named, and
// a session to keep reading the contents it opened on while the owner
// changes.
#include "platform/linux/selection_clipboard.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelta::platform {
namespace {

// The core's text is UTF-16LE with a zero unit: "hi" is {'h', 0, 'i', 0, 0, 0}.
using Bytes = std::vector<std::uint8_t>;
using Kind = SelectionValue::Kind;
constexpr WindowId kSessionWindow = 0x5E00;

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The owner's answer (a too-large one of 100 bytes); text unless told.
SelectionValue answer(Kind kind, Bytes bytes = {}, Encoding encoding = Encoding::kText) {
  const std::size_t size = kind == Kind::kTooLarge ? 100 : bytes.size();
  return {kind, size, std::move(bytes), encoding};
}

// The owner's contents as the script has them: an offer (nullopt: the
// owner does not list its types in time) and an answer per type (a type
// without one is refused). Types asked are recorded in order.
struct Script {
  std::optional<SelectionOffer> offer = SelectionOffer{};
  std::map<std::string, SelectionValue> answers;
};

class ScriptedContents final : public SelectionContents {
 public:
  ScriptedContents(Script script, std::vector<std::string>& asked)
      : script_(std::move(script)), asked_(asked) {}
  const SelectionOffer* offer() override { return script_.offer ? &*script_.offer : nullptr; }
  SelectionValue read(const TargetForm& form, std::size_t) override {
    asked_.push_back(form.target);
    auto it = script_.answers.find(form.target);
    return it == script_.answers.end() ? answer(Kind::kRefused) : it->second;
  }

 private:
  const Script script_;
  std::vector<std::string>& asked_;
};

// Opening pins a copy of `current`; `busy_at_open` refuses the session.
class ScriptedTransport final : public SelectionTransport {
 public:
  std::uint32_t sequence() override { return 1; }
  WindowId owner() override { return kNoWindow; }
  SelectionOffer current_offer() override {
    std::lock_guard lock(mutex_);
    return current.offer.value_or(SelectionOffer{});
  }
  std::unique_ptr<SelectionContents> open_contents() override {
    std::lock_guard lock(mutex_);
    if (busy_at_open) return nullptr;
    return std::make_unique<ScriptedContents>(current, asked);
  }
  void publish(std::vector<OfferedValue>, WindowId) override {}
  std::uint64_t served_conversions() override { return 0; }
  std::chrono::milliseconds fetch_settle() override { return {}; }

  // The owner replaces the contents.
  void replace(Script script) {
    std::lock_guard lock(mutex_);
    current = std::move(script);
  }

  Script current;
  bool busy_at_open = false;
  std::vector<std::string> asked;  // session thread only

 private:
  std::mutex mutex_;
};

class SelectionClipboardTest : public ::testing::Test {
 protected:
  SelectionClipboardTest() {
    auto transport = std::make_unique<ScriptedTransport>();
    transport_ = transport.get();
    clipboard_ = std::make_unique<SelectionClipboard>(std::move(transport));
  }
  FormatRead read_text(std::size_t limit = 1 << 20) {
    if (!clipboard_->open(kSessionWindow)) return FormatRead::Absent();
    FormatRead got = clipboard_->read(kFormatUnicodeText, limit);
    clipboard_->close();
    return got;
  }
  // Asked on another thread, which has no session open.
  bool available_elsewhere(FormatId format) {
    return std::async(std::launch::async, [&] { return clipboard_->is_format_available(format); })
        .get();
  }

  ScriptedTransport* transport_ = nullptr;
  std::unique_ptr<SelectionClipboard> clipboard_;
};

TEST_F(SelectionClipboardTest, AReadTakesTheFirstFormThatAnswersAndStopsWhereItMust) {
  const std::string utf8 = "UTF8_STRING";
  const std::string plain = "text/plain;charset=utf-8";
  const std::string latin1 = "STRING";
  struct Case {
    const char* what;
    std::map<std::string, SelectionValue> answers;
    std::size_t limit;
    FormatRead want;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"a refused form gives way to the next",
       {{plain, answer(Kind::kData, bytes_of("hi"))}},
       1 << 20,
       FormatRead::Data({'h', 0, 'i', 0, 0, 0}),
       {utf8, plain}},
      {"an owner too slow for one form is busy, its other forms unasked",
       {{utf8, answer(Kind::kBusy)}, {plain, answer(Kind::kData, bytes_of("hi"))}},
       1 << 20,
       FormatRead::Busy(),
       {utf8}},
      {"contents replaced mid-read are absent, the newer owner unasked",
       {{plain, answer(Kind::kGone)}, {latin1, answer(Kind::kData, bytes_of("hi"))}},
       1 << 20,
       FormatRead::Absent(),
       {utf8, plain}},
      {"every form refused is absent", {}, 1 << 20, FormatRead::Absent(), {utf8, plain, latin1}},
      {"a value past the limit is too large by its core size",
       {{utf8, answer(Kind::kTooLarge)}},
       1 << 20,
       FormatRead::TooLarge(core_size_estimate(Encoding::kText, 100)),
       {utf8}},
      {"a value whose core form passes the limit is too large",
       {{utf8, answer(Kind::kData, bytes_of("abc"))}},
       6,
       FormatRead::TooLarge(8),
       {utf8}},
      {"the encoding the owner named for the value counts, not the form's",
       {{latin1, answer(Kind::kData, {0xC3, 0xA9}, Encoding::kText)}},
       1 << 20,
       FormatRead::Data({0xE9, 0, 0, 0}),
       {utf8, plain, latin1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    transport_->replace({SelectionOffer{{utf8, plain, latin1}, false}, c.answers});
    transport_->asked.clear();
    const FormatRead got = read_text(c.limit);
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.size, c.want.size);
    EXPECT_EQ(got.bytes, c.want.bytes);
    EXPECT_EQ(transport_->asked, c.asked);
  }
}

TEST_F(SelectionClipboardTest, AnOwnerThatIsBusyHoldsNothingAndIsAskedAgainLater) {
  // The types not listed in time: the session opens (a write needs no
  // owner), reads are busy and nothing counts as offered.
  transport_->replace({std::nullopt, {{"UTF8_STRING", answer(Kind::kData, bytes_of("x"))}}});
  ASSERT_TRUE(clipboard_->open(kSessionWindow));
  EXPECT_FALSE(clipboard_->is_format_available(kFormatUnicodeText));
  EXPECT_EQ(clipboard_->read(kFormatUnicodeText, 1 << 20).kind, FormatRead::Kind::kBusy);
  EXPECT_TRUE(transport_->asked.empty());
  clipboard_->close();

  // Busy when the session opens: no session, and none left held.
  transport_->replace({SelectionOffer{{"UTF8_STRING"}, false},
                       {{"UTF8_STRING", answer(Kind::kData, bytes_of("x"))}}});
  transport_->busy_at_open = true;
  EXPECT_FALSE(clipboard_->open(kSessionWindow));
  EXPECT_EQ(clipboard_->read(kFormatUnicodeText, 1 << 20).kind, FormatRead::Kind::kAbsent);
  transport_->busy_at_open = false;
  EXPECT_EQ(read_text().bytes, (Bytes{'x', 0, 0, 0}));
}

TEST_F(SelectionClipboardTest, ASessionReadsTheContentsItOpenedOnWhileTheOwnerChanges) {
  const FormatId png = clipboard_->register_format("PNG");
  transport_->replace({SelectionOffer{{"UTF8_STRING"}, false},
                       {{"UTF8_STRING", answer(Kind::kData, bytes_of("old"))}}});
  ASSERT_TRUE(clipboard_->open(kSessionWindow));
  transport_->replace({SelectionOffer{{"image/png"}, false},
                       {{"image/png", answer(Kind::kData, {1, 2, 3}, Encoding::kRaw)}}});

  EXPECT_TRUE(clipboard_->is_format_available(kFormatUnicodeText));
  EXPECT_FALSE(clipboard_->is_format_available(png));
  EXPECT_EQ(clipboard_->read(kFormatUnicodeText, 1 << 20).bytes,
            (Bytes{'o', 0, 'l', 0, 'd', 0, 0, 0}));
  EXPECT_EQ(clipboard_->read(png, 1 << 20).kind, FormatRead::Kind::kAbsent);
  // Other threads see the clipboard as it is now, and cannot read.
  EXPECT_TRUE(available_elsewhere(png));
  EXPECT_FALSE(available_elsewhere(kFormatUnicodeText));
  EXPECT_EQ(std::async(std::launch::async,
                       [&] { return clipboard_->read(kFormatUnicodeText, 1 << 20).kind; })
                .get(),
            FormatRead::Kind::kAbsent);
  clipboard_->close();

  EXPECT_TRUE(clipboard_->is_format_available(png));
  EXPECT_FALSE(clipboard_->is_format_available(kFormatUnicodeText));
}

}  // namespace
}  // namespace pelta::platform
