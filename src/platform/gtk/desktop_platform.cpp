// The desktop program's platform: the session's ports, GtkApplication and
// the main loop.
#include "platform/gtk/desktop_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/log.h"
#include "platform/curl/curl_http.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/no_gl.h"
#include "platform/gtk/running_instance.h"
#include "platform/gtk/stand_in_shell.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/session/port_plan.h"
#include "platform/session/session_ports.h"
#include "platform/session/session_probe.h"
#include "platform/system_clock.h"

namespace pelta::platform {
namespace {

// The session's ports with the GTK ones: what the first instance runs with.
struct DesktopPorts {
  DesktopPorts(std::unique_ptr<session::SessionPorts> session_ports, gtk::WebShell& shell,
               Http& http)
      : ports(std::move(session_ports)),
        platform{clock,
                 ports->clipboard(),
                 ports->listener_host(),
                 ports->desktop(),
                 ports->keyboard(),
                 ports->hotkeys(),
                 *tray,
                 *autostart,
                 shell,
                 http,
                 ports->session(),
                 ports->desktop_shortcut()} {}

  std::unique_ptr<session::SessionPorts> ports;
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

class GtkDesktopPlatform final : public DesktopPlatform {
 public:
  GtkDesktopPlatform(const DesktopOptions& options, std::unique_ptr<gtk::UiThread> ui,
                     session::SessionFacts facts)
      : facts_(std::move(facts)),
        portal_{.state_dir = options.data_dir, .app_id = options.application_id},
        xwayland_(session::PlanPorts(facts_).xwayland),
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
  ~GtkDesktopPlatform() override {
    shell_.set_focus_loss_gate(nullptr);
    shell_.set_popup_activation_source(nullptr);
  }

  void set_media_submit(MediaSubmit submit) override { shell_.set_media_submit(std::move(submit)); }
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
    auto* self = static_cast<GtkDesktopPlatform*>(data);
    g_application_hold(app);
    // The desktop's services are asked here, in the first instance only.
    session::ProbeServices(self->facts_, self->portal_);
    const session::PortPlan plan = session::PlanPorts(self->facts_);
    auto ports = session::AssemblePorts(
        self->facts_, plan,
        {.portal = self->portal_,
         .post_to_ui =
             [ui = self->ui_.get()](std::function<void()> task) { ui->post(std::move(task)); },
         .own_window_focused = [shell = &self->shell_] { return shell->own_window_focused(); }});
    if (!ports.ok()) {
      self->ports_error_ = ports.message();
      g_application_quit(app);
      return;
    }
    self->session_line_ = session::session_line((*ports)->session());
    self->ports_ = std::make_unique<DesktopPorts>(std::move(*ports), self->shell_, self->http_);
    if (self->ports_->ports->focus_loss_gate()) {
      self->shell_.set_focus_loss_gate(self->ports_->ports->focus_loss_gate());
    }
    if (self->ports_->ports->activation_token()) {
      self->shell_.set_popup_activation_source(self->ports_->ports->activation_token());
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
    auto* self = static_cast<GtkDesktopPlatform*>(data);
    if (self->started_ && self->start_status_ == 0 && self->quit_) {
      self->quit_();
    } else {
      g_application_quit(G_APPLICATION(self->app_.get()));
    }
  }

  static void on_show_popup(GSimpleAction*, GVariant*, gpointer data) {
    auto* self = static_cast<GtkDesktopPlatform*>(data);
    if (self->started_ && self->start_status_ == 0 && self->show_popup_) self->show_popup_();
  }

  static gboolean on_terminate(gpointer app) {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_CONTINUE;
  }

  static void on_activate(GApplication* app, gpointer data) {
    auto* self = static_cast<GtkDesktopPlatform*>(data);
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

  // What the probe found; the services are added at start-up.
  session::SessionFacts facts_;
  const portal::PortalOptions portal_;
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

std::unique_ptr<DesktopPlatform> CreateDesktopPlatform(const DesktopOptions& options,
                                                       std::string* error) {
  session::SessionFacts facts = session::ProbeDisplay(options.program);
  // The windowing system follows from the display facts alone; the plan
  // is made again at start-up with the desktop's services.
  const session::PortPlan plan = session::PlanPorts(facts);
  if (!plan.error.empty()) {
    *error = plan.error;
    return nullptr;
  }
  if (plan.toolkit == session::Toolkit::kX11) {
    if (!start_gtk("x11")) {
      *error = "no X display: set DISPLAY to a running X server (or try xvfb-run)";
      return nullptr;
    }
  } else if (!start_gtk("wayland")) {
    *error = "GTK cannot open the Wayland display";
    return nullptr;
  }
  return std::make_unique<GtkDesktopPlatform>(options, std::make_unique<gtk::UiThread>(),
                                              std::move(facts));
}

}  // namespace pelta::platform
