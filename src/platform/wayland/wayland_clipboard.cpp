// WaylandClipboard: data-control as a selection transport (the offer of
// each selection event, values read through pipes, the listener's
// presented change, the program's writes published as one source).
#include "platform/wayland/wayland_clipboard.h"

#include <mutex>
#include <thread>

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

// The contents a session opened on: their offer as it was then, the
// change presented to the listener when it opened there, and reads asked
// of their owner while they are current.
class WlContents final : public SelectionContents {
 public:
  WlContents(SelectionWatch& watch, std::uint64_t contents, SelectionOffer offer,
             std::shared_ptr<const WlArrival> arrival)
      : watch_(watch),
        contents_(contents),
        offer_(std::move(offer)),
        arrival_(std::move(arrival)) {}

  const SelectionOffer* offer() override { return &offer_; }

  SelectionValue read(const TargetForm& form, std::size_t max_bytes) override {
    std::optional<PipeRead> got;
    if (arrival_) got = prefetched(*arrival_, form.target, max_bytes);
    if (!got) got = fetch(watch_, contents_, form.target, max_bytes, kValueDeadlines);
    if (!got) return {SelectionValue::Kind::kGone};
    switch (got->kind) {
      case PipeRead::Kind::kTooLarge:
        return {SelectionValue::Kind::kTooLarge, got->size, {}, form.encoding};
      case PipeRead::Kind::kData:
        // Nothing written: the owner refused this type.
        if (got->bytes.empty()) return {SelectionValue::Kind::kRefused};
        return {SelectionValue::Kind::kData, got->size, std::move(got->bytes), form.encoding};
      case PipeRead::Kind::kTimedOut:
        break;
    }
    return {SelectionValue::Kind::kBusy};
  }

 private:
  SelectionWatch& watch_;
  const std::uint64_t contents_;
  const SelectionOffer offer_;
  // The presented change the session opened on (listener thread), whose
  // values were read when it arrived.
  const std::shared_ptr<const WlArrival> arrival_;
};

}  // namespace

class DataControlTransport final : public SelectionTransport {
 public:
  explicit DataControlTransport(SelectionWatch& watch) : watch_(watch) {
    watch_.set_prefetch_plan(prefetch_plan);
  }

  std::uint32_t sequence() override;
  WindowId owner() override;
  SelectionOffer current_offer() override;
  std::unique_ptr<SelectionContents> open_contents() override;
  void publish(std::vector<OfferedValue> offer, WindowId window) override;
  std::uint64_t served_conversions() override { return watch_.served_conversions(); }
  std::chrono::milliseconds fetch_settle() override { return kPipedReaderSettle; }

  void present(std::shared_ptr<const WlArrival> arrival);

 private:
  // The change presented to the calling thread, if it is the listener's.
  // REQUIRES: mutex_ held.
  const WlArrival* presented_here() const;

  SelectionWatch& watch_;
  std::mutex mutex_;
  std::shared_ptr<const WlArrival> presented_;  // guarded
  std::thread::id listener_thread_;             // guarded
};

void DataControlTransport::present(std::shared_ptr<const WlArrival> arrival) {
  std::lock_guard lock(mutex_);
  presented_ = std::move(arrival);
  listener_thread_ = std::this_thread::get_id();
}

const WlArrival* DataControlTransport::presented_here() const {
  if (!presented_ || listener_thread_ != std::this_thread::get_id()) return nullptr;
  return presented_.get();
}

std::uint32_t DataControlTransport::sequence() {
  {
    std::lock_guard lock(mutex_);
    if (const WlArrival* arrival = presented_here()) return arrival->sequence;
  }
  return watch_.state().sequence;
}

WindowId DataControlTransport::owner() {
  {
    std::lock_guard lock(mutex_);
    if (presented_here()) return kNoWindow;  // another client's change
  }
  return watch_.state().own_window;
}

SelectionOffer DataControlTransport::current_offer() {
  // Outside a session the hint's value is unknown (reading it means asking
  // its owner); its presence counts, so a private copy is never taken for
  // an ordinary one.
  {
    std::lock_guard lock(mutex_);
    if (const WlArrival* arrival = presented_here()) return {arrival->mime_types, true};
  }
  WlSelectionState state = watch_.state();
  return {std::move(state.mime_types), true};
}

std::unique_ptr<SelectionContents> DataControlTransport::open_contents() {
  std::shared_ptr<const WlArrival> arrival;
  {
    std::lock_guard lock(mutex_);
    if (presented_here()) arrival = presented_;
  }
  std::uint64_t contents = 0;
  SelectionOffer offer;
  if (arrival) {
    contents = arrival->contents;
    offer.types = arrival->mime_types;
  } else {
    WlSelectionState state = watch_.state();
    contents = state.contents;
    offer.types = std::move(state.mime_types);
  }
  const std::string hint_type(kPasswordHintTarget);
  if (offer.types.contains(hint_type)) {
    std::optional<PipeRead> hint;
    if (arrival) hint = prefetched(*arrival, hint_type, kMaxHintBytes);
    // Not handed over when the offer came: asked again while it is current.
    if (!hint || hint->kind == PipeRead::Kind::kTimedOut) {
      hint = fetch(watch_, contents, hint_type, kMaxHintBytes, kHintDeadlines);
    }
    if (hint && hint->kind == PipeRead::Kind::kTimedOut) return nullptr;  // busy
    // Unreadable or replaced meanwhile: private, as on X11.
    offer.secret_hint = !hint || hint->kind != PipeRead::Kind::kData ||
                        std::string_view(reinterpret_cast<const char*>(hint->bytes.data()),
                                         hint->bytes.size()) == kPasswordHintSecret;
  }
  return std::make_unique<WlContents>(watch_, contents, std::move(offer), std::move(arrival));
}

void DataControlTransport::publish(std::vector<OfferedValue> offer, WindowId window) {
  (void)watch_.publish(std::move(offer), window);
  // The listener sees the clipboard as it is now, the program's write.
  std::lock_guard lock(mutex_);
  presented_.reset();
}

WaylandClipboard::WaylandClipboard(SelectionWatch& watch)
    : SelectionClipboard(std::make_unique<DataControlTransport>(watch)) {}

WaylandClipboard::~WaylandClipboard() = default;

void WaylandClipboard::present(std::shared_ptr<const WlArrival> arrival) {
  static_cast<DataControlTransport&>(transport()).present(std::move(arrival));
}

}  // namespace pelta::platform::wayland
