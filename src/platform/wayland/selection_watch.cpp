// SelectionWatch: the data-control device's event loop.
#include "platform/wayland/selection_watch.h"

#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include "base/log.h"
#include "platform/wayland/pipe_io.h"

namespace pelta::platform::wayland {

namespace {

constexpr std::uint32_t kSeatVersion = 1;

void destroy_plain(wl_proxy* proxy) { wl_proxy_destroy(proxy); }

}  // namespace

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
  if (!seat_ || !manager_) return;
  device_ = ProxyPtr(get_data_device(protocol, manager_.get(), seat_.get()),
                     ProxyDeleter{destroy_object});
  add_device_listener(device_.get(), &kDeviceListener, this);
}

SelectionWatch::~SelectionWatch() {
  thread_.stop();
  for (auto& [offer, types] : announced_) destroy_object(offer);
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

void SelectionWatch::set_observer(WlSelectionObserver observer) {
  std::lock_guard lock(observer_mutex_);
  observer_ = std::move(observer);
}

bool SelectionWatch::receive(std::uint64_t contents, const std::string& mime_type, int fd) {
  {
    // The loop destroys replaced offers under the same lock.
    std::lock_guard lock(mutex_);
    if (lost_ || contents != state_.contents) return false;
    if (!current_offer_) {
      // Our own contents, where the compositor sent no offer of them back:
      // the loop serves them itself.
      if (state_.own_window == kNoWindow) return false;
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

void SelectionWatch::serve_own(const std::string& mime_type, int fd) {
  auto it = own_data_.find(mime_type);
  if (!own_source_ || it == own_data_.end()) {
    ::close(fd);
    return;
  }
  serve_in_background(fd, it->second);
}

std::uint32_t SelectionWatch::publish(std::vector<OfferedData> offer, WindowId window) {
  std::unique_lock lock(mutex_);
  if (lost_) return state_.sequence;
  bool done = false;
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
  if (own_source_) destroy_object(own_source_);
  own_data_.clear();
  {
    std::lock_guard lock(mutex_);
    own_reads_pending_ = 0;
  }
  own_source_ = create_data_source(*protocol_, manager_.get());
  add_source_listener(own_source_, &kSourceListener, this);
  std::set<std::string> types;
  for (OfferedData& item : offer) {
    if (!types.insert(item.type).second) continue;
    source_offer(own_source_, item.type.c_str());
    own_data_[item.type] = std::move(item.bytes);
  }
  device_set_selection(device_.get(), own_source_);
  // The compositor echoes the new selection to every device, this one
  // included: it is numbered once, here, not again as another change.
  publishing_ = true;
  publish_echoed_ = false;
  const bool alive = wl_display_roundtrip(conn_->display()) >= 0;
  publishing_ = false;
  std::lock_guard lock(mutex_);
  if (!alive) lost_ = true;
  if (!publish_echoed_ && current_offer_) {
    // No echo: the offer still held is the replaced contents'.
    destroy_object(current_offer_);
    current_offer_ = nullptr;
  }
  ++state_.sequence;
  ++state_.contents;
  state_.has_contents = true;
  state_.mime_types = std::move(types);
  state_.own_window = window;
  changed_.notify_all();
}

void SelectionWatch::on_lost() {
  log_line("wayland clipboard: the compositor closed the connection");
  std::lock_guard lock(mutex_);
  lost_ = true;
  changed_.notify_all();
}

void SelectionWatch::on_data_offer(void* data, wl_proxy*, wl_proxy* offer) {
  static const OfferListener kOfferListener = {on_offer_mime};
  auto* self = static_cast<SelectionWatch*>(data);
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
      types = std::move(it->second);
      self->announced_.erase(it);
    }
  }
  // The observer hears of the change before anyone can see the new state:
  // whoever sees the new sequence number finds the notification queued.
  std::lock_guard observer_lock(self->observer_mutex_);
  std::lock_guard lock(self->mutex_);
  if (self->current_offer_ && self->current_offer_ != offer) {
    destroy_object(self->current_offer_);
  }
  self->current_offer_ = offer;
  if (self->publishing_) {
    // The echo of our own source: do_publish() numbers it.
    self->publish_echoed_ = true;
    return;
  }
  const std::uint32_t previous = self->state_.sequence;
  const bool had_contents = self->state_.has_contents;
  ++self->state_.sequence;
  ++self->state_.contents;
  self->state_.has_contents = offer != nullptr;
  self->state_.mime_types = std::move(types);
  self->state_.own_window = kNoWindow;
  // An empty selection after one with contents: the owner went away (on
  // wlroots the selection is cleared when its client exits).
  const WlSelectionChange change =
      !offer && had_contents ? WlSelectionChange::kOwnerGone : WlSelectionChange::kNewContents;
  if (self->observer_) self->observer_(change, previous);
  self->changed_.notify_all();
}

void SelectionWatch::on_finished(void* data, wl_proxy*) {
  auto* self = static_cast<SelectionWatch*>(data);
  log_line("wayland clipboard: the data-control device was withdrawn");
  std::lock_guard lock(self->mutex_);
  self->lost_ = true;
}

void SelectionWatch::on_primary_selection(void* data, wl_proxy*, wl_proxy* offer) {
  auto* self = static_cast<SelectionWatch*>(data);
  if (!offer) return;
  self->announced_.erase(offer);
  destroy_object(offer);  // only the clipboard selection is followed
}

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
    own_read = self->own_reads_pending_ > 0;
    if (own_read) --self->own_reads_pending_;
  }
  if (own_read) {
    serve_in_background(fd, it->second);
    return;
  }
  serve_in_background(fd, it->second, [served = self->served_] { served->fetch_add(1); });
}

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
