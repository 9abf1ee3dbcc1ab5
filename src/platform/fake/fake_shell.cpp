// FakeShell: window records, event log, command bridge and UI tasks.
#include "platform/fake/fake_shell.h"

#include <future>

namespace pelta::platform {

namespace {
// Keeps the shell's windows as records keyed by label and mirrors their existence, visibility and
// focus on the fake desktop. Showing, hiding and focusing go through Post() into a task list, and
// take effect when RunUiTasks() drains it, either called directly or ahead of a task that
// run_on_ui_thread() runs inline; the other window calls act at once. One mutex guards records,
// events, handlers and tasks. It is released before a handler, observer, task or desktop call
// runs, so that code may call back into the shell.
FakeWindowSpec OwnWindowSpec(std::string title) {
  FakeWindowSpec spec;
  spec.pid = FakeDesktop::kOwnPid;
  spec.title = std::move(title);
  spec.class_name = "PeltaWebView";
  spec.visible = false;
  return spec;
}
}  // namespace

FakeShell::FakeShell(FakeDesktop& desktop) : desktop_(desktop) {
  // The popup exists from construction, hidden; the settings window appears only through
  // create_window().
  windows_[std::string(kPopupLabel)].exists = true;
  desktop_.AddWindowWithId(kPopupWindow, OwnWindowSpec("Pelta"));
}

// There are just two handles: every label other than kPopupLabel gets the settings window's.
WindowId FakeShell::HandleFor(std::string_view label) {
  return label == kPopupLabel ? kPopupWindow : kSettingsWindow;
}

void FakeShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

void FakeShell::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  window_event_handler_ = std::move(handler);
}

void FakeShell::emit(std::string_view event, std::string_view payload_json) {
  std::function<void(std::string_view)> observer;
  {
    std::lock_guard lock(mutex_);
    events_.push_back(FakeEvent{std::string(event), std::string(payload_json)});
    // The observer is copied under the lock and called after it is released. The event is already
    // in the log by then, so an observer that calls events() finds it there.
    observer = emit_observer_;
    emitted_.notify_all();
  }
  if (observer) observer(event);
}

bool FakeShell::window_exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.exists;
}

bool FakeShell::create_window(std::string_view label) {
  {
    std::lock_guard lock(mutex_);
    // This comes before the existence check, so while failure is set the call returns false even
    // for a window that exists.
    if (fail_create_) return false;
    FakeWindowState& w = windows_[std::string(label)];
    if (w.exists) return true;
    // A destroyed window leaves its record behind. Resetting it gives the new window fresh counts,
    // rect and theme.
    w = FakeWindowState{};
    w.exists = true;
  }
  desktop_.AddWindowWithId(HandleFor(label), OwnWindowSpec("Pelta Settings"));
  return true;
}

void FakeShell::show_window(std::string_view label) {
  // The task owns a copy of the label, because the caller's string_view may no longer be valid
  // when the queue runs.
  Post([this, label = std::string(label)] {
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(label);
      // Existence is checked when the task runs, not when it was queued, so a window destroyed in
      // between is neither shown nor counted.
      if (it == windows_.end() || !it->second.exists) return;
      it->second.visible = true;
      ++it->second.show_count;
    }
    desktop_.SetVisible(HandleFor(label), true);
  });
}

void FakeShell::hide_window(std::string_view label) {
  Post([this, label = std::string(label)] {
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(label);
      if (it == windows_.end() || !it->second.exists) return;
      it->second.visible = false;
      ++it->second.hide_count;
    }
    const WindowId handle = HandleFor(label);
    desktop_.SetVisible(handle, false);
    // Only the foreground window gives up the focus; hiding one in the background must not take it
    // from another window.
    if (desktop_.foreground_window() == handle) desktop_.SetForeground(kNoWindow);
  });
}

void FakeShell::focus_window(std::string_view label) {
  Post([this, label = std::string(label)] {
    {
      std::lock_guard lock(mutex_);
      auto it = windows_.find(label);
      if (it == windows_.end() || !it->second.exists) return;
      ++it->second.focus_count;
    }
    desktop_.SetForeground(HandleFor(label));
  });
}

void FakeShell::KeyGrabbed() {
  // The focused window is read now and only the event is queued, so focus changes made before the
  // queue runs do not alter which label is reported.
  const WindowId focused = desktop_.foreground_window();
  std::string label;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, state] : windows_) {
      if (state.exists && HandleFor(name) == focused) label = name;
    }
  }
  if (label.empty()) return;
  Post([this, label] { SendWindowEvent(label, WindowEvent::kFocusLost); });
}

void FakeShell::unminimize_window(std::string_view) {}

bool FakeShell::window_visible(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.exists && it->second.visible;
}

void FakeShell::set_window_rect(std::string_view label, Rect rect) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end() && it->second.exists) it->second.rect = rect;
}

std::uintptr_t FakeShell::window_handle(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // A label that was never created and a destroyed window both give kNoWindow.
  if (it == windows_.end() || !it->second.exists) return kNoWindow;
  return HandleFor(label);
}

void FakeShell::set_window_theme(std::string_view label, Theme theme, std::string_view background) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end() && it->second.exists) {
    it->second.theme = theme;
    it->second.background = background;
  }
}

void FakeShell::set_window_rounded_corners(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end() && it->second.exists) it->second.rounded = true;
}

void FakeShell::show_error_box(std::string_view caption, std::string_view text) {
  std::lock_guard lock(mutex_);
  error_boxes_.emplace_back(std::string(caption), std::string(text));
}

void FakeShell::run_on_ui_thread(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (queue_ui_tasks_) {
      ui_tasks_.push_back(std::move(task));
      return;
    }
  }
  // Inline, but behind what the queue already holds.
  RunUiTasks();
  task();
}

// Does not consult queue_ui_tasks_: even in inline mode, window_visible() right after
// show_window() on a hidden window stays false until the queue runs.
void FakeShell::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  ui_tasks_.push_back(std::move(task));
}

void FakeShell::exit(int status) {
  // Only records the status for exit_status(); the process goes on.
  std::lock_guard lock(mutex_);
  exit_status_ = status;
}

CommandReply FakeShell::Invoke(std::string_view label, std::string cmd, std::string args_json) {
  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = command_handler_;
  }
  if (!handler) return CommandReply{false, "no command handler"};
  // The promise lives on this stack frame and the reply callback refers to it, so the handler must
  // reply exactly once, from whichever thread. Without a reply get() blocks forever.
  std::promise<CommandReply> promise;
  auto future = promise.get_future();
  handler(label, std::move(cmd), std::move(args_json),
          [&promise](CommandReply reply) { promise.set_value(std::move(reply)); });
  return future.get();
}

void FakeShell::SendWindowEvent(std::string_view label, WindowEvent event) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = window_event_handler_;
  }
  if (handler) handler(label, event);
}

void FakeShell::DestroyWindow(std::string_view label) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // The record is kept rather than erased, so window() can still report its counts after the
    // window is gone.
    it->second.exists = false;
    it->second.visible = false;
  }
  desktop_.CloseWindow(HandleFor(label));
  // Sent last, so a handler that asks window_exists() already gets false.
  SendWindowEvent(label, WindowEvent::kDestroyed);
}

void FakeShell::QueueUiTasks(bool queue) {
  std::lock_guard lock(mutex_);
  // Turning queueing off runs nothing by itself; waiting tasks go with the next RunUiTasks() or
  // inline task.
  queue_ui_tasks_ = queue;
}

int FakeShell::RunUiTasks() {
  int ran = 0;
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Swapping the batch out lets tasks queue more without changing the vector being iterated.
      // If two tasks are queued and the first posts another, the batches are 2 and 1 and the
      // result is 3.
      tasks.swap(ui_tasks_);
    }
    if (tasks.empty()) return ran;
    for (auto& task : tasks) {
      task();
      ++ran;
    }
  }
}

void FakeShell::FailCreateWindow(bool fail) {
  std::lock_guard lock(mutex_);
  fail_create_ = fail;
}

std::vector<FakeEvent> FakeShell::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<FakeEvent> FakeShell::events_named(std::string_view name) {
  std::lock_guard lock(mutex_);
  std::vector<FakeEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

int FakeShell::event_count(std::string_view name) {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& e : events_) n += e.name == name ? 1 : 0;
  return n;
}

void FakeShell::ClearEvents() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// Counts the whole log since the last ClearEvents(), not just new events: with one match already
// logged and `count` 2, one more emit ends the wait. Returns false on timeout.
bool FakeShell::WaitForEvent(std::string_view name, int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return emitted_.wait_for(lock, timeout, [&] {
    int n = 0;
    for (const auto& e : events_) n += e.name == name ? 1 : 0;
    return n >= count;
  });
}

void FakeShell::SetEmitObserver(std::function<void(std::string_view)> observer) {
  std::lock_guard lock(mutex_);
  emit_observer_ = std::move(observer);
}

FakeWindowState FakeShell::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // An unknown label gives a default record with exists false, and looking it up adds nothing to
  // the map.
  return it == windows_.end() ? FakeWindowState{} : it->second;
}

std::vector<std::pair<std::string, std::string>> FakeShell::error_boxes() {
  std::lock_guard lock(mutex_);
  return error_boxes_;
}

std::optional<int> FakeShell::exit_status() {
  std::lock_guard lock(mutex_);
  return exit_status_;
}

}  // namespace pelta::platform
