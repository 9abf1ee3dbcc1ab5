// SelectionOwner: the thread "x11-selection" with its own X connection. It
// follows the CLIPBOARD selection through XFixes (bumping the sequence
// number and caching the new owner's TARGETS, fetched with a deadline), and
// owns and serves the program's own writes (every target, INCR for large
// data) until another client takes the selection over.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/linux/clipboard_session.h"
#include "platform/types.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/x_connection.h"

namespace pelta::platform::x11 {

// Values larger than this are served in INCR chunks of this size.
inline constexpr std::size_t kIncrChunkBytes = std::size_t{256} * 1024;

// One target of an offer: its name and the bytes served for it.
using OfferedTarget = OfferedValue;

// What the port knows about the selection right now.
struct SelectionState {
  std::uint32_t sequence = 1;
  WindowId owner = kNoWindow;     // X owner, or the writing session's window
  std::set<std::string> targets;  // the owner's TARGETS at the change
  bool secret_hint = false;       // the password-manager hint said "secret"
  // The owner answered for `targets` (not busy, not skipped as replaced);
  // `owner_time` is the server time at which it took the selection, so a
  // reader can tell this list from one of a later copy by the same window.
  bool targets_known = false;
  std::uint32_t owner_time = 0;
};

// Starts XFixes on `conn` (the version request each connection needs) and
// asks for the CLIPBOARD owner-change notices (new owner, owner window
// destroyed, owner client gone) on `window`. Returns the first XFixes
// event number.
Result<std::uint8_t> follow_clipboard_owner(XConnection& conn, xcb_window_t window);

// True when an owner-change notice among `later` (events read after
// `notice`, in order) shows that another window, or nobody, took the
// selection from `notice`'s owner. Its TARGETS are then not worth asking:
// a conversion now reaches the newer owner. The last notice of a burst is
// never replaced, so the newest copy is always probed.
bool owner_replaced_later(const xcb_generic_event_t& notice, std::span<const EventPtr> later,
                          std::uint8_t xfixes_event_base);

// Changes reported to the observer (on the selection thread, no lock held).
enum class SelectionChange {
  kNewOwner,   // another client (or nobody) took the selection
  kOwnerGone,  // the owner exited or its window was destroyed: contents lost
};
using SelectionObserver =
    std::function<void(SelectionChange change, std::uint32_t previous_sequence)>;

class SelectionOwner {
 public:
  static Result<std::unique_ptr<SelectionOwner>> Start(const std::string& display);
  ~SelectionOwner();

  SelectionState state();
  // Takes the selection with `targets`, reported as owned by `session_window`.
  // Returns the new sequence number once the selection is ours, or an error.
  Result<std::uint32_t> publish(std::vector<OfferedTarget> targets, WindowId session_window);
  void set_observer(SelectionObserver observer);
  // Conversion requests naming `window` (a window of this program) as the
  // requestor are refused: the program never asks the serving side to
  // write into its own windows, so such a request is forged.
  void refuse_requestor(xcb_window_t window);
  // How many times another client has fetched data (any target but TARGETS
  // and TIMESTAMP, an INCR transfer once it is complete) from the
  // program's own offers. Requests from `ignored` windows are not counted.
  std::uint64_t served_conversions() const { return served_conversions_.load(); }
  // Requests from `window` (the program's own reader) are not counted.
  void ignore_requestor(xcb_window_t window) { ignored_requestor_.store(window); }
  // Test hook: waits until a change numbered after `sequence` was handled
  // and reported. False on timeout.
  bool wait_for_change_after(std::uint32_t sequence, std::chrono::milliseconds timeout);
  xcb_window_t window() const { return window_; }

 private:
  struct Transfer;  // one INCR transfer to a requestor
  struct PublishJob;

  SelectionOwner(std::unique_ptr<XConnection> conn, std::unique_ptr<XConnection> probe);
  void run();
  void handle_event(xcb_generic_event_t* event, bool replaced);
  void on_owner_change(xcb_window_t owner, xcb_timestamp_t time, bool gone, bool replaced);
  void serve(const xcb_selection_request_event_t& request);
  void continue_transfer(const xcb_property_notify_event_t& notify);
  // Ends transfers_[index], giving its requestor back the event mask this
  // connection had on it before the first of its transfers.
  void end_transfer(std::size_t index);
  bool refused_requestor(xcb_window_t window);
  void do_publish(PublishJob& job);
  // Counts a completed data conversion for `requestor` (after the flush
  // that delivered it).
  void count_conversion(xcb_window_t requestor);
  void wake();

  std::unique_ptr<XConnection> conn_;
  std::unique_ptr<XConnection> probe_;
  xcb_window_t window_ = 0;
  xcb_window_t probe_window_ = 0;
  std::uint8_t xfixes_event_base_ = 0;
  int wake_fd_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  SelectionState state_;
  std::uint32_t reported_sequence_ = 1;
  SelectionObserver observer_;
  std::vector<std::shared_ptr<PublishJob>> jobs_;
  std::set<xcb_window_t> refused_requestors_;
  bool stop_ = false;
  std::atomic<std::uint64_t> served_conversions_{0};
  std::atomic<xcb_window_t> ignored_requestor_{XCB_WINDOW_NONE};

  // Selection thread only.
  std::vector<OfferedTarget> offer_;
  xcb_timestamp_t owned_since_ = 0;
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace pelta::platform::x11
