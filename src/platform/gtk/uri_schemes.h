// The two URL schemes of the web views: "pelta-ui" serves the embedded
// front end from memory on the UI thread; "pelta" serves stored images and
// previews, read and built on a thread of its own per request.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>

#include "media/media_handler.h"
#include "platform/gtk/ui_thread.h"

namespace pelta::platform::gtk {

// Holds the media reader, which arrives once the database is open; until
// then every media request answers 503. Thread-safe.
class MediaSource {
 public:
  void set_reader(media::EntryDataReader reader);
  // A copy of the reader, or an empty function while there is none.
  media::EntryDataReader reader() const;

 private:
  mutable std::mutex mutex_;
  media::EntryDataReader reader_;
};

// Registers both schemes on `context` as secure, CORS-enabled local
// origins. `media` and `ui` must outlive the context.
void register_uri_schemes(WebKitWebContext* context, MediaSource& media, UiThread& ui);

}  // namespace pelta::platform::gtk
