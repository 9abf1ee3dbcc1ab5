// A private desktop for a test process that starts GTK or WebKit: its own
// HOME and XDG folders, so neither reads or writes the user's, and the
// process's desktop session with GTK started on it.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>

#include "session_bus_fixture.h"
#include "support/temp_dir.h"

namespace pelta::platform::gtk::testing {

// HOME and the XDG folders of the test, so neither GTK nor WebKit reads or
// writes the user's; set before the desktop session starts.
inline const pelta::testing::TempDir& PrivateHome() {
  static const pelta::testing::TempDir home;
  static const bool set = [] {
    ::setenv("HOME", home.path().c_str(), 1);
    // No accessibility bus, no user locale.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const auto sub = home.path() / name;
      std::filesystem::create_directory(sub);
      std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
      ::setenv(name, sub.c_str(), 1);
    }
    return true;
  }();
  (void)set;
  return home;
}

// Starts the desktop session (after PrivateHome()) and GTK on it.
inline void StartDesktop() {
  PrivateHome();
  ASSERT_TRUE(DesktopSession().ok()) << DesktopSession().error();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
}

}  // namespace pelta::platform::gtk::testing
