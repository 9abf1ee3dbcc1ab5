// The page and media schemes on a WebKit web context.
#include "platform/gtk/uri_schemes.h"

#include <libsoup/soup.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/ui_assets.h"

namespace pelta::platform::gtk {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr int kServiceUnavailable = 503;

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Service Unavailable";
  }
}

// Finishes `request` with a status, headers in order and a body that
// `bytes` owns. UI thread only.
void finish(WebKitURISchemeRequest* request, int status, const Headers& headers, GBytes* bytes) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                        reason_phrase(status));
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    if (name == "Content-Type") {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  // The response takes over the header set.
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const AssetResponse answer =
      serve_ui_asset(webkit_uri_scheme_request_get_path(request), embedded_assets());
  // The table lives as long as the program, so the body is not copied.
  GBytes* bytes = g_bytes_new_static(answer.body.data(), answer.body.size());
  finish(request, answer.status, answer.headers, bytes);
  g_bytes_unref(bytes);
}

struct MediaContext {
  MediaSource* media;
  UiThread* ui;
  MediaPolicy policy;
};

void finish_empty(WebKitURISchemeRequest* request, int status) {
  GBytes* empty = g_bytes_new_static("", 0);
  finish(request, status, {}, empty);
  g_bytes_unref(empty);
}

void serve_media_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<MediaContext*>(data);
  auto submit = context->media->submit();
  if (!submit) {
    finish_empty(request, kServiceUnavailable);
    return;
  }
  // The request is kept alive until the answer comes back to the UI thread.
  auto kept = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      GObjectPtr<WebKitURISchemeRequest>::Ref(request));
  UiThread* ui = context->ui;
  // The handler reads the address and applies the policy: the one reading
  // of the path decides what is served and what is refused.
  submit(webkit_uri_scheme_request_get_path(request), context->policy,
         [kept, ui](MediaResponse answer) {
           auto owned = std::make_shared<MediaResponse>(std::move(answer));
           ui->post([kept, owned] {
             auto* body = new std::vector<std::uint8_t>(std::move(owned->body));
             GBytes* bytes = g_bytes_new_with_free_func(
                 body->data(), body->size(),
                 [](gpointer vec) { delete static_cast<std::vector<std::uint8_t>*>(vec); }, body);
             finish(kept->get(), owned->status, owned->headers, bytes);
             g_bytes_unref(bytes);
           });
         });
}

}  // namespace

void MediaSource::set_submit(MediaSubmit submit) {
  std::lock_guard lock(mutex_);
  submit_ = std::move(submit);
}

MediaSubmit MediaSource::submit() const {
  std::lock_guard lock(mutex_);
  return submit_;
}

void register_uri_schemes(WebKitWebContext* context, MediaSource& media, UiThread& ui,
                          MediaPolicy policy) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {kUiScheme, kMediaScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(context, std::string(kUiScheme).c_str(), serve_page,
                                         nullptr, nullptr);
  webkit_web_context_register_uri_scheme(
      context, std::string(kMediaScheme).c_str(), serve_media_request,
      new MediaContext{&media, &ui, policy},
      [](gpointer data) { delete static_cast<MediaContext*>(data); });
}

}  // namespace pelta::platform::gtk
