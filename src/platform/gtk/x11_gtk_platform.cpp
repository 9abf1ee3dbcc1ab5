// The desktop backend: ports, GtkApplication and the main loop.
#include "platform/gtk/x11_gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/log.h"
#include "platform/curl/curl_http.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/system_clock.h"
#include "platform/wayland/wayland_backend.h"
#include "platform/x11/x11_backend.h"

namespace pelta::platform {
namespace {

// The ports one backend supplies, with the object that owns them.
struct BackendPorts {
  std::shared_ptr<void> owner;
  Clipboard* clipboard = nullptr;
  ListenerHost* listener_host = nullptr;
  Desktop* desktop = nullptr;
  Keyboard* keyboard = nullptr;
  Hotkeys* hotkeys = nullptr;
  SessionInfo session;
  // Runs a window's focus-loss report once the backend has handed on every
  // hotkey press already queued (X11: the popup's own grab); none reports at once.
  std::function<void(std::function<void()>)> focus_loss_gate;
};
using PostToUi = std::function<void(std::function<void()>)>;
using BackendFactory = std::function<Result<BackendPorts>(PostToUi post_to_ui)>;

// The backend's ports with the GTK ones: what the first instance runs with.
struct DesktopPorts {
  DesktopPorts(BackendPorts backend, gtk::GtkShell& shell, Http& http)
      : ports(std::move(backend)), platform{clock,          *ports.clipboard, *ports.listener_host,
                                            *ports.desktop, *ports.keyboard,  *ports.hotkeys,
                                            *tray,          *autostart,       shell,
                                            http,           ports.session} {}

  BackendPorts ports;
  // Made on the UI thread after GTK started (the XEmbed fallback needs it);
  // the icon appears once the start-up routine sets it.
  std::unique_ptr<Tray> tray = gtk::CreateGtkTray();
  std::unique_ptr<Autostart> autostart = gtk::CreateXdgAutostart();
  SystemClock clock;
  Platform platform;
};

// "session: sway — Capture: yes; Paste keys: yes; …", the one log line.
std::string session_line(const SessionInfo& session) {
  std::string line = "session: " + session.desktop;
  const char* separator = " — ";
  for (const Capability& c : session.capabilities) {
    line += separator + c.label + ": " + c.value;
    separator = "; ";
  }
  return line;
}

class X11GtkPlatform final : public DesktopPlatform {
 public:
  X11GtkPlatform(const X11GtkOptions& options, std::unique_ptr<gtk::UiThread> ui,
                 BackendFactory backend, bool xwayland)
      : backend_(std::move(backend)),
        xwayland_(xwayland),
        show_popup_at_start_(options.show_popup),
        http_(options.extra_roots.empty()
                  ? std::nullopt
                  : std::optional<std::filesystem::path>(options.extra_roots)),
        ui_(std::move(ui)),
        app_(gtk_application_new(options.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS)),
        shell_(*ui_, [this] { g_application_quit(G_APPLICATION(app_.get())); }) {}
  // The popup outlives the ports; its focus loss no longer waits for them.
  ~X11GtkPlatform() override { shell_.set_focus_loss_gate(nullptr); }

  void set_media_submit(gtk::MediaSubmit submit) override {
    shell_.media().set_submit(std::move(submit));
  }
  bool xwayland() const override { return xwayland_; }
  void set_show_popup(std::function<void()> show_popup) override {
    show_popup_ = std::move(show_popup);
  }

  int run(std::function<int(Platform&)> start, std::function<void()> second_start,
          std::string* error) override {
    start_ = std::move(start);
    second_start_ = std::move(second_start);
    g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
    // A session ending (SIGTERM) or Ctrl+C in a terminal ends the loop the
    // way Quit does, so the program shuts down in order.
    for (int signal_number : {SIGTERM, SIGINT}) {
      g_unix_signal_add(signal_number, on_terminate, app_.get());
    }
    // --show-popup in a second start: the running instance shows its popup
    // (its "show-popup" action, over the session bus) and this one ends.
    if (show_popup_at_start_ &&
        g_application_register(G_APPLICATION(app_.get()), nullptr, nullptr) &&
        g_application_get_is_remote(G_APPLICATION(app_.get()))) {
      g_action_group_activate_action(G_ACTION_GROUP(app_.get()), kShowPopupAction, nullptr);
      if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()))) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      }
      ui_->stop();
      return 0;
    }
    // Our own options were read already; GApplication sees none of them.
    char program[] = "pelta";
    char* argv[] = {program, nullptr};
    const int status = g_application_run(G_APPLICATION(app_.get()), 1, argv);
    ui_->stop();
    if (!ports_error_.empty()) {
      *error = ports_error_;
      return kPortsFailedStatus;
    }
    if (start_status_ != 0) return start_status_;
    return shell_.exit_status().value_or(status);
  }

 private:
  static constexpr int kPortsFailedStatus = 1;
  static constexpr const char* kShowPopupAction = "show-popup";

  // "startup" comes in the first instance only, before its first
  // "activate": the ports are built here (and WebKit after start-up), so a
  // second copy that only hands over never opens X connections, starts
  // threads, exports a tray icon or starts web processes.
  static void on_startup(GApplication* app, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    g_application_hold(app);
    auto backend = self->backend_(
        [ui = self->ui_.get()](std::function<void()> task) { ui->post(std::move(task)); });
    if (!backend.ok()) {
      self->ports_error_ = backend.message();
      g_application_quit(app);
      return;
    }
    self->session_line_ = session_line(backend->session);
    self->ports_ =
        std::make_unique<DesktopPorts>(std::move(backend).value(), self->shell_, self->http_);
    if (self->ports_->ports.focus_loss_gate) {
      self->shell_.set_focus_loss_gate(self->ports_->ports.focus_loss_gate);
    }
    GSimpleAction* show = g_simple_action_new(kShowPopupAction, nullptr);
    g_signal_connect(show, "activate", G_CALLBACK(on_show_popup), self);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(show));
    g_object_unref(show);
  }

  static void on_show_popup(GSimpleAction*, GVariant*, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    if (self->started_ && self->start_status_ == 0 && self->show_popup_) self->show_popup_();
  }

  static gboolean on_terminate(gpointer app) {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_CONTINUE;
  }

  static void on_activate(GApplication* app, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    if (!self->ports_) return;
    if (self->started_) {
      if (self->second_start_) self->second_start_();
      return;
    }
    self->started_ = true;
    self->start_status_ = self->start_(self->ports_->platform);
    if (self->start_status_ != 0) {
      g_application_quit(app);
      return;
    }
    // The log is open once start-up ran: the backend's choice goes there.
    log_line(self->session_line_);
    // WebKit comes right after start-up (the tray and the listener are up
    // by then), ahead of any other waiting work, so the first hotkey press
    // finds the popup's page loaded.
    self->ui_->post([self] {
      self->shell_.load_popup_page();
      if (self->show_popup_at_start_ && self->show_popup_) self->show_popup_();
    });
  }

  BackendFactory backend_;
  const bool xwayland_;
  const bool show_popup_at_start_;
  std::function<void()> show_popup_;
  CurlHttp http_;
  // The X11 backend posts hotkey presses to it, so it outlives the backend.
  std::unique_ptr<gtk::UiThread> ui_;
  gtk::GObjectPtr<GtkApplication> app_;
  gtk::GtkShell shell_;
  // The first instance's ports (null in a second instance).
  std::unique_ptr<DesktopPorts> ports_;
  std::string ports_error_;
  std::string session_line_;
  std::function<int(Platform&)> start_;
  std::function<void()> second_start_;
  bool started_ = false;
  int start_status_ = 0;
};

Result<BackendPorts> x11_ports(PostToUi post_to_ui, bool xwayland) {
  auto backend = x11::X11Backend::Create({.post_to_ui = std::move(post_to_ui)});
  if (!backend.ok()) return backend.error();
  std::shared_ptr<x11::X11Backend> b = std::move(*backend);
  BackendPorts p{
      b, &b->clipboard(), &b->listener_host(), &b->desktop(), &b->keyboard(), &b->hotkeys(), {}};
  p.focus_loss_gate = [x11 = b.get()](std::function<void()> report) {
    x11->after_pending_hotkey_events(std::move(report));
  };
  if (xwayland) {
    // Only GNOME passes every copy on to X11 clients.
    const std::string desktop = wayland::wayland_desktop_name();
    const std::string x11_only = "X11 apps only";
    p.session.desktop = desktop + " (XWayland)";
    p.session.capabilities = {{"Capture", desktop == "GNOME" ? "yes" : x11_only},
                              {"Paste keys", x11_only},
                              {"Hotkey", "over X11 apps only"},
                              {"Source apps", x11_only}};
  } else {
    p.session.capabilities = {
        {"Capture", "yes"}, {"Paste keys", "yes"}, {"Hotkey", "yes"}, {"Source apps", "yes"}};
  }
  return p;
}

Result<BackendPorts> wayland_ports(const std::string& program) {
  auto backend = wayland::WaylandBackend::Create({.display = "", .program = program});
  if (!backend.ok()) return backend.error();
  std::shared_ptr<wayland::WaylandBackend> b = std::move(*backend);
  const wayland::WaylandSession& w = b->session();
  BackendPorts p{
      b, &b->clipboard(), &b->listener_host(), &b->desktop(), &b->keyboard(), &b->hotkeys(), {}};
  p.session.desktop = wayland::wayland_desktop_name();
  p.session.capabilities = {
      {"Capture", "yes"},
      {"Paste keys", w.paste_keys ? "yes" : "no"},
      {"Hotkey", w.hotkey_binder.empty() ? "bind \"" + w.show_popup_command + "\""
                                         : "set in " + w.hotkey_binder},
      {"Source apps", w.source_apps ? "yes" : "no"}};
  p.session.window_identity = w.window_pids;
  p.session.window_class_is_app_id = true;
  if (w.hotkey_binder.empty()) p.session.manual_hotkey_command = w.show_popup_command;
  return p;
}

// Starts GTK on `gdk_backend`; false when it finds no display there.
bool start_gtk(const char* gdk_backend) {
  gdk_set_allowed_backends(gdk_backend);
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // GTK switched the process to the user's locale; numbers are written the
  // same everywhere, so only the character set follows it.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

}  // namespace

std::unique_ptr<DesktopPlatform> CreateX11GtkPlatform(const X11GtkOptions& options,
                                                      std::string* error) {
  if (!start_gtk("x11")) {
    *error = "no X display: set DISPLAY to a running X server (or try xvfb-run)";
    return nullptr;
  }
  const bool xwayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  return std::make_unique<X11GtkPlatform>(
      options, std::make_unique<gtk::UiThread>(),
      [xwayland](PostToUi post) { return x11_ports(std::move(post), xwayland); }, xwayland);
}

std::unique_ptr<DesktopPlatform> CreateDesktopPlatform(const X11GtkOptions& options,
                                                       std::string* error) {
  const char* forced = std::getenv("PELTA_BACKEND");
  const std::string choice = forced ? forced : "";
  if (choice == "x11") return CreateX11GtkPlatform(options, error);
  const bool wayland_usable = (choice == "wayland" || std::getenv("WAYLAND_DISPLAY") != nullptr) &&
                              wayland::wayland_clipboard_offered("");
  if (choice == "wayland" && !wayland_usable) {
    *error =
        "no usable Wayland display: set WAYLAND_DISPLAY to a compositor that offers "
        "clipboard access (PELTA_BACKEND=wayland)";
    return nullptr;
  }
  if (!wayland_usable) return CreateX11GtkPlatform(options, error);
  if (!start_gtk("wayland")) {
    *error = "GTK cannot open the Wayland display";
    return nullptr;
  }
  return std::make_unique<X11GtkPlatform>(
      options, std::make_unique<gtk::UiThread>(),
      [program = options.program](PostToUi) { return wayland_ports(program); }, false);
}

}  // namespace pelta::platform
