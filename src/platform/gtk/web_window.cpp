// A web view window: bridge, page policy, injected globals, drag region.
#include "platform/gtk/web_window.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "platform/gtk/event_script.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/layer_popup.h"
#include "platform/gtk/ui_assets.h"
#include "platform/x11/gdk_window.h"

namespace pelta::platform::gtk {
namespace {

constexpr const char* kBridgeHandler = "pelta";
constexpr const char* kDragHandler = "peltaDrag";
// The script world that alone holds the native message handlers. Only the
// main frame at our page origin gets scripts in it, so no other frame (the
// formatted-text preview above all) can reach the core, whatever it runs.
constexpr const char* kBridgeWorld = "pelta-bridge";

// Pages may load only from the page scheme; the preview frame only from the
// media scheme's HTML address.
constexpr std::string_view kPagePrefix = "pelta-ui://localhost/";
constexpr std::string_view kPreviewPrefix = "pelta://localhost/html/";
// The injected scripts run only in documents at this address.
constexpr const char* kPagePattern = "pelta-ui://localhost/*";

// Page world, main frame, before any page script: the window's globals and
// window.webkit.messageHandlers.pelta, which hands each call to the bridge
// world through a DOM event (a JSON string, the one kind of value that
// crosses worlds unchanged) and settles when that world answers.
std::string page_world_script(std::string_view label, bool html_preview) {
  const std::string globals =
      "{\"label\":" + json_script_literal(nlohmann::json(label).dump()) +
      ",\"mediaBase\":" + json_script_literal(nlohmann::json(kMediaBase).dump()) +
      ",\"htmlPreview\":" + (html_preview ? "true" : "false") + "}";
  return "window.__pelta=Object.assign(window.__pelta||{}," + globals +
         ");"
         "(function(){var pending=new Map(),next=0;"
         "document.addEventListener('pelta-bridge-reply',function(e){"
         "if(typeof e.detail!=='string')return;var m=JSON.parse(e.detail);"
         "var p=pending.get(m.id);if(!p)return;pending.delete(m.id);"
         "if(m.ok)p.resolve(m.value===undefined?null:JSON.parse(m.value));"
         "else p.reject(new Error(m.error));});"
         "var pelta={postMessage:function(message){return new Promise(function(resolve,reject){"
         "var id=++next;pending.set(id,{resolve:resolve,reject:reject});"
         "document.dispatchEvent(new CustomEvent('pelta-bridge-request',"
         "{detail:JSON.stringify({id:id,message:message})}));});}};"
         "Object.defineProperty(window,'webkit',{value:Object.freeze({messageHandlers:"
         "Object.freeze({pelta:pelta})})});})();";
}

// Bridge world, main frame: passes the page's calls to the native handler
// and the answers back, and starts a window move on a mouse-down in a drag
// region.
constexpr const char* kBridgeWorldScript =
    "(function(){var h=window.webkit.messageHandlers;"
    "function answer(a){document.dispatchEvent(new CustomEvent('pelta-bridge-reply',"
    "{detail:JSON.stringify(a)}));}"
    "document.addEventListener('pelta-bridge-request',function(e){"
    "if(typeof e.detail!=='string')return;var m;try{m=JSON.parse(e.detail);}catch(_){return;}"
    "Promise.resolve().then(function(){return h.pelta.postMessage(m.message);}).then("
    "function(v){answer({id:m.id,ok:true,value:v===undefined?undefined:JSON.stringify(v)});},"
    "function(err){answer({id:m.id,ok:false,"
    "error:err&&err.message!==undefined?String(err.message):String(err)});});});"
    "document.addEventListener('mousedown',function(e){"
    "var t=e.target;if(e.button!==0||!(t instanceof Element))return;"
    "if(!t.closest('[data-drag-region]'))return;"
    "if(t.closest('button,input,textarea,select,a,[role=button]'))return;"
    "h.peltaDrag.postMessage(null);},true);})();";

void add_main_frame_script(WebKitUserContentManager* content, const std::string& source,
                           const char* world) {
  const char* const allow[] = {kPagePattern, nullptr};
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

bool refused_logged = false;

// The reply object outlives the signal; WebKit's own references are dropped
// with it.
using ReplyRef = std::shared_ptr<WebKitScriptMessageReply>;
ReplyRef keep_reply(WebKitScriptMessageReply* reply) {
  return ReplyRef(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
}

}  // namespace

WebWindow::WebWindow(WebKitWebContext* context, WebKitWebView* related, const WebWindowSpec& spec,
                     WebWindowCallbacks callbacks)
    : spec_(spec), callbacks_(std::move(callbacks)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec_.title.c_str());
  gtk_window_set_default_size(window_, spec_.width, spec_.height);
  if (spec_.min_width > 0) {
    GdkGeometry geometry{};
    geometry.min_width = spec_.min_width;
    geometry.min_height = spec_.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (spec_.popup) {
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_skip_taskbar_hint(window_, TRUE);
    gtk_window_set_skip_pager_hint(window_, TRUE);
    gtk_window_set_keep_above(window_, TRUE);
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);
    // On Wayland a toplevel cannot place itself: an overlay layer can.
    (void)make_layer_popup(window_);
  }

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler,
                                                                         kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler_in_world(content_, kDragHandler,
                                                                       kBridgeWorld);
  g_signal_connect(content_, "script-message-with-reply-received::pelta",
                   G_CALLBACK(on_script_message), this);
  g_signal_connect(content_, "script-message-received::peltaDrag", G_CALLBACK(on_drag_message),
                   this);
  add_main_frame_script(content_, page_world_script(spec_.label, spec_.html_preview), nullptr);
  add_main_frame_script(content_, kBridgeWorldScript, kBridgeWorld);

  // Settings are given at construction, so the view never sets up what
  // they switch off (GL compositing above all). The view takes over the
  // content manager's floating reference and one of the settings.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page uses none of these.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // A related view shares its web process (and context).
  view_ = WEBKIT_WEB_VIEW(
      related != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                         content_, "settings", settings, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                         content_, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_page_close), this);
  if (spec_.popup) {
    // The popup's page loads hidden at start; the log says when it is ready.
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED) log_line("popup page ready");
                     }),
                     nullptr);
    // When it is shown and hidden (the popup latency bench and the
    // end-to-end run on a compositor that lists no layer surfaces time and
    // wait on these lines).
    g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer) {
                       log_line("popup mapped");
                       log_timing("window mapped");
                     }),
                     nullptr);
    g_signal_connect(window_, "unmap",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { log_line("popup unmapped"); }),
                     nullptr);
  }
  // No context menu: it would offer reload, back and inspect.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_realize(GTK_WIDGET(window_));
}

void WebWindow::load() {
  if (loaded_) return;
  loaded_ = true;
  webkit_web_view_load_uri(view_, std::string(kUiIndexUrl).c_str());
}

WebWindow::~WebWindow() {
  if (destroyed_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

std::uintptr_t WebWindow::native_handle() const {
  return x11::gdk_window_xid(gtk_widget_get_window(GTK_WIDGET(window_)));
}

bool WebWindow::visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

void WebWindow::show() {
  log_timing("window show");
  gtk_widget_show(GTK_WIDGET(window_));
  focus();
}

void WebWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void WebWindow::focus() {
  // A timestamp from the X server makes window managers with focus-stealing
  // prevention accept the request.
  gtk_window_present_with_time(
      window_, x11::gdk_window_server_time(gtk_widget_get_window(GTK_WIDGET(window_))));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::set_activation_token(const std::string& token) {
  if (!token.empty()) gtk_window_set_startup_id(window_, token.c_str());
}

void WebWindow::unminimize() { gtk_window_deiconify(window_); }

void WebWindow::set_rect(Rect rect) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
  const int width = std::max(1, rect.width / scale);
  const int height = std::max(1, rect.height / scale);
  // A non-resizable window keeps its default size; the popup sets both.
  gtk_window_set_default_size(window_, width, height);
  gtk_widget_set_size_request(GTK_WIDGET(window_), width, height);
  gtk_window_resize(window_, width, height);
  if (is_layer_popup(window_)) {
    place_layer_popup(window_, rect);
    return;
  }
  gtk_window_move(window_, rect.x / scale, rect.y / scale);
}

void WebWindow::set_background(std::string_view hex_colour) {
  GdkRGBA colour{};
  if (!gdk_rgba_parse(&colour, std::string(hex_colour).c_str())) return;
  webkit_web_view_set_background_color(view_, &colour);
}

void WebWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool WebWindow::page_is_ours() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && std::string_view(uri).starts_with(kPagePrefix);
}

void WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<WebWindow*>(self)->handle_command(message, reply);
}

void WebWindow::handle_command(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Only the main frame's bridge world holds the handler, and it exists only
  // at our page's address; the address is checked again because it is what
  // the core trusts.
  if (!page_is_ours() || !jsc_value_is_object(message)) {
    if (!refused_logged) {
      refused_logged = true;
      log_line("bridge: refused a message from outside the front end");
    }
    webkit_script_message_reply_return_error_message(reply, "Refused.");
    return;
  }
  GObjectPtr<JSCValue> cmd_value(jsc_value_object_get_property(message, "cmd"));
  GObjectPtr<JSCValue> args_value(jsc_value_object_get_property(message, "args"));
  if (!jsc_value_is_string(cmd_value.get())) {
    webkit_script_message_reply_return_error_message(reply, "Something went wrong.");
    return;
  }
  char* cmd_text = jsc_value_to_string(cmd_value.get());
  std::string cmd(cmd_text);
  g_free(cmd_text);
  std::string args = "{}";
  if (!jsc_value_is_undefined(args_value.get()) && !jsc_value_is_null(args_value.get())) {
    char* json = jsc_value_to_json(args_value.get(), 0);
    args = json ? json : "null";
    g_free(json);
  }

  auto context = std::make_shared<GObjectPtr<JSCContext>>(
      GObjectPtr<JSCContext>::Ref(jsc_value_get_context(message)));
  ReplyRef kept = keep_reply(reply);
  callbacks_.command(std::move(cmd), std::move(args), [context, kept](CommandReply answer) {
    if (!answer.ok) {
      webkit_script_message_reply_return_error_message(kept.get(), answer.body.c_str());
      return;
    }
    GObjectPtr<JSCValue> value(jsc_value_new_from_json(context->get(), answer.body.c_str()));
    if (!value) value.reset(jsc_value_new_null(context->get()));
    webkit_script_message_reply_return_value(kept.get(), value.get());
  });
}

void WebWindow::on_drag_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const GdkEventButton& press = window->last_press_;
  if (press.button != 1) return;
  gtk_window_begin_move_drag(window->window_, static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
}

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<WebWindow*>(self)->last_press_ = *event;
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The one decision that comes before a load, for every frame: only
      // our page and the preview's address load at all (a link clicked in
      // the preview opens nothing).
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string_view uri =
          webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri.starts_with(kPagePrefix) || uri.starts_with(kPreviewPrefix)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Which frame loads is known only here: the main frame stays on our
      // page, so the preview's address never replaces it.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const std::string_view uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (uri.starts_with(kPagePrefix)) return FALSE;
      log_line("web view: refused to leave the front end's page");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->spec_.popup) {
    window->callbacks_.event(WindowEvent::kCloseRequested);
    return TRUE;  // the popup is never destroyed
  }
  window->callbacks_.close();
  return TRUE;  // the owner destroys the window
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->callbacks_.focus_changed) window->callbacks_.focus_changed(true);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->callbacks_.focus_changed) window->callbacks_.focus_changed(false);
  window->callbacks_.event(WindowEvent::kFocusLost);
  return FALSE;
}

void WebWindow::on_page_close(WebKitWebView*, gpointer self) {
  static_cast<WebWindow*>(self)->callbacks_.close();
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  static_cast<WebWindow*>(self)->destroyed_ = true;
}

}  // namespace pelta::platform::gtk
