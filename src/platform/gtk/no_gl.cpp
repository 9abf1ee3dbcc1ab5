// Keeps OpenGL out of the program's own process: GDK's GL off, and libEGL
// left with no vendor.
#include "platform/gtk/no_gl.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace pelta::platform::gtk {
namespace {

// glvnd's list of vendor files; a path under /dev/null names no file.
constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr const char* kNoVendor = "/dev/null/none.json";
constexpr int kEglExtensions = 0x3055;  // EGL_EXTENSIONS

}  // namespace

bool keep_gl_out_of_this_process() {
  ::setenv("GDK_GL", "disable", 1);

  const char* current = std::getenv(kVendorFiles);
  const std::optional<std::string> saved =
      current != nullptr ? std::optional<std::string>(current) : std::nullopt;
  ::setenv(kVendorFiles, kNoVendor, 1);
  // Never closed: WebKit's libEGL is this same library, with its vendor
  // list already read.
  void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
  bool done = false;
  if (egl != nullptr) {
    using QueryString = const char* (*)(void*, int);
    // Asking for the client extensions reads the vendor list, once.
    if (auto query = reinterpret_cast<QueryString>(::dlsym(egl, "eglQueryString"))) {
      query(nullptr, kEglExtensions);
      done = true;
    }
  }
  if (saved) {
    ::setenv(kVendorFiles, saved->c_str(), 1);
  } else {
    ::unsetenv(kVendorFiles);
  }
  return done;
}

}  // namespace pelta::platform::gtk
