// FakeClipboard: sessions, contents, sequence numbers and test knobs.
#include "platform/fake/fake_clipboard.h"

#include <algorithm>

#include "rich/unicode_text.h"

namespace pelta::platform {

// Keeps one set of contents that two sides change: the program through a session (open, empty,
// set_data, close) and tests through the knobs, which need no session. A session belongs to the
// thread that opened it, and its writes land in formats_ at once, while the sequence number and
// the change observer wait for close(). Time comes from the FakeClock, so a hold by another
// application ends only when that clock moves. One mutex guards the state, and observers are
// copied under it and called after it is released, so they may call back in.
FakeClipboard::FakeClipboard(FakeClock& clock) : clock_(clock) {}

std::uint32_t FakeClipboard::sequence_number() {
  std::lock_guard lock(mutex_);
  return sequence_;
}

WindowId FakeClipboard::owner() {
  std::lock_guard lock(mutex_);
  return owner_;
}

FormatId FakeClipboard::register_format(std::string_view name) {
  if (name.empty()) return kNoFormat;
  std::lock_guard lock(mutex_);
  // Checked before the known names, so a name that already has an id is refused too once
  // FailRegistration() lists it. The id handed out earlier stays in registered_ and is still
  // served.
  if (std::find(failing_names_.begin(), failing_names_.end(), name) != failing_names_.end()) {
    return kNoFormat;
  }
  if (auto it = registered_.find(name); it != registered_.end()) return it->second;
  // Ids count up from kFirstRegisteredFormat: the first new name gets 0xC000, the second 0xC001.
  // Asking again for a known name returns above and uses up no id.
  const FormatId id = next_format_++;
  registered_.emplace(std::string(name), id);
  return id;
}

bool FakeClipboard::Served(FormatId format) {
  // The id alone decides which table applies: below 0xC000 it must be a standard format with a
  // served name, from there on it must have been handed out by register_format().
  if (format < kFirstRegisteredFormat) return !served_standard_format_name(format).empty();
  return std::any_of(registered_.begin(), registered_.end(),
                     [&](const auto& named) { return named.second == format; });
}

bool FakeClipboard::is_format_available(FormatId format) {
  if (format == kNoFormat) return false;
  std::lock_guard lock(mutex_);
  if (owner_frozen_ || !Served(format)) return false;
  return std::any_of(formats_.begin(), formats_.end(),
                     [&](const FormatBytes& f) { return f.first == format; });
}

bool FakeClipboard::HeldByOtherApp() {
  if (!held_until_) return false;
  // The end of the hold is exclusive: a hold of 50 ms set at 100 ms still blocks at 149 ms and is
  // over at 150 ms. The expired deadline is cleared here, so later calls return at the first
  // check.
  if (clock_.monotonic() >= *held_until_) {
    held_until_.reset();
    return false;
  }
  return true;
}

bool FakeClipboard::open(WindowId owner) {
  std::lock_guard lock(mutex_);
  ++open_attempts_;
  // An open session blocks every caller, including the thread that owns it: sessions don't nest.
  // The attempt was counted above, so open_attempts() includes the failed ones.
  if (session_thread_ || HeldByOtherApp()) return false;
  session_thread_ = std::this_thread::get_id();
  session_owner_ = owner;
  session_emptied_ = false;
  session_changed_ = false;
  return true;
}

void FakeClipboard::close() {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    // A close from a thread without the session does nothing, so it can't end another thread's
    // session.
    if (!session_thread_ || *session_thread_ != std::this_thread::get_id()) return;
    session_thread_.reset();
    // One session moves the sequence number once, however many formats it wrote. A session that
    // only read changes nothing and wakes no observer.
    if (session_changed_) {
      ++sequence_;
      own_contents_ = true;
      observer = change_observer_;
    }
  }
  if (observer) observer();
}

Status FakeClipboard::empty() {
  std::lock_guard lock(mutex_);
  if (!session_thread_ || *session_thread_ != std::this_thread::get_id()) {
    return MakeError("Thread does not have a clipboard open.");
  }
  // Tested after the session check, so a call without a session fails on its own and uses up none
  // of the armed failures.
  if (empty_failures_left_ > 0) {
    --empty_failures_left_;
    return MakeError(empty_failure_);
  }
  formats_.clear();
  declared_sizes_.clear();
  // Ownership passes to the window given to open(). A frozen old owner no longer matters, because
  // its contents are gone.
  owner_ = session_owner_;
  owner_frozen_ = false;
  session_emptied_ = true;
  session_changed_ = true;
  return {};
}

Status FakeClipboard::set_data(FormatId format, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (!Served(format)) return MakeError("The format is not registered.");
  // The session must have called empty() first; opening alone doesn't allow writing.
  if (!session_thread_ || *session_thread_ != std::this_thread::get_id() || !session_emptied_) {
    return MakeError("Thread does not have a clipboard open.");
  }
  if (set_failures_left_ > 0) {
    --set_failures_left_;
    return MakeError(set_failure_);
  }
  // Setting a format twice keeps one entry, which moves to the end of the order. A declared size
  // left by AddOversized() has to go as well, or read() would answer with zeros instead of these
  // bytes.
  std::erase_if(formats_, [&](const FormatBytes& f) { return f.first == format; });
  declared_sizes_.erase(format);
  formats_.emplace_back(format, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  session_changed_ = true;
  return {};
}

FormatRead FakeClipboard::read(FormatId format, std::size_t max_bytes) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    // The exchange makes the action run once. It runs before the lock is taken again, so it can
    // call SetContents(), and this same read then sees the new contents.
    action = std::exchange(on_next_read_, nullptr);
  }
  if (action) action();
  std::lock_guard lock(mutex_);
  if (!session_thread_ || *session_thread_ != std::this_thread::get_id() || !Served(format)) {
    return FormatRead::Absent();
  }
  // A frozen owner is checked before the stall count, so reads it blocks don't use up stalls.
  if (owner_frozen_) return FormatRead::Busy();
  if (stalled_reads_left_ > 0 && (stalled_format_ == kNoFormat || stalled_format_ == format)) {
    --stalled_reads_left_;
    return FormatRead::Busy();
  }
  // Looked up before formats_, where an oversized format has only an empty placeholder. With a
  // declared size of 100, a limit of 64 gives TooLarge(100), and a limit of 100 allocates and
  // returns 100 zero bytes.
  if (auto declared = declared_sizes_.find(format); declared != declared_sizes_.end()) {
    if (declared->second > max_bytes) return FormatRead::TooLarge(declared->second);
    return FormatRead::Data(std::vector<std::uint8_t>(declared->second, 0));
  }
  for (const auto& [id, bytes] : formats_) {
    if (id != format) continue;
    if (bytes.size() > max_bytes) return FormatRead::TooLarge(bytes.size());
    return FormatRead::Data(bytes);
  }
  return FormatRead::Absent();
}

// Ignores any open session and leaves it open, so a test can replace the contents in the middle of
// one. Clearing own_contents_ keeps later fetches out of served_conversions().
void FakeClipboard::SetContents(WindowId owner, std::vector<FormatBytes> formats) {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    formats_ = std::move(formats);
    declared_sizes_.clear();
    owner_ = owner;
    owner_frozen_ = false;
    own_contents_ = false;
    ++sequence_;
    observer = change_observer_;
  }
  if (observer) observer();
}

void FakeClipboard::AddOversized(FormatId format, std::size_t size) {
  std::lock_guard lock(mutex_);
  std::erase_if(formats_, [&](const FormatBytes& f) { return f.first == format; });
  // The empty entry makes the format show up as available and in contents(); its size lives in
  // declared_sizes_. The sequence number stays and no observer runs.
  formats_.emplace_back(format, std::vector<std::uint8_t>());
  declared_sizes_[format] = size;
}

void FakeClipboard::SetText(WindowId owner, std::string_view utf8) {
  SetContents(owner, {{kFormatUnicodeText, FakeUtf16Text(utf8)}});
}

void FakeClipboard::HoldOpenByOtherApp(std::chrono::milliseconds duration) {
  const auto until = clock_.monotonic() + duration;
  std::lock_guard lock(mutex_);
  held_until_ = until;
}

// A new call replaces the text and the count still left, so a count of 0 disarms the failure.
void FakeClipboard::FailEmpty(std::string text, int count) {
  std::lock_guard lock(mutex_);
  empty_failure_ = std::move(text);
  empty_failures_left_ = count;
}

void FakeClipboard::FailSetData(std::string text, int count) {
  std::lock_guard lock(mutex_);
  set_failure_ = std::move(text);
  set_failures_left_ = count;
}

void FakeClipboard::FailRegistration(std::string name) {
  std::lock_guard lock(mutex_);
  failing_names_.push_back(std::move(name));
}

void FakeClipboard::StallReads(int count, FormatId format) {
  std::lock_guard lock(mutex_);
  stalled_reads_left_ = count;
  stalled_format_ = format;
}

void FakeClipboard::FreezeOwner() {
  std::lock_guard lock(mutex_);
  owner_frozen_ = true;
}

void FakeClipboard::OnNextRead(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  on_next_read_ = std::move(action);
}

void FakeClipboard::SimulateOwnerExit() {
  std::function<void()> observer;
  std::function<void(std::uint32_t)> gone;
  std::uint32_t lost = 0;
  {
    std::lock_guard lock(mutex_);
    // Taken before the increment: if the lost contents had number 7, the owner-gone observer
    // receives 7 while sequence_number() already says 8.
    lost = sequence_;
    formats_.clear();
    declared_sizes_.clear();
    owner_ = kNoWindow;
    owner_frozen_ = false;
    own_contents_ = false;
    ++sequence_;
    observer = change_observer_;
    gone = owner_gone_observer_;
  }
  if (observer) observer();
  if (gone) gone(lost);
}

void FakeClipboard::SetOwnerGoneObserver(std::function<void(std::uint32_t)> observer) {
  std::lock_guard lock(mutex_);
  owner_gone_observer_ = std::move(observer);
}

void FakeClipboard::SetChangeObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  change_observer_ = std::move(observer);
}

std::vector<FormatBytes> FakeClipboard::contents() {
  std::lock_guard lock(mutex_);
  return formats_;
}

std::chrono::milliseconds FakeClipboard::fetch_settle() {
  std::lock_guard lock(mutex_);
  return fetch_settle_;
}

void FakeClipboard::SetFetchSettle(std::chrono::milliseconds settle) {
  std::lock_guard lock(mutex_);
  fetch_settle_ = settle;
}

std::uint64_t FakeClipboard::served_conversions() {
  std::lock_guard lock(mutex_);
  return served_conversions_;
}

// Counts the fetch in its own block because Text() locks the same mutex, which isn't recursive.
// The count moves even when the contents hold no text.
std::optional<std::string> FakeClipboard::FetchText() {
  {
    std::lock_guard lock(mutex_);
    if (own_contents_) ++served_conversions_;
  }
  return Text();
}

// Looks straight at the stored bytes, so it needs no session and neither a frozen owner nor armed
// stalls affect it.
std::optional<std::string> FakeClipboard::Text() {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(formats_.begin(), formats_.end(),
                           [](const FormatBytes& f) { return f.first == kFormatUnicodeText; });
    if (it == formats_.end()) return std::nullopt;
    bytes = it->second;
  }
  return rich::utf16_to_utf8(rich::utf16le_decode(bytes));
}

int FakeClipboard::open_attempts() {
  std::lock_guard lock(mutex_);
  return open_attempts_;
}

bool FakeClipboard::is_open() {
  std::lock_guard lock(mutex_);
  return session_thread_.has_value();
}

std::vector<std::uint8_t> FakeUtf16Text(std::string_view utf8) {
  return rich::utf16le_encode(rich::utf8_to_utf16(utf8));
}

}  // namespace pelta::platform
