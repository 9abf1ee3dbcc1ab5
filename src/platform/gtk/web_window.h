// WebWindow: one top-level GTK window holding a WebKit web view that shows
// the front end, with the command bridge (reachable from the main frame at
// our page only), the page policy (no navigation away, no new windows),
// window.__pelta injected before page scripts, the drag region, and its
// window events.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/shell.h"
#include "platform/types.h"

namespace pelta::platform::gtk {

struct WebWindowSpec {
  std::string label;
  std::string title;
  int width = 0;  // initial inner size, logical pixels
  int height = 0;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  // The popup: undecorated, above others, out of the taskbar and pager;
  // closing it only asks the core (which hides it).
  bool popup = false;
  // False when copied web pages must not be rendered (the page then shows
  // the plain-text preview; window.__pelta.htmlPreview tells it).
  bool html_preview = true;
};

// What a window reports to its owner; all called on the UI thread.
struct WebWindowCallbacks {
  // One command from the page; `reply` may be called from any thread.
  std::function<void(std::string cmd, std::string args_json, std::function<void(CommandReply)>)>
      command;
  std::function<void(WindowEvent)> event;
  // The window gained (true) or lost (false) the keyboard.
  std::function<void(bool)> focus_changed;
  // The page called window.close() or the user closed a non-popup window.
  std::function<void()> close;
};

// UI thread only. Destroying it destroys the GTK window and its page.
class WebWindow {
 public:
  // Makes the hidden window and its view in `context`, or, when `related`
  // is given, in that view's context and web process. The page loads on
  // load().
  WebWindow(WebKitWebContext* context, WebKitWebView* related, const WebWindowSpec& spec,
            WebWindowCallbacks callbacks);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow();

  // Starts loading the front end's page (once; later calls do nothing).
  void load();

  const std::string& label() const { return spec_.label; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // The X window id (0 until realized).
  std::uintptr_t native_handle() const;
  bool visible() const;
  void show();
  void hide();
  void focus();
  // The next show() or focus() presents the window with `token`, the
  // desktop's activation token for the user's action (xdg-activation on
  // Wayland, a startup id on X11), so focus-stealing prevention lets it
  // take the keyboard.
  void set_activation_token(const std::string& token);
  void unminimize();
  // Physical pixels of the monitor; GTK positions in logical pixels.
  void set_rect(Rect rect);
  void set_background(std::string_view hex_colour);
  void evaluate(const std::string& script);

 private:
  static void on_script_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self);
  static void on_drag_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static void on_page_close(WebKitWebView*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  bool page_is_ours() const;
  void handle_command(JSCValue* message, WebKitScriptMessageReply* reply);

  WebWindowSpec spec_;
  WebWindowCallbacks callbacks_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // owned by the view
  GdkEventButton last_press_{};                  // for the drag region
  bool destroyed_ = false;
  bool loaded_ = false;
};

}  // namespace pelta::platform::gtk
