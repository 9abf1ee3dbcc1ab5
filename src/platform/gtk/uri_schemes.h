// The two URL schemes of the web views: "pelta-ui" serves the embedded
// front end from memory on the UI thread; "pelta" serves stored images and
// previews, read and built by the media request pool off the UI thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media_scheme.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/web_shell.h"

namespace pelta::platform::gtk {

// Holds the way to the media request pool, which arrives once the database
// is open; until then every media request answers 503. Thread-safe.
class MediaSource {
 public:
  void set_submit(MediaSubmit submit);
  // A copy of the submitter, or an empty function while there is none.
  MediaSubmit submit() const;

 private:
  mutable std::mutex mutex_;
  MediaSubmit submit_;
};

// Registers both schemes on `context` as secure, CORS-enabled local
// origins. `media` and `ui` must outlive the context. Every media request
// is answered under `policy` (what the context's web processes may be
// handed, with or without their sandbox).
void register_uri_schemes(WebKitWebContext* context, MediaSource& media, UiThread& ui,
                          MediaPolicy policy);

}  // namespace pelta::platform::gtk
