// The mapping between the core's clipboard formats (Windows ids and names)
// and the MIME types (X selection targets, Wayland offer types) the desktop
// backends exchange, with the conversion of the bytes at the edge: UTF-16
// text ↔ UTF-8, CF_HTML framing ↔ plain HTML, DIB ↔ BMP file. "X" below
// names the exchanged side on either backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standard_formats.h"

namespace pelta::platform {

// Target carrying the password managers' "keep out of histories" hint.
inline constexpr std::string_view kPasswordHintTarget = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPasswordHintSecret = "secret";

enum class Encoding {
  kRaw,         // the same bytes on both sides
  kText,        // core: UTF-16LE with a zero unit; X: UTF-8
  kLatin1Text,  // core: UTF-16LE with a zero unit; X: ISO 8859-1 (STRING, TEXT)
  kHtml,        // core: CF_HTML; X: the HTML (UTF-8, or UTF-16 with a BOM from some browsers)
  kDib,         // core: DIB; X: a BMP file (14-byte file header)
  kSecretHint   // core: any value; X: "secret"
};

struct TargetForm {
  std::string target;  // X target (and property type) name
  Encoding encoding = Encoding::kRaw;
};

// Targets that can supply format `name`, in order of preference for reading.
std::vector<TargetForm> read_forms(std::string_view name);
// The targets among `offered` (an owner's TARGETS) that can supply format
// `name`, best first, each under the name the owner listed it with: the
// text/plain target with a UTF-8 charset matches in any letter case.
std::vector<TargetForm> offered_forms(std::string_view name, const std::set<std::string>& offered);
// Targets under which data set for format `name` is offered.
std::vector<TargetForm> write_forms(std::string_view name);

// True iff an offer of `targets` supplies format `name`; the password
// managers' hint counts only when its value said "secret" (`secret_hint`).
bool offers_format(const std::set<std::string>& targets, bool secret_hint, std::string_view name);

// The largest X value worth reading for a core limit of `max_bytes`.
std::size_t x_limit(Encoding encoding, std::size_t max_bytes);
// Estimated core size of an X value of `x_bytes` too large to read.
std::size_t core_size_estimate(Encoding encoding, std::size_t x_bytes);

// X bytes → core bytes.
std::vector<std::uint8_t> to_core(Encoding encoding, std::span<const std::uint8_t> x_bytes);
// Core bytes → X bytes.
std::vector<std::uint8_t> to_x(Encoding encoding, std::span<const std::uint8_t> core_bytes);

// "Version:0.9" CF_HTML framing around an HTML fragment (UTF-8).
std::vector<std::uint8_t> wrap_cf_html(std::string_view fragment);

}  // namespace pelta::platform
