// Thread names: short ones kept, long ones cut to the kernel's limit rather
// than refused (a refused name leaves the thread nameless).
#include "base/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace pelta::base {
namespace {

std::string name_given(const std::string& name) {
  std::string seen;
  std::thread([&] {
    name_this_thread(name);
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen = buffer;
  }).join();
  return seen;
}

TEST(ThreadNameTest, KeepsShortNamesAndCutsLongOnes) {
  struct Case {
    std::string given, expected;
  };
  for (const Case& c :
       {Case{"updates", "updates"}, Case{"x11-hotkeys-abcd", "x11-hotkeys-abc"},
        Case{"clipboard-monitor", "clipboard-monit"}, Case{"exactly-fifteen", "exactly-fifteen"}}) {
    EXPECT_EQ(name_given(c.given), c.expected) << c.given;
  }
}

}  // namespace
}  // namespace pelta::base
