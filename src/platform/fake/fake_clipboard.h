// FakeClipboard: an in-memory clipboard with the Windows session model:
// ordered formats, an owner window, a sequence number, formats registered
// by name (of the standard formats only those the Linux backends serve:
// platform/standard_formats.h), sessions bound to the opening thread, and
// knobs for tests (another
// application holding it open for a while, failing calls, a slow or frozen
// owner, a change that lands while the program reads).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/standard_formats.h"

namespace pelta::platform {

using FormatBytes = std::pair<FormatId, std::vector<std::uint8_t>>;

// Thread-safe. The change observer runs with no lock held, on the thread
// that made the change.
class FakeClipboard final : public Clipboard {
 public:
  // First id handed out for a registered name (as on Windows).
  static constexpr FormatId kFirstRegisteredFormat = 0xC000;

  explicit FakeClipboard(FakeClock& clock);

  // Port.
  std::uint32_t sequence_number() override;
  WindowId owner() override;
  FormatId register_format(std::string_view name) override;
  bool is_format_available(FormatId format) override;
  bool open(WindowId owner) override;
  void close() override;
  Status empty() override;
  Status set_data(FormatId format, std::span<const std::uint8_t> bytes) override;
  FormatRead read(FormatId format, std::size_t max_bytes) override;
  std::uint64_t served_conversions() override;
  std::chrono::milliseconds fetch_settle() override;

  // --- Knobs for tests ---

  // Another application (window `owner`, may be kNoWindow) replaces the
  // contents: the sequence number moves and the change observer runs.
  void SetContents(WindowId owner, std::vector<FormatBytes> formats);
  // Same, for plain text (stored as UTF-16LE with a terminating zero unit).
  void SetText(WindowId owner, std::string_view utf8);
  // Adds `format` to the current contents with a declared size of `size`
  // bytes of zeros, without allocating them until a read within the limit
  // (for tests of read limits on very large data).
  void AddOversized(FormatId format, std::size_t size);
  // Registered id of `name` (registering it if needed).
  FormatId Format(std::string_view name) { return register_format(name); }

  // Another application holds the clipboard open for `duration` from now
  // (fake monotonic time): open() fails until then.
  void HoldOpenByOtherApp(std::chrono::milliseconds duration);
  // The next `count` calls of empty() / set_data() fail with `text`.
  void FailEmpty(std::string text, int count = 1);
  void FailSetData(std::string text, int count = 1);
  // Registration of `name` fails (returns kNoFormat).
  void FailRegistration(std::string name);
  // The next `count` reads of `format` (of any format when kNoFormat) find
  // the owner too slow to answer (kBusy), as an X11 owner that misses the
  // read deadline.
  void StallReads(int count, FormatId format = kNoFormat);
  // The current contents' owner stops answering (as a frozen X11 owner):
  // until the contents change, their formats are unknown (none available,
  // in or out of a session) and every read of them is kBusy. Opening and
  // writing are unaffected, since a write asks the old owner nothing.
  void FreezeOwner();
  // Runs `action` (with no lock held) during the next read(): e.g. another
  // copy that lands while the program is reading.
  void OnNextRead(std::function<void()> action);

  // The owner exits and its contents go with it (as on X11): contents
  // cleared, no owner, a new sequence number, then the change observer and
  // the owner-gone observer (with the lost contents' number) run.
  void SimulateOwnerExit();

  // Runs after every change of contents (another app's or a closed write).
  void SetChangeObserver(std::function<void()> observer);
  // Runs after SimulateOwnerExit() with the lost contents' sequence number.
  void SetOwnerGoneObserver(std::function<void(std::uint32_t)> observer);

  // The current contents in the order they were set.
  std::vector<FormatBytes> contents();
  // The contents' text (CF_UNICODETEXT up to the first zero unit) as UTF-8.
  std::optional<std::string> Text();
  // Another application pastes: the same text, and the fetch is counted in
  // served_conversions() when the program's own write holds the contents.
  std::optional<std::string> FetchText();
  // What fetch_settle() says (zero, as X11, until set).
  void SetFetchSettle(std::chrono::milliseconds settle);
  int open_attempts();
  bool is_open();

 private:
  bool HeldByOtherApp();  // REQUIRES: mutex_ held
  // True iff the Linux backends would serve `format`: a registered name or
  // a standard format they map. REQUIRES: mutex_ held
  bool Served(FormatId format);

  FakeClock& clock_;
  std::mutex mutex_;
  std::vector<FormatBytes> formats_;
  std::map<FormatId, std::size_t> declared_sizes_;
  WindowId owner_ = kNoWindow;
  std::uint32_t sequence_ = 1;
  std::map<std::string, FormatId, std::less<>> registered_;
  FormatId next_format_ = kFirstRegisteredFormat;
  std::vector<std::string> failing_names_;

  std::optional<std::chrono::steady_clock::time_point> held_until_;
  std::optional<std::thread::id> session_thread_;
  WindowId session_owner_ = kNoWindow;
  bool session_emptied_ = false;
  bool session_changed_ = false;
  int open_attempts_ = 0;

  std::string empty_failure_;
  int empty_failures_left_ = 0;
  std::string set_failure_;
  int set_failures_left_ = 0;
  bool owner_frozen_ = false;
  int stalled_reads_left_ = 0;
  FormatId stalled_format_ = kNoFormat;
  std::function<void()> on_next_read_;
  std::uint64_t served_conversions_ = 0;
  std::chrono::milliseconds fetch_settle_{0};
  bool own_contents_ = false;  // the current contents came from a session
  std::function<void()> change_observer_;
  std::function<void(std::uint32_t)> owner_gone_observer_;
};

// UTF-8 → UTF-16LE bytes with one terminating zero unit (CF_UNICODETEXT).
std::vector<std::uint8_t> FakeUtf16Text(std::string_view utf8);

}  // namespace pelta::platform
