// WaylandClipboard: format ids, sessions, pipe reads and collected writes.
#include "platform/wayland/wayland_clipboard.h"

#include "platform/linux/clipboard_formats.h"
#include "platform/wayland/pipe_io.h"

namespace pelta::platform::wayland {

namespace {

// The deadlines of the X11 backend: the hint is part of the format list
// (an owner that does not answer for it is busy), and each step of a read
// in an open session may wait longer.
constexpr std::chrono::milliseconds kHintAnswerDeadline{150};
constexpr std::chrono::milliseconds kReadStepDeadline{1000};
constexpr std::size_t kMaxHintBytes = 256;

// Asks the owner of `contents` for `mime_type`. Nothing when the contents
// were replaced before the request went out.
std::optional<PipeRead> fetch(SelectionWatch& watch, std::uint64_t contents,
                              const std::string& mime_type, std::size_t max_bytes,
                              std::chrono::milliseconds deadline) {
  Pipe pipe;
  if (!pipe.ok()) return std::nullopt;
  if (!watch.receive(contents, mime_type, pipe.write_fd())) return std::nullopt;
  pipe.close_write();  // the owner holds its own copy now
  return read_pipe(pipe.read_fd(), max_bytes, deadline);
}

}  // namespace

std::uint32_t WaylandClipboard::sequence_number() { return watch_.state().sequence; }

WindowId WaylandClipboard::owner() { return watch_.state().own_window; }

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
  }
  // Outside a session the hint's value is unknown (reading it means asking
  // its owner); its presence counts, so a private copy is never taken for
  // an ordinary one.
  const WlSelectionState state = watch_.state();
  return offers_format(state.mime_types, true, name);
}

bool WaylandClipboard::open(WindowId owner) {
  {
    std::lock_guard lock(mutex_);
    if (session_) return false;
    session_.emplace();
    session_->thread = std::this_thread::get_id();
    session_->window = owner;
  }
  const WlSelectionState state = watch_.state();
  bool secret = false;
  if (state.mime_types.contains(std::string(kPasswordHintTarget))) {
    auto hint = fetch(watch_, state.contents, std::string(kPasswordHintTarget), kMaxHintBytes,
                      kHintAnswerDeadline);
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
  session_->contents = state.contents;
  session_->mime_types = state.mime_types;
  session_->secret_hint = secret;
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
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread() || name.empty()) return FormatRead::Absent();
    // Reading back what this session set (before it is published).
    if (session_->emptied) return read_written(*session_, format, max_bytes);
    types = session_->mime_types;
    contents = session_->contents;
  }
  for (const TargetForm& form : offered_forms(name, types)) {
    auto got =
        fetch(watch_, contents, form.target, x_limit(form.encoding, max_bytes), kReadStepDeadline);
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
