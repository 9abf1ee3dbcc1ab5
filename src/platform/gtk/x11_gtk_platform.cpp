// The desktop backend: ports, GtkApplication and the main loop.
#include "platform/gtk/x11_gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/curl/curl_http.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/xdg_autostart.h"
#include "platform/system_clock.h"
#include "platform/x11/x11_backend.h"

namespace pelta::platform {
namespace {

// The X11 ports with the GTK ones: what the first instance runs with.
struct DesktopPorts {
  DesktopPorts(std::unique_ptr<x11::X11Backend> backend, gtk::GtkShell& shell, Http& http)
      : x11(std::move(backend)),
        platform{clock,
                 x11->clipboard(),
                 x11->listener_host(),
                 x11->desktop(),
                 x11->keyboard(),
                 x11->hotkeys(),
                 *tray,
                 *autostart,
                 shell,
                 http} {}

  std::unique_ptr<x11::X11Backend> x11;
  // Made on the UI thread after GTK started (the XEmbed fallback needs it);
  // the icon appears once the start-up routine sets it.
  std::unique_ptr<Tray> tray = gtk::CreateGtkTray();
  std::unique_ptr<Autostart> autostart = gtk::CreateXdgAutostart();
  SystemClock clock;
  Platform platform;
};

class X11GtkPlatform final : public DesktopPlatform {
 public:
  X11GtkPlatform(const X11GtkOptions& options, std::unique_ptr<gtk::UiThread> ui)
      : http_(options.extra_roots.empty()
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
  bool xwayland() const override { return std::getenv("WAYLAND_DISPLAY") != nullptr; }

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

  // "startup" comes in the first instance only, before its first
  // "activate": the ports are built here (and WebKit after start-up), so a
  // second copy that only hands over never opens X connections, starts
  // threads, exports a tray icon or starts web processes.
  static void on_startup(GApplication* app, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    g_application_hold(app);
    auto backend =
        x11::X11Backend::Create({.post_to_ui = [ui = self->ui_.get()](std::function<void()> task) {
          ui->post(std::move(task));
        }});
    if (!backend.ok()) {
      self->ports_error_ = backend.message();
      g_application_quit(app);
      return;
    }
    self->ports_ =
        std::make_unique<DesktopPorts>(std::move(backend).value(), self->shell_, self->http_);
    self->shell_.set_focus_loss_gate([x11 = self->ports_->x11.get()](std::function<void()> report) {
      x11->after_pending_hotkey_events(std::move(report));
    });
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
    // WebKit comes right after start-up (the tray and the listener are up
    // by then), ahead of any other waiting work, so the first hotkey press
    // finds the popup's page loaded.
    self->ui_->post([self] { self->shell_.load_popup_page(); });
  }

  CurlHttp http_;
  // The X11 backend posts hotkey presses to it, so it outlives the backend.
  std::unique_ptr<gtk::UiThread> ui_;
  gtk::GObjectPtr<GtkApplication> app_;
  gtk::GtkShell shell_;
  // The first instance's ports (null in a second instance).
  std::unique_ptr<DesktopPorts> ports_;
  std::string ports_error_;
  std::function<int(Platform&)> start_;
  std::function<void()> second_start_;
  bool started_ = false;
  int start_status_ = 0;
};

}  // namespace

std::unique_ptr<DesktopPlatform> CreateX11GtkPlatform(const X11GtkOptions& options,
                                                      std::string* error) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    *error = "no X display: set DISPLAY to a running X server (or try xvfb-run)";
    return nullptr;
  }
  // GTK switched the process to the user's locale; numbers are written the
  // same everywhere, so only the character set follows it.
  std::setlocale(LC_NUMERIC, "C");
  return std::make_unique<X11GtkPlatform>(options, std::make_unique<gtk::UiThread>());
}

}  // namespace pelta::platform
