// The scan for secrets that are recognisable wherever they stand in a text:
// private key blocks, tokens with a fixed prefix and length, chat bot tokens
// and JSON Web Tokens. Internal to the secrets module.
#pragma once

#include <optional>
#include <string_view>

#include "secrets/secret_detect.h"

namespace pelta::secrets {

// A private key block ("-----BEGIN … PRIVATE KEY-----", the PGP private key
// block, a PuTTY key file) anywhere in `text`.
bool has_private_key(std::string_view text);

// The kind of the first token of a known format in `text`. One pass; each
// candidate start reads a bounded number of characters, so the cost is
// linear in the length of the text.
std::optional<SecretKind> find_token(std::string_view text);

}  // namespace pelta::secrets
