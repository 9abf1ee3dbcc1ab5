// Owning smart pointers for GLib values that are not GObjects (variants,
// errors, strings), so each is released on every path.
#pragma once

#include <glib.h>

#include <memory>

namespace pelta::platform::gtk {

struct GVariantUnref {
  void operator()(GVariant* variant) const {
    if (variant != nullptr) g_variant_unref(variant);
  }
};
struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Writes into a GErrorPtr through a GError** out-parameter:
//   GErrorPtr error; g_file_get_contents(…, OutError(error));
class OutError {
 public:
  explicit OutError(GErrorPtr& target) : target_(target) {}
  OutError(const OutError&) = delete;
  OutError& operator=(const OutError&) = delete;
  ~OutError() { target_.reset(raw_); }
  operator GError**() { return &raw_; }  // NOLINT(google-explicit-constructor)

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};

// The message of `error`, or `fallback` when there is none.
inline const char* ErrorText(const GErrorPtr& error, const char* fallback = "unknown error") {
  return error ? error->message : fallback;
}

}  // namespace pelta::platform::gtk
