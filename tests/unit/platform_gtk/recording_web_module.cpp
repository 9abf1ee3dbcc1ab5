// A web module for tests: its shell records every call it gets (the test
// program keeps the record), so the program's side of the module can be
// checked without WebKit.
#include <string>

#include "platform/gtk/web_shell.h"
#include "recording_web_shell.h"

namespace {

using pelta::platform::CommandHandler;
using pelta::platform::Rect;
using pelta::platform::Theme;
using pelta::platform::WindowEventHandler;
using pelta::platform::gtk::WebShell;

// The list belongs to the test program, so lines written from inside the loaded module can be read
// there.
void record(std::string call) { recorded_shell_calls().push_back(std::move(call)); }

// Handlers have no printable value, so a line tells only whether one was passed.
std::string given(bool present) { return present ? "set" : "null"; }

// Stands in for the shell without opening a window. Handlers are noted and dropped, so no command
// or window event ever comes back from here; `visible_` is the only state.
class RecordingShell final : public WebShell {
 public:
  void load_popup_page() override { record("load_popup_page"); }
  void set_media_submit(pelta::platform::MediaSubmit submit) override {
    record("set_media_submit " + given(bool(submit)));
  }
  void set_focus_loss_gate(FocusLossGate gate) override {
    record("set_focus_loss_gate " + given(bool(gate)));
  }
  void set_popup_activation_source(ActivationTokenSource source) override {
    record("set_popup_activation_source " + given(bool(source)));
  }
  void set_popup_activation_token(std::string token) override {
    record("set_popup_activation_token " + token);
  }
  // One flag serves all labels and also answers window_visible: false at first, true from the
  // first show_window on.
  bool own_window_focused() const override { return visible_; }
  void set_command_handler(CommandHandler handler) override {
    record("set_command_handler " + given(bool(handler)));
  }
  void set_window_event_handler(WindowEventHandler handler) override {
    record("set_window_event_handler " + given(bool(handler)));
  }
  void emit(std::string_view event, std::string_view payload) override {
    record("emit " + std::string(event) + " " + std::string(payload));
  }
  // Queries like this one answer without leaving a line, so the record holds only requests.
  bool window_exists(std::string_view) override { return true; }
  bool create_window(std::string_view label) override {
    record("create_window " + std::string(label));
    return true;
  }
  void show_window(std::string_view label) override {
    record("show_window " + std::string(label));
    visible_ = true;
  }
  void hide_window(std::string_view label) override { record("hide_window " + std::string(label)); }
  void focus_window(std::string_view label) override {
    record("focus_window " + std::string(label));
  }
  void unminimize_window(std::string_view label) override {
    record("unminimize_window " + std::string(label));
  }
  bool window_visible(std::string_view) override { return visible_; }
  // Of the rectangle only x is written: a rect at x 12 for "popup" gives "set_window_rect popup
  // 12".
  void set_window_rect(std::string_view label, Rect rect) override {
    record("set_window_rect " + std::string(label) + " " + std::to_string(rect.x));
  }
  std::uintptr_t window_handle(std::string_view) override { return 42; }
  // The theme appears as its enum number, so reordering Theme changes the lines a test expects.
  void set_window_theme(std::string_view label, Theme theme,
                        std::string_view background) override {
    record("set_window_theme " + std::string(label) + " " +
           std::to_string(static_cast<int>(theme)) + " " + std::string(background));
  }
  void set_window_rounded_corners(std::string_view label) override {
    record("set_window_rounded_corners " + std::string(label));
  }
  void show_error_box(std::string_view, std::string_view) override { record("show_error_box"); }
  // The function is dropped, not run; work posted this way has no effect in these tests.
  void run_on_ui_thread(std::function<void()>) override { record("run_on_ui_thread"); }
  void exit(int) override { record("exit"); }

 private:
  bool visible_ = false;
};

}  // namespace

// C linkage and default visibility keep the symbol findable by its plain name in the loaded
// module. The module keeps no pointer to the shell, so deleting it is up to the caller.
extern "C" __attribute__((visibility("default"))) WebShell* pelta_create_web_shell(
    pelta::platform::gtk::UiThread*, std::function<void()>*) {
  return new RecordingShell;
}
