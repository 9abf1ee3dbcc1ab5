// StandInShell: the program's Shell port until the web module is loaded.
// It keeps what the core and the backend hand the shell (handlers, media
// source, focus-loss gate, activation tokens) and queues the window calls
// that come early; load_popup_page() loads the module, hands all of it on
// and runs the queued calls. Without a module the program runs on, with no
// popup, and says so once.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/ui_thread.h"
#include "platform/gtk/web_module.h"
#include "platform/gtk/web_shell.h"

namespace pelta::platform::gtk {

// Every method may be called from any thread, as the Shell port says;
// until the module is loaded, calls that answer give what an unshown
// popup would (not visible, no handle). Construct on the UI thread.
class StandInShell final : public WebShell {
 public:
  // `quit` ends the main loop; the module is looked for at `candidates`
  // (web_module_candidates()).
  StandInShell(UiThread& ui, std::function<void()> quit,
               std::vector<std::filesystem::path> candidates);
  ~StandInShell() override;

  // The status set by exit(), or nullopt while running.
  std::optional<int> exit_status() const { return exit_status_; }
  // True once load_popup_page() found the module unusable. UI thread.
  bool load_failed() const { return load_failed_; }

  // WebShell. load_popup_page() loads the module first (UI thread).
  void load_popup_page() override;
  void set_media_submit(MediaSubmit submit) override;
  void set_focus_loss_gate(FocusLossGate gate) override;
  void set_popup_activation_source(ActivationTokenSource source) override;
  void set_popup_activation_token(std::string token) override;
  bool own_window_focused() const override;

  // Shell.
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

 private:
  using ShellCall = std::function<void(WebShell&)>;
  // Runs `call` on the loaded shell, on the UI thread: queued behind the
  // load while the module is not loaded yet, dropped if it can't be.
  void forward(ShellCall call);
  // Gives `value` to the loaded shell through its setter `set`, or keeps
  // it in `kept` for the load to hand on.
  template <typename T, typename Set>
  void keep_or_hand_on(T value, T& kept, Set set);
  // Loads the module and hands everything on. UI thread.
  void load_module();

  UiThread& ui_;
  std::function<void()> quit_;
  const std::vector<std::filesystem::path> candidates_;
  std::optional<int> exit_status_;
  // UI thread: kept until the module is loaded, then handed on.
  CommandHandler command_handler_;
  WindowEventHandler window_event_handler_;
  MediaSubmit media_submit_;
  FocusLossGate focus_loss_gate_;
  ActivationTokenSource activation_source_;
  std::vector<ShellCall> pending_;
  bool load_failed_ = false;
  // Declared in this order so the shell goes before its module.
  std::unique_ptr<WebModule> module_;
  std::unique_ptr<WebShell> shell_;
  // The loaded shell, for the calls answered off the UI thread.
  std::atomic<WebShell*> loaded_{nullptr};
};

}  // namespace pelta::platform::gtk
