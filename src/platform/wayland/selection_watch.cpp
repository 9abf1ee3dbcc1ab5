// SelectionWatch: the data-control device's event loop.
#include "platform/wayland/selection_watch.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <system_error>

#include "base/log.h"
#include "base/thread_name.h"

namespace pelta::platform::wayland {

namespace {

// The lowest version is enough: the seat is only passed on to get the data device, and no listener
// is put on it.
constexpr std::uint32_t kSeatVersion = 1;

// Frees the client-side proxy without sending a request; a version 1 seat has no release request
// to send.
void destroy_plain(wl_proxy* proxy) { wl_proxy_destroy(proxy); }

}  // namespace

// Until the dispatch thread starts, events are handled on the calling thread, inside the
// roundtrip. Each early return after the watch exists drops it, and the destructor copes with a
// half-started one by checking whether the reader runs and the descriptor is open.
Result<std::unique_ptr<SelectionWatch>> SelectionWatch::Start(const std::string& display) {
  auto conn = WaylandConnection::Open(display);
  if (!conn.ok()) return conn.error();
  const DataControlProtocol* protocol = pick_data_control(**conn);
  if (!protocol) {
    return MakeError(
        "the compositor offers no clipboard access (ext_data_control_v1 or "
        "zwlr_data_control_v1)");
  }
  std::unique_ptr<SelectionWatch> watch(new SelectionWatch(std::move(*conn), *protocol));
  if (!watch->seat_) return MakeError("the compositor offers no seat");
  // The device announces the current selection right away.
  if (wl_display_roundtrip(watch->conn_->display()) < 0) {
    return MakeError("the Wayland compositor closed the clipboard connection");
  }
  SelectionWatch* w = watch.get();
  // Must exist before the reader thread, which passes it to every read. The destructor writes to
  // it to break off a read in progress.
  w->reader_cancel_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->reader_cancel_fd_ < 0) return MakeError("cannot start the clipboard thread");
  try {
    w->reader_ = std::thread([w] { w->read_arrivals(); });
  } catch (const std::system_error&) {
    return MakeError("cannot start the clipboard thread");
  }
  if (!w->thread_.start(w->conn_->display(), "wl-selection", [w] { w->on_lost(); })) {
    return MakeError("cannot start the clipboard thread");
  }
  return watch;
}

SelectionWatch::SelectionWatch(std::unique_ptr<WaylandConnection> conn,
                               const DataControlProtocol& protocol)
    : conn_(std::move(conn)), protocol_(&protocol) {
  static const DeviceListener kDeviceListener = {on_data_offer, on_selection, on_finished,
                                                 on_primary_selection};
  seat_ = ProxyPtr(conn_->bind(wl_seat_interface, kSeatVersion), ProxyDeleter{destroy_plain});
  manager_ =
      ProxyPtr(conn_->bind(*protocol.manager, protocol.max_version), ProxyDeleter{destroy_manager});
  // A constructor cannot return an error, so a missing global leaves the members null and Start()
  // looks at them afterwards.
  if (!seat_ || !manager_) return;
  device_ = ProxyPtr(get_data_device(protocol, manager_.get(), seat_.get()),
                     ProxyDeleter{destroy_object});
  add_device_listener(device_.get(), &kDeviceListener, this);
}

// Teardown runs in dependency order. The reader is joined first because it posts to thread_, then
// the loop is stopped, and only then are proxies destroyed, with no other thread of the watch left
// to use them. conn_ is the first member declared and so outlives them all.
SelectionWatch::~SelectionWatch() {
  if (reader_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      reader_stop_ = true;
    }
    const std::uint64_t one = 1;
    // Two wakes for two places to wait: the descriptor ends a pipe read in progress, the condition
    // variable wakes a reader idle between jobs.
    [[maybe_unused]] ssize_t n = ::write(reader_cancel_fd_, &one, sizeof one);
    read_wanted_.notify_all();
    reader_.join();
  }
  if (reader_cancel_fd_ >= 0) ::close(reader_cancel_fd_);
  thread_.stop();
  for (auto& [offer, types] : announced_) destroy_object(offer);
  // Offers whose reads never ran, and replaced ones whose release the
  // stopped loop never got to.
  for (const ReadJob& job : read_jobs_) {
    // The set merges an offer that is both queued and retired, so it is destroyed once. The
    // current offer is left out because it is destroyed separately below.
    if (job.offer && job.offer != current_offer_) retired_offers_.insert(job.offer);
  }
  for (wl_proxy* offer : retired_offers_) destroy_object(offer);
  if (current_offer_) destroy_object(current_offer_);
  if (own_source_) destroy_object(own_source_);
  device_.reset();
  manager_.reset();
  seat_.reset();
}

WlSelectionState SelectionWatch::state() {
  std::lock_guard lock(mutex_);
  return state_;
}

// Taking observer_mutex_ first waits for a running observer to return. The order is
// observer_mutex_ before mutex_; taking them the other way round elsewhere could deadlock.
void SelectionWatch::set_observer(WlArrivalObserver observer) {
  std::lock_guard observer_lock(observer_mutex_);
  std::lock_guard lock(mutex_);
  following_ = observer != nullptr;
  if (!following_) arrivals_.clear();
  observer_ = std::move(observer);
}

void SelectionWatch::set_prefetch_plan(PrefetchPlan plan) {
  std::lock_guard lock(mutex_);
  plan_ = std::move(plan);
}

std::shared_ptr<const WlArrival> SelectionWatch::take_arrival() {
  std::lock_guard lock(mutex_);
  // Only the front is looked at, which keeps the order: if change 5 is still being read and change
  // 6 is ready, this returns nullptr until 5 is done.
  if (arrivals_.empty() || !arrivals_.front().ready) return nullptr;
  std::shared_ptr<const WlArrival> taken = std::move(arrivals_.front().arrival);
  arrivals_.pop_front();
  return taken;
}

bool SelectionWatch::arrivals_pending() {
  std::lock_guard lock(mutex_);
  return !arrivals_.empty();
}

void SelectionWatch::notify_observer() {
  std::lock_guard observer_lock(observer_mutex_);
  if (observer_) observer_();
}

void SelectionWatch::keep_arrival(WlArrival arrival, wl_proxy* offer) {
  // With 16 arrivals waiting, the 17th pushes out the first. A read job of the dropped arrival
  // still runs, but its result is no longer reachable through take_arrival().
  if (arrivals_.size() >= kMaxPendingArrivals) {
    log_line("wayland clipboard: a change was dropped unread; its reader is not keeping up");
    arrivals_.pop_front();
  }
  auto kept = std::make_shared<WlArrival>(std::move(arrival));
  // The time is taken now and not when the reader gets to the job, so time spent queued behind
  // other jobs counts against the `whole` deadline.
  ReadJob job{kept, offer, std::chrono::steady_clock::now(), {}};
  if (offer && plan_) {
    // The plan runs with mutex_ held, so a call from it back into the watch would lock the same
    // mutex twice.
    for (PrefetchRequest& request : plan_(kept->mime_types)) {
      auto pipe = std::make_unique<Pipe>();
      if (!pipe->ok()) continue;  // read later by a session, if at all
      offer_receive(offer, request.mime_type.c_str(), pipe->write_fd());
      // A pipe reports its end only once every write end is closed; with this one left open, each
      // read would last until its deadline.
      pipe->close_write();  // the owner holds its own copy once it is sent
      job.reads.emplace_back(std::move(request), std::move(pipe));
    }
  }
  // The write ends go out with the requests; the compositor has them
  // before any later request of this connection.
  if (!job.reads.empty()) wl_display_flush(conn_->display());
  // Nothing to read when the selection is empty, no plan is set, the plan names no type or no pipe
  // could be made; the arrival can then be taken at once.
  const bool ready = job.reads.empty();
  arrivals_.push_back({kept, ready});
  if (ready) return;
  // Marked before the lock is released, so that a selection replacing this offer makes
  // retire_offer() postpone its destruction.
  offers_in_reading_.insert(offer);
  read_jobs_.push_back(std::move(job));
  read_wanted_.notify_all();
}

// Callers must move current_offer_ on first, or the call does nothing. An offer being read is only
// noted in retired_offers_; the reader posts a second call when done, which removes the note
// before destroying, so the destructor does not destroy it again.
void SelectionWatch::retire_offer(wl_proxy* offer) {
  if (!offer || offer == current_offer_) return;
  if (offers_in_reading_.contains(offer)) {
    retired_offers_.insert(offer);
    return;
  }
  retired_offers_.erase(offer);
  destroy_object(offer);
}

void SelectionWatch::read_arrivals() {
  base::name_this_thread("wl-read");
  for (;;) {
    ReadJob job;
    {
      std::unique_lock lock(mutex_);
      read_wanted_.wait(lock, [&] { return reader_stop_ || !read_jobs_.empty(); });
      if (reader_stop_) return;
      job = std::move(read_jobs_.front());
      read_jobs_.pop_front();
    }
    // The arrival is nobody else's until it is marked ready.
    std::size_t budget = kPrefetchBudgetBytes;
    // The values share one budget of 8 MiB: after a first value of 5 MiB, a request for up to 6
    // MiB is limited to the 3 MiB left. A value that is too large keeps no bytes and so costs
    // nothing.
    for (auto& [request, pipe] : job.reads) {
      PipeRead got = read_pipe_until(pipe->read_fd(), std::min(request.max_bytes, budget),
                                     request.deadlines.step, job.asked_at + request.deadlines.whole,
                                     reader_cancel_fd_);
      budget -= std::min(budget, got.bytes.size());
      job.arrival->values[request.mime_type] = std::move(got);
      // Closes the read end before the next value is read, so an owner still writing a value that
      // was cut off is released now and not at the end of the job.
      pipe.reset();
    }
    {
      std::lock_guard lock(mutex_);
      // Matched by pointer; no entry is found if the arrival was dropped or cleared during the
      // read.
      for (PendingArrival& pending : arrivals_) {
        if (pending.arrival == job.arrival) pending.ready = true;
      }
      offers_in_reading_.erase(job.offer);
      if (retired_offers_.contains(job.offer)) {
        // Proxies are destroyed on "wl-selection", so the reader only posts the request.
        // retire_offer() checks the state again when the task runs.
        thread_.post([this, offer = job.offer] {
          std::lock_guard task_lock(mutex_);
          retire_offer(offer);
        });
      }
    }
    notify_observer();
  }
}

bool SelectionWatch::receive(std::uint64_t contents, const std::string& mime_type, int fd) {
  {
    // The loop destroys replaced offers under the same lock.
    std::lock_guard lock(mutex_);
    // A reader that saw contents 7 is refused once a new selection made them 8, so it cannot get
    // bytes of a different copy.
    if (lost_ || contents != state_.contents) return false;
    if (!current_offer_) {
      // Our own contents, where the compositor sent no offer of them back:
      // the loop serves them itself.
      if (state_.own_window == kNoWindow) return false;
      // The task runs after this call returns, when the caller may have closed `fd`, so it needs
      // its own descriptor; serve_own() takes that over.
      const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) return false;
      thread_.post([this, mime_type, copy] { serve_own(mime_type, copy); });
      return true;
    }
    // The offer of our own source: the compositor passes the request on to
    // it, and that send is this read, not a paste.
    if (state_.own_window != kNoWindow) ++own_reads_pending_;
    offer_receive(current_offer_, mime_type.c_str(), fd);
  }
  wl_display_flush(conn_->display());
  return true;
}

// Takes `fd` on both paths. No `delivered` callback is passed, so the program reading its own
// value is not counted as served.
void SelectionWatch::serve_own(const std::string& mime_type, int fd) {
  auto it = own_data_.find(mime_type);
  if (!own_source_ || it == own_data_.end()) {
    ::close(fd);
    return;
  }
  writer_.serve(fd, it->second);
}

std::uint32_t SelectionWatch::publish(std::vector<OfferedData> offer, WindowId window) {
  std::unique_lock lock(mutex_);
  if (lost_) return state_.sequence;
  bool done = false;
  // The source and own_data_ belong to "wl-selection", so the work is posted there and the caller
  // sleeps. Calling publish() on that thread would wait for itself.
  thread_.post([this, &done, offer = std::move(offer), window]() mutable {
    do_publish(std::move(offer), window);
    std::lock_guard task_lock(mutex_);
    done = true;
    changed_.notify_all();
  });
  changed_.wait(lock, [&] { return done || lost_; });
  return state_.sequence;
}

bool SelectionWatch::wait_for_change_after(std::uint32_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return state_.sequence != seen; });
}

void SelectionWatch::do_publish(std::vector<OfferedData> offer, WindowId window) {
  static const SourceListener kSourceListener = {on_send, on_cancelled};
  // Destroyed along with its data before the new source exists; on_send() and on_cancelled()
  // compare against own_source_ to ignore any other source.
  if (own_source_) destroy_object(own_source_);
  own_data_.clear();
  {
    std::lock_guard lock(mutex_);
    // Reads still counted were meant for the old source; left over, they would make the first
    // fetches by other clients look like the program's own.
    own_reads_pending_ = 0;
  }
  own_source_ = create_data_source(*protocol_, manager_.get());
  add_source_listener(own_source_, &kSourceListener, this);
  std::set<std::string> types;
  for (OfferedData& item : offer) {
    // When a type is listed twice the first value wins, and the source offers the type once.
    if (!types.insert(item.type).second) continue;
    source_offer(own_source_, item.type.c_str());
    own_data_[item.type] = std::move(item.bytes);
  }
  device_set_selection(device_.get(), own_source_);
  // The compositor echoes the new selection to every device, this one
  // included: it is numbered once, here, not again as another change.
  publishing_ = true;
  publish_echoed_ = false;
  // The echo reaches on_selection() inside this roundtrip, and that handler locks mutex_, so the
  // lock must not be held here.
  const bool alive = wl_display_roundtrip(conn_->display()) >= 0;
  publishing_ = false;
  std::lock_guard lock(mutex_);
  if (!alive) lost_ = true;
  if (!publish_echoed_ && current_offer_) {
    // No echo: the offer still held is the replaced contents'.
    wl_proxy* replaced = current_offer_;
    // Cleared first because retire_offer() leaves the current offer alone.
    current_offer_ = nullptr;
    retire_offer(replaced);
  }
  // Counted once with or without an echo: from sequence 4 this gives 5, as on_selection() returns
  // before its own increments while publishing_ is set.
  ++state_.sequence;
  ++state_.contents;
  state_.has_contents = true;
  state_.mime_types = std::move(types);
  state_.own_window = window;
  changed_.notify_all();
}

// Wakes a publish() that waits for a task; from now on receive() returns false.
void SelectionWatch::on_lost() {
  log_line("wayland clipboard: the compositor closed the connection");
  std::lock_guard lock(mutex_);
  lost_ = true;
  changed_.notify_all();
}

void SelectionWatch::on_data_offer(void* data, wl_proxy*, wl_proxy* offer) {
  static const OfferListener kOfferListener = {on_offer_mime};
  auto* self = static_cast<SelectionWatch*>(data);
  // Creates the empty entry that on_offer_mime() fills; the types are collected here until a
  // selection event names the offer.
  self->announced_[offer];
  add_offer_listener(offer, &kOfferListener, self);
}

void SelectionWatch::on_offer_mime(void* data, wl_proxy* offer, const char* mime_type) {
  auto* self = static_cast<SelectionWatch*>(data);
  if (auto it = self->announced_.find(offer); it != self->announced_.end()) {
    it->second.insert(mime_type);
  }
}

void SelectionWatch::on_selection(void* data, wl_proxy*, wl_proxy* offer) {
  auto* self = static_cast<SelectionWatch*>(data);
  std::set<std::string> types;
  if (offer) {
    if (auto it = self->announced_.find(offer); it != self->announced_.end()) {
      // Once it is the selection the offer is tracked by current_offer_; leaving it in announced_
      // too would have the destructor destroy it twice.
      types = std::move(it->second);
      self->announced_.erase(it);
    }
  }
  bool kept = false;
  {
    std::lock_guard lock(self->mutex_);
    wl_proxy* replaced = self->current_offer_;
    // Switched before retiring the old offer, which retire_offer() would otherwise take for the
    // current one. The same offer announced again is kept.
    self->current_offer_ = offer;
    if (replaced != offer) self->retire_offer(replaced);
    if (self->publishing_) {
      // The echo of our own source: do_publish() numbers it.
      self->publish_echoed_ = true;
      return;
    }
    WlArrival arrival;
    // This and had_contents are read before the state is overwritten: a change at sequence 7 is
    // recorded as previous 7, new 8.
    arrival.previous_sequence = self->state_.sequence;
    const bool had_contents = self->state_.has_contents;
    ++self->state_.sequence;
    ++self->state_.contents;
    self->state_.has_contents = offer != nullptr;
    self->state_.mime_types = std::move(types);
    self->state_.own_window = kNoWindow;
    // An empty selection after one with contents: the owner went away (on
    // wlroots the selection is cleared when its client exits).
    arrival.change =
        !offer && had_contents ? WlSelectionChange::kOwnerGone : WlSelectionChange::kNewContents;
    arrival.sequence = self->state_.sequence;
    arrival.contents = self->state_.contents;
    arrival.has_contents = self->state_.has_contents;
    arrival.mime_types = self->state_.mime_types;
    if (self->following_) {
      self->keep_arrival(std::move(arrival), offer);
      kept = true;
    }
    self->changed_.notify_all();
  }
  // Called without mutex_ to keep the lock order of set_observer(). If values are still being
  // read, take_arrival() gives nullptr now and "wl-read" notifies again later.
  if (kept) self->notify_observer();
}

// With lost_ set, receive() fails and publish() returns the present number without writing
// anything.
void SelectionWatch::on_finished(void* data, wl_proxy*) {
  auto* self = static_cast<SelectionWatch*>(data);
  log_line("wayland clipboard: the data-control device was withdrawn");
  std::lock_guard lock(self->mutex_);
  self->lost_ = true;
}

void SelectionWatch::on_primary_selection(void* data, wl_proxy*, wl_proxy* offer) {
  auto* self = static_cast<SelectionWatch*>(data);
  if (!offer) return;
  // on_data_offer() listed this offer like any other, so its entry must go before the proxy does.
  self->announced_.erase(offer);
  destroy_object(offer);  // only the clipboard selection is followed
}

// Owns `fd` from here: it is closed at once for a stale source or an unknown type, and otherwise
// handed to the writer.
void SelectionWatch::on_send(void* data, wl_proxy* source, const char* mime_type, std::int32_t fd) {
  auto* self = static_cast<SelectionWatch*>(data);
  auto it = self->own_data_.find(mime_type);
  if (source != self->own_source_ || it == self->own_data_.end()) {
    ::close(fd);
    return;
  }
  bool own_read = false;
  {
    std::lock_guard lock(self->mutex_);
    // Sends are matched by number, not by who asked: with two own reads pending, the next two
    // sends go uncounted and the third counts. receive() raises the number before it sends the
    // request, so the send cannot overtake it.
    own_read = self->own_reads_pending_ > 0;
    if (own_read) --self->own_reads_pending_;
  }
  if (own_read) {
    self->writer_.serve(fd, it->second);
    return;
  }
  // The callback holds its own share of the counter, so on "wl-serve" it does not touch the watch.
  // It runs only after the last byte, which leaves aborted transfers out.
  self->writer_.serve(fd, it->second, [served = self->served_] { served->fetch_add(1); });
}

// Another selection took over from ours. Clearing own_data_ does not cut off transfers in
// progress, since each shares ownership of its bytes. The pending count is reset because this
// source will be asked for nothing more.
void SelectionWatch::on_cancelled(void* data, wl_proxy* source) {
  auto* self = static_cast<SelectionWatch*>(data);
  if (source != self->own_source_) return;
  destroy_object(source);
  self->own_source_ = nullptr;
  self->own_data_.clear();
  std::lock_guard lock(self->mutex_);
  self->own_reads_pending_ = 0;
}

}  // namespace pelta::platform::wayland
