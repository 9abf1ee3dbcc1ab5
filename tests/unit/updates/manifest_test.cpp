// Reading the release manifest and the version rule.
#include "updates/manifest.h"

#include <gtest/gtest.h>

namespace pelta::updates {
namespace {

constexpr const char* kGood = R"({
  "version": "1.1.0",
  "notes": "Faster search.",
  "pub_date": "2026-12-01T10:00:00Z",
  "platforms": {
    "windows-x86_64": {"url": "https://h/p.msi", "signature": "c2ln"},
    "linux-x86_64": {"url": "https://h/pelta-1.1.0.tar.gz", "signature": "c2ln"}
  }
})";

TEST(ManifestTest, ReadsThePlatformEntry) {
  auto release = parse_manifest(kGood, kPlatformKey);
  ASSERT_TRUE(release.ok()) << release.message();
  EXPECT_EQ(*release, (Release{"1.1.0", "Faster search.", "2026-12-01T10:00:00Z",
                               "https://h/pelta-1.1.0.tar.gz", "c2ln"}));
}

TEST(ManifestTest, BlankNotesAreNone) {
  for (const char* notes : {R"("")", R"(" \n\t ")", "null"}) {
    const std::string json =
        std::string(R"({"version":"2","notes":)") + notes +
        R"(,"platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"}}})";
    auto release = parse_manifest(json, kPlatformKey);
    ASSERT_TRUE(release.ok()) << notes;
    EXPECT_EQ(release->notes, std::nullopt) << notes;
  }
}

TEST(ManifestTest, RefusesBadManifests) {
  const std::string entry = R"("linux-x86_64":{"url":"https://h/a","signature":"s"})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "<html>"},
      {"truncated", std::string(kGood).substr(0, 60)},
      {"array", "[]"},
      {"no version", R"({"platforms":{)" + entry + "}}"},
      {"numeric version", R"({"version":2,"platforms":{)" + entry + "}}"},
      {"version with a line break", R"({"version":"1\n2","platforms":{)" + entry + "}}"},
      {"notes not text", R"({"version":"2","notes":5,"platforms":{)" + entry + "}}"},
      {"no platforms", R"({"version":"2"})"},
      {"platform missing",
       R"({"version":"2","platforms":{"windows-x86_64":{"url":"https://h/a","signature":"s"}}})"},
      {"no url", R"({"version":"2","platforms":{"linux-x86_64":{"signature":"s"}}})"},
      {"http url",
       R"({"version":"2","platforms":{"linux-x86_64":{"url":"http://h/a","signature":"s"}}})"},
      {"no signature", R"({"version":"2","platforms":{"linux-x86_64":{"url":"https://h/a"}}})"},
      {"too large", std::string(kMaxManifestBytes + 1, ' ')},
  };
  for (const auto& [name, json] : cases) {
    EXPECT_FALSE(parse_manifest(json, kPlatformKey).ok()) << name;
  }
}

TEST(ManifestTest, VersionRuleOffersEveryOtherVersion) {
  Release release;
  for (const char* version : {"1.0.3", "0.9.0", "1.0.2-beta"}) {
    release.version = version;
    EXPECT_TRUE(is_offered(release, "1.0.2")) << version;
  }
  release.version = "1.0.2";
  EXPECT_FALSE(is_offered(release, "1.0.2"));
}

}  // namespace
}  // namespace pelta::updates
