// Private key blocks and the table of token formats, found anywhere in a
// text in one bounded pass.
#include "secrets/token_scan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace pelta::secrets {
namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kPuttyKeyFile = "PuTTY-User-Key-File-";
// "RSA", "ENCRYPTED", "OPENSSH", "PGP" and friends stand before
// "PRIVATE KEY"; no real label is longer than this.
constexpr std::size_t kMaxKeyLabel = 40;

// Web token parts are read at most this far from their start, which keeps
// the scan linear; longer parts are not web tokens we recognise.
constexpr std::size_t kMaxWebTokenHeader = 1024;
constexpr std::size_t kMaxWebTokenPayload = 16384;
constexpr std::size_t kMaxWebTokenSignature = 1024;

enum class Charset {
  kUpperDigit,       // A-Z 0-9
  kAlnum,            // A-Z a-z 0-9
  kAlnumUnderscore,  // A-Z a-z 0-9 _
  kAlnumDash,        // A-Z a-z 0-9 -
  kUrlSafe,          // A-Z a-z 0-9 _ -
};

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_url_safe(char c) { return is_alnum(c) || c == '_' || c == '-'; }

bool in_charset(char c, Charset set) {
  switch (set) {
    case Charset::kUpperDigit:
      return (c >= 'A' && c <= 'Z') || is_digit(c);
    case Charset::kAlnum:
      return is_alnum(c);
    case Charset::kAlnumUnderscore:
      return is_alnum(c) || c == '_';
    case Charset::kAlnumDash:
      return is_alnum(c) || c == '-';
    case Charset::kUrlSafe:
      return is_url_safe(c);
  }
  return false;
}

// A prefix followed by a body of `min_body` to `max_body` characters of
// one set, not followed by another character of that set.
struct TokenFormat {
  std::string_view prefix;
  Charset body;
  std::size_t min_body;
  std::size_t max_body;
  SecretKind kind;
};

// Longer prefixes before the shorter ones they start with ("sk-ant-"
// before "sk-").
constexpr std::array kTokenFormats = {
    TokenFormat{"AKIA", Charset::kUpperDigit, 16, 16, SecretKind::kCloudKey},
    TokenFormat{"ASIA", Charset::kUpperDigit, 16, 16, SecretKind::kCloudKey},
    TokenFormat{"ABIA", Charset::kUpperDigit, 16, 16, SecretKind::kCloudKey},
    TokenFormat{"ACCA", Charset::kUpperDigit, 16, 16, SecretKind::kCloudKey},
    TokenFormat{"AIza", Charset::kUrlSafe, 35, 35, SecretKind::kCloudKey},
    TokenFormat{"ghp_", Charset::kAlnum, 36, 36, SecretKind::kAccessToken},
    TokenFormat{"gho_", Charset::kAlnum, 36, 36, SecretKind::kAccessToken},
    TokenFormat{"ghu_", Charset::kAlnum, 36, 36, SecretKind::kAccessToken},
    TokenFormat{"ghs_", Charset::kAlnum, 36, 36, SecretKind::kAccessToken},
    TokenFormat{"ghr_", Charset::kAlnum, 36, 36, SecretKind::kAccessToken},
    TokenFormat{"github_pat_", Charset::kAlnumUnderscore, 82, 82, SecretKind::kAccessToken},
    TokenFormat{"glpat-", Charset::kUrlSafe, 20, 64, SecretKind::kAccessToken},
    TokenFormat{"xoxb-", Charset::kAlnumDash, 10, 255, SecretKind::kBotToken},
    TokenFormat{"xoxp-", Charset::kAlnumDash, 10, 255, SecretKind::kBotToken},
    TokenFormat{"xoxa-", Charset::kAlnumDash, 10, 255, SecretKind::kBotToken},
    TokenFormat{"xoxe-", Charset::kAlnumDash, 10, 255, SecretKind::kBotToken},
    TokenFormat{"xoxr-", Charset::kAlnumDash, 10, 255, SecretKind::kBotToken},
    TokenFormat{"xoxs-", Charset::kAlnumDash, 10, 255, SecretKind::kBotToken},
    TokenFormat{"sk_live_", Charset::kAlnum, 24, 247, SecretKind::kPaymentKey},
    TokenFormat{"rk_live_", Charset::kAlnum, 24, 247, SecretKind::kPaymentKey},
    TokenFormat{"sk-ant-", Charset::kUrlSafe, 32, 255, SecretKind::kApiKey},
    TokenFormat{"sk-proj-", Charset::kUrlSafe, 40, 255, SecretKind::kApiKey},
    TokenFormat{"sk-svcacct-", Charset::kUrlSafe, 40, 255, SecretKind::kApiKey},
    TokenFormat{"sk-admin-", Charset::kUrlSafe, 40, 255, SecretKind::kApiKey},
    TokenFormat{"sk-", Charset::kAlnum, 48, 48, SecretKind::kApiKey},
    TokenFormat{"hf_", Charset::kAlnum, 34, 34, SecretKind::kApiKey},
    TokenFormat{"gsk_", Charset::kAlnum, 52, 52, SecretKind::kApiKey},
};

// Length of the run of `set` characters at `text[from]`, read no further
// than `limit` characters.
std::size_t run_length(std::string_view text, std::size_t from, Charset set, std::size_t limit) {
  std::size_t n = 0;
  while (from + n < text.size() && n < limit && in_charset(text[from + n], set)) ++n;
  return n;
}

bool matches_format(std::string_view text, std::size_t start, const TokenFormat& format) {
  if (text.substr(start, format.prefix.size()) != format.prefix) return false;
  const std::size_t body = start + format.prefix.size();
  const std::size_t n = run_length(text, body, format.body, format.max_body + 1);
  return n >= format.min_body && n <= format.max_body;
}

// Base64url without padding, as the parts of a web token are written.
std::optional<std::string> decode_base64url(std::string_view part) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : part) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (is_digit(c)) {
      value = c - '0' + 52;
    } else if (c == '-') {
      value = 62;
    } else if (c == '_') {
      value = 63;
    } else {
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// "eyJ…" header, a dot, a payload, a dot and an optional signature; the
// header must decode to a JSON object naming "alg".
bool is_web_token_at(std::string_view text, std::size_t start) {
  const std::size_t header = run_length(text, start, Charset::kUrlSafe, kMaxWebTokenHeader + 1);
  if (header > kMaxWebTokenHeader) return false;
  std::size_t at = start + header;
  if (at >= text.size() || text[at] != '.') return false;
  const std::size_t payload = run_length(text, at + 1, Charset::kUrlSafe, kMaxWebTokenPayload + 1);
  if (payload == 0 || payload > kMaxWebTokenPayload) return false;
  at += 1 + payload;
  if (at >= text.size() || text[at] != '.') return false;
  if (run_length(text, at + 1, Charset::kUrlSafe, kMaxWebTokenSignature + 1) >
      kMaxWebTokenSignature) {
    return false;
  }
  const auto decoded = decode_base64url(text.substr(start, header));
  if (!decoded) return false;
  const std::string_view json(*decoded);
  const auto first = json.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && json[first] == '{' &&
         json.find("\"alg\"") != std::string_view::npos;
}

// A chat bot token: 8 to 10 digits, a colon and 35 URL-safe characters.
// `colon` is the position of the colon.
bool is_bot_token_at(std::string_view text, std::size_t colon) {
  constexpr std::size_t kMinId = 8, kMaxId = 10, kSecret = 35;
  std::size_t digits = 0;
  while (digits < colon && digits <= kMaxId && is_digit(text[colon - 1 - digits])) ++digits;
  if (digits < kMinId || digits > kMaxId) return false;
  if (colon - digits > 0 && is_url_safe(text[colon - digits - 1])) return false;
  return run_length(text, colon + 1, Charset::kUrlSafe, kSecret + 1) == kSecret;
}

}  // namespace

bool has_private_key(std::string_view text) {
  for (std::size_t at = text.find(kBeginMarker); at != std::string_view::npos;
       at = text.find(kBeginMarker, at + 1)) {
    const std::size_t label_start = at + kBeginMarker.size();
    // Only the next few characters are read, which keeps the scan linear.
    const std::size_t label_end =
        text.substr(label_start, kMaxKeyLabel + kDashes.size()).find(kDashes);
    if (label_end == std::string_view::npos) continue;
    const std::string_view label = text.substr(label_start, label_end);
    if (label.ends_with("PRIVATE KEY") || label == "PGP PRIVATE KEY BLOCK") return true;
  }
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text.substr(first).starts_with(kPuttyKeyFile);
}

std::optional<SecretKind> find_token(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':' && is_bot_token_at(text, i)) return SecretKind::kBotToken;
    // A token starts where no URL-safe character precedes it, so no start
    // falls inside the run measured for an earlier one.
    if (!is_alnum(c) || (i > 0 && is_url_safe(text[i - 1]))) continue;
    if (c == 'e' && text.substr(i, 3) == "eyJ" && is_web_token_at(text, i)) {
      return SecretKind::kWebToken;
    }
    for (const TokenFormat& format : kTokenFormats) {
      if (format.prefix.front() == c && matches_format(text, i, format)) return format.kind;
    }
  }
  return std::nullopt;
}

}  // namespace pelta::secrets
