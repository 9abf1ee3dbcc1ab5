// Update settings for the test build of pelta-cli, read from the
// environment (PELTA_TEST_UPDATE_ENDPOINT, _PUBKEY, _CA_BUNDLE) so a test
// can point it at its own server, key and certificate authority.
#include <cstdlib>

#include "updates/build_config.h"

namespace pelta::updates {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

BuildUpdateSettings build_update_settings() {
  return {env("PELTA_TEST_UPDATE_ENDPOINT"), env("PELTA_TEST_UPDATE_PUBKEY"),
          env("PELTA_TEST_UPDATE_CA_BUNDLE")};
}

}  // namespace pelta::updates
