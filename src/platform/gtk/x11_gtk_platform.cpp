// The desktop backend: ports, GtkApplication and the main loop.
#include "platform/gtk/x11_gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/log.h"
#include "platform/copied_only_keyboard.h"
#include "platform/curl/curl_http.h"
#include "platform/gnome/compositor_pid.h"
#include "platform/gnome/gnome_desktop.h"
#include "platform/gnome/gnome_hotkeys.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/no_gl.h"
#include "platform/gtk/portal_input.h"
#include "platform/gtk/running_instance.h"
#include "platform/gtk/stand_in_shell.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/system_clock.h"
#include "platform/wayland/wayland_backend.h"
#include "platform/x11/x11_backend.h"

namespace pelta::platform {
namespace {

// Builds the ports; `shell` is the GTK shell they run beside.
using BackendFactory =
    std::function<Result<BackendPorts>(PostToUi post_to_ui, gtk::WebShell& shell)>;

// The backend's ports with the GTK ones: what the first instance runs with.
struct DesktopPorts {
  DesktopPorts(BackendPorts backend, gtk::WebShell& shell, Http& http)
      : ports(std::move(backend)),
        platform{clock,          *ports.clipboard, *ports.listener_host,
                 *ports.desktop, *ports.keyboard,  *ports.hotkeys,
                 *tray,          *autostart,       shell,
                 http,           ports.session,    ports.desktop_shortcut} {}

  BackendPorts ports;
  // Made on the UI thread after GTK started (the XEmbed fallback needs it);
  // the icon appears once the start-up routine sets it.
  std::unique_ptr<Tray> tray = gtk::CreateGtkTray();
  std::unique_ptr<Autostart> autostart = gtk::CreateXdgAutostart();
  SystemClock clock;
  Platform platform;
};

// This program's file, where the web module is looked for beside.
std::filesystem::path this_program() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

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
        quit_at_start_(options.quit),
        http_(options.extra_roots.empty()
                  ? std::nullopt
                  : std::optional<std::filesystem::path>(options.extra_roots)),
        ui_(std::move(ui)),
        app_(gtk_application_new(options.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS)),
        shell_(
            *ui_, [this] { g_application_quit(G_APPLICATION(app_.get())); },
            gtk::web_module_candidates(this_program())) {}
  // The popup outlives the ports; its focus loss no longer waits for them.
  ~X11GtkPlatform() override {
    shell_.set_focus_loss_gate(nullptr);
    shell_.set_popup_activation_source(nullptr);
  }

  void set_media_submit(gtk::MediaSubmit submit) override {
    shell_.set_media_submit(std::move(submit));
  }
  bool xwayland() const override { return xwayland_; }
  void set_show_popup(std::function<void()> show_popup) override {
    show_popup_ = std::move(show_popup);
  }
  void set_quit(std::function<void()> quit) override { quit_ = std::move(quit); }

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
    // --show-popup or --quit in a second start: the running instance runs
    // the action ("show-popup", "quit", over the session bus) and this one
    // ends. --quit with none running starts nothing.
    if (show_popup_at_start_ || quit_at_start_) {
      const bool remote = g_application_register(G_APPLICATION(app_.get()), nullptr, nullptr) &&
                          g_application_get_is_remote(G_APPLICATION(app_.get()));
      if (remote) {
        g_action_group_activate_action(G_ACTION_GROUP(app_.get()),
                                       quit_at_start_ ? kQuitAction : kShowPopupAction, nullptr);
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()))) {
          g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        // A GtkApplication finalized while registered as a remote warns
        // that it "did not unregister from D-Bus"; this process ends now,
        // so the application is left to the exit.
        g_object_ref(app_.get());
        ui_->stop();
        return 0;
      }
      if (quit_at_start_) {
        ui_->stop();
        *error = "Pelta isn't running";
        return kNotRunningStatus;
      }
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
  static constexpr int kNotRunningStatus = 1;

  // "startup" comes in the first instance only, before its first
  // "activate": the ports are built here (and WebKit after start-up), so a
  // second copy that only hands over never opens X connections, starts
  // threads, exports a tray icon or starts web processes.
  static void on_startup(GApplication* app, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    g_application_hold(app);
    auto backend = self->backend_(
        [ui = self->ui_.get()](std::function<void()> task) { ui->post(std::move(task)); },
        self->shell_);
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
    if (self->ports_->ports.activation_token) {
      self->shell_.set_popup_activation_source(self->ports_->ports.activation_token);
    }
    GSimpleAction* show = g_simple_action_new(kShowPopupAction, nullptr);
    g_signal_connect(show, "activate", G_CALLBACK(on_show_popup), self);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(show));
    g_object_unref(show);
    GSimpleAction* quit = g_simple_action_new(kQuitAction, nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit), self);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);
  }

  // Before start-up finished there is no tray to take down: the loop ends.
  static void on_quit(GSimpleAction*, GVariant*, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    if (self->started_ && self->start_status_ == 0 && self->quit_) {
      self->quit_();
    } else {
      g_application_quit(G_APPLICATION(self->app_.get()));
    }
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
    // The web module (WebKit) comes right after start-up (the tray and the
    // listener are up by then), ahead of any other waiting work, so the
    // first hotkey press finds the popup's page loaded; a press before it
    // waits for it.
    self->ui_->post([self] {
      self->shell_.load_popup_page();
      if (self->show_popup_at_start_ && self->show_popup_) self->show_popup_();
    });
  }

  BackendFactory backend_;
  const bool xwayland_;
  const bool show_popup_at_start_;
  const bool quit_at_start_;
  std::function<void()> show_popup_;
  std::function<void()> quit_;
  CurlHttp http_;
  // The X11 backend posts hotkey presses to it, so it outlives the backend.
  std::unique_ptr<gtk::UiThread> ui_;
  gtk::GObjectPtr<GtkApplication> app_;
  gtk::StandInShell shell_;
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

// The Wayland ports; where the compositor gives no way to type keys or a
// portal offers global shortcuts, those go through the desktop portals.
Result<BackendPorts> wayland_ports(const X11GtkOptions& options, PostToUi post_to_ui) {
  auto backend = wayland::WaylandBackend::Create(
      {.display = "", .program = options.program, .post_to_ui = post_to_ui});
  if (!backend.ok()) return backend.error();
  std::shared_ptr<wayland::WaylandBackend> b = std::move(*backend);
  const wayland::WaylandSession& w = b->session();
  BackendPorts p{
      b, &b->clipboard(), &b->listener_host(), &b->desktop(), &b->keyboard(), &b->hotkeys(), {}};
  p.session.desktop = wayland::wayland_desktop_name();
  p.session.capabilities = wayland::session_capabilities(w);
  p.session.window_identity = w.window_pids;
  p.session.window_list_withheld = w.kwin && !w.source_apps;
  p.session.window_class_is_app_id = true;
  if (w.hotkey_binder.empty()) p.session.manual_hotkey_command = w.show_popup_command;
  apply_portal_input(p, {.state_dir = options.data_dir, .app_id = options.application_id},
                     std::move(post_to_ui), !w.paste_keys);
  return p;
}

// GNOME on Wayland: the X11 ports of XWayland's display for what mutter
// passes on to X11 clients, the rest GNOME's own way.
struct GnomeParts {
  GnomeParts(std::unique_ptr<x11::X11Backend> backend, gtk::WebShell& shell,
             const std::string& program)
      : x11(std::move(backend)),
        desktop(
            x11->desktop(), [&shell] { return shell.own_window_focused(); },
            gnome::wayland_compositor_pid().value_or(0)),
        shortcut({.program = program}) {}
  std::unique_ptr<x11::X11Backend> x11;
  gnome::GnomeDesktop desktop;
  CopiedOnlyKeyboard keyboard;
  gnome::GnomeCustomShortcut shortcut;
  gnome::GnomeHotkeys hotkeys{shortcut};
};

Result<BackendPorts> gnome_ports(const X11GtkOptions& options, PostToUi post_to_ui,
                                 gtk::WebShell& shell) {
  const std::string program = options.program.empty() ? "pelta" : options.program;
  // Most readers here are Wayland programs behind mutter's bridge.
  auto backend =
      x11::X11Backend::Create({.post_to_ui = post_to_ui, .fetch_settle = kPipedReaderSettle});
  if (!backend.ok()) {
    return MakeError("GNOME's XWayland display is not reachable (" + backend.message() +
                     "): Pelta sees copies on GNOME through XWayland");
  }
  auto parts = std::make_shared<GnomeParts>(std::move(*backend), shell, program);
  BackendPorts p{parts,
                 &parts->x11->clipboard(),
                 &parts->x11->listener_host(),
                 &parts->desktop,
                 &parts->keyboard,
                 &parts->hotkeys,
                 {}};
  p.desktop_shortcut = &parts->shortcut;
  p.session.desktop = "GNOME";
  p.session.capabilities = {{"Capture", "yes (through XWayland)"},
                            {"Paste keys", "no (copied only: press Ctrl+V to paste)"},
                            {"Hotkey", parts->shortcut.state().summary},
                            {"Source apps", "X11 apps only"}};
  // Wayland windows carry no process: the stand-in target has none.
  p.session.window_identity = false;
  // The copied-only keyboard and the shortcut in GNOME's settings give way
  // to the RemoteDesktop and GlobalShortcuts portals where GNOME offers them.
  apply_portal_input(p, {.state_dir = options.data_dir, .app_id = options.application_id},
                     std::move(post_to_ui), true);
  // A hotkey bound through the portal needs no shortcut in GNOME's settings.
  if (p.hotkeys != &parts->hotkeys) p.desktop_shortcut = nullptr;
  return p;
}

// True iff this is GNOME's Wayland session with XWayland: mutter offers no
// clipboard protocol of its own but passes every copy on to X11 clients.
bool gnome_wayland_session() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop != nullptr && std::string_view(desktop).find("GNOME") != std::string_view::npos &&
         std::getenv("WAYLAND_DISPLAY") != nullptr && std::getenv("DISPLAY") != nullptr;
}

// Starts GTK on `gdk_backend`; false when it finds no display there.
bool start_gtk(const char* gdk_backend) {
  // Before GTK starts, while this is still the only thread.
  gtk::keep_gl_out_of_this_process();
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
      [xwayland](PostToUi post, gtk::WebShell&) { return x11_ports(std::move(post), xwayland); },
      xwayland);
}

std::unique_ptr<DesktopPlatform> CreateDesktopPlatform(const X11GtkOptions& options,
                                                       std::string* error) {
  const char* forced = std::getenv("PELTA_BACKEND");
  const std::string choice = forced ? forced : "";
  if (choice == "x11") return CreateX11GtkPlatform(options, error);
  if (choice == "gnome" ||
      (choice.empty() && gnome_wayland_session() && !wayland::wayland_clipboard_offered(""))) {
    // The shell on Wayland, the clipboard on XWayland's display.
    if (!start_gtk("wayland")) {
      *error = "GTK cannot open the Wayland display";
      return nullptr;
    }
    return std::make_unique<X11GtkPlatform>(
        options, std::make_unique<gtk::UiThread>(),
        [options](PostToUi post, gtk::WebShell& shell) {
          return gnome_ports(options, std::move(post), shell);
        },
        false);
  }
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
      [options](PostToUi post, gtk::WebShell&) { return wayland_ports(options, std::move(post)); },
      false);
}

}  // namespace pelta::platform
