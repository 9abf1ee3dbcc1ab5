// X11Clipboard: format ids, sessions, bounded reads and collected writes.
#include "platform/x11/x11_clipboard.h"

#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/linux/clipboard_formats.h"
#include "platform/x11/selection_reader.h"

namespace pelta::platform::x11 {

namespace {

// A conversion answered late by a busy owner still gets this long for each
// step of a large read once the session is open, and this long for all of
// it: the listener thread (and the timers it runs) waits on the read.
constexpr ReadDeadlines kReadDeadlines{std::chrono::milliseconds{1000},
                                       std::chrono::milliseconds{10000}};

}  // namespace

Result<std::unique_ptr<X11Clipboard>> X11Clipboard::Create(const std::string& display) {
  auto selection = SelectionOwner::Start(display);
  if (!selection.ok()) return selection.error();
  auto reader = XConnection::Open(display);
  if (!reader.ok()) return reader.error();
  const xcb_window_t window = (*reader)->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
  auto base = follow_clipboard_owner(**reader, window);
  if (!base.ok()) return base.error();
  return std::unique_ptr<X11Clipboard>(
      new X11Clipboard(std::move(*selection), std::move(*reader), window, *base));
}

X11Clipboard::X11Clipboard(std::unique_ptr<SelectionOwner> selection,
                           std::unique_ptr<XConnection> reader, xcb_window_t reader_window,
                           std::uint8_t xfixes_event_base)
    : selection_(std::move(selection)),
      reader_(std::move(reader)),
      reader_window_(reader_window),
      xfixes_event_base_(xfixes_event_base) {
  owner_changed_ = [this](xcb_generic_event_t* e) { return note_owner_change(e); };
  // The program's own reads of its own contents are no paste.
  selection_->ignore_requestor(reader_window_);
}

bool X11Clipboard::note_owner_change(const xcb_generic_event_t* event) {
  if (event_type(event) != xfixes_event_base_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
  if (is_synthetic(event)) return false;  // another client's invention
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  const bool gone = notify->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
  last_change_ = {true, gone ? xcb_window_t{XCB_WINDOW_NONE} : notify->owner,
                  notify->selection_timestamp};
  return true;
}

void X11Clipboard::drain_owner_changes() {
  // Other events left here are answers to conversions given up on.
  while (EventPtr event = reader_->poll_event()) note_owner_change(event.get());
}

X11Clipboard::~X11Clipboard() = default;

std::uint32_t X11Clipboard::sequence_number() { return selection_->state().sequence; }

WindowId X11Clipboard::owner() {
  // Asked of the server each time: a notice can be stale, and the source
  // application of a copy is decided from this answer.
  xcb_connection_t* c = reader_->get();
  ReplyPtr<xcb_get_selection_owner_reply_t> current(xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, reader_->atom("CLIPBOARD")), nullptr));
  if (!current || current->owner == XCB_WINDOW_NONE) return kNoWindow;
  // The program's own offer is reported under its session's window.
  if (current->owner == selection_->window()) return selection_->state().owner;
  return static_cast<WindowId>(current->owner);
}

FormatId X11Clipboard::register_format(std::string_view name) {
  return formats_.register_format(name);
}

bool X11Clipboard::offers(const std::set<std::string>& targets, bool secret_hint,
                          const std::string& name) {
  return offers_format(targets, secret_hint, name);
}

bool X11Clipboard::is_session_thread() { return session_ && session_->held_here(); }

bool X11Clipboard::is_format_available(FormatId format) {
  if (format == kNoFormat) return false;
  const std::string name = format_name(format);
  if (name.empty()) return false;
  bool in_session = false;
  {
    std::lock_guard lock(mutex_);
    in_session = is_session_thread() && !session_->emptied;
  }
  if (in_session) {
    fetch_session_list();
    std::lock_guard lock(mutex_);
    return offers(session_->targets, session_->secret_hint, name);
  }
  const SelectionState state = selection_->state();
  return offers(state.targets, state.secret_hint, name);
}

bool X11Clipboard::open(WindowId owner) {
  std::lock_guard lock(mutex_);
  if (session_) return false;
  session_.emplace();
  session_->thread = std::this_thread::get_id();
  session_->window = owner;
  return true;
}

bool X11Clipboard::fetch_session_list() {
  {
    std::lock_guard lock(mutex_);
    if (session_->list_fetched) return !session_->list_busy;
  }
  // The session's TARGETS, from whoever owns the selection now. Nobody
  // owning it is an empty clipboard.
  const xcb_atom_t clipboard = reader_->atom("CLIPBOARD");
  ReplyPtr<xcb_get_selection_owner_reply_t> current(xcb_get_selection_owner_reply(
      reader_->get(), xcb_get_selection_owner(reader_->get(), clipboard), nullptr));
  // Owner changes made before that answer have all arrived by now.
  drain_owner_changes();
  std::set<std::string> targets;
  bool secret = false;
  bool busy = false;
  if (current && current->owner != XCB_WINDOW_NONE) {
    SelectionState cached = selection_->state();
    if (cached.targets_known && last_change_.seen && last_change_.owner == current->owner &&
        cached.owner == current->owner && cached.owner_time == last_change_.time) {
      // The list fetched at this very change: the owner is not asked twice.
      targets = std::move(cached.targets);
      secret = cached.secret_hint;
    } else {
      OfferList offer =
          fetch_offer_list(*reader_, reader_window_, kOfferListDeadlines, owner_changed_);
      // Replaced while asking: an empty session; the newer copy comes next.
      busy = !offer.answered && !offer.superseded;
      targets = std::move(offer.targets);
      secret = offer.secret_hint;
    }
  }
  std::lock_guard lock(mutex_);
  session_->list_fetched = true;
  session_->list_busy = busy;
  session_->targets = std::move(targets);
  session_->secret_hint = secret;
  return !busy;
}

void X11Clipboard::close() {
  std::optional<Session> ended;
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread()) return;
    ended = std::move(session_);
    session_.reset();
  }
  if (!ended->emptied) return;
  (void)selection_->publish(session_offer(*ended, formats_), ended->window);
}

Status X11Clipboard::empty() {
  std::lock_guard lock(mutex_);
  return empty_session(session_ ? &*session_ : nullptr);
}

Status X11Clipboard::set_data(FormatId format, std::span<const std::uint8_t> bytes) {
  const bool registered = !format_name(format).empty();
  std::lock_guard lock(mutex_);
  return set_session_data(session_ ? &*session_ : nullptr, format, registered, bytes);
}

FormatRead X11Clipboard::read(FormatId format, std::size_t max_bytes) {
  const std::string name = format_name(format);
  {
    std::lock_guard lock(mutex_);
    if (!is_session_thread() || name.empty()) return FormatRead::Absent();
    // Reading back what this session set (before it is published).
    if (session_->emptied) return read_written(*session_, format, max_bytes);
  }
  if (!fetch_session_list()) return FormatRead::Busy();
  std::vector<TargetForm> forms;
  {
    std::lock_guard lock(mutex_);
    forms = offered_forms(name, session_->targets);
  }
  for (const TargetForm& form : forms) {
    Conversion got = convert_selection(
        *reader_, reader_window_, reader_->atom("CLIPBOARD"), reader_->atom(form.target),
        x_limit(form.encoding, max_bytes), kReadDeadlines, owner_changed_);
    // TEXT is converted to an encoding of the owner's choice; the type of
    // the value names it.
    Encoding encoding = form.encoding;
    if (encoding == Encoding::kLatin1Text && got.type == reader_->atom("UTF8_STRING")) {
      encoding = Encoding::kText;
    }
    switch (got.kind) {
      case Conversion::Kind::kSuperseded:
        return FormatRead::Absent();  // these contents are gone
      case Conversion::Kind::kTooLarge:
        return FormatRead::TooLarge(core_size_estimate(encoding, got.size));
      case Conversion::Kind::kData: {
        std::vector<std::uint8_t> core = to_core(encoding, got.bytes);
        if (core.size() > max_bytes) return FormatRead::TooLarge(core.size());
        return FormatRead::Data(std::move(core));
      }
      case Conversion::Kind::kTimedOut:
        // Its other forms would wait as long; the capture tries again later.
        return FormatRead::Busy();
      case Conversion::Kind::kRefused:
        continue;
    }
  }
  return FormatRead::Absent();
}

}  // namespace pelta::platform::x11
