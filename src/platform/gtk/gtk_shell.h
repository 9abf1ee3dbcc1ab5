// GtkShell: the Shell port on GTK 3 and WebKitGTK: the hidden popup window
// (which always exists for the core; made on its first use or by
// load_popup_page()) and the settings window (created on demand), both
// showing the embedded front end, the command bridge, event broadcast,
// the fatal message box and the end of the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/uri_schemes.h"
#include "platform/gtk/web_shell.h"
#include "platform/gtk/web_window.h"

namespace pelta::platform::gtk {

// Every port method may be called from any thread: window operations run on
// the UI thread (inline there, else queued; methods that answer wait for
// it). Handlers are called on the UI thread. Construct on the UI thread
// after gtk_init; the web context and the popup are made once the loop
// runs, so start-up does not wait for WebKit.
class GtkShell final : public WebShell {
 public:
  // `quit` ends the main loop (the application's quit).
  GtkShell(UiThread& ui, std::function<void()> quit);
  ~GtkShell() override;

  // Where the media scheme reads stored blobs (set once the database is open).
  MediaSource& media() { return media_; }

  // WebShell.
  void load_popup_page() override;
  void set_media_submit(MediaSubmit submit) override { media_.set_submit(std::move(submit)); }
  void set_focus_loss_gate(FocusLossGate gate) override { focus_loss_gate_ = std::move(gate); }
  bool own_window_focused() const override { return focused_windows_.load() != 0; }
  void set_popup_activation_token(std::string token) override;
  void set_popup_activation_source(ActivationTokenSource source) override {
    activation_source_ = std::move(source);
  }
  // The status set by exit(), or nullopt while running.
  std::optional<int> exit_status() const { return exit_status_; }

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

 private:
  // UI thread only. find() makes the popup on its first use.
  WebWindow* find(std::string_view label);
  WebWindow& popup();
  std::unique_ptr<WebWindow> make_window(WebWindowSpec spec);
  void with_window(std::string_view label, std::function<void(WebWindow&)> action);

  UiThread& ui_;
  std::function<void()> quit_;
  MediaSource media_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<WebWindow> popup_;
  std::unique_ptr<WebWindow> settings_;
  // Whether the web sandbox plan allows rendering copied web pages; set
  // with the context.
  bool html_preview_ = true;
  // Set before run(); read on the UI thread afterwards.
  CommandHandler command_handler_;
  WindowEventHandler window_event_handler_;
  FocusLossGate focus_loss_gate_;
  std::optional<int> exit_status_;
  // One bit per window label that has the keyboard (popup 1, settings 2).
  std::atomic<unsigned> focused_windows_{0};
  // UI thread: the token for the popup's next show.
  std::string popup_token_;
  ActivationTokenSource activation_source_;
  // UI thread: the source's token last used (a token works only once).
  std::string last_source_token_;
};

}  // namespace pelta::platform::gtk
