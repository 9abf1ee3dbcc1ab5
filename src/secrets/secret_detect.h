// Secret detection: recognises, by the text alone, clipboard texts that hold
// a credential (a private key, an access token of a known format, a web
// token, a payment card number, an IBAN, or a single password-like token)
// so that capture can skip them, keep them briefly or show them masked.
//
// Contract: pure and thread-safe; never logs, copies or keeps the text it
// reads. Cost is linear in the length of the text (a 200-character text
// takes well under 50 µs). Keys, token formats and web tokens are found
// anywhere in the text (a URL is judged by its parts, so a token in its
// query counts); card numbers, IBANs and passwords only when they are the
// whole text, white space at both ends aside.
#pragma once

#include <optional>
#include <string_view>

namespace pelta::secrets {

enum class SecretKind {
  kPrivateKey,   // PEM, OpenSSH, PGP or PuTTY private key
  kCloudKey,     // cloud access key id or cloud API key
  kAccessToken,  // source-hosting personal or app token
  kBotToken,     // chat bot or workspace token
  kPaymentKey,   // payment provider's live secret key
  kApiKey,       // API key of an AI or model-hosting provider
  kWebToken,     // JSON Web Token
  kCardNumber,   // payment card number passing the Luhn check
  kIban,         // international bank account number passing mod 97
  kPassword,     // one line that looks like a generated password
};

// The most specific kind of secret in `text`, or nothing. `text` is UTF-8.
std::optional<SecretKind> detect_secret(std::string_view text);

// The kind's stable identifier, stored with the item and sent to the front
// end: "privateKey", "cloudKey", "accessToken", "botToken", "paymentKey",
// "apiKey", "webToken", "cardNumber", "iban", "password".
std::string_view secret_kind_id(SecretKind kind);

// The kind for an identifier; nothing for an unknown one.
std::optional<SecretKind> secret_kind_from_id(std::string_view id);

}  // namespace pelta::secrets
