// Notices written while the process runs in a locale with a decimal comma
// (as GTK programs do) keep the decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture/capture_store.h"
#include "support/temp_dir.h"

namespace pelta::capture {
namespace {

// Switches LC_ALL to German for the test's span, compiling the locale into
// a temporary folder when the system has none; restores "C" afterwards.
class GermanLocale {
 public:
  GermanLocale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return;
    const std::filesystem::path dir = dir_.path() / "locales";
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", dir.c_str(), 1);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool active() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    return std::string(text) == "2,5";
  }

 private:
  testing::TempDir dir_;
};

TEST(NoticeLocaleTest, SizesKeepTheDecimalPointInAnyLocale) {
  GermanLocale german;
  if (!german.active()) GTEST_SKIP() << "no German locale available (localedef failed)";
  EXPECT_EQ(oversized_text_notice(1'200'001),
            "Skipped a very large copy (2.3 MB). Items over 1 million characters aren't saved.");
  EXPECT_EQ(oversized_image_notice(25 * 1024 * 1024),
            "Skipped a very large image (25 MB). Images over 20 MB aren't saved.");
}

}  // namespace
}  // namespace pelta::capture
