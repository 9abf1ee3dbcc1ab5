// SelectionClipboard: format ids, sessions, reads through the offered
// forms and collected writes, over a desktop's selection transport.
#include "platform/linux/selection_clipboard.h"

#include <thread>

namespace pelta::platform {

SelectionClipboard::SelectionClipboard(std::unique_ptr<SelectionTransport> transport)
    : transport_(std::move(transport)) {}

SelectionClipboard::~SelectionClipboard() = default;

FormatId SelectionClipboard::register_format(std::string_view name) {
  return formats_.register_format(name);
}

bool SelectionClipboard::is_session_thread() { return session_ && session_->held_here(); }

SelectionContents* SelectionClipboard::reading_contents() {
  std::lock_guard lock(mutex_);
  if (!is_session_thread() || session_->emptied) return nullptr;
  return session_->contents.get();
}

bool SelectionClipboard::is_format_available(FormatId format) {
  if (format == kNoFormat) return false;
  const std::string name = format_name(format);
  if (name.empty()) return false;
  // Inside a session that reads: the offer of the contents it opened on.
  if (SelectionContents* contents = reading_contents()) {
    const SelectionOffer* offer = contents->offer();
    return offer && offers_format(offer->types, offer->secret_hint, name);
  }
  const SelectionOffer offer = transport_->current_offer();
  return offers_format(offer.types, offer.secret_hint, name);
}

bool SelectionClipboard::open(WindowId owner) {
  {
    std::lock_guard lock(mutex_);
    if (session_) return false;
    session_.emplace();
    session_->thread = std::this_thread::get_id();
    session_->window = owner;
  }
  // Pinning the contents may ask their owner something (with a deadline):
  // no lock is held meanwhile, and the session already keeps others out.
  std::unique_ptr<SelectionContents> contents = transport_->open_contents();
  std::lock_guard lock(mutex_);
  if (!contents) {
    session_.reset();
    return false;  // busy
  }
  session_->contents = std::move(contents);
  return true;
}

void SelectionClipboard::close() {
  std::optional<Session> ended;
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread()) return;
    ended = std::move(session_);
    session_.reset();
  }
  if (!ended->emptied) return;
  // One offer of every format set in the session.
  transport_->publish(session_offer(*ended, formats_), ended->window);
}

Status SelectionClipboard::empty() {
  std::lock_guard lock(mutex_);
  return empty_session(session_ ? &*session_ : nullptr);
}

Status SelectionClipboard::set_data(FormatId format, std::span<const std::uint8_t> bytes) {
  const bool registered = !format_name(format).empty();
  std::lock_guard lock(mutex_);
  return set_session_data(session_ ? &*session_ : nullptr, format, registered, bytes);
}

FormatRead SelectionClipboard::read(FormatId format, std::size_t max_bytes) {
  const std::string name = format_name(format);
  SelectionContents* contents = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread() || name.empty()) return FormatRead::Absent();
    // Reading back what this session set (before it is published).
    if (session_->emptied) return read_written(*session_, format, max_bytes);
    contents = session_->contents.get();
  }
  const SelectionOffer* offer = contents->offer();
  if (!offer) return FormatRead::Busy();
  for (const TargetForm& form : offered_forms(name, offer->types)) {
    SelectionValue got = contents->read(form, x_limit(form.encoding, max_bytes));
    switch (got.kind) {
      case SelectionValue::Kind::kGone:
        return FormatRead::Absent();  // these contents are gone
      case SelectionValue::Kind::kTooLarge:
        return FormatRead::TooLarge(core_size_estimate(got.encoding, got.size));
      case SelectionValue::Kind::kData: {
        std::vector<std::uint8_t> core = to_core(got.encoding, got.bytes);
        if (core.size() > max_bytes) return FormatRead::TooLarge(core.size());
        return FormatRead::Data(std::move(core));
      }
      case SelectionValue::Kind::kBusy:
        // Its other forms would wait as long; the capture tries again later.
        return FormatRead::Busy();
      case SelectionValue::Kind::kRefused:
        continue;
    }
  }
  return FormatRead::Absent();
}

}  // namespace pelta::platform
