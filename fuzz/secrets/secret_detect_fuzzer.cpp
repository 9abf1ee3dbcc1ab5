// libFuzzer target: secret detection on arbitrary bytes. Checks that it
// never reads out of bounds, that its answer does not depend on white space
// around the text, and that every kind has an identifier that reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "secrets/secret_detect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelta::secrets;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto kind = detect_secret(text);
  if (kind && secret_kind_from_id(secret_kind_id(*kind)) != kind) std::abort();
  if (detect_secret(" \n" + std::string(text) + "\r\n ") != kind) std::abort();
  return 0;
}
