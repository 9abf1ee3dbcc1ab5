// GL kept out of the program's process: after the call libEGL has no
// vendor here and GTK's GL is off, while the environment children inherit
// still names the user's EGL vendors. Each test runs in a process of its
// own (the vendor list, once read, stays for the life of the process).
#include "platform/gtk/no_gl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace pelta::platform::gtk {
namespace {

std::string own_maps() {
  std::ifstream in("/proc/self/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// libEGL's answer for the default display: none without a vendor.
bool egl_has_a_display() {
  void* egl = ::dlopen("libEGL.so.1", RTLD_NOW);
  if (egl == nullptr) return false;
  using GetDisplay = void* (*)(void*);
  auto get_display = reinterpret_cast<GetDisplay>(::dlsym(egl, "eglGetDisplay"));
  return get_display != nullptr && get_display(nullptr) != nullptr;
}

const char* vendor_files() { return std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES"); }

TEST(NoGlTest, NoVendorIsLoadedAndTheUnsetVariableStaysUnset) {
  ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  ::unsetenv("GDK_GL");
  ASSERT_TRUE(keep_gl_out_of_this_process());
  EXPECT_STREQ(std::getenv("GDK_GL"), "disable");
  EXPECT_EQ(vendor_files(), nullptr);
  EXPECT_FALSE(egl_has_a_display());
  // Mesa's vendor library is what brings the driver and LLVM.
  EXPECT_EQ(own_maps().find("libEGL_mesa"), std::string::npos);
}

TEST(NoGlTest, AUsersVendorListIsPutBackForChildren) {
  ::setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/usr/share/glvnd/egl_vendor.d/50_mesa.json", 1);
  ASSERT_TRUE(keep_gl_out_of_this_process());
  EXPECT_STREQ(vendor_files(), "/usr/share/glvnd/egl_vendor.d/50_mesa.json");
  EXPECT_FALSE(egl_has_a_display());
  EXPECT_EQ(own_maps().find("libEGL_mesa"), std::string::npos);
}

}  // namespace
}  // namespace pelta::platform::gtk
