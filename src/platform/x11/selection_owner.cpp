// SelectionOwner: XFixes tracking of the CLIPBOARD owner, the TARGETS
// cache, and serving the program's own clipboard contents.
#include "platform/x11/selection_owner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <future>

#include "base/log.h"
#include "platform/linux/clipboard_formats.h"
#include "platform/x11/selection_reader.h"

namespace pelta::platform::x11 {

namespace {

// An INCR transfer that stalls this long is dropped.
constexpr std::chrono::seconds kTransferStall{5};
// Bounds the wait for the server's time in do_publish. publish() waits one second longer, so the
// more exact error from the thread can still reach the caller.
constexpr std::chrono::seconds kPublishDeadline{3};

// The owner-change notice in `event`; null for other events and for
// notices another client sent (only the server's own are true).
const xcb_xfixes_selection_notify_event_t* as_owner_notice(const xcb_generic_event_t& event,
                                                           std::uint8_t xfixes_event_base) {
  if (event_type(&event) != xfixes_event_base + XCB_XFIXES_SELECTION_NOTIFY) return nullptr;
  if (is_synthetic(&event)) return nullptr;
  return reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(&event);
}

}  // namespace

Result<std::uint8_t> follow_clipboard_owner(XConnection& conn, xcb_window_t window) {
  xcb_connection_t* c = conn.get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (ext == nullptr || !ext->present) return MakeError("the X server lacks the XFIXES extension");
  ReplyPtr<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  if (!version) return MakeError("the X server's XFIXES extension does not answer");
  // The last two masks report an owner that vanished without a successor; handle_event turns both
  // into "gone".
  xcb_xfixes_select_selection_input(c, window, conn.atom("CLIPBOARD"),
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  conn.flush();
  // The server assigns this number at run time, so notices are recognized by adding the XFixes
  // offset to it.
  return ext->first_event;
}

// For a burst with owners A, A, B, both A notices count as replaced because B follows, and B does
// not. A later notice with no owner at all also differs from A and counts.
bool owner_replaced_later(const xcb_generic_event_t& notice, std::span<const EventPtr> later,
                          std::uint8_t xfixes_event_base) {
  const auto* first = as_owner_notice(notice, xfixes_event_base);
  if (first == nullptr) return false;
  for (const EventPtr& event : later) {
    const auto* next = as_owner_notice(*event, xfixes_event_base);
    if (next == nullptr || next->selection != first->selection) continue;
    // The owner's own exit or a second take by the same window leaves
    // nothing newer to read elsewhere: only another owner counts.
    if (next->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
        next->owner != first->owner) {
      return true;
    }
  }
  return false;
}

// The state of one INCR send between two property deletions. It shares ownership of the bytes, so
// a new publish or a lost selection can empty offer_ while the transfer still finishes with the
// old value.
struct SelectionOwner::Transfer {
  xcb_window_t requestor;
  std::uint32_t previous_mask;  // this connection's event mask on it before its transfers
  xcb_atom_t property;
  xcb_atom_t type;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::size_t offset = 0;
  // Set at the announcement and again with each chunk; run() measures the stall from here.
  std::chrono::steady_clock::time_point last_step;
};

// Handed from publish() to the selection thread. Both hold it through a shared_ptr, so the promise
// stays valid even when the caller stops waiting first.
struct SelectionOwner::PublishJob {
  std::vector<OfferedTarget> targets;
  WindowId session_window;
  std::promise<Result<std::uint32_t>> done;
};

Result<std::unique_ptr<SelectionOwner>> SelectionOwner::Start(const std::string& display) {
  auto conn = XConnection::Open(display);
  if (!conn.ok()) return conn.error();
  auto probe = XConnection::Open(display);
  if (!probe.ok()) return probe.error();
  // The second connection is for asking other owners for their targets, which keeps those waits
  // and their events apart from the events that conn_ serves.
  std::unique_ptr<SelectionOwner> self(new SelectionOwner(std::move(*conn), std::move(*probe)));
  self->window_ = self->conn_->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
  // Property events are needed on this window because convert_selection learns of each INCR chunk
  // through a PropertyNotify.
  self->probe_window_ = self->probe_->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
  self->refused_requestors_ = {self->window_, self->probe_window_};
  auto base = follow_clipboard_owner(*self->conn_, self->window_);
  if (!base.ok()) return base.error();
  self->xfixes_event_base_ = *base;
  // Nonblocking, so neither wake() nor the read in run() can hang on the counter.
  self->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self->wake_fd_ < 0) return MakeError("cannot create an eventfd");
  // Started last, since run() uses the windows, the event base and the eventfd without further
  // checks. The raw pointer stays valid because the destructor joins the thread.
  self->thread_ = std::thread([raw = self.get()] { raw->run(); });
  return self;
}

SelectionOwner::SelectionOwner(std::unique_ptr<XConnection> conn,
                               std::unique_ptr<XConnection> probe)
    : conn_(std::move(conn)), probe_(std::move(probe)) {}

// The order matters: stop_ is set before the wake so that the loop sees it on its next round, and
// the eventfd is closed only after the join because the thread polls it until then.
SelectionOwner::~SelectionOwner() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SelectionOwner::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

SelectionState SelectionOwner::state() {
  std::lock_guard lock(mutex_);
  return state_;
}

// The thread calls a copy of the observer, so the previous one may still be running, or about to
// run, when this returns.
void SelectionOwner::set_observer(SelectionObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void SelectionOwner::refuse_requestor(xcb_window_t window) {
  std::lock_guard lock(mutex_);
  refused_requestors_.insert(window);
}

bool SelectionOwner::refused_requestor(xcb_window_t window) {
  std::lock_guard lock(mutex_);
  return refused_requestors_.contains(window);
}

bool SelectionOwner::wait_for_change_after(std::uint32_t sequence,
                                           std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Compares against the reported number, not state_.sequence: that one moves before the observer
  // runs, this one after it returns. Testing for a difference instead of "greater" also survives
  // the wrap of the counter.
  return changed_.wait_for(lock, timeout, [&] { return reported_sequence_ != sequence; });
}

// Runs on the caller's thread and only queues the job; do_publish does the X work. The observer
// must not call this, because it runs on the thread that would have to answer, and the wait would
// last until the timeout.
Result<std::uint32_t> SelectionOwner::publish(std::vector<OfferedTarget> targets,
                                              WindowId session_window) {
  auto job = std::make_shared<PublishJob>();
  job->targets = std::move(targets);
  job->session_window = session_window;
  auto result = job->done.get_future();
  {
    std::lock_guard lock(mutex_);
    if (stop_) return MakeError("the clipboard connection is closed");
    jobs_.push_back(job);
  }
  wake();
  // Four seconds in all. The job is shared, so the thread can still complete it after this caller
  // has left.
  if (result.wait_for(kPublishDeadline + std::chrono::seconds(1)) != std::future_status::ready) {
    return MakeError("the X server did not answer");
  }
  return result.get();
}

// Each round runs queued publishes, handles the events that have arrived, expires stalled
// transfers, and then sleeps until the X socket or the eventfd has something, or the timeout ends.
void SelectionOwner::run() {
  for (;;) {
    std::vector<std::shared_ptr<PublishJob>> jobs;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      // Takes the jobs out under the lock and runs them without it, since do_publish locks mutex_
      // itself.
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) do_publish(*job);
    // Everything that arrived, as one batch: an owner already replaced
    // within it is counted but not probed (in a burst of copies the probe
    // would only keep the newest owner waiting).
    std::vector<EventPtr> batch;
    while (EventPtr event = conn_->poll_event()) batch.push_back(std::move(event));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // Each event is compared only with those after it, so the last owner notice of the batch is
      // still probed.
      const bool replaced = owner_replaced_later(
          *batch[i], std::span<const EventPtr>(batch).subspan(i + 1), xfixes_event_base_);
      handle_event(batch[i].get(), replaced);
    }
    if (conn_->broken()) {
      log_line("x11: the clipboard connection to the X server broke");
      break;
    }
    // Stalled INCR transfers are dropped.
    const auto now = std::chrono::steady_clock::now();
    // Walks backwards because end_transfer erases the element; the indexes still to be visited do
    // not shift.
    for (std::size_t i = transfers_.size(); i-- > 0;) {
      if (now - transfers_[i]->last_step > kTransferStall) end_transfer(i);
    }
    // Requests still in the output buffer must go out before the sleep, or the other side would
    // wait for them.
    conn_->flush();
    // Without transfers the poll has no timeout. With one it wakes at least every second, so an
    // otherwise idle loop drops a stalled transfer roughly five to six seconds after its last
    // step.
    pollfd fds[2] = {{conn_->fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(fds, 2, transfers_.empty() ? -1 : 1000);
    // Reading resets the counter; left set, it would make each later poll return at once. Several
    // wakes collapse into one read, which is enough because the next round takes the whole job
    // list.
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(wake_fd_, &count, sizeof count);
    }
  }
  // Fail publishes that will never run.
  std::lock_guard lock(mutex_);
  // publish() keeps its own reference to the job, so merely dropping the list would leave it
  // waiting for its full timeout.
  for (auto& job : jobs_) job->done.set_value(MakeError("the clipboard connection is closed"));
  jobs_.clear();
}

void SelectionOwner::handle_event(xcb_generic_event_t* event, bool replaced) {
  const std::uint8_t type = event_type(event);
  // Tested outside the switch because the event base is known only at run time and cannot be a
  // case label.
  if (type == xfixes_event_base_ + XCB_XFIXES_SELECTION_NOTIFY) {
    const auto* notify = as_owner_notice(*event, xfixes_event_base_);
    if (notify == nullptr) return;  // made up by another client
    const bool gone = notify->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
    on_owner_change(gone ? xcb_window_t{XCB_WINDOW_NONE} : notify->owner,
                    notify->selection_timestamp, gone, replaced);
    return;
  }
  switch (type) {
    case XCB_SELECTION_REQUEST:
      serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      break;
    case XCB_SELECTION_CLEAR:
      // Only the server's notice means the selection was taken; one sent by
      // another client would stop the program serving its own clipboard.
      if (!is_synthetic(event)) offer_.clear();
      break;
    case XCB_PROPERTY_NOTIFY:
      // The PropertyNotify events of requestors arrive here too, because serve() selects them for
      // the length of an INCR transfer.
      continue_transfer(*reinterpret_cast<xcb_property_notify_event_t*>(event));
      break;
    default:
      break;
  }
}

// Records a change of hands, tells the observer, and only then marks the change as reported. A
// replaced or absent owner still gets a sequence number, but with no targets and targets_known
// false.
void SelectionOwner::on_owner_change(xcb_window_t owner, xcb_timestamp_t time, bool gone,
                                     bool replaced) {
  if (owner == window_) return;  // our own publish was counted when it happened
  OfferList offer;
  if (owner != XCB_WINDOW_NONE && !replaced) {
    // Done before taking the lock: the owner may be slow to answer, and state() must not wait for
    // it.
    offer = fetch_offer_list(*probe_, probe_window_, kOfferListDeadlines);
  }
  std::uint32_t previous = 0;
  SelectionObserver observer;
  {
    std::lock_guard lock(mutex_);
    previous = state_.sequence;
    // Zero is skipped when the counter wraps: 4294967295 is followed by 1.
    state_.sequence = previous + 1 == 0 ? 1 : previous + 1;
    state_.owner = owner;
    state_.targets = std::move(offer.targets);
    state_.secret_hint = offer.secret_hint;
    state_.targets_known = offer.answered;
    state_.owner_time = time;
    // Copied so that the call below runs without the lock; an observer that calls state() would
    // otherwise deadlock.
    observer = observer_;
  }
  if (observer) {
    observer(gone ? SelectionChange::kOwnerGone : SelectionChange::kNewOwner, previous);
  }
  std::lock_guard lock(mutex_);
  reported_sequence_ = state_.sequence;
  changed_.notify_all();
}

// Takes the selection, confirms it, then stores the offer and the new state. Each path sets the
// promise exactly once, as a second set_value would throw.
void SelectionOwner::do_publish(PublishJob& job) {
  xcb_connection_t* c = conn_->get();
  // A real server time is needed, not XCB_CURRENT_TIME: it is served as TIMESTAMP and recorded as
  // owner_time.
  const xcb_timestamp_t time =
      conn_->server_time(window_, std::chrono::steady_clock::now() + kPublishDeadline);
  if (time == 0) {
    job.done.set_value(MakeError("the X server did not answer"));
    return;
  }
  const xcb_atom_t clipboard = conn_->atom("CLIPBOARD");
  xcb_set_selection_owner(c, window_, clipboard, time);
  // SetSelectionOwner has no reply, and the server silently ignores one whose time is older than
  // the last change. Asking for the owner is how the outcome is learned.
  ReplyPtr<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
  if (!owner || owner->owner != window_) {
    job.done.set_value(MakeError("another client holds the clipboard selection"));
    return;
  }
  // Replaced only after ownership is confirmed, so a failed publish leaves the previous offer as
  // it was.
  offer_ = job.targets;
  owned_since_ = time;
  std::set<std::string> names;
  bool secret = false;
  for (const OfferedTarget& t : offer_) {
    names.insert(t.type);
    // The presence of the hint target is enough here; its value is not looked at.
    if (t.type == kPasswordHintTarget) secret = true;
  }
  std::uint32_t sequence = 0;
  std::uint32_t previous = 0;
  SelectionObserver observer;
  {
    std::lock_guard lock(mutex_);
    previous = state_.sequence;
    state_.sequence = previous + 1 == 0 ? 1 : previous + 1;
    // Readers see the session's window as the owner, although the X owner is window_.
    state_.owner = job.session_window;
    state_.targets = std::move(names);
    state_.secret_hint = secret;
    state_.targets_known = false;  // a reader asks our own window again
    state_.owner_time = time;
    sequence = state_.sequence;
    observer = observer_;
  }
  // Set after the state is updated, so the returned number is already visible through state(), and
  // before the observer, so the caller does not wait for it. publish() can therefore return before
  // the change is reported.
  job.done.set_value(sequence);
  if (observer) observer(SelectionChange::kNewOwner, previous);
  std::lock_guard lock(mutex_);
  reported_sequence_ = sequence;
  changed_.notify_all();
}

void SelectionOwner::count_conversion(xcb_window_t requestor) {
  if (requestor == window_ || requestor == probe_window_) return;
  if (requestor == ignored_requestor_.load()) return;
  served_conversions_.fetch_add(1);
}

// Answers one conversion request: the value is written into a property of the requestor, then a
// SelectionNotify says where it is. Unknown targets, or a request when nothing is offered, get a
// refusal instead.
void SelectionOwner::serve(const xcb_selection_request_event_t& request) {
  xcb_connection_t* c = conn_->get();
  bool served_data = false;  // a whole value went out (not TARGETS, TIMESTAMP or INCR)
  // Older clients may leave the property out; the convention is then to use the target atom as the
  // property name.
  const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
  bool ok = false;
  if (refused_requestor(request.requestor)) {
    // Nothing is written into the program's own windows, and no answer is
    // sent there either: the program asked for nothing.
    return;
  }
  if (request.owner == window_ && !offer_.empty()) {
    const std::string target = conn_->atom_name(request.target);
    if (target == "TARGETS") {
      // These two are answered by serve() itself and are not part of offer_, so they are added
      // here.
      std::vector<xcb_atom_t> atoms = {conn_->atom("TARGETS"), conn_->atom("TIMESTAMP")};
      for (const OfferedTarget& t : offer_) atoms.push_back(conn_->atom(t.type));
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(atoms.size()), atoms.data());
      ok = true;
    } else if (target == "TIMESTAMP") {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                          32, 1, &owned_since_);
      ok = true;
    } else {
      auto it = std::find_if(offer_.begin(), offer_.end(),
                             [&](const OfferedTarget& t) { return t.type == target; });
      if (it != offer_.end()) {
        const auto& bytes = *it->bytes;
        // A value of exactly 262144 bytes still goes out whole; one byte more starts an INCR
        // transfer.
        if (bytes.size() > kIncrChunkBytes) {
          // The deletions of the chunks drive the transfer, so this
          // connection watches the requestor's properties until it ends.
          auto same = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) {
            return t->requestor == request.requestor;
          });
          std::uint32_t previous = 0;
          if (same != transfers_.end()) {
            // With a transfer already running, the mask on the server includes the property events
            // added for it. Reusing the saved one keeps end_transfer from restoring that altered
            // mask.
            previous = (*same)->previous_mask;
          } else {
            ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, request.requestor), nullptr));
            previous = attributes ? attributes->your_event_mask : 0;
          }
          // Setting the mask replaces this connection's old one on that window, so the earlier
          // bits are kept. It is sent before the announcement so that the deletion which asks for
          // the first chunk is not missed.
          const std::uint32_t events = previous | XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
          const auto size = static_cast<std::uint32_t>(bytes.size());
          // Announces only the total size; the data follows in continue_transfer once the
          // requestor deletes this property.
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                              conn_->atom("INCR"), 32, 1, &size);
          auto transfer = std::make_unique<Transfer>();
          transfer->requestor = request.requestor;
          transfer->previous_mask = previous;
          transfer->property = property;
          transfer->type = request.target;
          transfer->bytes = it->bytes;
          transfer->last_step = std::chrono::steady_clock::now();
          transfers_.push_back(std::move(transfer));
        } else {
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                              8, static_cast<std::uint32_t>(bytes.size()), bytes.data());
          // Set only for values sent whole. An INCR value is counted by continue_transfer after
          // its last step.
          served_data = true;
        }
        ok = true;
      }
    }
  }
  xcb_selection_notify_event_t reply{};
  reply.response_type = XCB_SELECTION_NOTIFY;
  reply.time = request.time;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  // A property of None is how a requestor recognizes a refusal.
  reply.property = ok ? property : xcb_atom_t{XCB_ATOM_NONE};
  // With an empty event mask the server delivers the event to the client that created the
  // requestor window.
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&reply));
  conn_->flush();
  if (served_data) count_conversion(request.requestor);
}

// Sends the next chunk each time the requestor deletes the last one. For 600000 bytes the writes
// are 262144, 262144, 75712 and finally 0 bytes; the empty one tells the requestor that the value
// is complete.
void SelectionOwner::continue_transfer(const xcb_property_notify_event_t& notify) {
  // Writing a chunk raises a notice as well, with the state "new value"; reacting to it would
  // overwrite data not yet read.
  if (notify.state != XCB_PROPERTY_DELETE) return;
  // Window and property must both match, since one requestor can have several transfers running on
  // different properties.
  auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) {
    return t->requestor == notify.window && t->property == notify.atom;
  });
  if (it == transfers_.end()) return;
  Transfer& t = **it;
  const auto index = static_cast<std::size_t>(it - transfers_.begin());
  const std::size_t left = t.bytes->size() - t.offset;
  const std::size_t chunk = std::min(left, kIncrChunkBytes);
  xcb_change_property(conn_->get(), XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                      static_cast<std::uint32_t>(chunk), t.bytes->data() + t.offset);
  t.offset += chunk;
  t.last_step = std::chrono::steady_clock::now();
  if (chunk == 0) {
    // Copied first because end_transfer destroys the Transfer that t refers to.
    const xcb_window_t requestor = t.requestor;
    end_transfer(index);
    conn_->flush();
    count_conversion(requestor);
    return;
  }
  conn_->flush();
}

void SelectionOwner::end_transfer(std::size_t index) {
  // Both values are read before the erase, which frees the transfer.
  const xcb_window_t requestor = transfers_[index]->requestor;
  const std::uint32_t previous = transfers_[index]->previous_mask;
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
  const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                [&](const auto& t) { return t->requestor == requestor; });
  // Another transfer to the same window still depends on its property events, so the mask goes
  // back only with the last one.
  if (more) return;
  xcb_change_window_attributes(conn_->get(), requestor, XCB_CW_EVENT_MASK, &previous);
  conn_->flush();
}

}  // namespace pelta::platform::x11
