// The Shell port on GTK and WebKitGTK.
#include "platform/gtk/gtk_shell.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <type_traits>
#include <utility>

#include "base/log.h"
#include "platform/gtk/error_dialog.h"
#include "platform/gtk/event_script.h"
#include "platform/gtk/web_sandbox.h"

namespace pelta::platform::gtk {
namespace {

const WebWindowSpec kPopupSpec{.label = std::string(kPopupLabel),
                               .title = "Pelta",
                               .width = 540,
                               .height = 580,
                               .popup = true};

const WebWindowSpec kSettingsSpec{.label = std::string(kSettingsLabel),
                                  .title = "Pelta Settings",
                                  .width = 700,
                                  .height = 680,
                                  .min_width = 520,
                                  .min_height = 480};

constexpr const char* kPreferDarkProperty = "gtk-application-prefer-dark-theme";

constexpr unsigned kPopupFocusBit = 1u;
constexpr unsigned kSettingsFocusBit = 2u;

constexpr const char* kNotReadyMessage = "Pelta is still starting. Try again in a moment.";

}  // namespace

GtkShell::GtkShell(UiThread& ui, std::function<void()> quit) : ui_(ui), quit_(std::move(quit)) {}

GtkShell::~GtkShell() {
  settings_.reset();
  popup_.reset();
}

WebWindow& GtkShell::popup() {
  if (popup_) return *popup_;
  // Decided before the first web process starts, which this context's
  // first view does.
  const WebSandboxPlan plan = plan_web_sandbox(
      std::getenv(kWebSandboxSwitch), std::getenv(kWebKitSandboxOffVariable), probe_bubblewrap);
  if (!plan.log_line.empty()) log_line(plan.log_line);
  html_preview_ = plan.html_preview;
  // Ephemeral: the pages keep no cache, cookies or storage on disk. The
  // pages come from memory: no cache of resources is worth its memory.
  context_.reset(webkit_web_context_new_ephemeral());
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_sandbox_enabled(context_.get(), plan.sandbox ? TRUE : FALSE);
  register_uri_schemes(
      context_.get(), media_, ui_,
      MediaPolicy{.html_preview = plan.html_preview, .stored_images = plan.sandbox});
  // Its background comes with the theme the program applies at start-up.
  popup_ = make_window(kPopupSpec);
  return *popup_;
}

void GtkShell::load_popup_page() { popup().load(); }

std::unique_ptr<WebWindow> GtkShell::make_window(WebWindowSpec spec) {
  spec.html_preview = html_preview_;
  const std::string label = spec.label;
  WebWindowCallbacks callbacks;
  callbacks.command = [this, label](std::string cmd, std::string args,
                                    std::function<void(CommandReply)> reply) {
    // The handler answers from a worker; the page is answered on our thread.
    auto on_ui = [this, reply = std::move(reply)](CommandReply answer) {
      ui_.post([reply, answer = std::move(answer)] { reply(answer); });
    };
    if (!command_handler_) {
      on_ui(CommandReply{false, kNotReadyMessage});
      return;
    }
    command_handler_(label, std::move(cmd), std::move(args), std::move(on_ui));
  };
  callbacks.event = [this, label](WindowEvent event) {
    if (event == WindowEvent::kFocusLost && label == kPopupLabel && focus_loss_gate_) {
      focus_loss_gate_([this, label] {
        if (window_event_handler_) window_event_handler_(label, WindowEvent::kFocusLost);
      });
      return;
    }
    if (window_event_handler_) window_event_handler_(label, event);
  };
  const unsigned focus_bit = label == kPopupLabel ? kPopupFocusBit : kSettingsFocusBit;
  callbacks.focus_changed = [this, focus_bit](bool focused) {
    if (focused) {
      focused_windows_.fetch_or(focus_bit);
    } else {
      focused_windows_.fetch_and(~focus_bit);
    }
  };
  callbacks.close = [this, label] {
    if (label == kPopupLabel) {
      if (window_event_handler_) window_event_handler_(label, WindowEvent::kCloseRequested);
      return;
    }
    // Destroyed outside the signal that asked for it; the page goes with it.
    ui_.post([this] {
      if (!settings_) return;
      settings_.reset();
      focused_windows_.fetch_and(~kSettingsFocusBit);
      if (window_event_handler_) window_event_handler_(kSettingsLabel, WindowEvent::kDestroyed);
    });
  };
  // The settings window shares the popup's web process: one process less
  // while it is open.
  return std::make_unique<WebWindow>(context_.get(), popup_ ? popup_->view() : nullptr, spec,
                                     std::move(callbacks));
}

WebWindow* GtkShell::find(std::string_view label) {
  if (label == kPopupLabel) return &popup();
  if (label == kSettingsLabel) return settings_.get();
  return nullptr;
}

void GtkShell::with_window(std::string_view label, std::function<void(WebWindow&)> action) {
  ui_.post([this, label = std::string(label), action = std::move(action)] {
    if (WebWindow* window = find(label)) action(*window);
  });
}

void GtkShell::set_command_handler(CommandHandler handler) {
  ui_.call([&] { command_handler_ = std::move(handler); });
}

void GtkShell::set_window_event_handler(WindowEventHandler handler) {
  ui_.call([&] { window_event_handler_ = std::move(handler); });
}

void GtkShell::emit(std::string_view event, std::string_view payload_json) {
  std::string script = event_script(event, payload_json);
  ui_.post([this, script = std::move(script)] {
    for (WebWindow* window : {popup_.get(), settings_.get()}) {
      if (window) window->evaluate(script);
    }
  });
}

bool GtkShell::window_exists(std::string_view label) {
  // The popup exists for the core from the start, made or not.
  if (label == kPopupLabel) return true;
  return ui_.call([&] { return find(label) != nullptr; });
}

bool GtkShell::create_window(std::string_view label) {
  return ui_.call([&] {
    if (find(label)) return true;
    if (label != kSettingsLabel) return false;
    popup();  // the web context, and the view whose process it shares
    settings_ = make_window(kSettingsSpec);
    settings_->load();
    return true;
  });
}

void GtkShell::set_popup_activation_token(std::string token) {
  ui_.post([this, token = std::move(token)]() mutable { popup_token_ = std::move(token); });
}

void GtkShell::show_window(std::string_view label) {
  with_window(label, [this](WebWindow& window) {
    if (window.label() == kPopupLabel) {
      std::string token = std::exchange(popup_token_, {});
      if (token.empty() && activation_source_) {
        token = activation_source_();
        if (token == last_source_token_) token.clear();
        if (!token.empty()) last_source_token_ = token;
      }
      if (!token.empty()) window.set_activation_token(token);
    }
    window.show();
  });
}

void GtkShell::hide_window(std::string_view label) {
  with_window(label, [](WebWindow& window) { window.hide(); });
}

void GtkShell::focus_window(std::string_view label) {
  with_window(label, [](WebWindow& window) { window.focus(); });
}

void GtkShell::unminimize_window(std::string_view label) {
  with_window(label, [](WebWindow& window) { window.unminimize(); });
}

bool GtkShell::window_visible(std::string_view label) {
  return ui_.call([&] {
    WebWindow* window = find(label);
    return window && window->visible();
  });
}

void GtkShell::set_window_rect(std::string_view label, Rect rect) {
  with_window(label, [rect](WebWindow& window) { window.set_rect(rect); });
}

std::uintptr_t GtkShell::window_handle(std::string_view label) {
  return ui_.call([&]() -> std::uintptr_t {
    WebWindow* window = find(label);
    return window ? window->native_handle() : 0;
  });
}

void GtkShell::set_window_theme(std::string_view label, Theme theme, std::string_view background) {
  with_window(label, [colour = std::string(background)](WebWindow& window) {
    window.set_background(colour);
  });
  // The frames (title bar, borders) follow too. GTK keeps one dark-theme
  // preference for the whole program, so both windows share it; "system"
  // hands it back to the desktop's own setting.
  ui_.post([theme] {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    if (theme == Theme::kSystem) {
      gtk_settings_reset_property(settings, kPreferDarkProperty);
    } else {
      g_object_set(settings, kPreferDarkProperty, theme == Theme::kDark ? TRUE : FALSE, nullptr);
    }
  });
}

void GtkShell::set_window_rounded_corners(std::string_view) {
  // X11 windows have the shape the window manager gives them.
}

void GtkShell::show_error_box(std::string_view caption, std::string_view text) {
  ui_.call([&] { run_error_dialog(caption, text); });
}

void GtkShell::run_on_ui_thread(std::function<void()> task) { ui_.post(std::move(task)); }

void GtkShell::exit(int status) {
  ui_.post([this, status] {
    exit_status_ = status;
    quit_();
  });
}

}  // namespace pelta::platform::gtk

// The web module's entry point (platform/gtk/web_shell.h).
extern "C" __attribute__((visibility("default"))) pelta::platform::gtk::WebShell*
pelta_create_web_shell(pelta::platform::gtk::UiThread* ui, std::function<void()>* quit) {
  return new pelta::platform::gtk::GtkShell(*ui, std::move(*quit));
}
static_assert(
    std::is_same_v<decltype(&pelta_create_web_shell), pelta::platform::gtk::WebShellEntryPoint>);
