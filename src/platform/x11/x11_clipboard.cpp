// X11Clipboard: the CLIPBOARD selection as a selection transport (owner
// and TARGETS questions, conversions with deadlines, the selection thread
// publishing and serving the program's writes).
#include "platform/x11/x11_clipboard.h"

#include <xcb/xfixes.h>

#include <atomic>

#include "platform/x11/selection_reader.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

namespace {

// A conversion answered late by a busy owner still gets this long for each
// step of a large read once the session is open, and this long for all of
// it: the listener thread (and the timers it runs) waits on the read.
constexpr ReadDeadlines kReadDeadlines{std::chrono::milliseconds{1000},
                                       std::chrono::milliseconds{10000}};

}  // namespace

class XSelectionTransport final : public SelectionTransport {
 public:
  XSelectionTransport(std::unique_ptr<SelectionOwner> selection,
                      std::unique_ptr<XConnection> reader, xcb_window_t reader_window,
                      std::uint8_t xfixes_event_base);

  std::uint32_t sequence() override { return selection_->state().sequence; }
  WindowId owner() override;
  SelectionOffer current_offer() override;
  std::unique_ptr<SelectionContents> open_contents() override;
  void publish(std::vector<OfferedValue> offer, WindowId window) override {
    (void)selection_->publish(std::move(offer), window);
  }
  std::uint64_t served_conversions() override { return selection_->served_conversions(); }
  std::chrono::milliseconds fetch_settle() override { return fetch_settle_.load(); }

  void set_fetch_settle(std::chrono::milliseconds settle) { fetch_settle_.store(settle); }
  SelectionOwner& selection() { return *selection_; }

  // Session thread: the TARGETS (and hint) of whoever owns the selection
  // now. False when the owner did not answer in time.
  bool fetch_offer(SelectionOffer& out);
  // Session thread: one conversion of the selection to `form`.
  SelectionValue convert(const TargetForm& form, std::size_t max_bytes);

 private:
  // The last owner change the session's connection has seen.
  struct OwnerChange {
    bool seen = false;
    xcb_window_t owner = XCB_WINDOW_NONE;
    std::uint32_t time = 0;
  };

  // Session thread only: notes `event` when it is an owner change.
  bool note_owner_change(const xcb_generic_event_t* event);
  // Session thread only: notes every owner change received so far.
  void drain_owner_changes();

  std::unique_ptr<SelectionOwner> selection_;
  // The session's connection: used only by the thread holding the session
  // (and for the owner query, which any thread may send).
  std::unique_ptr<XConnection> reader_;
  const xcb_window_t reader_window_;
  const std::uint8_t xfixes_event_base_;
  OwnerChange last_change_;  // session thread only
  ChangeSignal owner_changed_;
  std::atomic<std::chrono::milliseconds> fetch_settle_{std::chrono::milliseconds::zero()};
};

namespace {

// The contents a session opened on: whoever owns the selection while the
// session asks. Their TARGETS are fetched on first use only.
class XContents final : public SelectionContents {
 public:
  explicit XContents(XSelectionTransport& x) : x_(x) {}

  const SelectionOffer* offer() override {
    if (!fetched_) {
      fetched_ = true;
      busy_ = !x_.fetch_offer(offer_);
    }
    return busy_ ? nullptr : &offer_;
  }
  SelectionValue read(const TargetForm& form, std::size_t max_bytes) override {
    return x_.convert(form, max_bytes);
  }

 private:
  XSelectionTransport& x_;
  bool fetched_ = false;  // the owner was asked for its TARGETS
  bool busy_ = false;     // ... and did not answer in time
  SelectionOffer offer_;
};

}  // namespace

XSelectionTransport::XSelectionTransport(std::unique_ptr<SelectionOwner> selection,
                                         std::unique_ptr<XConnection> reader,
                                         xcb_window_t reader_window, std::uint8_t xfixes_event_base)
    : selection_(std::move(selection)),
      reader_(std::move(reader)),
      reader_window_(reader_window),
      xfixes_event_base_(xfixes_event_base) {
  owner_changed_ = [this](xcb_generic_event_t* e) { return note_owner_change(e); };
  // The program's own reads of its own contents are no paste.
  selection_->ignore_requestor(reader_window_);
}

bool XSelectionTransport::note_owner_change(const xcb_generic_event_t* event) {
  if (event_type(event) != xfixes_event_base_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
  if (is_synthetic(event)) return false;  // another client's invention
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  const bool gone = notify->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
  last_change_ = {true, gone ? xcb_window_t{XCB_WINDOW_NONE} : notify->owner,
                  notify->selection_timestamp};
  return true;
}

void XSelectionTransport::drain_owner_changes() {
  // Other events left here are answers to conversions given up on.
  while (EventPtr event = reader_->poll_event()) note_owner_change(event.get());
}

WindowId XSelectionTransport::owner() {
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

SelectionOffer XSelectionTransport::current_offer() {
  SelectionState state = selection_->state();
  return {std::move(state.targets), state.secret_hint};
}

std::unique_ptr<SelectionContents> XSelectionTransport::open_contents() {
  // Nothing is asked yet: a session that only writes never waits on the
  // owner.
  return std::make_unique<XContents>(*this);
}

bool XSelectionTransport::fetch_offer(SelectionOffer& out) {
  // The session's TARGETS, from whoever owns the selection now. Nobody
  // owning it is an empty clipboard.
  const xcb_atom_t clipboard = reader_->atom("CLIPBOARD");
  ReplyPtr<xcb_get_selection_owner_reply_t> current(xcb_get_selection_owner_reply(
      reader_->get(), xcb_get_selection_owner(reader_->get(), clipboard), nullptr));
  // Owner changes made before that answer have all arrived by now.
  drain_owner_changes();
  out = {};
  if (!current || current->owner == XCB_WINDOW_NONE) return true;
  SelectionState cached = selection_->state();
  if (cached.targets_known && last_change_.seen && last_change_.owner == current->owner &&
      cached.owner == current->owner && cached.owner_time == last_change_.time) {
    // The list fetched at this very change: the owner is not asked twice.
    out = {std::move(cached.targets), cached.secret_hint};
    return true;
  }
  OfferList offer = fetch_offer_list(*reader_, reader_window_, kOfferListDeadlines, owner_changed_);
  out = {std::move(offer.targets), offer.secret_hint};
  // Replaced while asking: an empty session; the newer copy comes next.
  return offer.answered || offer.superseded;
}

SelectionValue XSelectionTransport::convert(const TargetForm& form, std::size_t max_bytes) {
  Conversion got =
      convert_selection(*reader_, reader_window_, reader_->atom("CLIPBOARD"),
                        reader_->atom(form.target), max_bytes, kReadDeadlines, owner_changed_);
  // TEXT is converted to an encoding of the owner's choice; the type of
  // the value names it.
  Encoding encoding = form.encoding;
  if (encoding == Encoding::kLatin1Text && got.type == reader_->atom("UTF8_STRING")) {
    encoding = Encoding::kText;
  }
  switch (got.kind) {
    case Conversion::Kind::kSuperseded:
      return {SelectionValue::Kind::kGone};
    case Conversion::Kind::kTooLarge:
      return {SelectionValue::Kind::kTooLarge, got.size, {}, encoding};
    case Conversion::Kind::kData:
      return {SelectionValue::Kind::kData, got.bytes.size(), std::move(got.bytes), encoding};
    case Conversion::Kind::kTimedOut:
      return {SelectionValue::Kind::kBusy};
    case Conversion::Kind::kRefused:
      break;
  }
  return {SelectionValue::Kind::kRefused};
}

Result<std::unique_ptr<X11Clipboard>> X11Clipboard::Create(const std::string& display) {
  auto selection = SelectionOwner::Start(display);
  if (!selection.ok()) return selection.error();
  auto reader = XConnection::Open(display);
  if (!reader.ok()) return reader.error();
  const xcb_window_t window = (*reader)->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
  auto base = follow_clipboard_owner(**reader, window);
  if (!base.ok()) return base.error();
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::make_unique<XSelectionTransport>(
      std::move(*selection), std::move(*reader), window, *base)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<XSelectionTransport> transport)
    : SelectionClipboard(std::move(transport)) {}

X11Clipboard::~X11Clipboard() = default;

XSelectionTransport& X11Clipboard::x_transport() {
  return static_cast<XSelectionTransport&>(transport());
}

void X11Clipboard::set_fetch_settle(std::chrono::milliseconds settle) {
  x_transport().set_fetch_settle(settle);
}

SelectionOwner& X11Clipboard::selection() { return x_transport().selection(); }

}  // namespace pelta::platform::x11
