// FakeShell: the two windows as records (exists, visible, rect, theme),
// every emitted event and message box, the command bridge driven by tests,
// and UI-thread tasks run inline or queued. Showing and focusing a window
// makes it the fake desktop's foreground window, as a real shell would, and
// as in GTK (where the window calls are posted to the main loop) show, hide
// and focus take effect on the next turn of the UI queue, not at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_desktop.h"
#include "platform/shell.h"

namespace pelta::platform {

struct FakeEvent {
  std::string name;
  std::string payload_json;
};

struct FakeWindowState {
  bool exists = false;
  bool visible = false;
  Rect rect;
  std::optional<Theme> theme;
  std::string background;
  bool rounded = false;
  int show_count = 0;
  int hide_count = 0;
  int focus_count = 0;
};

// Thread-safe. Handlers and UI tasks run on the calling thread with no lock
// held. show_window(), hide_window() and focus_window() always queue their
// effect (records, the desktop's visibility and focus); it happens when
// RunUiTasks() next runs, or before the next task run_on_ui_thread() runs
// inline, so the UI queue keeps its order.
class FakeShell final : public Shell {
 public:
  static constexpr WindowId kPopupWindow = 0x7001;
  static constexpr WindowId kSettingsWindow = 0x7002;

  explicit FakeShell(FakeDesktop& desktop);

  // Port.
  void set_command_handler(CommandHandler handler) override;
  void set_window_event_handler(WindowEventHandler handler) override;
  void emit(std::string_view event, std::string_view payload_json) override;
  bool window_exists(std::string_view label) override;
  bool create_window(std::string_view label) override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  void unminimize_window(std::string_view label) override;
  bool window_visible(std::string_view label) override;
  void set_window_rect(std::string_view label, Rect rect) override;
  std::uintptr_t window_handle(std::string_view label) override;
  void set_window_theme(std::string_view label, Theme theme, std::string_view background) override;
  void set_window_rounded_corners(std::string_view label) override;
  void show_error_box(std::string_view caption, std::string_view text) override;
  void run_on_ui_thread(std::function<void()> task) override;
  void exit(int status) override;

  // --- Knobs for tests ---

  // Calls the command handler like the front end of window `label` and
  // waits for the reply.
  CommandReply Invoke(std::string_view label, std::string cmd, std::string args_json = "{}");
  // Delivers a window event to the handler (focus loss, close request, …).
  void SendWindowEvent(std::string_view label, WindowEvent event);
  // The user closes the settings window: it is destroyed.
  void DestroyWindow(std::string_view label);

  // Queue UI tasks instead of running them inline; RunUiTasks() runs them.
  void QueueUiTasks(bool queue);
  // One or more turns of the UI queue: runs queued tasks and window calls
  // (and those they queue) until none is left; returns how many ran.
  int RunUiTasks();
  // A key grab activated (a hotkey's press on X11): the shell's window that
  // has the focus loses it, reported as kFocusLost through the UI queue,
  // behind the press (which the caller hands on next) and ahead of the
  // window calls its handling queues, as GTK reports it. Nothing happens
  // when no window of the shell has the focus.
  void KeyGrabbed();
  // create_window() fails while set.
  void FailCreateWindow(bool fail);

  std::vector<FakeEvent> events();
  std::vector<FakeEvent> events_named(std::string_view name);
  int event_count(std::string_view name);
  void ClearEvents();
  // Waits (real time) until `name` was emitted at least `count` times.
  bool WaitForEvent(std::string_view name, int count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Called on every emit, on the emitting thread (benchmarks use it).
  void SetEmitObserver(std::function<void(std::string_view event)> observer);

  FakeWindowState window(std::string_view label);
  std::vector<std::pair<std::string, std::string>> error_boxes();
  std::optional<int> exit_status();

 private:
  static WindowId HandleFor(std::string_view label);
  // Queues `task` for the next turn of the UI queue, whatever the mode.
  void Post(std::function<void()> task);

  FakeDesktop& desktop_;
  std::mutex mutex_;
  std::condition_variable emitted_;
  CommandHandler command_handler_;
  WindowEventHandler window_event_handler_;
  std::map<std::string, FakeWindowState, std::less<>> windows_;
  std::vector<FakeEvent> events_;
  std::function<void(std::string_view)> emit_observer_;
  std::vector<std::pair<std::string, std::string>> error_boxes_;
  bool queue_ui_tasks_ = false;
  bool fail_create_ = false;
  std::vector<std::function<void()>> ui_tasks_;
  std::optional<int> exit_status_;
};

}  // namespace pelta::platform
