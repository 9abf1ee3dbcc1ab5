// The Shell port until the web module is loaded, then the way to it.
#include "platform/gtk/stand_in_shell.h"

#include <functional>
#include <utility>

#include "base/log.h"
#include "platform/gtk/error_dialog.h"

namespace pelta::platform::gtk {
namespace {

// Stands between callers on other threads and a web shell that exists only once load_popup_page()
// has loaded its module. Until then handlers and sources wait in members, a later value replacing
// an earlier one, while window calls and events wait as closures in pending_. These stores, shell_
// and load_failed_ are used on the UI thread, so no lock guards them. A successful load passes on
// the handlers, publishes the shell in loaded_, loads the page and then replays the queue. A
// failed load is final, and forwarded calls are dropped from then on.
constexpr const char* kNoPopupCaption = "Pelta";
constexpr const char* kNoPopupNotice =
    "Pelta can't show its popup: a part of the installation is missing or damaged. "
    "Copies are still recorded. Reinstall Pelta to get the popup back.";

}  // namespace

StandInShell::StandInShell(UiThread& ui, std::function<void()> quit,
                           std::vector<std::filesystem::path> candidates)
    : ui_(ui), quit_(std::move(quit)), candidates_(std::move(candidates)) {}

StandInShell::~StandInShell() {
  // From here on own_window_focused() answers false instead of reaching for a shell that is about
  // to go.
  loaded_.store(nullptr);
  shell_.reset();
  module_.reset();
}

void StandInShell::load_popup_page() {
  // Only the first call tries to load. After a failure later calls do nothing; after a success
  // they go to the shell at the bottom.
  if (!shell_ && !load_failed_) {
    load_module();
    if (!shell_) return;
    shell_->load_popup_page();
    // What came before the module, in the order it came.
    for (ShellCall& call : std::exchange(pending_, {})) call(*shell_);
    return;
  }
  if (shell_) shell_->load_popup_page();
}

void StandInShell::load_module() {
  auto module = WebModule::Load(candidates_);
  if (!module.ok()) {
    // Set before the dialog, so forwarded calls dispatched from here on are dropped rather than
    // queued for a load that won't come.
    load_failed_ = true;
    pending_.clear();
    log_line("no popup: " + module.message());
    show_notice_dialog(kNoPopupCaption, kNoPopupNotice);
    return;
  }
  module_ = std::move(module).value();
  shell_ = module_->create_shell(ui_, quit_);
  // An empty std::function tests false, so a handler nobody gave is not passed on. Later setters
  // find shell_ set and bypass these members, which is why they can be moved from.
  if (command_handler_) shell_->set_command_handler(std::move(command_handler_));
  if (window_event_handler_) shell_->set_window_event_handler(std::move(window_event_handler_));
  if (media_submit_) shell_->set_media_submit(std::move(media_submit_));
  if (focus_loss_gate_) shell_->set_focus_loss_gate(std::move(focus_loss_gate_));
  if (activation_source_) shell_->set_popup_activation_source(std::move(activation_source_));
  // Published last, so a thread that reads the pointer finds a shell that already has its
  // handlers.
  loaded_.store(shell_.get());
}

template <typename T, typename Set>
void StandInShell::keep_or_hand_on(T value, T& kept, Set set) {
  // Capturing locals by reference works because call() returns only after the lambda has run or
  // been dropped. Once the loop has stopped, a value from another thread is neither kept nor
  // handed on.
  ui_.call([&] {
    if (shell_) {
      std::invoke(set, *shell_, std::move(value));
    } else {
      kept = std::move(value);
    }
  });
}

void StandInShell::forward(ShellCall call) {
  // shell_ is tested when the task runs, not when it is posted, so a call posted before the load
  // but dispatched after it goes straight to the shell. Posting even from the UI thread keeps
  // forwarded calls in order.
  ui_.post([this, call = std::move(call)]() mutable {
    if (shell_) {
      call(*shell_);
    } else if (!load_failed_) {
      pending_.push_back(std::move(call));
    }
  });
}

void StandInShell::set_media_submit(MediaSubmit submit) {
  keep_or_hand_on(std::move(submit), media_submit_, &WebShell::set_media_submit);
}

void StandInShell::set_focus_loss_gate(FocusLossGate gate) {
  keep_or_hand_on(std::move(gate), focus_loss_gate_, &WebShell::set_focus_loss_gate);
}

void StandInShell::set_popup_activation_source(ActivationTokenSource source) {
  keep_or_hand_on(std::move(source), activation_source_, &WebShell::set_popup_activation_source);
}

void StandInShell::set_popup_activation_token(std::string token) {
  // Takes the same route as show_window(), so a token set before a show also arrives before it.
  forward([token = std::move(token)](WebShell& shell) { shell.set_popup_activation_token(token); });
}

bool StandInShell::own_window_focused() const {
  const WebShell* shell = loaded_.load();
  return shell != nullptr && shell->own_window_focused();
}

void StandInShell::set_command_handler(CommandHandler handler) {
  keep_or_hand_on(std::move(handler), command_handler_, &WebShell::set_command_handler);
}

void StandInShell::set_window_event_handler(WindowEventHandler handler) {
  keep_or_hand_on(std::move(handler), window_event_handler_, &WebShell::set_window_event_handler);
}

void StandInShell::emit(std::string_view event, std::string_view payload_json) {
  // The views may end with this call, so the closure owns copies. The window calls below do the
  // same with their labels.
  forward([event = std::string(event), payload = std::string(payload_json)](WebShell& shell) {
    shell.emit(event, payload);
  });
}

bool StandInShell::window_exists(std::string_view label) {
  // The popup exists for the core from the start, made or not.
  if (label == kPopupLabel) return true;
  return ui_.call([&] { return shell_ && shell_->window_exists(label); });
}

bool StandInShell::create_window(std::string_view label) {
  // Unlike forward(), this has to answer at once. Before the load, true means only that the
  // creation was queued; what the shell returns on replay is discarded.
  return ui_.call([&] {
    if (shell_) return shell_->create_window(label);
    if (load_failed_) return false;
    if (label != kPopupLabel && label != kSettingsLabel) return false;
    pending_.push_back(
        [label = std::string(label)](WebShell& shell) { shell.create_window(label); });
    return true;
  });
}

void StandInShell::show_window(std::string_view label) {
  forward([label = std::string(label)](WebShell& shell) { shell.show_window(label); });
}

void StandInShell::hide_window(std::string_view label) {
  forward([label = std::string(label)](WebShell& shell) { shell.hide_window(label); });
}

void StandInShell::focus_window(std::string_view label) {
  forward([label = std::string(label)](WebShell& shell) { shell.focus_window(label); });
}

void StandInShell::unminimize_window(std::string_view label) {
  forward([label = std::string(label)](WebShell& shell) { shell.unminimize_window(label); });
}

bool StandInShell::window_visible(std::string_view label) {
  return ui_.call([&] { return shell_ && shell_->window_visible(label); });
}

void StandInShell::set_window_rect(std::string_view label, Rect rect) {
  forward(
      [label = std::string(label), rect](WebShell& shell) { shell.set_window_rect(label, rect); });
}

std::uintptr_t StandInShell::window_handle(std::string_view label) {
  return ui_.call([&]() -> std::uintptr_t { return shell_ ? shell_->window_handle(label) : 0; });
}

void StandInShell::set_window_theme(std::string_view label, Theme theme,
                                    std::string_view background) {
  forward([label = std::string(label), theme, background = std::string(background)](
              WebShell& shell) { shell.set_window_theme(label, theme, background); });
}

void StandInShell::set_window_rounded_corners(std::string_view label) {
  forward(
      [label = std::string(label)](WebShell& shell) { shell.set_window_rounded_corners(label); });
}

void StandInShell::show_error_box(std::string_view caption, std::string_view text) {
  // Needs no module, so it works before a load and after a failed one. The caller waits until
  // run_error_dialog() returns.
  ui_.call([&] { run_error_dialog(caption, text); });
}

void StandInShell::run_on_ui_thread(std::function<void()> task) { ui_.post(std::move(task)); }

void StandInShell::exit(int status) {
  // The status is stored before quit_() ends the loop, so it is there for a reader once the loop
  // is over.
  ui_.post([this, status] {
    exit_status_ = status;
    quit_();
  });
}

}  // namespace pelta::platform::gtk
