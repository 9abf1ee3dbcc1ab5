// WaylandClipboard: format ids, sessions, pipe reads and collected writes.
#include "platform/wayland/wayland_clipboard.h"

#include "platform/linux/clipboard_formats.h"
#include "platform/wayland/pipe_io.h"

namespace pelta::platform::wayland {

namespace {

// The deadlines of the X11 backend: the hint is part of the format list
// (an owner that does not hand it over at once is busy); a value read in
// an open session may wait a second for each part and a few for all of it.
constexpr PipeDeadlines kHintDeadlines{std::chrono::milliseconds{150},
                                       std::chrono::milliseconds{150}};
constexpr PipeDeadlines kValueDeadlines{std::chrono::milliseconds{1000},
                                        std::chrono::milliseconds{3000}};
constexpr std::size_t kMaxHintBytes = 256;
// The most of one value read when its offer arrives; a larger one is read
// by the session that wants it, while its offer is current.
constexpr std::size_t kMaxPrefetchBytes = std::size_t{4} * 1024 * 1024;

// The formats capture reads, by name (the core's registered names and the
// standard ones), and the markers of content its application keeps out
// of clipboard histories.
constexpr std::string_view kCapturedFormats[] = {kUnicodeTextName,
                                                 "HTML Format",
                                                 "Rich Text Format",
                                                 "Chromium Web Custom MIME Data Format",
                                                 "PNG",
                                                 kDibName,
                                                 "CanIncludeInClipboardHistory"};
constexpr std::string_view kPrivateMarkers[] = {"ExcludeClipboardContentFromMonitorProcessing",
                                                "Clipboard Viewer Ignore"};

// What is read of an offer as soon as it arrives: its hint, and unless it
// may be private, the best offered form of each format capture reads (a
// session asks for the next form itself when that one is empty). A
// private copy's values are never asked for before a session decides on
// them.
std::vector<PrefetchRequest> prefetch_plan(const std::set<std::string>& types) {
  std::vector<PrefetchRequest> out;
  if (types.contains(std::string(kPasswordHintTarget))) {
    out.push_back({std::string(kPasswordHintTarget), kMaxHintBytes, kHintDeadlines});
    return out;
  }
  for (std::string_view marker : kPrivateMarkers) {
    if (!offered_forms(marker, types).empty()) return out;
  }
  for (std::string_view name : kCapturedFormats) {
    const std::vector<TargetForm> forms = offered_forms(name, types);
    if (!forms.empty()) out.push_back({forms.front().target, kMaxPrefetchBytes, kValueDeadlines});
  }
  return out;
}

// Asks the owner of `contents` for `mime_type`. Nothing when the contents
// were replaced before the request went out.
std::optional<PipeRead> fetch(SelectionWatch& watch, std::uint64_t contents,
                              const std::string& mime_type, std::size_t max_bytes,
                              PipeDeadlines deadlines) {
  Pipe pipe;
  if (!pipe.ok()) return std::nullopt;
  if (!watch.receive(contents, mime_type, pipe.write_fd())) return std::nullopt;
  pipe.close_write();  // the owner holds its own copy now
  return read_pipe(pipe.read_fd(), max_bytes, deadlines);
}

// The value of `mime_type` read when `arrival` came, when it answers a
// read of up to `max_bytes`: its data, or too large for that limit, or
// busy. Nothing when it must be asked for now (not read then, or cut at a
// smaller limit than this read's).
std::optional<PipeRead> prefetched(const WlArrival& arrival, const std::string& mime_type,
                                   std::size_t max_bytes) {
  auto it = arrival.values.find(mime_type);
  if (it == arrival.values.end()) return std::nullopt;
  const PipeRead& value = it->second;
  switch (value.kind) {
    case PipeRead::Kind::kData:
      if (value.bytes.size() > max_bytes)
        return PipeRead{PipeRead::Kind::kTooLarge, value.size, {}};
      return value;
    case PipeRead::Kind::kTooLarge:
      if (value.size > max_bytes) return value;
      return std::nullopt;
    case PipeRead::Kind::kTimedOut:
      return value;
  }
  return std::nullopt;
}

}  // namespace

WaylandClipboard::WaylandClipboard(SelectionWatch& watch) : watch_(watch) {
  watch_.set_prefetch_plan(prefetch_plan);
}

void WaylandClipboard::present(std::shared_ptr<const WlArrival> arrival) {
  std::lock_guard lock(mutex_);
  presented_ = std::move(arrival);
  listener_thread_ = std::this_thread::get_id();
}

const WlArrival* WaylandClipboard::presented_here() const {
  if (!presented_ || listener_thread_ != std::this_thread::get_id()) return nullptr;
  return presented_.get();
}

std::uint32_t WaylandClipboard::sequence_number() {
  {
    std::lock_guard lock(mutex_);
    if (const WlArrival* arrival = presented_here()) return arrival->sequence;
  }
  return watch_.state().sequence;
}

WindowId WaylandClipboard::owner() {
  {
    std::lock_guard lock(mutex_);
    if (presented_here()) return kNoWindow;  // another client's change
  }
  return watch_.state().own_window;
}

FormatId WaylandClipboard::register_format(std::string_view name) {
  return formats_.register_format(name);
}

bool WaylandClipboard::is_session_thread() { return session_ && session_->held_here(); }

bool WaylandClipboard::is_format_available(FormatId format) {
  if (format == kNoFormat) return false;
  const std::string name = format_name(format);
  if (name.empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (is_session_thread() && !session_->emptied) {
      return offers_format(session_->mime_types, session_->secret_hint, name);
    }
    // Outside a session the hint's value is unknown (reading it means
    // asking its owner); its presence counts, so a private copy is never
    // taken for an ordinary one.
    if (const WlArrival* arrival = presented_here()) {
      return offers_format(arrival->mime_types, true, name);
    }
  }
  const WlSelectionState state = watch_.state();
  return offers_format(state.mime_types, true, name);
}

bool WaylandClipboard::open(WindowId owner) {
  std::shared_ptr<const WlArrival> arrival;
  {
    std::lock_guard lock(mutex_);
    if (session_) return false;
    session_.emplace();
    session_->thread = std::this_thread::get_id();
    session_->window = owner;
    if (presented_here()) arrival = presented_;
  }
  std::uint64_t contents = 0;
  std::set<std::string> types;
  if (arrival) {
    contents = arrival->contents;
    types = arrival->mime_types;
  } else {
    WlSelectionState state = watch_.state();
    contents = state.contents;
    types = std::move(state.mime_types);
  }
  bool secret = false;
  const std::string hint_type(kPasswordHintTarget);
  if (types.contains(hint_type)) {
    std::optional<PipeRead> hint;
    if (arrival) hint = prefetched(*arrival, hint_type, kMaxHintBytes);
    // Not handed over when the offer came: asked again while it is current.
    if (!hint || hint->kind == PipeRead::Kind::kTimedOut) {
      hint = fetch(watch_, contents, hint_type, kMaxHintBytes, kHintDeadlines);
    }
    if (hint && hint->kind == PipeRead::Kind::kTimedOut) {
      std::lock_guard lock(mutex_);
      session_.reset();
      return false;  // busy
    }
    // Unreadable or replaced meanwhile: private, as on X11.
    secret = !hint || hint->kind != PipeRead::Kind::kData ||
             std::string_view(reinterpret_cast<const char*>(hint->bytes.data()),
                              hint->bytes.size()) == kPasswordHintSecret;
  }
  std::lock_guard lock(mutex_);
  session_->contents = contents;
  session_->mime_types = std::move(types);
  session_->secret_hint = secret;
  session_->arrival = std::move(arrival);
  return true;
}

void WaylandClipboard::close() {
  std::optional<WlClipboardSession> ended;
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread()) return;
    ended = std::move(session_);
    session_.reset();
  }
  if (!ended->emptied) return;
  // One source for every format set in the session.
  (void)watch_.publish(session_offer(*ended, formats_), ended->window);
  // The listener sees the clipboard as it is now, the program's write.
  std::lock_guard lock(mutex_);
  presented_.reset();
}

Status WaylandClipboard::empty() {
  std::lock_guard lock(mutex_);
  return empty_session(session_ ? &*session_ : nullptr);
}

Status WaylandClipboard::set_data(FormatId format, std::span<const std::uint8_t> bytes) {
  const bool registered = !format_name(format).empty();
  std::lock_guard lock(mutex_);
  return set_session_data(session_ ? &*session_ : nullptr, format, registered, bytes);
}

FormatRead WaylandClipboard::read(FormatId format, std::size_t max_bytes) {
  const std::string name = format_name(format);
  std::set<std::string> types;
  std::uint64_t contents = 0;
  std::shared_ptr<const WlArrival> arrival;
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread() || name.empty()) return FormatRead::Absent();
    // Reading back what this session set (before it is published).
    if (session_->emptied) return read_written(*session_, format, max_bytes);
    types = session_->mime_types;
    contents = session_->contents;
    arrival = session_->arrival;
  }
  for (const TargetForm& form : offered_forms(name, types)) {
    const std::size_t limit = x_limit(form.encoding, max_bytes);
    std::optional<PipeRead> got;
    if (arrival) got = prefetched(*arrival, form.target, limit);
    if (!got) got = fetch(watch_, contents, form.target, limit, kValueDeadlines);
    if (!got) return FormatRead::Absent();  // these contents are gone
    switch (got->kind) {
      case PipeRead::Kind::kTooLarge:
        return FormatRead::TooLarge(core_size_estimate(form.encoding, got->size));
      case PipeRead::Kind::kData: {
        if (got->bytes.empty()) continue;  // the owner refused this type
        std::vector<std::uint8_t> core = to_core(form.encoding, got->bytes);
        if (core.size() > max_bytes) return FormatRead::TooLarge(core.size());
        return FormatRead::Data(std::move(core));
      }
      case PipeRead::Kind::kTimedOut:
        // Its other forms would wait as long; the capture tries again later.
        return FormatRead::Busy();
    }
  }
  return FormatRead::Absent();
}

}  // namespace pelta::platform::wayland
