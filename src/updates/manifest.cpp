// Strict reading of the release manifest: every field this build uses must
// be present with the right JSON kind; unknown fields are ignored.
#include "updates/manifest.h"

#include <nlohmann/json.hpp>

#include "updates/semantic_version.h"

namespace pelta::updates {
namespace {

// Longest version text accepted; it is shown to the user and logged.
constexpr std::size_t kMaxVersionChars = 64;

// Empty text counts as blank, since nothing is found in it either.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Space is refused along with control characters. Bytes above 0x7f fail on either kind of char:
// they are negative where char is signed and large where it is unsigned.
bool is_printable_ascii(std::string_view text) {
  for (char c : text) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

// An absent key and a JSON null both give an empty optional, while another kind of value is an
// error. An empty string is passed on as it is.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return MakeError(std::string("the manifest's \"") + key + "\" is not text");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_text(const nlohmann::json& object, const char* key,
                                  std::string_view where) {
  auto it = object.find(key);
  // The kind is tested before get_ref, which throws on a value that isn't a string. Null and empty
  // text are treated like a missing key.
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return MakeError("the " + std::string(where) + " has no \"" + key + "\" text");
  }
  return it->get<std::string>();
}

}  // namespace

Result<Release> parse_manifest(std::string_view json, std::string_view platform_key) {
  // The size is checked before parsing, so the work and memory spent on a manifest stay bounded.
  if (json.size() > kMaxManifestBytes) return MakeError("the manifest is too large");
  // With exceptions off, a syntax error comes back as a discarded value, which the next check
  // turns into an error.
  const auto root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return MakeError("the manifest is not JSON");
  if (!root.is_object()) return MakeError("the manifest is not a JSON object");

  Release release;
  auto version = required_text(root, "version", "manifest");
  if (!version.ok()) return version.error();
  // Length and characters are checked first because the next error message quotes the version. By
  // then it is short and holds no line breaks.
  if (version->size() > kMaxVersionChars || !is_printable_ascii(*version)) {
    return MakeError("the manifest's version is not a version text");
  }
  if (!parse_semantic_version(*version)) {
    return MakeError("the manifest's version is not a semantic version: " + *version);
  }
  release.version = std::move(*version);
  auto notes = optional_text(root, "notes");
  if (!notes.ok()) return notes.error();
  // Blank notes leave the field empty; other notes keep their surrounding white space.
  if (*notes && !is_blank(**notes)) release.notes = std::move(*notes);
  auto pub_date = optional_text(root, "pub_date");
  if (!pub_date.ok()) return pub_date.error();
  // The date is stored as given, without checking its form.
  release.pub_date = std::move(*pub_date);

  auto platforms = root.find("platforms");
  if (platforms == root.end() || !platforms->is_object()) {
    return MakeError("the manifest has no \"platforms\" object");
  }
  // Only this platform's entry is examined, so a malformed entry for another platform does not
  // spoil the manifest.
  auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end() || !entry->is_object()) {
    return MakeError("the manifest has no entry for " + std::string(platform_key));
  }
  const std::string where = "entry for " + std::string(platform_key);
  auto url = required_text(*entry, "url", where);
  if (!url.ok()) return url.error();
  if (!url->starts_with("https://")) {
    return MakeError("the download address of " + std::string(platform_key) + " is not https");
  }
  release.url = std::move(*url);
  // Only the presence of the text is checked here; its base64 and contents are left to
  // parse_signature.
  auto signature = required_text(*entry, "signature", where);
  if (!signature.ok()) return signature.error();
  release.signature = std::move(*signature);
  return release;
}

bool is_offered(const Release& release, std::string_view running_version,
                const std::optional<std::string>& installed_floor) {
  const auto offered = parse_semantic_version(release.version);
  const auto running = parse_semantic_version(running_version);
  // Equal versions are not offered, and since build metadata is ignored, "1.4.0+b2" is no update
  // for "1.4.0+b1".
  if (!offered || !running || compare(*offered, *running) != std::strong_ordering::greater) {
    return false;
  }
  // Without a record the running version alone decides. With one, both must be passed: running
  // 1.5.0 with a record of 1.6.0, a release 1.6.0 is refused and 1.6.1 is offered.
  if (!installed_floor) return true;
  const auto floor = parse_semantic_version(*installed_floor);
  // An unreadable record offers nothing rather than anything.
  return floor && compare(*offered, *floor) == std::strong_ordering::greater;
}

}  // namespace pelta::updates
