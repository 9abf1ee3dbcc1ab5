// Reading the release manifest and the version rule.
#include "updates/manifest.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "updates/semantic_version.h"

namespace pelta::updates {
namespace {

// The manifests below name this platform, whatever this build's own is.
constexpr std::string_view kKey = "linux-x86_64";

// Both platform entries carry the same signature but different urls, so only the url shows which
// entry was read. RefusesBadManifests also uses the first 60 characters, which end inside the
// "pub_date" key and leave the object unclosed.
constexpr const char* kGood = R"({
  "version": "1.1.0",
  "notes": "Faster search.",
  "pub_date": "2026-12-01T10:00:00Z",
  "platforms": {
    "windows-x86_64": {"url": "https://h/p.msi", "signature": "c2ln"},
    "linux-x86_64": {"url": "https://h/pelta-1.1.0.tar.gz", "signature": "c2ln"}
  }
})";

// The whole Release is compared at once, so a field that is swapped, dropped or taken from the
// windows entry fails the test.
TEST(ManifestTest, ReadsThePlatformEntry) {
  auto release = parse_manifest(kGood, kKey);
  ASSERT_TRUE(release.ok()) << release.message();
  EXPECT_EQ(*release, (Release{"1.1.0", "Faster search.", "2026-12-01T10:00:00Z",
                               "https://h/pelta-1.1.0.tar.gz", "c2ln"}));
}

TEST(ManifestTest, BlankNotesAreNone) {
  // In the raw string, \n and \t stay as backslash escapes for the JSON parser to decode. The
  // parsed notes are then blank but not empty. JSON null has to give the same result as a blank
  // string.
  for (const char* notes : {R"("")", R"(" \n\t ")", "null"}) {
    const std::string json =
        std::string(R"({"version":"2.0.0","notes":)") + notes +
        R"(,"platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"}}})";
    auto release = parse_manifest(json, kKey);
    ASSERT_TRUE(release.ok()) << notes;
    EXPECT_EQ(release->notes, std::nullopt) << notes;
  }
}

TEST(ManifestTest, RefusesBadManifests) {
  // A valid platform entry, shared by the cases that break something else, so that the entry is
  // not what gets them refused.
  const std::string entry = R"("linux-x86_64":{"url":"https://h/a","signature":"s"})";
  // Each text is paired with the name printed on failure. Apart from the first few and the last,
  // the cases are well-formed JSON with one thing wrong, such as a number where text belongs or an
  // http url.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "<html>"},
      {"truncated", std::string(kGood).substr(0, 60)},
      {"array", "[]"},
      {"no version", R"({"platforms":{)" + entry + "}}"},
      {"numeric version", R"({"version":2,"platforms":{)" + entry + "}}"},
      {"version with a line break", R"({"version":"1\n2","platforms":{)" + entry + "}}"},
      {"version not semantic", R"({"version":"2","platforms":{)" + entry + "}}"},
      {"version with a v", R"({"version":"v2.0.0","platforms":{)" + entry + "}}"},
      {"notes not text", R"({"version":"2.0.0","notes":5,"platforms":{)" + entry + "}}"},
      {"no platforms", R"({"version":"2.0.0"})"},
      {"platform missing",
       R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://h/a","signature":"s"}}})"},
      {"no url", R"({"version":"2.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})"},
      {"http url",
       R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"http://h/a","signature":"s"}}})"},
      {"no signature", R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://h/a"}}})"},
      {"too large", std::string(kMaxManifestBytes + 1, ' ')},
  };
  for (const auto& [name, json] : cases) {
    EXPECT_FALSE(parse_manifest(json, kKey).ok()) << name;
  }
}

TEST(ManifestTest, PlatformKeyNamesTheBuildsArchitecture) {
  // The kernel's machine name at run time is the independent value that the build-time key is
  // checked against.
  utsname machine{};
  ASSERT_EQ(::uname(&machine), 0);
  const std::string arch = machine.machine;
  // Only these two names are known to be spelled alike in uname and in the key, so other machines
  // skip rather than fail.
  if (arch != "x86_64" && arch != "aarch64") GTEST_SKIP() << "no expectation for " << arch;
  EXPECT_EQ(kPlatformKey, "linux-" + arch);
}

TEST(ManifestTest, SemanticVersionsParseStrictly) {
  // One version with all its parts. The pre-release is split at its dots and kept as text, so "1"
  // stays a string, and "build.7" must not end up in that list.
  const auto v = parse_semantic_version("2.10.0-rc.1+build.7");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 2u);
  EXPECT_EQ(v->minor, 10u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  // The list covers missing and extra numbers, leading zeros (also in a numeric pre-release part),
  // empty parts, a character outside the allowed set, and outer spaces, which are not trimmed. The
  // last entry is 2^64, one more than an unsigned 64-bit number holds, and must be refused rather
  // than wrap to 0.
  for (const char* bad :
       {"", "2", "2.0", "2.0.0.1", "v2.0.0", "02.0.0", "2.0.0-", "2.0.0-rc..1", "2.0.0-01",
        "2.0.0+", "2.0.0-rc_1", " 2.0.0", "2.0.0 ", "2.-1.0", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << '"' << bad << '"';
  }
  // 2^64 - 1 still fits, so together with the refused 2^64 above it pins the exact limit.
  EXPECT_TRUE(parse_semantic_version("18446744073709551615.0.0").has_value());
}

TEST(ManifestTest, SemanticVersionPrecedence) {
  // Each version is lower than the next one.
  const std::vector<std::string> ascending = {
      "0.9.0",      "0.10.0",       "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
      "1.0.2",      "1.0.10",       "1.2.0",         "2.0.0-0",       "2.0.0-9.x",
      "2.0.0-10",   "2.0.0-a",      "2.0.0"};
  // Only neighbours are compared, which gives 17 pairs for 18 versions. A new entry must therefore
  // go in at its right place. For example, 2.0.0-9.x comes before 2.0.0-10 because 9 < 10 decides
  // before the extra part counts, and 2.0.0-10 comes before 2.0.0-a because numeric parts rank
  // below text.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto lower = parse_semantic_version(ascending[i]);
    const auto higher = parse_semantic_version(ascending[i + 1]);
    // Stops the test before the optionals are dereferenced below.
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_EQ(compare(*lower, *higher), std::strong_ordering::less)
        << ascending[i] << " < " << ascending[i + 1];
    // The reverse comparison catches a compare that answers "less" whatever the order of its
    // arguments.
    EXPECT_EQ(compare(*higher, *lower), std::strong_ordering::greater)
        << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata does not order.
  EXPECT_EQ(compare(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")),
            std::strong_ordering::equal);
}

TEST(ManifestTest, VersionRuleOffersOnlyNewerThanRunningAndInstalled) {
  struct Case {
    const char* offered;
    const char* running;
    // The version once installed, which may be higher than the running one; nullopt when there is
    // none.
    std::optional<std::string> floor;
    bool expected;
  };
  // An offer has to beat both the running version and the floor: 1.5.0 is above 1.0.2 but below
  // the floor 2.0.0, so it is refused, while 2.0.1 passes both. A floor that can't be parsed
  // refuses the offer instead of being ignored.
  const std::vector<Case> cases = {
      {"1.0.3", "1.0.2", std::nullopt, true},
      {"1.0.10", "1.0.9", std::nullopt, true},  // not text order
      {"1.0.2", "1.0.2", std::nullopt, false},
      {"0.9.0", "1.0.2", std::nullopt, false},  // an older signed release
      {"1.0.2-beta", "1.0.2", std::nullopt, false},
      {"1.0.2", "1.0.2-beta", std::nullopt, true},
      {"1.0.2+other-build", "1.0.2", std::nullopt, false},
      {"2.0.0", "1.0.2", "2.0.0", false},  // already installed, running an older process
      {"1.5.0", "1.0.2", "2.0.0", false},  // below what was once installed
      {"2.0.1", "1.0.2", "2.0.0", true},
      {"2.0.1", "1.0.2", "garbage", false},
      {"not-a-version", "1.0.2", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Only the version is filled in, so the expected results rest on the version alone.
    Release release;
    release.version = c.offered;
    EXPECT_EQ(is_offered(release, c.running, c.floor), c.expected)
        << c.offered << " running " << c.running << " floor " << c.floor.value_or("none");
  }
}

}  // namespace
}  // namespace pelta::updates
