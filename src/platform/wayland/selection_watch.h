// SelectionWatch: the thread "wl-selection" with its own Wayland
// connection and one data-control device on the first seat. It follows
// the clipboard selection (every selection event bumps the sequence
// number and keeps the new offer's MIME types), asks the current offer
// for data on behalf of readers on other threads, and owns and serves the
// program's own writes (one source offering every MIME type, kept until
// the compositor cancels it, served by one writer thread), counting the
// values other clients fetched.
//
// While an observer follows the changes, every change another client
// makes is kept as an arrival, in order: the values a prefetch plan names
// are asked of its offer the moment it arrives (before the next selection
// can replace it), read on the thread "wl-read" (never on "wl-selection")
// within their deadlines, and the arrival is handed over once they are
// read. A burst of copies is so kept whole even when its reader is slower
// than the copies.
//
// Thread safety: every public method may be called from any thread except
// the observer and the prefetch plan, which run on "wl-selection" or
// "wl-read" and must call none of them. Once set_observer() returned, the
// previous observer is not running and will not run again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/linux/clipboard_session.h"
#include "platform/types.h"
#include "platform/wayland/data_control.h"
#include "platform/wayland/dispatch_thread.h"
#include "platform/wayland/pipe_io.h"
#include "platform/wayland/wayland_connection.h"

namespace pelta::platform::wayland {

// One MIME type of an offer and the bytes served for it.
using OfferedData = OfferedValue;

// What the port knows about the selection right now.
struct WlSelectionState {
  std::uint32_t sequence = 1;
  std::uint64_t contents = 0;  // changes with every selection event
  bool has_contents = false;   // somebody offers data (not an empty selection)
  std::set<std::string> mime_types;
  WindowId own_window = kNoWindow;  // the writing session's window while ours
};

enum class WlSelectionChange { kNewContents, kOwnerGone };

// One change of the selection by another client, with the values read
// from its offer when it arrived.
struct WlArrival {
  WlSelectionChange change = WlSelectionChange::kNewContents;
  std::uint32_t sequence = 0;           // the number the change got
  std::uint32_t previous_sequence = 0;  // the number of the contents it replaced
  std::uint64_t contents = 0;
  bool has_contents = false;
  std::set<std::string> mime_types;
  // The values of the prefetch plan, by MIME type; other types are absent.
  std::map<std::string, PipeRead> values;
};

// One value to read from an offer as soon as it arrives: at most
// `max_bytes` (fewer when the arrival's budget is spent) within
// `deadlines`, counted from the arrival.
struct PrefetchRequest {
  std::string mime_type;
  std::size_t max_bytes = 0;
  PipeDeadlines deadlines;
};
using PrefetchPlan =
    std::function<std::vector<PrefetchRequest>(const std::set<std::string>& mime_types)>;
// Runs whenever an arrival may have become ready to take.
using WlArrivalObserver = std::function<void()>;

// Bytes the values of one arrival may hold together.
inline constexpr std::size_t kPrefetchBudgetBytes = std::size_t{8} * 1024 * 1024;
// Arrivals kept untaken; beyond them the oldest is dropped (its reader is
// not keeping up at all).
inline constexpr std::size_t kMaxPendingArrivals = 16;

class SelectionWatch {
 public:
  // Connects to `display` ("" = $WAYLAND_DISPLAY) and starts the thread
  // once the current selection is known. Fails when the compositor offers
  // no data-control protocol or no seat.
  static Result<std::unique_ptr<SelectionWatch>> Start(const std::string& display);
  ~SelectionWatch();

  WlSelectionState state();
  // The protocol in use ("ext_data_control_v1" or "zwlr_data_control_v1").
  const char* protocol_name() const { return protocol_->name; }
  // Starts (or, with nullptr, stops) keeping the changes other clients
  // make as arrivals; `observer` runs when one may be ready to take.
  void set_observer(WlArrivalObserver observer);
  // The values read from each arriving offer.
  void set_prefetch_plan(PrefetchPlan plan);
  // The oldest arrival not taken yet, once its values are read; nullptr
  // when there is none or it is still being read.
  std::shared_ptr<const WlArrival> take_arrival();
  // True while a change is kept and not taken yet (its values still being
  // read, or the listener not there yet).
  bool arrivals_pending();

  // Asks the owner of `contents` to write `mime_type` into `fd` (which the
  // call does not take). False when those contents were replaced already.
  bool receive(std::uint64_t contents, const std::string& mime_type, int fd);
  // Makes `offer` the selection, owned by `window`; returns the new
  // sequence number once the compositor has it.
  std::uint32_t publish(std::vector<OfferedData> offer, WindowId window);
  // How many values of the program's own sources went out whole to other
  // clients (the program's own reads through receive() left out); only
  // grows.
  std::uint64_t served_conversions() const { return served_->load(); }
  // Waits until the sequence number differs from `seen`; true iff it did.
  bool wait_for_change_after(std::uint32_t seen, std::chrono::milliseconds timeout);

 private:
  SelectionWatch(std::unique_ptr<WaylandConnection> conn, const DataControlProtocol& protocol);
  void on_lost();
  void serve_own(const std::string& mime_type, int fd);
  // Keeps the change just numbered as an arrival and asks `offer` for the
  // plan's values. REQUIRES: mutex_ held, on "wl-selection".
  void keep_arrival(WlArrival arrival, wl_proxy* offer);
  // Destroys `offer` unless it is current or still being read.
  // REQUIRES: mutex_ held, on "wl-selection" (or the watch going).
  void retire_offer(wl_proxy* offer);
  void read_arrivals();
  void notify_observer();
  void do_publish(std::vector<OfferedData> offer, WindowId window);

  static void on_data_offer(void* data, wl_proxy* device, wl_proxy* offer);
  static void on_selection(void* data, wl_proxy* device, wl_proxy* offer);
  static void on_finished(void* data, wl_proxy* device);
  static void on_primary_selection(void* data, wl_proxy* device, wl_proxy* offer);
  static void on_offer_mime(void* data, wl_proxy* offer, const char* mime_type);
  static void on_send(void* data, wl_proxy* source, const char* mime_type, std::int32_t fd);
  static void on_cancelled(void* data, wl_proxy* source);

  std::unique_ptr<WaylandConnection> conn_;
  const DataControlProtocol* protocol_;
  ProxyPtr seat_;
  ProxyPtr manager_;
  ProxyPtr device_;
  DispatchThread thread_;

  // "wl-selection" only: offers announced but not yet made the selection,
  // our live source with its data, and whether a publish is in progress.
  std::map<wl_proxy*, std::set<std::string>> announced_;
  wl_proxy* own_source_ = nullptr;
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> own_data_;
  bool publishing_ = false;
  bool publish_echoed_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  WlSelectionState state_;
  wl_proxy* current_offer_ = nullptr;  // guarded: readers send receive() on it
  // Requests of the program's own readers for its own source that the
  // source has not been asked to send yet (guarded): those sends are no
  // fetch by another client.
  std::uint32_t own_reads_pending_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> served_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  // Held while the observer runs, so replacing it waits for a call in
  // progress (its owner may be going away).
  std::mutex observer_mutex_;
  WlArrivalObserver observer_;  // guarded by observer_mutex_
  bool lost_ = false;

  // Arrivals (guarded): whether changes are kept, the plan, the arrivals
  // in order with whether their values are read, the reads "wl-read" has
  // still to do, and the offers it reads from (kept alive until then;
  // retired ones are destroyed once read).
  struct PendingArrival {
    std::shared_ptr<WlArrival> arrival;
    bool ready = false;
  };
  struct ReadJob {
    std::shared_ptr<WlArrival> arrival;
    wl_proxy* offer = nullptr;
    std::chrono::steady_clock::time_point asked_at;
    std::vector<std::pair<PrefetchRequest, std::unique_ptr<Pipe>>> reads;
  };
  bool following_ = false;
  PrefetchPlan plan_;
  std::deque<PendingArrival> arrivals_;
  std::deque<ReadJob> read_jobs_;
  std::set<wl_proxy*> offers_in_reading_;
  std::set<wl_proxy*> retired_offers_;
  std::condition_variable read_wanted_;
  bool reader_stop_ = false;
  int reader_cancel_fd_ = -1;  // readable once the watch goes
  std::thread reader_;

  // Serves the program's own source; declared last so it goes first.
  PipeWriter writer_;
};

}  // namespace pelta::platform::wayland
