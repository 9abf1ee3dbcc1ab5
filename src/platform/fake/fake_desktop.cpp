// FakeDesktop: windows, processes, monitors and focus on plain data.
#include "platform/fake/fake_desktop.h"

#include <algorithm>
#include <climits>

namespace pelta::platform {

// Models a desktop as maps of windows and processes, a z-order list with the topmost window first,
// and one foreground id. Focus changes can be immediate or queued with a due time on the
// FakeClock; nothing runs when that time comes, and the queue is applied by a later foreground
// call. Every id in z_order_ must also be in windows_, which adding, closing and raising preserve.
// The desktop reads the clock under its own lock but advances it only without the lock, since
// clock observers may call back in.
FakeDesktop::FakeDesktop(FakeClock& clock) : clock_(clock) {
  processes_[kOwnPid] = Process{"/usr/bin/pelta", kIntegrityMedium};
}

void FakeDesktop::ApplyScheduled() {
  if (scheduled_.empty()) return;
  const auto now = clock_.monotonic();
  // Entries are queued in call order, not by due time. With entries due at 30 and 10 and the clock
  // at 40, the one for 10 is applied first and the one for 30 ends in front. The stable sort lets
  // the later of two equal times win.
  std::stable_sort(scheduled_.begin(), scheduled_.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.at < b.at; });
  while (!scheduled_.empty() && scheduled_.front().at <= now) {
    const WindowId w = scheduled_.front().window;
    // A window closed while its entry waited is skipped and the entry dropped. kNoWindow passes,
    // so a test can schedule the moment when nothing is in front.
    if (w == kNoWindow || windows_.count(w)) {
      foreground_ = w;
      Raise(w);
    }
    scheduled_.erase(scheduled_.begin());
  }
}

WindowId FakeDesktop::foreground_window() {
  std::lock_guard lock(mutex_);
  ApplyScheduled();
  // SetForeground() accepts any id, so one without a window is reported as nothing in front.
  if (foreground_ != kNoWindow && !windows_.count(foreground_)) return kNoWindow;
  return foreground_;
}

bool FakeDesktop::set_foreground_window(WindowId window) {
  std::lock_guard lock(mutex_);
  // Recorded before the checks, so foreground_requests() also lists refused requests and unknown
  // windows.
  foreground_requests_.push_back(window);
  if (refuse_foreground_ || !windows_.count(window)) return false;
  // With a delay the request is accepted, yet the old window stays in front until the clock
  // reaches the due time and the queue is applied.
  if (foreground_delay_.count() > 0) {
    scheduled_.push_back({clock_.monotonic() + foreground_delay_, window});
  } else {
    // Overdue entries go first. Left in the queue, they would be applied by the next
    // foreground_window() and push this newer request back.
    ApplyScheduled();
    foreground_ = window;
    Raise(window);
  }
  return true;
}

bool FakeDesktop::is_window(WindowId window) {
  std::lock_guard lock(mutex_);
  return windows_.count(window) > 0;
}

bool FakeDesktop::is_hung(WindowId window) {
  bool hung = false;
  std::chrono::milliseconds took{0};
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    hung = it != windows_.end() && it->second.hung;
    // Asking costs fake time: a hung window uses up the whole deadline, while a responsive or
    // unknown one costs a round trip.
    took = hung ? ping_deadline_ : ping_round_trip_;
  }
  // Advance() runs the clock's observers, which may call this desktop, so mutex_ must be free by
  // now.
  clock_.Advance(took);
  return hung;
}

void FakeDesktop::SetPingTimes(std::chrono::milliseconds round_trip,
                               std::chrono::milliseconds deadline) {
  std::lock_guard lock(mutex_);
  ping_round_trip_ = round_trip;
  ping_deadline_ = deadline;
}

bool FakeDesktop::is_shell_window(WindowId window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.spec.shell;
}

WindowFacts FakeDesktop::window_facts(WindowId window) {
  std::lock_guard lock(mutex_);
  // Counts each call, even for an unknown window, so tests can check how often the facts are asked
  // for.
  ++window_facts_calls_;
  auto it = windows_.find(window);
  if (it == windows_.end()) return {};
  const FakeWindowSpec& spec = it->second.spec;
  WindowFacts facts{.pid = spec.pid,
                    .class_name = spec.class_name,
                    .instance = spec.instance_name,
                    .title = spec.title};
  // Pid 0 means the owner is unknown, so no process is looked up for it, even if one was added
  // under 0.
  if (auto process = processes_.find(spec.pid); spec.pid != 0 && process != processes_.end()) {
    facts.executable = process->second.path;
    facts.app_id = process->second.app_id;
  }
  return facts;
}

std::size_t FakeDesktop::window_facts_calls() {
  std::lock_guard lock(mutex_);
  return window_facts_calls_;
}

std::optional<std::string> FakeDesktop::process_image_path(ProcessId pid) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) return std::nullopt;
  return it->second.path;
}

std::optional<std::uint32_t> FakeDesktop::process_integrity_level(ProcessId pid) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) return std::nullopt;
  return it->second.integrity;
}

std::optional<std::string> FakeDesktop::process_app_id(ProcessId pid) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) return std::nullopt;
  return it->second.app_id;
}

void FakeDesktop::SetAppId(ProcessId pid, std::string app_id) {
  std::lock_guard lock(mutex_);
  // Creates the process entry if there is none, so the application id can be set before
  // AddProcess(), which leaves it in place.
  processes_[pid].app_id = std::move(app_id);
}

std::optional<std::uint32_t> FakeDesktop::own_integrity_level() {
  std::lock_guard lock(mutex_);
  return own_integrity_;
}

std::vector<WindowInfo> FakeDesktop::top_level_windows() {
  std::lock_guard lock(mutex_);
  std::vector<WindowInfo> out;
  for (WindowId id : z_order_) {
    // at() throws for an id without a window, so any code that erases from windows_ must erase
    // from z_order_ as well.
    const Window& w = windows_.at(id);
    out.push_back(WindowInfo{id, w.spec.pid, w.spec.visible, w.spec.tool_window, w.spec.title,
                             w.spec.class_name});
  }
  return out;
}

std::optional<MonitorInfo> FakeDesktop::NearestMonitor(Point point) {
  if (monitors_.empty()) return std::nullopt;
  const MonitorInfo* best = nullptr;
  long long best_distance = LLONG_MAX;
  for (const MonitorInfo& m : monitors_) {
    const Rect& r = m.bounds;
    // Distance along one axis to the nearest pixel inside, 0 when the point lies within. The right
    // edge is exclusive: for x = 0 and width 1920, point 1919 gives 0 and point 1920 gives 1920 -
    // 1919 = 1.
    const long long dx = point.x < r.x              ? r.x - point.x
                         : point.x >= r.x + r.width ? point.x - (r.x + r.width - 1)
                                                    : 0;
    const long long dy = point.y < r.y               ? r.y - point.y
                         : point.y >= r.y + r.height ? point.y - (r.y + r.height - 1)
                                                     : 0;
    const long long distance = dx * dx + dy * dy;
    // Squared distances order the same as real ones, so no root is needed. The strict comparison
    // lets the monitor added first win a tie.
    if (distance < best_distance) {
      best_distance = distance;
      best = &m;
    }
  }
  return *best;
}

std::optional<MonitorInfo> FakeDesktop::monitor_of_window(WindowId window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  const Rect& r = it->second.spec.rect;
  // The window's centre decides: at x = 1800 with width 400 the centre is 2000, so of two monitors
  // side by side that meet at 1920, the right one is chosen.
  return NearestMonitor(Point{r.x + r.width / 2, r.y + r.height / 2});
}

std::optional<MonitorInfo> FakeDesktop::monitor_of_point(Point point) {
  std::lock_guard lock(mutex_);
  return NearestMonitor(point);
}

std::optional<Point> FakeDesktop::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void FakeDesktop::AddProcess(ProcessId pid, std::optional<std::string> path,
                             std::optional<std::uint32_t> integrity) {
  std::lock_guard lock(mutex_);
  Process& process = processes_[pid];
  process.path = std::move(path);
  process.integrity = integrity;
}

WindowId FakeDesktop::AddWindow(const FakeWindowSpec& spec) {
  // The id is reserved in its own block, because AddWindowWithId() takes the same lock.
  WindowId id;
  {
    std::lock_guard lock(mutex_);
    id = next_window_++;
  }
  AddWindowWithId(id, spec);
  return id;
}

void FakeDesktop::AddWindowWithId(WindowId window, const FakeWindowSpec& spec) {
  std::lock_guard lock(mutex_);
  // Adding an id again replaces its spec, clears the hung mark and moves it to the top; the erase
  // below prevents a second z-order entry. The foreground doesn't change.
  windows_[window] = Window{spec, false};
  std::erase(z_order_, window);
  z_order_.insert(z_order_.begin(), window);
}

WindowId FakeDesktop::AddAppWindow(ProcessId pid, const std::string& path,
                                   const std::string& title) {
  AddProcess(pid, path);
  FakeWindowSpec spec;
  spec.pid = pid;
  spec.title = title;
  const WindowId id = AddWindow(spec);
  SetForeground(id);
  return id;
}

void FakeDesktop::CloseWindow(WindowId window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
  std::erase(z_order_, window);
  // Nothing else takes the focus: no window is in front until a test, a request or a queued entry
  // sets one. The process entry stays.
  if (foreground_ == window) foreground_ = kNoWindow;
}

void FakeDesktop::SetHung(WindowId window, bool hung) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) it->second.hung = hung;
}

void FakeDesktop::SetVisible(WindowId window, bool visible) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) it->second.spec.visible = visible;
}

void FakeDesktop::SetForeground(WindowId window) {
  std::lock_guard lock(mutex_);
  foreground_ = window;
  Raise(window);
}

void FakeDesktop::Raise(WindowId window) {
  // Ids without a window are ignored, which keeps them out of z_order_. Callers hold mutex_.
  if (window == kNoWindow || !windows_.count(window)) return;
  std::erase(z_order_, window);
  z_order_.insert(z_order_.begin(), window);
}

// Affects set_foreground_window() only; SetForeground() and entries already queued still take
// effect.
void FakeDesktop::RefuseForeground(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_foreground_ = refuse;
}

void FakeDesktop::SetForegroundDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  foreground_delay_ = delay;
}

// The window needn't exist yet, because that is checked when the entry is applied. The due time
// counts from this call.
void FakeDesktop::ScheduleForeground(WindowId window, std::chrono::milliseconds delay) {
  const auto at = clock_.monotonic() + delay;
  std::lock_guard lock(mutex_);
  scheduled_.push_back({at, window});
}

void FakeDesktop::SetOwnIntegrity(std::optional<std::uint32_t> level) {
  std::lock_guard lock(mutex_);
  own_integrity_ = level;
}

void FakeDesktop::AddMonitor(const MonitorInfo& monitor) {
  std::lock_guard lock(mutex_);
  monitors_.push_back(monitor);
}

void FakeDesktop::SetCursor(std::optional<Point> point) {
  std::lock_guard lock(mutex_);
  cursor_ = point;
}

std::vector<WindowId> FakeDesktop::foreground_requests() {
  std::lock_guard lock(mutex_);
  return foreground_requests_;
}

}  // namespace pelta::platform
