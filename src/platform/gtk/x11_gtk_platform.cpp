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

class X11GtkPlatform final : public DesktopPlatform {
 public:
  X11GtkPlatform(const X11GtkOptions& options, std::unique_ptr<gtk::UiThread> ui,
                 std::unique_ptr<x11::X11Backend> x11)
      : http_(options.extra_roots.empty()
                  ? std::nullopt
                  : std::optional<std::filesystem::path>(options.extra_roots)),
        ui_(std::move(ui)),
        app_(gtk_application_new(options.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS)),
        shell_(*ui_, [this] { g_application_quit(G_APPLICATION(app_.get())); }),
        x11_(std::move(x11)) {}

  Platform& platform() override { return platform_; }
  void set_media_submit(gtk::MediaSubmit submit) override {
    shell_.media().set_submit(std::move(submit));
  }
  bool xwayland() const override { return std::getenv("WAYLAND_DISPLAY") != nullptr; }

  int run(std::function<int()> start, std::function<void()> second_start) override {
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
    if (start_status_ != 0) return start_status_;
    return shell_.exit_status().value_or(status);
  }

 private:
  // The first instance only: the popup and its page are made at once, so
  // the first hotkey press never waits for them.
  static void on_startup(GApplication* app, gpointer self) {
    g_application_hold(app);
    static_cast<X11GtkPlatform*>(self)->shell_.create_popup();
  }

  static gboolean on_terminate(gpointer app) {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_CONTINUE;
  }

  static void on_activate(GApplication* app, gpointer data) {
    auto* self = static_cast<X11GtkPlatform*>(data);
    if (self->started_) {
      if (self->second_start_) self->second_start_();
      return;
    }
    self->started_ = true;
    self->start_status_ = self->start_();
    if (self->start_status_ != 0) g_application_quit(app);
  }

  CurlHttp http_;
  // The X11 backend posts hotkey presses to it, so it outlives the backend.
  std::unique_ptr<gtk::UiThread> ui_;
  gtk::GObjectPtr<GtkApplication> app_;
  gtk::GtkShell shell_;
  std::unique_ptr<x11::X11Backend> x11_;
  // Made on the UI thread after GTK started (the XEmbed fallback needs it);
  // the icon appears once the start-up routine sets it.
  std::unique_ptr<Tray> tray_ = gtk::CreateGtkTray();
  std::unique_ptr<Autostart> autostart_ = gtk::CreateXdgAutostart();
  SystemClock clock_;
  Platform platform_{clock_,
                     x11_->clipboard(),
                     x11_->listener_host(),
                     x11_->desktop(),
                     x11_->keyboard(),
                     x11_->hotkeys(),
                     *tray_,
                     *autostart_,
                     shell_,
                     http_};
  std::function<int()> start_;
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
  auto ui = std::make_unique<gtk::UiThread>();
  auto x11 = x11::X11Backend::Create(
      {.post_to_ui = [ui = ui.get()](std::function<void()> task) { ui->post(std::move(task)); }});
  if (!x11.ok()) {
    *error = x11.message();
    return nullptr;
  }
  return std::make_unique<X11GtkPlatform>(options, std::move(ui), std::move(x11).value());
}

}  // namespace pelta::platform
