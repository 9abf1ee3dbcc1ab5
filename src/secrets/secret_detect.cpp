// detect_secret: the scan for keys and tokens, then the rules that judge the
// whole text: card number, IBAN and password-like token.
#include "secrets/secret_detect.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "secrets/token_scan.h"

namespace pelta::secrets {
namespace {

constexpr std::size_t kMinCardDigits = 13;
constexpr std::size_t kMaxCardDigits = 19;
constexpr std::size_t kMaxCardText = 2 * kMaxCardDigits;
constexpr std::size_t kMinIban = 15;
constexpr std::size_t kMaxIban = 34;
constexpr std::size_t kMaxIbanText = 2 * kMaxIban;
constexpr std::size_t kMinPassword = 12;
constexpr std::size_t kMaxPassword = 128;
constexpr int kMinPasswordClasses = 3;
// Shannon entropy of the character distribution, in bits per character.
// Generated passwords of 12 characters score about 3.3 and more; words,
// identifiers and repeated patterns score less.
constexpr double kMinPasswordEntropy = 3.0;
// Share of the letters that must stand in word-like runs (three or more
// letters with a vowel) for a token to read as a code identifier.
constexpr double kMinWordLetterShare = 0.6;

struct KindId {
  SecretKind kind;
  std::string_view id;
};
constexpr std::array kKindIds = {
    KindId{SecretKind::kPrivateKey, "privateKey"},
    KindId{SecretKind::kCloudKey, "cloudKey"},
    KindId{SecretKind::kAccessToken, "accessToken"},
    KindId{SecretKind::kBotToken, "botToken"},
    KindId{SecretKind::kPaymentKey, "paymentKey"},
    KindId{SecretKind::kApiKey, "apiKey"},
    KindId{SecretKind::kWebToken, "webToken"},
    KindId{SecretKind::kCardNumber, "cardNumber"},
    KindId{SecretKind::kIban, "iban"},
    KindId{SecretKind::kPassword, "password"},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool is_vowel(char c) {
  switch (c | 0x20) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
      return true;
    default:
      return false;
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Digits in groups separated by single spaces or dashes, 13 to 19 digits,
// a leading digit of a card network (2 to 6), not one digit repeated, and
// the Luhn check digit right.
bool is_card_number(std::string_view text) {
  if (text.size() > kMaxCardText || !is_digit(text.front()) || !is_digit(text.back())) {
    return false;
  }
  std::array<int, kMaxCardDigits> digits{};
  std::size_t count = 0;
  char previous = '0';
  for (char c : text) {
    if (is_digit(c)) {
      if (count == kMaxCardDigits) return false;
      digits[count++] = c - '0';
    } else if ((c != ' ' && c != '-') || !is_digit(previous)) {
      return false;
    }
    previous = c;
  }
  if (count < kMinCardDigits || digits[0] < 2 || digits[0] > 6) return false;
  bool all_same = true;
  int sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    all_same = all_same && digits[i] == digits[0];
    int d = digits[count - 1 - i];
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return !all_same && sum % 10 == 0;
}

// Two letters of a country, two check digits and 11 to 30 letters or
// digits, optionally in groups separated by single spaces, whose mod-97
// remainder (letters counted as 10 to 35, the first four characters
// moved to the end) is 1.
bool is_iban(std::string_view text) {
  if (text.size() > kMaxIbanText) return false;
  std::array<char, kMaxIban> chars{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      if (i == 0 || text[i - 1] == ' ') return false;
      continue;
    }
    if (!is_digit(c) && !is_letter(c)) return false;
    if (count == kMaxIban) return false;
    chars[count++] = is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (count < kMinIban || !is_upper(chars[0]) || !is_upper(chars[1]) || !is_digit(chars[2]) ||
      !is_digit(chars[3])) {
    return false;
  }
  int remainder = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = chars[(i + 4) % count];
    if (is_digit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else {
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    }
  }
  return remainder == 1;
}

bool is_code_punctuation(char c) {
  return c == '_' || c == '.' || c == ':' || c == '-' || c == '>' || c == '$';
}

// Letters in runs of three or more with a vowel (camel case splits runs at
// each capital following a small letter) make up most of the letters.
bool letters_read_as_words(std::string_view text) {
  std::size_t letters = 0, in_words = 0, run = 0;
  bool vowel = false;
  auto close_run = [&] {
    if (run >= 3 && vowel) in_words += run;
    run = 0;
    vowel = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!is_letter(c)) {
      close_run();
      continue;
    }
    if (run > 0 && is_upper(c) && is_lower(text[i - 1])) close_run();
    ++letters;
    ++run;
    vowel = vowel || is_vowel(c);
  }
  close_run();
  return letters > 0 && static_cast<double>(in_words) >= kMinWordLetterShare * letters;
}

// Shapes that are not secrets though they may mix three character classes.
bool is_ordinary_token(std::string_view text) {
  // URLs and e-mail addresses (their parts were checked by the token scan),
  // file paths.
  if (text.find("://") != std::string_view::npos || text.starts_with("www.")) return true;
  if (const auto at = text.find('@'); at != std::string_view::npos && at > 0 &&
                                      text.find('.', at) != std::string_view::npos &&
                                      letters_read_as_words(text.substr(at + 1))) {
    return true;
  }
  if (text.front() == '/' || text.front() == '~' || text.starts_with("./") ||
      text.starts_with("../") || text.starts_with("\\\\") ||
      (text.size() > 2 && is_letter(text[0]) && text[1] == ':' &&
       (text[2] == '\\' || text[2] == '/'))) {
    return true;
  }
  // Structured data copied whole: JSON, markup, lists.
  const char first = text.front(), last = text.back();
  if ((first == '{' && last == '}') || (first == '[' && last == ']') ||
      (first == '<' && last == '>') || (first == '(' && last == ')')) {
    return true;
  }
  // Hexadecimal with separators: hashes, UUIDs, MAC and IPv6 addresses.
  bool hex_only = true, identifier = true, has_letter = false;
  std::size_t letters = 0;
  for (char c : text) {
    hex_only = hex_only && (is_hex(c) || c == '-' || c == ':' || c == '.' || c == '{' || c == '}');
    identifier = identifier && (is_letter(c) || is_digit(c) || is_code_punctuation(c));
    has_letter = has_letter || is_letter(c);
    letters += is_letter(c) ? 1 : 0;
  }
  if (hex_only) return true;
  // Numbers, dates, times, versions and phone numbers: almost no letters.
  if (letters <= 2) return true;
  // Version strings such as v1.2.3-beta.4.
  if ((text.front() == 'v' || text.front() == 'V' || is_digit(text.front())) &&
      text.find('.') != std::string_view::npos) {
    std::size_t i = text.front() == 'v' || text.front() == 'V' ? 1 : 0;
    while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) ++i;
    if (i >= 3 && (i == text.size() || text[i] == '-' || text[i] == '+')) return true;
  }
  // Code identifiers and dotted names: getElementById2, MAX_BUFFER_SIZE_2,
  // user.firstName, std::vector.
  return identifier && has_letter && letters_read_as_words(text);
}

// One token of 12 to 128 printable ASCII characters with at least three of
// the classes lower, upper, digit and symbol, high character entropy, and
// none of the ordinary shapes.
bool is_password_like(std::string_view text) {
  if (text.size() < kMinPassword || text.size() > kMaxPassword) return false;
  std::array<int, 128> counts{};
  bool lower = false, upper = false, digit = false, symbol = false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
    ++counts[byte];
    lower = lower || is_lower(c);
    upper = upper || is_upper(c);
    digit = digit || is_digit(c);
    symbol = symbol || !(is_letter(c) || is_digit(c));
  }
  if (int{lower} + int{upper} + int{digit} + int{symbol} < kMinPasswordClasses) return false;
  double entropy = 0;
  const auto length = static_cast<double>(text.size());
  for (int count : counts) {
    if (count == 0) continue;
    const double p = count / length;
    entropy -= p * std::log2(p);
  }
  return entropy >= kMinPasswordEntropy && !is_ordinary_token(text);
}

}  // namespace

std::optional<SecretKind> detect_secret(std::string_view text) {
  if (has_private_key(text)) return SecretKind::kPrivateKey;
  if (auto token = find_token(text)) return token;
  const std::string_view whole = trim(text);
  if (whole.empty()) return std::nullopt;
  if (is_card_number(whole)) return SecretKind::kCardNumber;
  if (is_iban(whole)) return SecretKind::kIban;
  if (is_password_like(whole)) return SecretKind::kPassword;
  return std::nullopt;
}

std::string_view secret_kind_id(SecretKind kind) {
  for (const KindId& entry : kKindIds) {
    if (entry.kind == kind) return entry.id;
  }
  return "password";
}

std::optional<SecretKind> secret_kind_from_id(std::string_view id) {
  for (const KindId& entry : kKindIds) {
    if (entry.id == id) return entry.kind;
  }
  return std::nullopt;
}

}  // namespace pelta::secrets
