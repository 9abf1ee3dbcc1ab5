// HeadlessPlatform: desktop ports that refuse with a sentence.
#include "platform/headless/headless_platform.h"

#include <unistd.h>

#include <iostream>

#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"
#include "platform/keyboard.h"
#include "platform/listener_host.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace pelta::platform {

namespace {

// Ends in a space because no_desktop_text() appends the reason directly: "it can't type keys."
// becomes "pelta-cli has no desktop: it can't type keys."
constexpr std::string_view kNoDesktopPrefix = "pelta-cli has no desktop: ";

// No clipboard to read or write: nothing is ever offered and every session
// stays closed.
class HeadlessClipboard final : public Clipboard {
 public:
  // The number is constant, so a caller that compares two readings sees no change.
  std::uint32_t sequence_number() override { return 0; }
  WindowId owner() override { return kNoWindow; }
  FormatId register_format(std::string_view) override { return kNoFormat; }
  bool is_format_available(FormatId) override { return false; }
  // Since opening fails each time, close() has nothing to release and can stay empty.
  bool open(WindowId) override { return false; }
  void close() override {}
  Status empty() override { return Refused(); }
  Status set_data(FormatId, std::span<const std::uint8_t>) override { return Refused(); }
  // A read reports the format as absent, in line with is_format_available(), rather than answering
  // with the refusal sentence.
  FormatRead read(FormatId, std::size_t) override { return FormatRead::Absent(); }

 private:
  // no_desktop_text() is declared in the header and defined below, outside the unnamed namespace,
  // which is why the classes here can call it.
  static Status Refused() { return MakeError(no_desktop_text("it can't use the clipboard.")); }
};

// Only create_window() can carry the sentence. The bool methods answer false and the void ones do
// nothing, so a caller has to check the window result to learn the reason.
class HeadlessListenerHost final : public ListenerHost {
 public:
  Result<WindowId> create_window() override {
    return MakeError(no_desktop_text("it can't watch the clipboard."));
  }
  // Returns at once without touching the delegate; a caller that expects to block here until
  // stop() goes straight on to its next statement.
  void run(ListenerDelegate&) override {}
  bool add_clipboard_listener() override { return false; }
  void remove_clipboard_listener() override {}
  // The timer is dropped, so no tick follows, and kill_timer() has nothing to cancel.
  void set_timer(int, std::chrono::milliseconds) override {}
  void kill_timer(int) override {}
  bool post_app_message() override { return false; }
  void stop() override {}
};

// No windows, no monitors, no pointer; this process is the only one known.
class HeadlessDesktop final : public Desktop {
 public:
  WindowId foreground_window() override { return kNoWindow; }
  bool set_foreground_window(WindowId) override { return false; }
  bool is_window(WindowId) override { return false; }
  bool is_hung(WindowId) override { return false; }
  bool is_shell_window(WindowId) override { return false; }
  WindowFacts window_facts(WindowId) override { return {}; }
  // The one real answer in this class: it comes from the operating system and needs no desktop.
  ProcessId own_pid() override { return static_cast<ProcessId>(::getpid()); }
  // Holds for every pid, including the one own_pid() returns.
  std::optional<std::string> process_image_path(ProcessId) override { return std::nullopt; }
  std::optional<std::uint32_t> process_integrity_level(ProcessId) override { return std::nullopt; }
  std::optional<std::uint32_t> own_integrity_level() override { return std::nullopt; }
  std::vector<WindowInfo> top_level_windows() override { return {}; }
  std::optional<MonitorInfo> monitor_of_window(WindowId) override { return std::nullopt; }
  std::optional<MonitorInfo> monitor_of_point(Point) override { return std::nullopt; }
  std::optional<Point> cursor_position() override { return std::nullopt; }
};

class HeadlessKeyboard final : public Keyboard {
 public:
  bool is_key_held(VirtualKey) override { return false; }
  // Zero means that no event of the batch was inserted; the sentence for the user comes separately
  // from refusal_reason().
  std::size_t send_batch(std::span<const KeyEvent>) override { return 0; }
  std::string refusal_reason() override { return no_desktop_text("it can't type keys."); }
};

class HeadlessHotkeys final : public Hotkeys {
 public:
  // The handler is discarded. As register_hotkey() always fails, there is no shortcut whose press
  // could be reported.
  void set_handler(HotkeyHandler) override {}
  Status register_hotkey(const Accelerator&) override {
    return MakeError(no_desktop_text("it can't register a keyboard shortcut."));
  }
  void unregister_all() override {}
};

class HeadlessTray final : public Tray {
 public:
  // Icon, tooltip, menu items and both handlers are ignored. Nothing is kept, so exists() stays
  // false and the later setters refuse as well.
  Status create(std::span<const std::uint8_t>, std::string_view, std::vector<TrayMenuItem>,
                TrayMenuHandler, TrayIconHandler) override {
    return Refused();
  }
  bool exists() override { return false; }
  bool hosted() override { return false; }
  Status set_icon(std::span<const std::uint8_t>) override { return Refused(); }
  Status set_tooltip(std::string_view) override { return Refused(); }
  Status set_item_text(std::string_view, std::string_view) override { return Refused(); }
  void remove() override {}

 private:
  static Status Refused() { return MakeError(no_desktop_text("it can't show a tray icon.")); }
};

class HeadlessAutostart final : public Autostart {
 public:
  // Both queries answer a plain false, while the calls that would change something return the
  // refusal, so "not enabled" is no sign that enable() could work.
  bool is_packaged() override { return false; }
  bool is_enabled() override { return false; }
  Status enable() override { return Refused(); }
  Status disable() override { return Refused(); }
  bool legacy_entry_present() override { return false; }
  Status remove_legacy_entry() override { return Refused(); }

 private:
  static Status Refused() {
    return MakeError(no_desktop_text("it can't switch launch at sign-in."));
  }
};

// No windows: window calls change nothing, events reach no page.
class HeadlessShell final : public Shell {
 public:
  // Handlers are dropped here and in the next method, so neither commands nor window events are
  // ever delivered through this shell.
  void set_command_handler(CommandHandler) override {}
  void set_window_event_handler(WindowEventHandler) override {}
  void emit(std::string_view, std::string_view) override {}
  bool window_exists(std::string_view) override { return false; }
  // False is the whole answer; unlike the Status methods of the other ports, this one has no room
  // for a reason.
  bool create_window(std::string_view) override { return false; }
  void show_window(std::string_view) override {}
  void hide_window(std::string_view) override {}
  void focus_window(std::string_view) override {}
  void unminimize_window(std::string_view) override {}
  bool window_visible(std::string_view) override { return false; }
  void set_window_rect(std::string_view, Rect) override {}
  std::uintptr_t window_handle(std::string_view) override { return kNoWindow; }
  void set_window_theme(std::string_view, Theme, std::string_view) override {}
  void set_window_rounded_corners(std::string_view) override {}
  // A command-line program's message box is its standard error.
  void show_error_box(std::string_view, std::string_view text) override {
    // Only the text is written; the first argument is left out.
    std::cerr << text << "\n";
  }
  // The task has finished when this returns, and nothing is queued. A task that takes a
  // non-recursive lock its caller still holds would therefore deadlock, and an exception from it
  // reaches the caller.
  void run_on_ui_thread(std::function<void()> task) override { task(); }
  // Does not end the process: control returns to the caller, and the exit code is ignored.
  void exit(int) override {}
};

}  // namespace

// `what` is copied into the result, so it only has to live for the duration of the call.
std::string no_desktop_text(std::string_view what) {
  std::string text(kNoDesktopPrefix);
  text += what;
  return text;
}

// Members are initialised in the order the header declares them, not the order written here.
// `platform` is declared last, so each pointer dereferenced for it is already set; moving it above
// the ports would bind references through null pointers. The braces fill Platform by position, so
// their order has to follow its fields.
HeadlessPlatform::HeadlessPlatform(Clock& clock, Http& http)
    : clipboard(std::make_unique<HeadlessClipboard>()),
      listener_host(std::make_unique<HeadlessListenerHost>()),
      desktop(std::make_unique<HeadlessDesktop>()),
      keyboard(std::make_unique<HeadlessKeyboard>()),
      hotkeys(std::make_unique<HeadlessHotkeys>()),
      tray(std::make_unique<HeadlessTray>()),
      autostart(std::make_unique<HeadlessAutostart>()),
      shell(std::make_unique<HeadlessShell>()),
      platform{clock,    *clipboard, *listener_host, *desktop, *keyboard,
               *hotkeys, *tray,      *autostart,     *shell,   http} {}

// Defined here because the header only forward-declares the ports, and unique_ptr needs the
// complete types to delete them.
HeadlessPlatform::~HeadlessPlatform() = default;

}  // namespace pelta::platform
